// Working values shared by the applications of snapshots, movement updates
// and tick updates. Internal to the session model.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "zorv_client/state/basics/id_maps.hpp"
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

// The working values of one tick update: its look-ups, and the rest from the
// moment its roster is up to date.
struct TickWorking {
    explicit TickWorking(ClientState& state) : lookups(state) {}
    FrameLookups lookups;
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

}  // namespace zorv_client::state
