// Reading length-prefixed frames from a server lane, and the two reader
// tasks that forward every frame of their lane to the frame loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <type_traits>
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

// Completes once the backlog of the lane in `events` is below its limits
// (at once when it is), or once `stopped` is set.
asio::awaitable<void> wait_for_backlog_room(const EventSender& events, Lane lane, const bool& stopped);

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

// Where a lane's frames are decoded: none, on the reader's own event loop;
// else on the executor given, a thread of the lane's own, so that decoding
// a long frame (a 16 MiB frame takes some tenths of a second) holds neither
// the connection nor the other lane. The reader waits for the decoding and
// goes on on its own loop.
using DecodeExecutor = std::optional<asio::any_io_executor>;

// A thread of its own for each lane's decoding. Destroying it waits for a
// decoding under way, whose result goes to the reader's loop.
class LaneDecoders {
public:
    LaneDecoders() : reliable_(1), update_(1) {}
    DecodeExecutor reliable() { return reliable_.get_executor(); }
    DecodeExecutor update() { return update_.get_executor(); }

private:
    asio::thread_pool reliable_;
    asio::thread_pool update_;
};

// The frame `bytes` decoded as `Frame`, weighed on the wire, decoded and
// by the work of applying it, and made into its event by `to_event`; or
// the codec's refusal, Frame.
template <class Frame, class ToEvent>
std::expected<NetworkEvent, ClientNetworkError> decoded_event(const std::vector<std::uint8_t>& bytes,
                                                              const EventSender& events, ToEvent to_event) {
    auto frame = decode_frame<Frame>(bytes);
    if (!frame) return std::unexpected(std::move(frame.error()));
    const std::size_t decoded_bytes = zorv_protocol::json::decoded_bytes(*frame);
    std::size_t apply_work = 0;
    if constexpr (std::is_same_v<Frame, zorv_protocol::UpdateDownlinkFrame>) apply_work = events.update_work(*frame);
    NetworkEvent event = to_event(std::move(*frame));
    event.wire_bytes = bytes.size();
    event.decoded_bytes = decoded_bytes;
    event.apply_work = apply_work;
    return event;
}

// The same as a task for the decoding executor: it owns what it reads
// (always a value: a task's result must have an empty state).
template <class Frame, class ToEvent>
asio::awaitable<std::optional<std::expected<NetworkEvent, ClientNetworkError>>> decode_task(
    std::vector<std::uint8_t> bytes, EventSender events, ToEvent to_event) {
    co_return decoded_event<Frame>(bytes, events, to_event);
}

// Reads `Frame`s of `lane` until the first failure, decoding each, handing
// it to `to_event` and the resulting event, weighed, to `events`; while the
// frame loop's backlog of the lane is full the stream is left unread. The
// failure becomes one Fatal event, unless the reader was aborted. A send
// to a closed channel is ignored.
//
// A frame's bytes are decoded only once the lane's backlog has room, looked
// at again after they came; decoding and sending do not wait in between,
// so the lane takes its backlog at most one decoded frame past its limits.
template <class Frame, class ToEvent>
asio::awaitable<void> run_lane_reader(std::shared_ptr<RecvStream> stream, EventSender events, Lane lane,
                                      std::shared_ptr<bool> stopped, DecodeExecutor decoder, ToEvent to_event) {
    for (;;) {
        co_await wait_for_backlog_room(events, lane, *stopped);
        if (*stopped) co_return;
        auto bytes = co_await read_frame_bytes(*stream);
        if (*stopped) co_return;
        if (!bytes) {
            events.send(NetworkEvent{NetworkEvent::Fatal{bytes.error().message()}});
            co_return;
        }
        co_await wait_for_backlog_room(events, lane, *stopped);
        if (*stopped) co_return;
        std::optional<std::expected<NetworkEvent, ClientNetworkError>> event;
        if (decoder) {
            event = co_await asio::co_spawn(*decoder, decode_task<Frame>(std::move(*bytes), events, to_event),
                                            asio::use_awaitable);
        } else {
            event = decoded_event<Frame>(*bytes, events, to_event);
        }
        if (*stopped) co_return;
        if (!*event) {
            events.send(NetworkEvent{NetworkEvent::Fatal{event->error().message()}});
            co_return;
        }
        events.send(std::move(**event));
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

// Starts the reader of the "reliable_downlink" lane on `executor`, its
// frames decoded on `decoder`.
LaneReaderHandle start_reliable_reader(const asio::any_io_executor& executor, std::shared_ptr<RecvStream> stream,
                                       EventSender events, DecodeExecutor decoder = std::nullopt);
// Starts the reader of the "update_downlink" lane on `executor`, its frames
// decoded on `decoder`.
LaneReaderHandle start_update_reader(const asio::any_io_executor& executor, std::shared_ptr<RecvStream> stream,
                                     EventSender events, DecodeExecutor decoder = std::nullopt);

}  // namespace zorv_client::net
