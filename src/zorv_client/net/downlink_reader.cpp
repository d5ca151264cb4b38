/*
 * Turns the byte stream of a lane into whole frames and runs one detached reader coroutine per
 * lane. A reader waits for room in its lane's backlog, reads a frame, has it decoded and sends the
 * event. The returned handle shares the stream and a stop flag with the coroutine, and that flag
 * is how an aborted reader tells a deliberate stop from a real failure.
 */
#include "zorv_client/net/downlink_reader.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include <asio/experimental/as_tuple.hpp>

namespace zorv_client::net {
namespace {

// The most a body buffer grows ahead of the bytes that arrived.
constexpr std::size_t body_read_step = 64 * 1024;

ClientNetworkError read_error(std::string text) {
    return ClientNetworkError(ClientNetworkError::ReadDownlink{std::move(text)});
}

}  // namespace

asio::awaitable<std::expected<std::vector<std::uint8_t>, ClientNetworkError>> read_frame_bytes(RecvStream& stream) {
    using zorv_protocol::frame_prefix_bytes;
    std::array<std::uint8_t, frame_prefix_bytes> prefix{};
    std::size_t have = 0;
    // A read may deliver fewer bytes than asked for, even within the prefix, so the loop goes on
    // until it is full.
    while (have < prefix.size()) {
        auto n = co_await stream.read_some(std::span(prefix).subspan(have));
        if (!n) co_return std::unexpected(read_error(std::move(n.error().text)));
        if (*n == 0)
            co_return std::unexpected(read_error("stream finished after " + std::to_string(have) +
                                                 " of 4 length bytes"));
        have += *n;
    }
    const std::uint32_t length = zorv_protocol::announced_length(prefix);
    if (length > zorv_protocol::max_frame_body_bytes)
        co_return std::unexpected(read_error("announced frame length " + std::to_string(length) +
                                             " exceeds the limit of " +
                                             std::to_string(zorv_protocol::max_frame_body_bytes) + " bytes"));

    std::vector<std::uint8_t> frame(prefix.begin(), prefix.end());
    const std::size_t total = frame_prefix_bytes + length;
    while (frame.size() < total) {
        const std::size_t at = frame.size();
        // If every read fills its step, a body of 150000 bytes takes steps of 65536, 65536 and
        // 18928. A large announced length alone therefore reserves no large buffer. A length of 0
        // skips the loop and returns just the prefix.
        const std::size_t step = std::min(total - at, body_read_step);
        frame.resize(at + step);
        auto n = co_await stream.read_some(std::span(frame).subspan(at, step));
        if (!n) co_return std::unexpected(read_error(std::move(n.error().text)));
        // Cuts off the part the read did not fill, so the vector's size is again the count of
        // bytes received and the next read continues there.
        frame.resize(at + *n);
        if (*n == 0)
            co_return std::unexpected(read_error("stream finished after " + std::to_string(at - frame_prefix_bytes) +
                                                 " of " + std::to_string(length) + " body bytes"));
    }
    co_return frame;
}

// The event sender and the flag are held by reference across the waits, so the awaiting coroutine
// must own both.
asio::awaitable<void> wait_for_backlog_room(const EventSender& events, Lane lane, const bool& stopped) {
    if (!events.backlog_full(lane)) co_return;
    asio::steady_timer timer(co_await asio::this_coro::executor);
    // The flag is tested on every round, so an aborted reader leaves within about one poll
    // interval even if the backlog stays full.
    while (!stopped && events.backlog_full(lane)) {
        timer.expires_after(backlog_poll_interval);
        co_await timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    }
}

void LaneReaderHandle::abort() {
    // The flag must be set before the cancel: the read that the cancel ends resumes the reader,
    // which then returns quietly instead of sending Fatal. It is a plain bool, so call this on the
    // reader's own thread.
    if (stopped_) *stopped_ = true;
    if (stream_) stream_->cancel();
    stream_.reset();
    stopped_.reset();
}

NetworkEvent reliable_frame_event(zorv_protocol::ReliableDownlinkFrame frame) {
    return NetworkEvent{NetworkEvent::ReliableFrame{std::move(frame)}};
}

LaneReaderHandle start_reliable_reader(const asio::any_io_executor& executor, std::shared_ptr<RecvStream> stream,
                                       EventSender events, DecodeExecutor decoder) {
    auto stopped = std::make_shared<bool>(false);
    // The coroutine gets its own references to the stream and the flag, so it can outlive the
    // handle; dropping the handle without abort does not stop it.
    asio::co_spawn(executor,
                   run_lane_reader<zorv_protocol::ReliableDownlinkFrame>(stream, std::move(events), Lane::reliable,
                                                                         stopped, std::move(decoder),
                                                                         &reliable_frame_event),
                   asio::detached);
    return LaneReaderHandle(std::move(stream), std::move(stopped));
}

LaneReaderHandle start_update_reader(const asio::any_io_executor& executor, std::shared_ptr<RecvStream> stream,
                                     EventSender events, DecodeExecutor decoder) {
    auto stopped = std::make_shared<bool>(false);
    asio::co_spawn(executor,
                   run_lane_reader<zorv_protocol::UpdateDownlinkFrame>(
                       stream, std::move(events), Lane::update, stopped, std::move(decoder),
                       &update_frame_event<zorv_protocol::UpdateDownlinkFrame>),
                   asio::detached);
    return LaneReaderHandle(std::move(stream), std::move(stopped));
}

}  // namespace zorv_client::net
