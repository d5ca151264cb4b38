// The steps of applying each kind of update frame, one small function each,
// run in order by UpdateApplication. A step takes the units it needs from
// the slice's budget (basics/slices.hpp) and says whether it is done; one
// that runs out of units is called again, where it stopped, by the next
// slice. Internal to the session model.
#pragma once

#include <array>
#include <cstdint>

#include "zorv_client/state/apply/update_application.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/state/model/frame_lookups.hpp"

namespace zorv_client::state {

// Quiets the state (no cues, no feed lines, no derived effects) for the
// lifetime of the scope when asked to.
class QuietScope {
public:
    QuietScope(bool& flag, bool quiet) : flag_(flag), saved_(flag) { flag_ = flag_ || quiet; }
    ~QuietScope() { flag_ = saved_; }
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;

private:
    bool& flag_;
    bool saved_;
};

enum class HistoryRemoval { lifecycle, session_reset };

// Adds n, saturating, to the report's expired histories and to the counters
// of the reason.
void add_history_removals(PresentationUpdateReport& report, HistoryRemoval reason, std::uint32_t n);

// A step of an application of kind `Application`.
template <class Application>
using UpdateStep = bool (*)(ClientState&, Application&, FrameLookups&, SliceBudget&);

struct UpdateSteps {
    // A tick update (tick_apply.cpp): the decisions taken before anything
    // applies, the session, world and aircraft, the server's feed, the
    // roster and scores, the tick's effects, the signals and events, the end.
    static const std::array<UpdateStep<TickApplication>, 26> tick;
    // A full snapshot (snapshot_apply.cpp).
    static const std::array<UpdateStep<SnapshotApplication>, 19> snapshot;
    // A compact movement update (movement_apply.cpp).
    static const std::array<UpdateStep<MovementApplication>, 14> movement;

    // Runs `steps` in order from where `application` stands; whether the
    // last is done.
    template <class Application, std::size_t N>
    static bool run(const std::array<UpdateStep<Application>, N>& steps, ClientState& state,
                    Application& application, FrameLookups& lookups, SliceBudget& budget) {
        while (application.step < N) {
            if (!steps[application.step](state, application, lookups, budget)) return false;
            ++application.step;
            application.at = 0;
        }
        return true;
    }

    // Copies `from` into `to` from where `to` stands, a record a unit;
    // whether `to` has every record. A list read as kept (json::KeptList)
    // takes what `from` passed over too, which finds the player's own.
    template <class List>
    static bool copy_records(const List& from, List& to, SliceBudget& budget) {
        if (to.size() < from.size()) to.reserve(from.size());
        while (to.size() < from.size()) {
            if (!budget.take()) return false;
            to.push_back(from[to.size()]);
        }
        if constexpr (zorv_protocol::json::is_kept_list<List>::value) to.copy_passed_over(from);
        return true;
    }

    // The steps the kinds share.
    // The aircraft a frame installs beside the state's map; their update
    // ticks; both put in the state's place at once.
    static bool fill_update_ticks(ClientState& state, AircraftArrival& arrival, SliceBudget& budget);
    static void install(ClientState& state, AircraftArrival& arrival);

    // The steps, in their order.
    using Tick = TickApplication;
    using Snapshot = SnapshotApplication;
    using Movement = MovementApplication;
    static bool tick_copy_in(ClientState&, Tick&, FrameLookups&, SliceBudget&);
    static bool tick_begin(ClientState&, Tick&, FrameLookups&, SliceBudget&);
    static bool tick_scan_events(ClientState&, Tick&, FrameLookups&, SliceBudget&);
    static bool tick_scan_combat(ClientState&, Tick&, FrameLookups&, SliceBudget&);
    static bool tick_scan_lifecycle(ClientState&, Tick&, FrameLookups&, SliceBudget&);
    static bool tick_scan_identity(ClientState&, Tick&, FrameLookups&, SliceBudget&);
    static bool tick_head(ClientState&, Tick&, FrameLookups&, SliceBudget&);
    static bool tick_aircraft(ClientState&, Tick&, FrameLookups&, SliceBudget&);
    static bool tick_feed(ClientState&, Tick&, FrameLookups&, SliceBudget&);
    static bool tick_identity(ClientState&, Tick&, FrameLookups&, SliceBudget&);
    static bool tick_reconcile(ClientState&, Tick&, FrameLookups&, SliceBudget&);
    static bool tick_update_ticks(ClientState&, Tick&, FrameLookups&, SliceBudget&);
    static bool tick_install(ClientState&, Tick&, FrameLookups&, SliceBudget&);
    static bool tick_scores(ClientState&, Tick&, FrameLookups&, SliceBudget&);
    static bool tick_authority(ClientState&, Tick&, FrameLookups&, SliceBudget&);
    static bool tick_observe(ClientState&, Tick&, FrameLookups&, SliceBudget&);
    static bool tick_ground_contact(ClientState&, Tick&, FrameLookups&, SliceBudget&);
    static bool tick_trails(ClientState&, Tick&, FrameLookups&, SliceBudget&);
    static bool tick_remote_fire(ClientState&, Tick&, FrameLookups&, SliceBudget&);
    static bool tick_power(ClientState&, Tick&, FrameLookups&, SliceBudget&);
    static bool tick_smoke(ClientState&, Tick&, FrameLookups&, SliceBudget&);
    static bool tick_flash(ClientState&, Tick&, FrameLookups&, SliceBudget&);
    static bool tick_lifecycle(ClientState&, Tick&, FrameLookups&, SliceBudget&);
    static bool tick_combat(ClientState&, Tick&, FrameLookups&, SliceBudget&);
    static bool tick_events(ClientState&, Tick&, FrameLookups&, SliceBudget&);
    static bool tick_end(ClientState&, Tick&, FrameLookups&, SliceBudget&);
    static bool snapshot_copy_in(ClientState&, Snapshot&, FrameLookups&, SliceBudget&);
    static bool snapshot_begin(ClientState&, Snapshot&, FrameLookups&, SliceBudget&);
    static bool snapshot_members(ClientState&, Snapshot&, FrameLookups&, SliceBudget&);
    static bool snapshot_members_in(ClientState&, Snapshot&, FrameLookups&, SliceBudget&);
    static bool snapshot_scores(ClientState&, Snapshot&, FrameLookups&, SliceBudget&);
    static bool snapshot_scores_in(ClientState&, Snapshot&, FrameLookups&, SliceBudget&);
    static bool snapshot_aircraft_begin(ClientState&, Snapshot&, FrameLookups&, SliceBudget&);
    static bool snapshot_aircraft(ClientState&, Snapshot&, FrameLookups&, SliceBudget&);
    static bool snapshot_reconcile(ClientState&, Snapshot&, FrameLookups&, SliceBudget&);
    static bool snapshot_update_ticks(ClientState&, Snapshot&, FrameLookups&, SliceBudget&);
    static bool snapshot_install(ClientState&, Snapshot&, FrameLookups&, SliceBudget&);
    static bool snapshot_trace(ClientState&, Snapshot&, FrameLookups&, SliceBudget&);
    static bool snapshot_trails(ClientState&, Snapshot&, FrameLookups&, SliceBudget&);
    static bool snapshot_clear_effects(ClientState&, Snapshot&, FrameLookups&, SliceBudget&);
    static bool snapshot_seed_ground_contact(ClientState&, Snapshot&, FrameLookups&, SliceBudget&);
    static bool snapshot_player(ClientState&, Snapshot&, FrameLookups&, SliceBudget&);
    static bool snapshot_fire_baselines(ClientState&, Snapshot&, FrameLookups&, SliceBudget&);
    static bool snapshot_ammunition(ClientState&, Snapshot&, FrameLookups&, SliceBudget&);
    static bool snapshot_observe(ClientState&, Snapshot&, FrameLookups&, SliceBudget&);
    static bool movement_begin(ClientState&, Movement&, FrameLookups&, SliceBudget&);
    static bool movement_scan_events(ClientState&, Movement&, FrameLookups&, SliceBudget&);
    static bool movement_entries(ClientState&, Movement&, FrameLookups&, SliceBudget&);
    static bool movement_observe(ClientState&, Movement&, FrameLookups&, SliceBudget&);
    static bool movement_session(ClientState&, Movement&, FrameLookups&, SliceBudget&);
    static bool movement_ground_contact(ClientState&, Movement&, FrameLookups&, SliceBudget&);
    static bool movement_ground_contact_own(ClientState&, Movement&, FrameLookups&, SliceBudget&);
    static bool movement_trails(ClientState&, Movement&, FrameLookups&, SliceBudget&);
    static bool movement_remote_fire(ClientState&, Movement&, FrameLookups&, SliceBudget&);
    static bool movement_player(ClientState&, Movement&, FrameLookups&, SliceBudget&);
    static bool movement_smoke(ClientState&, Movement&, FrameLookups&, SliceBudget&);
    static bool movement_flash(ClientState&, Movement&, FrameLookups&, SliceBudget&);
    static bool movement_events(ClientState&, Movement&, FrameLookups&, SliceBudget&);
    static bool movement_end(ClientState&, Movement&, FrameLookups&, SliceBudget&);
};

}  // namespace zorv_client::state
