#include "zorv_client/shell/network_step.hpp"

#include <algorithm>
#include <iterator>

#include "zorv_client/common/escaping.hpp"
#include "zorv_client/common/text_util.hpp"
#include "zorv_client/diag/reliable_downlink_log.hpp"

namespace zorv_client {
namespace {

using zorv_protocol::SessionMovementUpdate;

bool carries_aircraft(const SessionMovementUpdate& movement, const std::string& aircraft_id) {
    return std::any_of(movement.aircraft.begin(), movement.aircraft.end(),
                       [&](const auto& entry) { return entry.aircraft_id == aircraft_id; });
}

}  // namespace

std::uint64_t drop_stale_ownship_movement(std::vector<net::NetworkUpdateEvent>& pending,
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

std::pair<bool, std::size_t> latest_ownship_movement_update_index(std::span<const net::NetworkUpdateEvent> updates,
                                                                  const std::optional<std::string>& my_aircraft_id) {
    if (updates.empty()) return {false, 0};
    if (!my_aircraft_id) return {false, updates.size()};
    for (std::size_t i = updates.size(); i-- > 0;) {
        const auto* movement = std::get_if<SessionMovementUpdate>(&updates[i].frame->value);
        if (movement != nullptr && carries_aircraft(*movement, *my_aircraft_id)) return {true, i};
    }
    return {false, 0};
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

// The time one pass has spent applying frames.
class ApplyTime {
public:
    explicit ApplyTime(const FrameClock& clock) : clock_(clock) {}

    // Calls `apply(start)`, with the clock's reading when it began, and adds
    // the time it took.
    template <class Apply>
    void timed(Apply&& apply) {
        const MonoInstant start = clock_.now();
        apply(start);
        spent_ += std::max(nanoseconds{0}, clock_.now() - start);
        applied_ = true;
    }
    // The same for work that is not an application (letting a frame go):
    // its time counts, but it does not take the pass's first application.
    template <class Work>
    void counted(Work&& work) {
        const MonoInstant start = clock_.now();
        work();
        spent_ += std::max(nanoseconds{0}, clock_.now() - start);
    }
    bool used_up() const { return spent_ >= max_network_apply_time_per_pass; }
    // Whether one more frame, or slice of one, may be applied: the pass's
    // first always is.
    bool admits() const { return !applied_ || !used_up(); }

private:
    const FrameClock& clock_;
    nanoseconds spent_{0};
    bool applied_ = false;
};

// Applies update frames while the pass has time, a slice at a time: the one
// under way first, then those waiting, oldest first. A frame the pass has no
// time to finish stays under way for the next pass, paused. The frame the
// last pass finished is let go first.
void apply_updates(state::ClientState& state, NetworkStepState& step, PassNetwork& pass, ApplyTime& time) {
    if (step.applied) time.counted([&] { step.applied.reset(); });
    while (time.admits()) {
        if (!step.applying) {
            if (step.waiting_updates.empty()) return;
            net::NetworkUpdateEvent event = std::move(step.waiting_updates.front());
            step.waiting_updates.pop_front();
            state::UpdateApplication application(state, std::move(*event.frame));
            step.applying.emplace(std::move(event), std::move(application), std::nullopt);
        }
        NetworkStepState::Applying& applying = *step.applying;
        bool done = false;
        time.timed([&](MonoInstant at) {
            if (!applying.began) applying.began = at;
            done = applying.application.advance(apply_slice_units);
        });
        if (!done) continue;
        pass.update_reports.push_back({applying.application.frame_report(), *applying.began});
        step.applied.emplace(std::move(applying));
        step.applying.reset();
    }
    if (step.applying) time.counted([&] { step.applying->application.pause(); });
}

// Takes new events while the pass has time: reliable frames are applied as
// they come, update frames after the drain; what has no time left waits in
// `step`, and so does a fatal event, behind them.
std::expected<void, ClientError> drain_and_apply(state::ClientState& state, std::unique_ptr<NetworkLink>& link,
                                                 NetworkStepState& step, PassNetwork& pass,
                                                 presentation::AdaptivePresentationDelay* adaptive_delay,
                                                 const FrameClock& clock, ApplyTime& time,
                                                 ReliableDownlinkLog& downlink_log, std::ostream& err) {
    std::vector<net::NetworkUpdateEvent> pending;

    for (std::size_t taken = 0; link && taken < max_events_per_pass && (taken == 0 || !time.used_up()); ++taken) {
        auto next = link->try_next_event();
        if (!next) return std::unexpected(ClientError(ClientError::Network{std::move(next.error())}));
        if (!*next) break;
        net::NetworkEvent& event = **next;
        if (auto* reliable = std::get_if<net::NetworkEvent::ReliableFrame>(&event.value)) {
            add_saturating(pass.stats.reliable_frames, 1);
            auto& message = std::get<0>(reliable->frame.value).message;
            time.timed([&](MonoInstant at) {
                downlink_log.write(message, at, err);
                state.apply_reliable_frame(std::move(message));
            });
        } else if (auto* update = std::get_if<net::NetworkEvent::Update>(&event.value)) {
            const UpdateStamps stamps{update->update.received_at, update->update.received_system_time, clock.now(),
                                      clock.wall()};
            pass.stats.observe_update_frame(*update->update.frame);
            if (adaptive_delay) adaptive_delay->observe_update_arrival(update->update.received_at);
            if (auto sample =
                    step.sampler.observe_update_frame(*update->update.frame, stamps, pass.stats.update_frames))
                pass.samples.push_back(*sample);
            pending.push_back(std::move(update->update));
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

    // The own movement is coalesced among the updates taken, all of which
    // follow every reliable frame of the drain.
    const std::string* my_id = state.my_aircraft_id();
    add_saturating(pass.stats.ownship_movement_updates_coalesced,
                   drop_stale_ownship_movement(pending, my_id ? std::optional<std::string>(*my_id) : std::nullopt));
    std::move(pending.begin(), pending.end(), std::back_inserter(step.waiting_updates));
    apply_updates(state, step, pass, time);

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

    // What earlier passes left goes first; nothing new is taken before it
    // is all applied.
    if (step.holds_work()) {
        apply_updates(state, step, pass, time);
    } else if (auto drained =
                   drain_and_apply(state, link, step, pass, adaptive_delay, clock, time, downlink_log, err);
               !drained) {
        return drained;
    }

    step.ack_tracker.observe_ack(state.last_acked_input_seq, clock.now());

    // A fatal event ends the link once the updates before it are applied.
    if (!step.applying && step.waiting_updates.empty() && step.waiting_fatal) {
        handle_network_fatal(state, *step.waiting_fatal, err);
        step.waiting_fatal.reset();
        // The thread ends on its own once its command queue closes.
        link.reset();
    }
    return {};
}

}  // namespace zorv_client
