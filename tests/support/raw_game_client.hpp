// A game client that sends the test game server whatever frames and bytes a
// test gives it, over the client's own QUIC transport: the misbehaving peer
// of the server's tests. It runs on an event loop of its own, which the test
// turns in slices between its other work. It reads the server's two lanes
// frame by frame, or, when told to, reads nothing at all (the server's
// frames then pile up behind its flow control).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <asio.hpp>

#include "zorv_client/net/quic/endpoint.hpp"
#include "zorv_client/net/uplink_loop.hpp"
#include "zorv_client/web/ip_address.hpp"
#include "zorv_protocol/frame_codec.hpp"
#include "zorv_protocol/lanes.hpp"
#include "zorv_protocol/reliable_downlink.hpp"
#include "zorv_protocol/update_frames.hpp"
#include "zorv_protocol/uplink.hpp"

namespace zorv_client::net::testing {

// A whole frame: the length prefix and the record's JSON body.
template <class Record>
std::string frame_of(const Record& record) {
    auto frame = zorv_protocol::encode_length_prefixed_json_frame(record);
    return frame ? std::string(frame->begin(), frame->end()) : std::string();
}

// The length prefix of a frame of `length` bytes, alone.
inline std::string prefix_of(std::uint32_t length) {
    const auto prefix = *zorv_protocol::frame_prefix(length);
    return std::string(prefix.begin(), prefix.end());
}

// The frame of one reliable uplink message.
inline std::string reliable_frame(zorv_protocol::ClientReliableMessage::Variant message) {
    return frame_of(reliable_uplink_frame({std::move(message)}));
}

// The frame of one control on the input uplink.
inline std::string control_frame(zorv_protocol::ControlInputCommand control) {
    return frame_of(zorv_protocol::InputUplinkFrame{zorv_protocol::ProtocolEnvelope<zorv_protocol::ClientTickCommand>{
        .version = zorv_protocol::protocol_version, .message = {std::move(control)}}});
}

// The client's TLS, trusting the certificate at `cert_path`.
inline std::expected<std::shared_ptr<const QuicClientTls>, std::string> client_tls(const std::string& cert_path) {
    std::ifstream file(cert_path, std::ios::binary);
    return make_quic_client_tls(
        std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
}

class RawGameClient {
public:
    // Connects to the server at 127.0.0.1:`port`, trusting the certificate
    // at `cert_path`; the reason when it cannot within a generous guard.
    static std::expected<std::unique_ptr<RawGameClient>, std::string> connect(int port, const std::string& cert_path,
                                                                               bool read_lanes = true) {
        std::unique_ptr<RawGameClient> client(new RawGameClient(read_lanes));
        auto tls = client_tls(cert_path);
        if (!tls) return std::unexpected("TLS: " + tls.error());
        const web::SocketAddress server{web::Ipv4Address{{127, 0, 0, 1}}, static_cast<std::uint16_t>(port)};
        auto endpoint = QuicEndpoint::bind(client->loop_.get_executor(), server);
        if (!endpoint) return std::unexpected("bind: " + endpoint.error());
        client->endpoint_.emplace(std::move(*endpoint));
        // Shared with the completion, which may outlive this call.
        auto connected =
            std::make_shared<std::optional<std::expected<std::unique_ptr<Connection>, QuicConnectFailure>>>();
        asio::co_spawn(client->loop_,
                       client->endpoint_->connect(std::move(*tls), server, "localhost", std::make_shared<ConnectAbandon>()),
                       [connected](std::exception_ptr,
                                   std::expected<std::unique_ptr<Connection>, QuicConnectFailure> result) {
                           *connected = std::move(result);
                       });
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!*connected && std::chrono::steady_clock::now() < guard) client->run_for(std::chrono::milliseconds(5));
        if (!*connected) return std::unexpected(std::string("no handshake within the guard"));
        if (!**connected) return std::unexpected("connect: " + (*connected)->error().text);
        client->connection_ = std::move(***connected);
        asio::co_spawn(client->loop_, client->accept_lanes(client->connection_), asio::detached);
        return client;
    }

    RawGameClient(const RawGameClient&) = delete;
    RawGameClient& operator=(const RawGameClient&) = delete;

    // Closes the connection and lets every task of the loop finish. A frame
    // read meanwhile is given to no one: the test's callback may refer to
    // what the test has already let go of.
    ~RawGameClient() {
        on_update = nullptr;
        if (connection_) connection_->close(0, "test over");
        run_for(std::chrono::milliseconds(20));
    }

    // Opens an uplink lane and queues its opener; the lane's number for
    // write(). None when the transport refuses the stream.
    std::optional<std::size_t> open_lane(zorv_protocol::ClientStreamLane word) {
        const auto lane = open_stream();
        if (lane) write(*lane, frame_of(zorv_protocol::ClientLaneBootstrap{word}));
        return lane;
    }

    // Opens an uplink stream with nothing written on it, so that its first
    // frame is whatever the test writes; its number for write(). None when
    // the transport refuses the stream.
    std::optional<std::size_t> open_stream() {
        using Opened = std::expected<std::unique_ptr<SendStream>, TransportError>;
        auto opened = std::make_shared<std::optional<Opened>>();
        asio::co_spawn(
            loop_,
            [connection = connection_]() -> asio::awaitable<Opened> { co_return co_await connection->open_uni_stream(); },
            [opened](std::exception_ptr, Opened result) { *opened = std::move(result); });
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!*opened && std::chrono::steady_clock::now() < guard) run_for(std::chrono::milliseconds(5));
        if (!*opened || !**opened) return std::nullopt;
        auto& lane = lanes_.emplace_back(std::make_shared<Lane>());
        lane->stream = std::move(***opened);
        return lanes_.size() - 1;
    }

    // Queues bytes behind those queued before on the lane. After a failed
    // write nothing more is written.
    void write(std::size_t lane_number, std::string bytes) {
        const std::shared_ptr<Lane>& lane = lanes_[lane_number];
        if (lane->failed) return;
        lane->queue.push_back(std::move(bytes));
        if (!lane->writing) {
            lane->writing = true;
            asio::co_spawn(loop_, write_queue(lane), asio::detached);
        }
    }

    // Bytes of the lane that the transport has taken so far.
    std::uint64_t written(std::size_t lane_number) const { return lanes_[lane_number]->written; }
    // Whether every write queued on the lane has been taken (or failed).
    bool idle(std::size_t lane_number) const { return !lanes_[lane_number]->writing; }

    // Turns the event loop for about `slice`.
    void run_for(std::chrono::milliseconds slice) {
        loop_.restart();
        loop_.run_for(slice);
    }

    // Why the connection ended, in the transport's words ("connection closed
    // by peer with code 8: ..."); none while it lasts.
    const std::optional<std::string>& ended() const { return ended_; }

    // The server's reliable messages so far, in order.
    std::vector<zorv_protocol::ServerReliableMessage> reliable;
    // The tick of the newest world update.
    std::optional<std::uint32_t> newest_tick;
    // Given each world update as it is read, when set.
    std::function<void(const zorv_protocol::UpdateDownlinkFrame&)> on_update;

private:
    struct Lane {
        std::unique_ptr<SendStream> stream;
        std::deque<std::string> queue;
        bool writing = false;
        bool failed = false;
        std::uint64_t written = 0;
    };

    explicit RawGameClient(bool read_lanes) : read_lanes_(read_lanes) {}

    void end(std::string text) {
        if (!ended_) ended_ = std::move(text);
    }

    // Holds its lane: a write still waiting when the client goes is ended
    // with the loop, after the client's members, and its stream must still
    // be there then.
    asio::awaitable<void> write_queue(std::shared_ptr<Lane> lane) {
        while (!lane->queue.empty()) {
            const std::string bytes = std::move(lane->queue.front());
            lane->queue.pop_front();
            auto done = co_await lane->stream->write_all(
                std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
            if (!done) {
                lane->failed = true;
                lane->queue.clear();
                end(done.error().text);
                break;
            }
            lane->written += bytes.size();
        }
        lane->writing = false;
    }

    // Takes the server's lanes as it opens them; the wait for a third one
    // learns when the connection ends.
    asio::awaitable<void> accept_lanes(std::shared_ptr<Connection> connection) {
        for (;;) {
            auto stream = co_await connection->accept_uni_stream();
            if (!stream) {
                end(stream.error().text);
                co_return;
            }
            if (read_lanes_) {
                asio::co_spawn(loop_, read_lane(std::move(*stream)), asio::detached);
            } else {
                unread_.push_back(std::move(*stream));
            }
        }
    }

    // Exactly `into.size()` bytes; false when the lane ends first.
    asio::awaitable<bool> read_exactly(RecvStream& stream, std::span<std::uint8_t> into) {
        while (!into.empty()) {
            auto n = co_await stream.read_some(into);
            if (!n || *n == 0) {
                if (!n) end(n.error().text);
                co_return false;
            }
            into = into.subspan(*n);
        }
        co_return true;
    }

    asio::awaitable<void> read_lane(std::unique_ptr<RecvStream> stream) {
        std::optional<zorv_protocol::ServerStreamLane> lane;
        std::vector<std::uint8_t> frame;
        for (;;) {
            frame.resize(zorv_protocol::frame_prefix_bytes);
            if (!co_await read_exactly(*stream, frame)) co_return;
            const std::uint32_t length =
                zorv_protocol::announced_length(std::span<const std::uint8_t, 4>(frame.data(), 4));
            frame.resize(zorv_protocol::frame_prefix_bytes + length);
            if (!co_await read_exactly(*stream, std::span(frame).subspan(zorv_protocol::frame_prefix_bytes))) co_return;
            if (!lane) {
                auto opener = zorv_protocol::decode_length_prefixed_json_frame<zorv_protocol::ServerLaneBootstrap>(frame);
                if (!opener) co_return;
                lane = opener->lane;
            } else if (*lane == zorv_protocol::ServerStreamLane::reliable_downlink) {
                auto message = zorv_protocol::decode_length_prefixed_json_frame<zorv_protocol::ReliableDownlinkFrame>(frame);
                if (message) reliable.push_back(std::get<0>(message->value).message);
            } else {
                auto update = zorv_protocol::decode_length_prefixed_json_frame<zorv_protocol::UpdateDownlinkFrame>(frame);
                if (!update) continue;
                newest_tick = std::visit([](const auto& u) { return u.tick; }, update->value);
                if (on_update) on_update(*update);
            }
        }
    }

    // The loop first, so that it is destroyed last: the connection's
    // sockets and timers belong to it. The tasks still waiting then are
    // ended with it, after the members below, so each holds a share of the
    // connection or lane it waits on.
    asio::io_context loop_{1};
    bool read_lanes_;
    std::optional<QuicEndpoint> endpoint_;
    std::shared_ptr<Connection> connection_;
    std::vector<std::shared_ptr<Lane>> lanes_;
    std::vector<std::unique_ptr<RecvStream>> unread_;
    std::optional<std::string> ended_;
};

}  // namespace zorv_client::net::testing
