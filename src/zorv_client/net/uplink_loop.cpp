/*
 * Carries the client's commands to the transport from a single coroutine. run_uplink_loop serves
 * either one queued command or a due tick per pass. UplinkLoop::handle writes requests and chat at
 * once on the reliable lane, while a control goes into the coalescer and what is pending there
 * leaves on the input lane at a tick. A failed write comes back as an error to run_uplink_loop,
 * where the guard settles the final result. A shutdown flushes the pending control first and then
 * ends the loop with success.
 */
#include "zorv_client/net/uplink_loop.hpp"

#include <random>
#include <string>
#include <utility>

#include "zorv_client/common/log_line.hpp"
#include "zorv_client/net/control_uplink.hpp"
#include "zorv_client/net/frame_writer.hpp"
#include "zorv_client/net/quit_guard.hpp"

namespace zorv_client::net {
namespace {

using Clock = std::chrono::steady_clock;
using Result = std::expected<void, ClientNetworkError>;
namespace proto = zorv_protocol;

// Any channel other than team is reported as "global". The word goes into the log line only; the
// message itself carries the enum value.
std::string_view channel_word(proto::ChatChannel channel) {
    return channel == proto::ChatChannel::team ? "team" : "global";
}

// The request of a command that is written as it arrives, or none for
// controls, chat and shutdown, which the loop handles itself.
std::optional<proto::ClientReliableMessage> request_of(NetworkCommand& command) {
    using C = NetworkCommand;
    if (std::holds_alternative<C::Spawn>(command.value)) return proto::ClientReliableMessage{proto::SpawnRequest{}};
    if (std::holds_alternative<C::ReturnToReadyRoom>(command.value))
        return proto::ClientReliableMessage{proto::ReturnToReadyRoomRequest{}};
    // The string is moved out of the command, here and in the branches below, so the caller must
    // not read the command again once a request came back.
    if (auto* side = std::get_if<C::SelectSide>(&command.value))
        return proto::ClientReliableMessage{proto::SelectSideRequest{std::move(side->side_id)}};
    if (auto* field = std::get_if<C::SelectSpawnField>(&command.value))
        return proto::ClientReliableMessage{proto::SelectSpawnFieldRequest{std::move(field->field_id)}};
    if (auto* text = std::get_if<C::TextCommand>(&command.value))
        return proto::ClientReliableMessage{
            proto::ClientTextCommand{proto::TextCommandLane::command, std::move(text->text)}};
    return std::nullopt;
}

// What one command asks the loop to do.
enum class Next { keep_going, stop };

// Holds references only: the streams behind the lanes and the event sender must outlive every
// coroutine started here. The coalescer is the one piece of state that carries over from one
// command to the next.
class UplinkLoop {
public:
    UplinkLoop(UplinkLanes lanes, const EventSender& events) : lanes_(lanes), events_(events) {}

    asio::awaitable<Result> write_reliable(proto::ClientReliableMessage message) {
        // A named local, so that the frame lives in this coroutine's own state while the write is
        // suspended.
        const proto::ReliableUplinkFrame frame = reliable_uplink_frame(std::move(message));
        co_return co_await write_frame(lanes_.reliable, frame);
    }

    asio::awaitable<Result> flush_pending() {
        std::optional<PendingControl> control = coalescer_.take();
        // Nothing pending counts as success, so an idle tick or a shutdown without a control
        // writes nothing.
        if (!control) co_return Result{};
        co_return co_await flush_pending_control(*control, lanes_.input, events_);
    }

    // Handles one command; `Next::stop` after a shutdown flush.
    asio::awaitable<std::expected<Next, ClientNetworkError>> handle(NetworkCommand command) {
        using C = NetworkCommand;
        // Starts out as success, which is what a control that was merged without a write returns.
        Result result;
        if (auto* control = std::get_if<C::Control>(&command.value)) {
            // A control that push hands back is written right away, before the next command is
            // taken, instead of waiting for the tick.
            std::optional<PendingControl> older = coalescer_.push(std::move(control->control));
            if (older) result = co_await flush_pending_control(*older, lanes_.input, events_);
        } else if (auto* chat = std::get_if<C::ChatMessage>(&command.value)) {
            const std::string_view channel = channel_word(chat->channel);
            // Logged before the text is moved into the message below, while its size can still be
            // read. The size is logged, not the text.
            LogLine("client_chat_event")
                .add("phase", "submitted")
                .add("channel", channel)
                .add("text_bytes", chat->text.size())
                .emit(write_log_line_to_stderr);
            proto::ClientReliableMessage message{proto::ClientChatMessage{chat->channel, std::move(chat->text)}};
            result = co_await write_reliable(std::move(message));
            if (!result)
                LogLine("client_chat_event")
                    .add("phase", "send_failed")
                    .add("reason", result.error().message())
                    .emit(write_log_line_to_stderr);
        } else if (std::optional<proto::ClientReliableMessage> message = request_of(command)) {
            result = co_await write_reliable(std::move(*message));
        } else {
            // Whatever matched no branch above ends the loop. A new command kind therefore needs a
            // branch here or in request_of, or it would act as a shutdown.
            result = co_await flush_pending();
            if (!result) co_return std::unexpected(std::move(result.error()));
            co_return Next::stop;
        }
        if (!result) co_return std::unexpected(std::move(result.error()));
        co_return Next::keep_going;
    }

private:
    UplinkLanes lanes_;
    const EventSender& events_;
    ControlSendCoalescer coalescer_;
};

// The first grid point of `period` after `now`, counting from `start`:
// ticks missed while the loop was busy are skipped, not made up.
Clock::time_point next_tick_after(Clock::time_point start, std::chrono::nanoseconds period, Clock::time_point now) {
    // The division drops the remainder and the added one makes the result strictly later than
    // `now`. With a period of 16,667,000 ns and 40,000,000 ns elapsed, 2 + 1 gives the tick at
    // 50,001,000 ns; at exactly 33,334,000 ns it gives that same tick. The period must not be
    // zero.
    const auto periods = (now - start) / period + 1;
    return start + periods * period;
}

}  // namespace

proto::ReliableUplinkFrame reliable_uplink_frame(proto::ClientReliableMessage message) {
    return proto::ReliableUplinkFrame{proto::ProtocolEnvelope<proto::ClientReliableMessage>{
        .version = proto::protocol_version,
        .message = std::move(message),
    }};
}

asio::awaitable<Result> run_uplink_loop(UplinkLanes lanes, CommandReceiver& commands, const EventSender& events,
                                        std::function<void()> abandon, std::chrono::nanoseconds tick_period) {
    // The order of these locals matters: the lanes use the guard and the loop refers to the lanes,
    // so destruction in reverse order never leaves one of them with a dangling reference.
    QuitGuard guard(commands, std::move(abandon));
    QuitGuard::Lane reliable(guard, lanes.reliable);
    QuitGuard::Lane input(guard, lanes.input);
    UplinkLoop loop(UplinkLanes{reliable, input}, events);
    std::minstd_rand order(std::random_device{}());
    // The timer's first tick completes at once and is consumed here, so the
    // first flush comes one period after the start.
    const Clock::time_point start = Clock::now();
    Clock::time_point next_tick = start + tick_period;

    for (;;) {
        const bool tick_ready = Clock::now() >= next_tick;
        std::optional<NetworkCommand> command;
        bool queue_closed = false;
        // When both are ready, a coin decides which one is served first.
        const bool poll_command_first = !tick_ready || (order() & 1u) != 0;
        if (poll_command_first) {
            command = commands.try_receive();
            // Asked only after the queue came up empty, so commands queued before the close are
            // still served.
            if (!command) queue_closed = commands.closed();
        }
        if (!command && !queue_closed && tick_ready) {
            // Moved on before the write, so a flush that lasts longer than a period leads to one
            // late tick and not to a burst.
            next_tick = next_tick_after(start, tick_period, Clock::now());
            if (auto flushed = co_await loop.flush_pending(); !flushed)
                co_return guard.unless_abandoned(std::move(flushed.error()));
            continue;
        }
        if (!command && !queue_closed) {
            // Whatever ends the wait, the next pass looks at the clock and the queue afresh.
            co_await commands.wait_until(next_tick);
            continue;
        }
        // A closed queue takes the same path as an explicit shutdown, including the last flush.
        if (queue_closed) command = NetworkCommand{NetworkCommand::Shutdown{}};
        auto next = co_await loop.handle(std::move(*command));
        if (!next) co_return guard.unless_abandoned(std::move(next.error()));
        if (*next == Next::stop) co_return Result{};
    }
}

}  // namespace zorv_client::net
