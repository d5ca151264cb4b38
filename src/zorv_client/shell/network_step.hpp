// The frame loop's network step: everything the network thread delivered
// since the last pass becomes client state. Reliable frames are applied at
// once, update frames after the drain in arrival order, with only the newest
// movement of the player's own aircraft kept; sent controls are matched with
// their acknowledgements; a fatal event turns into a local warning and the
// game goes on without a server. A pass applies frames for a bounded time,
// an update frame a slice at a time (state/apply/update_application.hpp); what it
// has no time for, a frame half applied included, waits for the next
// passes, in order.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorv_client/diag/frame_timing.hpp"
#include "zorv_client/diag/net_timing.hpp"
#include "zorv_client/diag/reliable_downlink_log.hpp"
#include "zorv_client/net/send_pacing.hpp"
#include "zorv_client/shell/client_error.hpp"
#include "zorv_client/shell/network_link.hpp"
#include "zorv_client/state/apply/update_application.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/state/presentation/adaptive_presentation_delay.hpp"

namespace zorv_client {

// The two clocks of the frame loop; tests give fixed ones.
struct FrameClock {
    std::function<MonoInstant()> now;
    std::function<WallTime()> wall;
    static FrameClock system();
};

// Kept by the frame loop across passes.
struct NetworkStepState {
    explicit NetworkStepState(MonoInstant timing_origin) : sampler(timing_origin) {}

    NetTimingSampler sampler;
    net::LocalInputAckTimingTracker ack_tracker;
    std::optional<MonoInstant> last_control_sent_at;
    std::optional<nanoseconds> control_sent_interval;
    bool local_prediction = false;
    // An update frame being applied, or let go of once applied, with its
    // event (which keeps the frame counted as held until it is let go) and
    // the frame clock's reading when its first slice began.
    struct Applying {
        net::NetworkUpdateEvent event;
        state::UpdateApplication application;
        std::optional<MonoInstant> began;
    };
    // The update frame a pass began to apply and had no time to finish.
    std::optional<Applying> applying;
    // The frames applied and not yet let go of: freed a slice at a time
    // (the largest frame takes tens of milliseconds to free), the oldest
    // first, before anything else is applied.
    std::deque<Applying> releasing;
    // The update frames taken but not yet begun, oldest first, and the
    // reliable frames taken while an update was under way, which are
    // applied once it is done, before the updates that wait; and the fatal
    // event that followed them in the channel, handled once all before it
    // is applied.
    std::deque<net::NetworkUpdateEvent> waiting_updates;
    std::deque<net::NetworkEvent::ReliableFrame> waiting_reliable;
    std::optional<std::string> waiting_fatal;
    // Where the aircraft the state holds after each pass are told to the
    // network thread, which weighs the updates it decodes by them; none in
    // tests that weigh nothing.
    std::shared_ptr<std::atomic<std::size_t>> held_aircraft;

    // Whether anything a pass took is still to be applied or let go of.
    bool holds_work() const {
        return applying || !releasing.empty() || !waiting_updates.empty() || !waiting_reliable.empty() ||
               waiting_fatal;
    }
};

// What one pass drained and applied.
struct PassNetwork {
    FrameNetworkStats stats;
    std::vector<NetTimingTickSample> samples;
    // Emptied at the pass start by the frame loop, not by the network step.
    std::vector<TimedUpdateReport> update_reports;
};

// Whether a movement frame holds the player's aircraft, and the position of
// the newest such frame. Without an aircraft id: (false, number of updates).
std::pair<bool, std::size_t> latest_ownship_movement_update_index(const std::deque<net::NetworkUpdateEvent>& updates,
                                                                  const std::optional<std::string>& my_aircraft_id);

// Removes the player's aircraft from every queued movement frame older than
// the newest one that carries it; returns how many frames lost an entry.
std::uint64_t drop_stale_ownship_movement(std::deque<net::NetworkUpdateEvent>& queued,
                                          const std::optional<std::string>& my_aircraft_id);

// What the event channel of a live session holds back: each lane by its
// frames and bytes, the update lane also by the work of applying the frames
// it holds (state/apply/apply_work.hpp), weighed with the aircraft the
// frame loop last said it held.
net::EventBacklog live_event_backlog(std::shared_ptr<const std::atomic<std::size_t>> held_aircraft);

// "client_network_fatal=<text>" on `err` (control characters escaped as
// `escape_controls` does, cut to max_logged_value_bytes), then the local
// warning "network disconnected[: <trimmed text>]".
void handle_network_fatal(state::ClientState& state, std::string_view text, std::ostream& err);

// The most events one pass takes from the channel. The lane readers keep
// the frames waiting below their backlog limits, so a pass takes all that
// was queued when it began; the bound keeps a network thread that refills
// the channel as fast as the pass empties it from holding the pass, and the
// rest waits for the next one.
inline constexpr std::size_t max_events_per_pass = 1024;

// How long one pass may spend applying frames and letting them go, on the
// frame clock: the time of each reliable application and each slice is
// added up. Once it reaches this bound the pass takes no more events (the
// rest stay in the channel) and applies no more slices (the update under
// way and those it took wait in NetworkStepState). The first event of a
// drain is always taken, and the first slice applied when nothing else
// was, so that every pass moves on; a slice is small (a couple of
// milliseconds at most), so a pass spends at most this and one slice.
// One frame's time at 60 frames a second: a server that sends more than
// the client can apply is read a few updates a pass, by flow control,
// while the frames go on at twenty a second or more; a real session's
// frames (a few per pass, well under a millisecond each) never come near
// it.
inline constexpr std::chrono::milliseconds max_network_apply_time_per_pass{16};

// The units of an update frame one slice of its application takes (a
// record of its lists, one aircraft of a walk over them, or a step it takes
// once: state/apply/update_application.hpp), and the list elements one
// slice of letting a frame go frees: the pass reads its clock between two
// slices. A unit costs microseconds, a slice well under a millisecond. A
// frame of a real session (a few dozen records) is one slice.
inline constexpr std::size_t apply_slice_units = 64;
inline constexpr std::size_t release_slice_elements = 8192;

// The most slices one pass takes, whatever the clock says: a clock that
// stands still (a test's) or a slice that takes no time still ends the
// pass's work. Far more than the apply time holds.
inline constexpr std::size_t max_slices_per_pass = 4096;

// One pass's network step. Every pass takes what the channel holds (within
// its bounds): a reliable frame is applied at once, unless an update is
// under way, which it then follows; updates wait their turn. Then it goes
// on with the update under way, the reliable frames that waited for it and
// the updates that wait, in that order, for its apply time. `link` is
// released after a fatal event, once everything before it is applied;
// without a link nothing is drained. Ends the run only when the event
// channel closes without a fatal event.
// Each reliable frame's line goes to `err` through `downlink_log`, which
// bounds their rate.
std::expected<void, ClientError> run_network_step(state::ClientState& state, std::unique_ptr<NetworkLink>& link,
                                                  NetworkStepState& step, PassNetwork& pass,
                                                  presentation::AdaptivePresentationDelay* adaptive_delay,
                                                  const FrameClock& clock, ReliableDownlinkLog& downlink_log,
                                                  std::ostream& err);

}  // namespace zorv_client
