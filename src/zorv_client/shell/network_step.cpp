#include "zorv_client/shell/network_step.hpp"

#include <algorithm>
#include <iterator>

#include "zorv_client/common/escaping.hpp"
#include "zorv_client/common/text_util.hpp"
#include "zorv_client/diag/reliable_downlink_log.hpp"
#include "zorv_client/platform/page_discard.hpp"
#include "zorv_client/state/apply/apply_work.hpp"

namespace zorv_client {
namespace {

using zorv_protocol::SessionMovementUpdate;

bool carries_aircraft(const SessionMovementUpdate& movement, const std::string& aircraft_id) {
    return std::any_of(movement.aircraft.begin(), movement.aircraft.end(),
                       [&](const auto& entry) { return entry.aircraft_id == aircraft_id; });
}

}  // namespace

std::uint64_t drop_stale_ownship_movement(std::deque<net::NetworkUpdateEvent>& pending,
                                          const std::optional<std::string>& my_id) {
    const auto [found, latest] = latest_ownship_movement_update_index(pending, my_id);
    if (!found || !my_id) return 0;
    std::uint64_t coalesced = 0;
    for (std::size_t i = 0; i < latest; ++i) {
        auto* movement = std::get_if<SessionMovementUpdate>(&pending[i].frame->value);
        if (movement == nullptr) continue;
        const auto before = movement->aircraft.size();
        std::erase_if(movement->aircraft, [&](const auto& entry) { return entry.aircraft_id == *my_id; });
        if (movement->aircraft.size() != before) ++coalesced;
    }
    return coalesced;
}

FrameClock FrameClock::system() {
    return {[] { return std::chrono::steady_clock::now(); }, [] { return std::chrono::system_clock::now(); }};
}

std::pair<bool, std::size_t> latest_ownship_movement_update_index(const std::deque<net::NetworkUpdateEvent>& updates,
                                                                  const std::optional<std::string>& my_aircraft_id) {
    if (updates.empty()) return {false, 0};
    if (!my_aircraft_id) return {false, updates.size()};
    for (std::size_t i = updates.size(); i-- > 0;) {
        const auto* movement = std::get_if<SessionMovementUpdate>(&updates[i].frame->value);
        if (movement != nullptr && carries_aircraft(*movement, *my_aircraft_id)) return {true, i};
    }
    return {false, 0};
}

net::EventBacklog live_event_backlog(std::shared_ptr<const std::atomic<std::size_t>> held_aircraft) {
    net::EventBacklog backlog;
    backlog.limits.update.apply_work = state::kMaxWaitingApplyWork;
    backlog.update_work = [held = std::move(held_aircraft)](const zorv_protocol::UpdateDownlinkFrame& frame) {
        return state::update_apply_work(frame, held->load(std::memory_order_relaxed));
    };
    return backlog;
}

void handle_network_fatal(state::ClientState& state, std::string_view text, std::ostream& err) {
    // The text may carry the server's close reason: its control characters
    // are escaped so that it stays one line, and it is cut to a few lines
    // of a terminal.
    err << "client_network_fatal=" << escaped_cut(text, max_logged_value_bytes) << '\n';
    const std::string_view trimmed = trim_whitespace(text);
    state.push_local_warning(trimmed.empty() ? std::string("network disconnected")
                                             : "network disconnected: " + std::string(trimmed));
}

namespace {

// The time and the slices one pass has spent applying frames and letting
// them go.
class ApplyTime {
public:
    explicit ApplyTime(const FrameClock& clock) : clock_(clock) {}

    // Calls `apply(start)`, with the clock's reading when it began, and adds
    // the time it took and one slice.
    template <class Apply>
    void timed(Apply&& apply) {
        const MonoInstant start = clock_.now();
        apply(start);
        spent_ += std::max(nanoseconds{0}, clock_.now() - start);
        ++slices_;
    }
    bool used_up() const { return spent_ >= max_network_apply_time_per_pass || slices_ >= max_slices_per_pass; }
    // Whether one more frame, or slice of one, may be applied: the pass's
    // first always is.
    bool admits() const { return slices_ == 0 || !used_up(); }

private:
    const FrameClock& clock_;
    nanoseconds spent_{0};
    std::size_t slices_ = 0;
};

// A reliable frame applied: its line written, then the message applied.
void apply_reliable(state::ClientState& state, net::NetworkEvent::ReliableFrame& reliable, ApplyTime& time,
                    ReliableDownlinkLog& downlink_log, std::ostream& err) {
    auto& message = std::get<0>(reliable.frame.value).message;
    time.timed([&](MonoInstant at) {
        downlink_log.write(message, at, err);
        state.apply_reliable_frame(std::move(message));
    });
}

// Whether a reliable frame is applied as it comes while an update is under
// way (paused between passes, as for everything else the frame loop does
// between them): one that speaks only to the player, so that a chat line, a
// notice or a rejection is never held behind a heavy frame's slices. Others
// wait for the update to end; those after one that waits wait behind it, in
// the lane's order.
bool goes_ahead_of_an_update(const net::NetworkEvent::ReliableFrame& reliable) {
    return state::ClientState::speaks_only_to_the_player(std::get<0>(reliable.frame.value).message);
}

// The next piece of work a pass does, oldest first: a slice of letting an
// applied frame go; a slice of the update under way; a reliable frame that
// waited for it; the next waiting update begun. Whether there was any.
bool next_slice(state::ClientState& state, NetworkStepState& step, PassNetwork& pass, ApplyTime& time,
                ReliableDownlinkLog& downlink_log, std::ostream& err) {
    if (!step.releasing.empty()) {
        bool released = false;
        time.timed([&](MonoInstant) {
            released = step.releasing.front().application.release(release_slice_elements, &platform::discard_pages);
        });
        // The frame's share of the backlog goes with it.
        if (released) step.releasing.pop_front();
        return true;
    }
    if (step.applying) {
        NetworkStepState::Applying& applying = *step.applying;
        bool done = false;
        time.timed([&](MonoInstant at) {
            if (!applying.began) applying.began = at;
            done = applying.application.advance(apply_slice_units);
        });
        if (done) {
            pass.update_reports.push_back({applying.application.frame_report(), *applying.began});
            // A frame of a real session is let go of at once, in the same
            // slice; a long one in the slices that follow.
            if (!applying.application.release(release_slice_elements, &platform::discard_pages))
                step.releasing.push_back(std::move(applying));
            step.applying.reset();
        }
        return true;
    }
    if (!step.waiting_reliable.empty()) {
        net::NetworkEvent::ReliableFrame reliable = std::move(step.waiting_reliable.front());
        step.waiting_reliable.pop_front();
        apply_reliable(state, reliable, time, downlink_log, err);
        return true;
    }
    if (step.waiting_updates.empty()) return false;
    net::NetworkUpdateEvent event = std::move(step.waiting_updates.front());
    step.waiting_updates.pop_front();
    state::UpdateApplication application(state, std::move(*event.frame));
    step.applying.emplace(std::move(event), std::move(application), std::nullopt);
    return true;
}

// Applies while the pass has time, a slice at a time. A frame the pass has
// no time to finish stays under way for the next pass, paused.
void apply_for_the_pass(state::ClientState& state, NetworkStepState& step, PassNetwork& pass, ApplyTime& time,
                        ReliableDownlinkLog& downlink_log, std::ostream& err) {
    while (time.admits() && next_slice(state, step, pass, time, downlink_log, err)) {
    }
    if (step.applying) step.applying->application.pause();
}

// Takes new events while the pass has time: a reliable frame is applied as
// it comes unless it waits for the update under way (goes_ahead_of_an_update)
// or reliable frames wait already; update frames after the drain; the own
// movement is coalesced among the queued updates. A fatal event stops the
// drain and waits behind them.
std::expected<void, ClientError> drain(state::ClientState& state, std::unique_ptr<NetworkLink>& link,
                                       NetworkStepState& step, PassNetwork& pass,
                                       presentation::AdaptivePresentationDelay* adaptive_delay,
                                       const FrameClock& clock, ApplyTime& time, ReliableDownlinkLog& downlink_log,
                                       std::ostream& err) {
    bool took_updates = false;
    for (std::size_t taken = 0; taken < max_events_per_pass && (taken == 0 || !time.used_up()); ++taken) {
        auto next = link->try_next_event();
        if (!next) return std::unexpected(ClientError(ClientError::Network{std::move(next.error())}));
        if (!*next) break;
        net::NetworkEvent& event = **next;
        if (auto* reliable = std::get_if<net::NetworkEvent::ReliableFrame>(&event.value)) {
            add_saturating(pass.stats.reliable_frames, 1);
            if (!step.waiting_reliable.empty() || (step.applying && !goes_ahead_of_an_update(*reliable)))
                step.waiting_reliable.push_back(std::move(*reliable));
            else
                apply_reliable(state, *reliable, time, downlink_log, err);
        } else if (auto* update = std::get_if<net::NetworkEvent::Update>(&event.value)) {
            const UpdateStamps stamps{update->update.received_at, update->update.received_system_time, clock.now(),
                                      clock.wall()};
            pass.stats.observe_update_frame(*update->update.frame);
            if (adaptive_delay) adaptive_delay->observe_update_arrival(update->update.received_at);
            if (auto sample =
                    step.sampler.observe_update_frame(*update->update.frame, stamps, pass.stats.update_frames))
                pass.samples.push_back(*sample);
            step.waiting_updates.push_back(std::move(update->update));
            took_updates = true;
        } else if (auto* sent = std::get_if<net::NetworkEvent::ControlSent>(&event.value)) {
            add_saturating(pass.stats.local_control_frames, 1);
            const MonoInstant now = clock.now();
            if (step.last_control_sent_at)
                step.control_sent_interval = std::max(nanoseconds{0}, now - *step.last_control_sent_at);
            step.ack_tracker.record_sent(sent->input_seq, now);
            if (step.local_prediction)
                state.record_local_control_sent(sent->input_seq, std::move(sent->aircraft_id), sent->controls);
            step.last_control_sent_at = now;
        } else if (auto* failure = std::get_if<net::NetworkEvent::Fatal>(&event.value)) {
            // Whatever follows in the channel is never read.
            step.waiting_fatal = std::move(failure->message);
            break;
        }
    }
    if (took_updates) {
        const std::string* my_id = state.my_aircraft_id();
        add_saturating(pass.stats.ownship_movement_updates_coalesced,
                       drop_stale_ownship_movement(step.waiting_updates,
                                                   my_id ? std::optional<std::string>(*my_id) : std::nullopt));
    }
    return {};
}

}  // namespace

std::expected<void, ClientError> run_network_step(state::ClientState& state, std::unique_ptr<NetworkLink>& link,
                                                  NetworkStepState& step, PassNetwork& pass,
                                                  presentation::AdaptivePresentationDelay* adaptive_delay,
                                                  const FrameClock& clock, ReliableDownlinkLog& downlink_log,
                                                  std::ostream& err) {
    pass.stats = {};
    pass.samples.clear();
    ApplyTime time(clock);

    if (link && !step.waiting_fatal) {
        if (auto drained = drain(state, link, step, pass, adaptive_delay, clock, time, downlink_log, err); !drained)
            return drained;
    }
    apply_for_the_pass(state, step, pass, time, downlink_log, err);

    step.ack_tracker.observe_ack(state.last_acked_input_seq, clock.now());
    if (step.held_aircraft) step.held_aircraft->store(state.aircraft.size(), std::memory_order_relaxed);

    // A fatal event ends the link once everything before it is applied.
    if (step.waiting_fatal && !step.applying && step.waiting_reliable.empty() && step.waiting_updates.empty()) {
        handle_network_fatal(state, *step.waiting_fatal, err);
        step.waiting_fatal.reset();
        // The thread ends on its own once its command queue closes.
        link.reset();
    }
    return {};
}

}  // namespace zorv_client
