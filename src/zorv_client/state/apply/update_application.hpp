// An update frame applied to the session model a slice at a time, so that a
// frame holding more than one pass of the frame loop can apply is applied
// over several passes, in order, and the passes go on drawing meanwhile.
//
// A slice is a number of units. A unit is one record of the frame's lists
// (an aircraft entry, a feed line, a roster or lifecycle or combat signal, a
// score, an event; looked at once more where the frame is first scanned for
// what removes the player's aircraft) or one of the steps a frame takes once
// (its aircraft installed, the tick's effects, the end). A slice takes at
// least one unit. At the end of each slice what the application put off is
// done (the queued remote spawns and events of the aircraft it removed, the
// projectiles its verdicts took out), so that the session model is what
// applying the frame up to that record leaves (the whole-frame functions of
// ClientState are this, with no bound). The look-ups of the roster and the
// world are kept from one slice to the next within a pass; when the frame
// loop leaves the frame under way for a later pass it pauses the
// application, letting them go, so that the rest of the frame loop may
// change what they were built from; the next slice builds them again from
// the model as it is then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zorv_client/state/apply/update_steps.hpp"
#include "zorv_client/state/bounds/session_bounds.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_protocol/update_frames.hpp"

namespace zorv_client::state {

// The units one slice may still take; at least one.
class SliceBudget {
public:
    explicit SliceBudget(std::size_t units) : left_(units == 0 ? 1 : units) {}
    // Counts one unit when one is left; whether it was.
    bool take() {
        if (left_ == 0) return false;
        --left_;
        return true;
    }

private:
    std::size_t left_;
};

// Applies `apply` to the records of `list` from `at` on, a unit each, while
// the budget lasts, moving `at` past each; whether the list is done (`at` is
// then 0 again, for the next list).
template <class List, class Apply>
bool each_record(List& list, std::size_t& at, SliceBudget& budget, Apply&& apply) {
    while (at < list.size()) {
        if (!budget.take()) return false;
        apply(list[at]);
        ++at;
    }
    at = 0;
    return true;
}

// The same over the indices of a list of `size` records.
template <class Apply>
bool each_index(std::size_t size, std::size_t& at, SliceBudget& budget, Apply&& apply) {
    while (at < size) {
        if (!budget.take()) return false;
        apply(at);
        ++at;
    }
    at = 0;
    return true;
}

// Where a tick update's application stands, and what it carries from one
// slice to the next. The phases follow the order of the steps.
struct TickProgress {
    enum class Phase : std::uint8_t {
        begin,           // the working values, before anything applies
        scan_events,     // whether the update removes the player's aircraft,
        scan_combat,     // whether a structural strike comes,
        scan_lifecycle,  // the aircraft that crash this tick when one does
        scan_identity,
        head,      // session, tick, world, the aircraft map emptied
        aircraft,  // the aircraft records
        feed,      // the server's feed lines
        identity,  // roster signals
        reconcile,
        scores,
        middle,  // authority gap, end of damage, the report, per-tick effects
        lifecycle,
        combat,
        events,
        tail,
        done,
    };
    TickProgress(zorv_protocol::SessionReplicatedUpdate u, bool live, ClientState& state)
        : update(std::move(u)), live_effects(live), working(state) {}

    zorv_protocol::SessionReplicatedUpdate update;
    bool live_effects;
    Phase phase = Phase::begin;
    std::size_t at = 0;  // the next record of the phase's list
    std::optional<zorv_protocol::AircraftSnapshot> previous;
    std::optional<std::string> previous_local_id;
    std::optional<std::string> player_id;
    bool replace_aircraft = false;
    bool replace_world = false;
    bool explicitly_removed = false;
    bool strikes = false;  // the update holds a structural strike
    std::optional<AircraftInstall> install;  // when the aircraft are replaced
    TickWorking working;
    PresentationUpdateReport report;
};

// The same for a compact movement update.
struct MovementProgress {
    enum class Phase : std::uint8_t { begin, scan_events, entries, effects, events, tail, done };
    MovementProgress(zorv_protocol::SessionMovementUpdate u, bool live, ClientState& state)
        : update(std::move(u)), live_effects(live), lookups(state) {}

    zorv_protocol::SessionMovementUpdate update;
    bool live_effects;
    Phase phase = Phase::begin;
    std::size_t at = 0;
    std::optional<zorv_protocol::AircraftSnapshot> previous;
    std::optional<std::string> local_id;
    bool explicitly_removed = false;
    // The records the entries changed, as they were merged, and the entries
    // passed over as stale or not kept.
    std::vector<zorv_protocol::AircraftSnapshot> changed;
    std::uint32_t stale = 0;
    std::optional<std::string> event_local_id;
    TickCueFlags flags;
    FrameLookups lookups;
    PresentationUpdateReport report;
};

// The same for a full snapshot.
struct SnapshotProgress {
    enum class Phase : std::uint8_t { begin, members, scores, aircraft_begin, aircraft, tail, done };
    explicit SnapshotProgress(zorv_protocol::SessionSnapshot s) : snapshot(std::move(s)) {}

    zorv_protocol::SessionSnapshot snapshot;
    Phase phase = Phase::begin;
    std::size_t at = 0;
    std::optional<zorv_protocol::AircraftSnapshot> previous;
    std::optional<AircraftInstall> install;
    PresentationUpdateReport report;
};

class UpdateApplication {
public:
    // The frame as the network delivers it (live effects), or as a replay
    // applies it (`live_effects` false: quietly, for a seek). The state is
    // the one every slice is applied to.
    UpdateApplication(ClientState& state, zorv_protocol::UpdateDownlinkFrame frame, bool live_effects = true);

    // Applies the next slice, at most `most_units` units (at least one), to
    // the state given at construction; whether the frame is now wholly
    // applied. Nothing is applied once it is.
    bool advance(std::size_t most_units);
    bool done() const { return done_; }
    // Lets go of the look-ups of the slices so far, before the rest of the
    // frame loop changes the state; nothing to do once the frame is wholly
    // applied.
    void pause();
    // Once the frame is wholly applied, frees what is left of its records,
    // at most `elements` list elements (the last first); whether nothing is
    // left to free. A frame as long as the frame cap takes tens of
    // milliseconds to free whole.
    bool release(std::size_t elements);

    // The frame's presentation report, whole once `done`.
    const PresentationUpdateReport& report() const;
    // The same with the number of aircraft the state held when the frame
    // was wholly applied: the report the frame loop keeps of a frame.
    PresentationUpdateReport frame_report() const;

private:
    ClientState* state_;
    std::variant<TickProgress, MovementProgress, SnapshotProgress> progress_;
    bool done_ = false;
    std::uint32_t aircraft_at_end_ = 0;
};

}  // namespace zorv_client::state
