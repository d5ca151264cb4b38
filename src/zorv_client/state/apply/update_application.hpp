// An update frame applied to the session model a slice at a time, so that a
// frame holding more than one pass of the frame loop can apply is applied
// over several passes, in order, and the passes go on drawing meanwhile.
//
// A slice is a number of units (basics/slices.hpp). A unit is one record of
// the frame's lists (an aircraft entry, a feed line, a roster or lifecycle
// or combat signal, a score, an event; looked at once more where the frame
// is first scanned for what removes the player's aircraft), one aircraft of
// a walk over the aircraft held (their effects, their presentation
// histories, their static identity), or one of the steps a frame takes once.
// Each kind of frame is applied by a list of steps, one small function
// each (update_steps.hpp), run in order; a step that runs out of units is
// taken up again where it stopped by the next slice.
//
// What the frame loop reads between two passes is whole: a collection the
// frame replaces (the aircraft of a snapshot or of a tick that carries
// them, with their update ticks; a snapshot's members and scores) is built
// beside the state's and put in its place in one step, and a frame's
// record-by-record changes each leave the state as applying the frame up
// to that record leaves it. At the end of each slice what the application
// put off is done (the queued remote spawns and events of the aircraft it
// removed, the projectiles its verdicts took out). The application's
// look-ups (the one FrameLookups it owns) are kept from one slice to the
// next within a pass; when the frame loop leaves the frame under way for a
// later pass it pauses the application, letting them go, so that the rest
// of the frame loop may change what they were built from; the next slice
// builds them again from the model as it is then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zorv_client/state/basics/slices.hpp"
#include "zorv_client/state/bounds/session_bounds.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/state/model/frame_lookups.hpp"
#include "zorv_json/release.hpp"
#include "zorv_protocol/update_frames.hpp"

namespace zorv_client::state {

// The aircraft a frame installs, built beside the state's map and put in its
// place whole, with the tick each was updated at.
struct AircraftArrival {
    std::optional<AircraftInstall> install;
    AircraftMap aircraft;
    IdMap<std::uint32_t> update_ticks;
    IdWalk ticks_walk;  // through `aircraft`, filling `update_ticks`
};

// What a tick update's application carries from one step to the next
// besides its look-ups, from the moment its roster is up to date.
struct TickWorking {
    std::optional<std::string> local_aircraft_id;
    // The aircraft that crash this tick, when a structural strike of the
    // tick asks (views into the update's lifecycle signals, which outlive
    // them); else empty.
    std::set<std::string_view, std::less<>> crashed_this_tick;
    TickCueFlags flags;
    IdSet tick_contact_keys;
    // Whether the server sent feed lines of its own this tick: the client
    // then writes none of its own join, crash, kill or reset lines.
    bool server_feed = false;
};

// The walks over the aircraft held that an update's effects take, each a
// unit an aircraft.
struct EffectWalks {
    IdWalk identity;
    presentation::FullObservation observation;
    presentation::PartialObservation partial;
    ListedWalk listed;  // a movement update's carried aircraft
    IdWalk ground_contact;
    IdWalk trails;
    RemoteFireWalk fire;
    SmokeWalk smoke;
    IdWalk seeding;  // a snapshot's ground contact and fire baselines
};

// A tick update whose records the application copies in, a slice at a
// time, from where they are kept instead of owning them: a replay's delta or
// events frame, which its bundle keeps for the next seek. A list that is not
// given is an empty one.
struct BorrowedTick {
    std::string session_id;
    std::uint32_t tick = 0;
    // None: the update names the state's own world (a replay's events frame),
    // which stays as it is.
    const zorv_protocol::WorldRuntimeSnapshot* world = nullptr;
    const zorv_protocol::AircraftSnapshotList* aircraft = nullptr;
    // The update carries copies of the state's own aircraft instead.
    bool aircraft_of_state = false;
    const std::vector<zorv_protocol::AuthoritativeEvent>* events = nullptr;
    const zorv_protocol::SessionSignalUpdate* signaling = nullptr;
    // False: of the signals only the roster's and the scores (a seek's frame
    // plays no recorded event).
    bool signals_played = true;
};

// Where a copy in stands: the header, then each list a record a unit (the
// copied list's length tells where it stopped), the state's aircraft walked
// (the walk starts again from the first once it reached the end: whether it
// did is kept beside it).
struct CopyIn {
    bool header = false;
    IdWalk state_aircraft;
    bool state_aircraft_copied = false;
};

// Where a tick update's application stands.
struct TickApplication {
    TickApplication(zorv_protocol::SessionReplicatedUpdate u, bool live) : update(std::move(u)), live_effects(live) {}
    TickApplication(BorrowedTick from, bool live) : live_effects(live), borrowed(std::move(from)) {
        world_of_state = borrowed->world == nullptr;
    }

    zorv_protocol::SessionReplicatedUpdate update;
    bool live_effects;
    // What is still to be copied into `update` before it applies.
    std::optional<BorrowedTick> borrowed;
    CopyIn copy;
    // The update names the state's world: whether it is empty is the
    // state's.
    bool world_of_state = false;
    std::size_t step = 0;  // the step under way
    std::size_t at = 0;    // the next record of the step's list
    // Decided before anything of the update applies.
    std::optional<zorv_protocol::AircraftSnapshot> previous;
    std::optional<std::string> previous_local_id;
    std::optional<std::string> player_id;
    bool replace_aircraft = false;
    bool replace_world = false;
    bool explicitly_removed = false;
    bool strikes = false;  // the update holds a structural strike
    AircraftArrival arrival;  // when the aircraft are replaced
    EffectWalks walks;
    TickWorking working;
    PresentationUpdateReport report;
};

// The same for a compact movement update.
struct MovementApplication {
    MovementApplication(zorv_protocol::SessionMovementUpdate u, bool live) : update(std::move(u)), live_effects(live) {}

    zorv_protocol::SessionMovementUpdate update;
    bool live_effects;
    std::size_t step = 0;
    std::size_t at = 0;
    std::optional<zorv_protocol::AircraftSnapshot> previous;
    std::optional<std::string> local_id;
    bool explicitly_removed = false;
    // The records the entries changed, as they were merged, and the entries
    // passed over as stale or not kept.
    std::vector<zorv_protocol::AircraftSnapshot> changed;
    std::uint32_t stale = 0;
    // The player's aircraft as the effects see it; whether they look at
    // the carried aircraft only, and their ids (in id order, into `changed`)
    // when they do.
    std::optional<std::string> effects_own_id;
    bool only_changed = false;
    std::vector<std::string_view> changed_ids;
    std::optional<std::string> event_local_id;
    EffectWalks walks;
    TickCueFlags flags;
    PresentationUpdateReport report;
};

// The same for a full snapshot.
struct SnapshotApplication {
    explicit SnapshotApplication(zorv_protocol::SessionSnapshot s) : snapshot(std::move(s)) {}
    explicit SnapshotApplication(const zorv_protocol::SessionSnapshot* from) : borrowed(from) {}

    zorv_protocol::SessionSnapshot snapshot;
    // Where the snapshot is still to be copied from, a record a unit.
    const zorv_protocol::SessionSnapshot* borrowed = nullptr;
    CopyIn copy;
    std::size_t step = 0;
    std::size_t at = 0;
    std::optional<zorv_protocol::AircraftSnapshot> previous;
    // The roster and scores, built beside the state's and put in their
    // place whole.
    IdMap<zorv_protocol::SessionMemberSnapshot> members;
    IdMap<zorv_protocol::SessionMemberStatsSnapshot> member_stats;
    AircraftArrival arrival;
    EffectWalks walks;
    PresentationUpdateReport report;
};

class UpdateApplication {
public:
    // The frame as the network delivers it (live effects), or as a replay
    // applies it (`live_effects` false: quietly, for a seek). The state is
    // the one every slice is applied to.
    UpdateApplication(ClientState& state, zorv_protocol::UpdateDownlinkFrame frame, bool live_effects = true);
    // A frame whose records are copied in a slice at a time, then applied:
    // a tick update, or a snapshot (with its effects, as a snapshot always
    // is). What they copy from must outlive the copy (`copying()`).
    UpdateApplication(ClientState& state, BorrowedTick tick, bool live_effects);
    UpdateApplication(ClientState& state, const zorv_protocol::SessionSnapshot& snapshot);

    // Applies the next slice, at most `most_units` units (at least one), to
    // the state given at construction; whether the frame is now wholly
    // applied. Nothing is applied once it is.
    bool advance(std::size_t most_units);
    bool done() const { return done_; }
    // Whether records are still to be copied in.
    bool copying() const;
    // Lets go of the look-ups of the slices so far, before the rest of the
    // frame loop changes the state; nothing to do once the frame is wholly
    // applied.
    void pause();
    // Once the frame is wholly applied, frees what is left of its records
    // and of what it replaced, at most `elements` list elements (the last
    // first), giving the pages of long lists back through `discard`;
    // whether nothing is left to free. A frame as long as the frame cap
    // takes tens of milliseconds to free whole.
    bool release(std::size_t elements, zorv_protocol::json::PageDiscard discard = nullptr);

    // The units its slices have taken, and the list elements its release
    // has freed, so far: the work of a caller that bounds its passes by
    // the work done rather than by the clock alone.
    std::size_t units_taken() const { return units_taken_; }
    std::size_t elements_released() const { return elements_released_; }

    // The frame's presentation report, whole once `done`.
    const PresentationUpdateReport& report() const;
    // The same with the number of aircraft the state held when the frame
    // was wholly applied: the report the frame loop keeps of a frame.
    PresentationUpdateReport frame_report() const;

private:
    ClientState* state_;
    FrameLookups lookups_;
    std::variant<TickApplication, MovementApplication, SnapshotApplication> application_;
    bool done_ = false;
    std::uint32_t aircraft_at_end_ = 0;
    std::size_t units_taken_ = 0;
    std::size_t elements_released_ = 0;
};

}  // namespace zorv_client::state
