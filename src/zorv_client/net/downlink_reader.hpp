// Reading length-prefixed frames from a server lane, and the two reader
// tasks that forward every frame of their lane to the frame loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <utility>
#include <vector>

#include <asio.hpp>

#include "zorv_client/net/event_channel.hpp"
#include "zorv_client/net/network_error.hpp"
#include "zorv_client/net/network_messages.hpp"
#include "zorv_client/net/transport.hpp"
#include "zorv_json/weigh.hpp"
#include "zorv_protocol/frame_codec.hpp"

namespace zorv_client::net {

// One whole frame, prefix included, as read from the stream. The announced
// length is checked against the frame cap before anything is allocated for
// the body, and the buffer grows only as bytes arrive. An early end or a
// stream failure is ReadDownlink.
asio::awaitable<std::expected<std::vector<std::uint8_t>, ClientNetworkError>> read_frame_bytes(RecvStream& stream);

// The whole frame `bytes` decoded as `Frame`; a refusal of the codec is Frame.
template <class Frame>
std::expected<Frame, ClientNetworkError> decode_frame(const std::vector<std::uint8_t>& bytes) {
    auto decoded = zorv_protocol::decode_length_prefixed_json_frame<Frame>(bytes);
    if (!decoded) return std::unexpected(ClientNetworkError(ClientNetworkError::Frame{std::move(decoded.error())}));
    return std::move(*decoded);
}

// One frame read and decoded as `Frame`.
template <class Frame>
asio::awaitable<std::expected<Frame, ClientNetworkError>> read_frame(RecvStream& stream) {
    auto bytes = co_await read_frame_bytes(stream);
    if (!bytes) co_return std::unexpected(std::move(bytes.error()));
    co_return decode_frame<Frame>(*bytes);
}

// How often a paused reader looks at the backlog again.
inline constexpr std::chrono::milliseconds backlog_poll_interval{2};

// Completes once the backlog of `events` is below its limits (at once when
// it is), or once `stopped` is set.
asio::awaitable<void> wait_for_backlog_room(const EventSender& events, const bool& stopped);

// What a session keeps of a running reader: enough to stop it quietly.
class LaneReaderHandle {
public:
    LaneReaderHandle() = default;
    LaneReaderHandle(std::shared_ptr<RecvStream> stream, std::shared_ptr<bool> stopped)
        : stream_(std::move(stream)), stopped_(std::move(stopped)) {}

    // Ends the reader without a fatal event.
    void abort();

private:
    std::shared_ptr<RecvStream> stream_;
    std::shared_ptr<bool> stopped_;
};

// Reads `Frame`s until the first failure, handing each to `to_event` and
// the resulting event, weighed on the wire and decoded, to `events`; while
// the frame loop's backlog is full the stream is left unread. The failure
// becomes one Fatal event, unless the reader was aborted. A send to a
// closed channel is ignored.
//
// A frame's bytes are decoded only once the backlog has room, looked at
// again after they came: the other lane's reader may have filled it in the
// meantime. Decoding and sending do not wait in between, so the two lanes
// together take the backlog at most one decoded frame past its limits
// (the other may hold one frame's bytes, undecoded).
template <class Frame, class ToEvent>
asio::awaitable<void> run_lane_reader(std::shared_ptr<RecvStream> stream, EventSender events,
                                      std::shared_ptr<bool> stopped, ToEvent to_event) {
    for (;;) {
        co_await wait_for_backlog_room(events, *stopped);
        if (*stopped) co_return;
        auto bytes = co_await read_frame_bytes(*stream);
        if (*stopped) co_return;
        if (!bytes) {
            events.send(NetworkEvent{NetworkEvent::Fatal{bytes.error().message()}});
            co_return;
        }
        co_await wait_for_backlog_room(events, *stopped);
        if (*stopped) co_return;
        auto frame = decode_frame<Frame>(*bytes);
        if (!frame) {
            events.send(NetworkEvent{NetworkEvent::Fatal{frame.error().message()}});
            co_return;
        }
        const std::size_t decoded_bytes = zorv_protocol::json::decoded_bytes(*frame);
        NetworkEvent event = to_event(std::move(*frame));
        event.wire_bytes = bytes->size();
        event.decoded_bytes = decoded_bytes;
        events.send(std::move(event));
    }
}

// The reliable-lane event: the frame as decoded, without a time stamp.
NetworkEvent reliable_frame_event(zorv_protocol::ReliableDownlinkFrame frame);

// The update-lane event: the frame moved to the heap, stamped with the
// monotonic instant and then the wall-clock time.
template <class UpdateFrame>
NetworkEvent update_frame_event(UpdateFrame frame) {
    auto owned = std::make_unique<UpdateFrame>(std::move(frame));
    auto received_at = std::chrono::steady_clock::now();
    auto received_system_time = std::chrono::system_clock::now();
    return NetworkEvent{NetworkEvent::Update{NetworkUpdateEvent{std::move(owned), received_at, received_system_time}}};
}

// Starts the reader of the "reliable_downlink" lane on `executor`.
LaneReaderHandle start_reliable_reader(const asio::any_io_executor& executor, std::shared_ptr<RecvStream> stream,
                                       EventSender events);
// Starts the reader of the "update_downlink" lane on `executor`.
LaneReaderHandle start_update_reader(const asio::any_io_executor& executor, std::shared_ptr<RecvStream> stream,
                                     EventSender events);

}  // namespace zorv_client::net
