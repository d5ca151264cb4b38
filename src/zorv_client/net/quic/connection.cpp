/*
 * Runs a QUIC client connection over a connected UDP socket, with ngtcp2 for the protocol and
 * GnuTLS for the handshake. connect_quic calls begin and then start_io on a QuicCore and waits for
 * the handshake; the connection handle and its streams then share that core. receive_loop feeds
 * datagrams to ngtcp2, whose callbacks store bytes and flags; flush then sends what is ready,
 * rearms the timer and wakes the waiting coroutines, which check the state again. The first
 * failure text is kept and ends later waits. The core has no lock, so its calls must not run
 * concurrently.
 */
#include "zorv_client/net/quic/connection.hpp"

#include <gnutls/crypto.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "zorv_client/net/quic/client_tls.hpp"
#include "zorv_client/net/quic/crypto_callbacks.hpp"
#include "zorv_client/net/quic/stream_buffers.hpp"

namespace zorv_client::net {

namespace {

using Clock = std::chrono::steady_clock;
// Completions hand their error back as a value, so cancelling a wait resumes the coroutine
// normally instead of throwing through it.
constexpr auto as_tuple = asio::experimental::as_tuple(asio::use_awaitable);

// Must stay well below the idle timeout, or a quiet connection would be dropped: at 10 s against
// 240 s, many keep-alives can get lost first.
constexpr std::uint64_t keep_alive_interval = 10 * NGTCP2_SECONDS;
constexpr std::uint64_t max_idle_timeout = 240 * NGTCP2_SECONDS;
// How many unread bytes the peer may have under way on one stream: 1 << 20 is 1,048,576.
constexpr std::uint64_t stream_window = 1 << 20;
// The same bound over all streams together, 4,194,304 bytes, so four streams with full windows use
// it up and hold back a fifth.
constexpr std::uint64_t connection_window = 4 << 20;
constexpr std::size_t max_packet = 1452;

// Nanoseconds of the steady clock. The expiry timer runs on the same clock, so ngtcp2's deadlines
// convert straight into timer instants.
ngtcp2_tstamp timestamp() {
    return static_cast<ngtcp2_tstamp>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}

// ngtcp2 reports "no deadline" as the largest 64-bit value. Converted to signed nanoseconds that
// would be -1, an instant long past, and the timer would fire without end; the check turns it into
// the clock's last instant.
Clock::time_point instant_of(ngtcp2_tstamp ts) {
    if (ts >= static_cast<ngtcp2_tstamp>(Clock::time_point::max().time_since_epoch().count()))
        return Clock::time_point::max();
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ts)));
}

std::string ngtcp2_text(int code) { return ngtcp2_strerror(code); }

// Wakes every coroutine waiting for the connection's state to change.
class StateSignal {
public:
    explicit StateSignal(asio::any_io_executor executor) : executor_(std::move(executor)) {}

    // Waits on a timer that in practice never expires, so the wait ends by cancellation. Waking
    // says only that something may have changed: callers loop and test their own condition again.
    asio::awaitable<void> wait() {
        asio::steady_timer timer(executor_, Clock::time_point::max());
        waiters_.push_back(&timer);
        // Declared after the timer and so destroyed before it, also when the coroutine is
        // destroyed while suspended; `waiters_` is thus not left with a dangling pointer.
        struct Unregister {
            std::vector<asio::steady_timer*>& waiters;
            asio::steady_timer* timer;
            ~Unregister() { std::erase(waiters, timer); }
        } unregister{waiters_, &timer};
        co_await timer.async_wait(as_tuple);
    }

    // Cancelling queues the waiters' completions on the executor and resumes none of them here, so
    // the list does not change during the loop.
    void notify_all() {
        for (auto* timer : waiters_) timer->cancel();
    }

private:
    asio::any_io_executor executor_;
    std::vector<asio::steady_timer*> waiters_;
};

// One client connection and everything the transport needs for it. Owned
// jointly by the connection handle, its streams and its two I/O loops.
class QuicCore : public std::enable_shared_from_this<QuicCore> {
public:
    QuicCore(asio::ip::udp::socket socket, std::shared_ptr<const QuicClientTls> tls)
        : socket_(std::move(socket)), expiry_timer_(socket_.get_executor()), signal_(socket_.get_executor()),
          tls_config_(std::move(tls)) {
        // The TLS session receives this reference before ngtcp2 has created the connection, so the
        // lookup reads `conn_` at the time of the call. It also stores `this`, which is why the
        // core must not move.
        conn_ref_.get_conn = [](ngtcp2_crypto_conn_ref* ref) { return static_cast<QuicCore*>(ref->user_data)->conn_; };
        conn_ref_.user_data = this;
    }

    // Runs before the members are destroyed, so the TLS session is still there while ngtcp2 lets
    // go of the connection that refers to it.
    ~QuicCore() {
        if (conn_) ngtcp2_conn_del(conn_);
    }

    // Prepares the path, the TLS session and the ngtcp2 connection without sending anything.
    // Returns the reason on failure and nothing on success; start_io may follow only a success.
    std::optional<std::string> begin(const std::string& server_name);
    // Both loops hold a shared pointer to the core, so it lives on after the handles are dropped,
    // until close() or a failure stops them. The flush sends the client's first handshake packet.
    void start_io() {
        asio::co_spawn(socket_.get_executor(), receive_loop(shared_from_this()), asio::detached);
        asio::co_spawn(socket_.get_executor(), expiry_loop(shared_from_this()), asio::detached);
        flush();
    }

    asio::awaitable<std::optional<std::string>> handshake() {
        while (!handshake_done_ && !failure_) co_await signal_.wait();
        // A failure wins even when the handshake has completed in the meantime, so the caller does
        // not get a connection that is already dead.
        if (failure_) co_return failure_;
        co_return std::nullopt;
    }

    asio::awaitable<std::expected<std::int64_t, TransportError>> open_uni_stream() {
        for (;;) {
            if (failure_) co_return std::unexpected(TransportError{*failure_});
            std::int64_t id = -1;
            const int rv = ngtcp2_conn_open_uni_stream(conn_, &id, nullptr);
            if (rv == 0) {
                // Creates the empty send buffer, which flush and the acknowledgement callback look
                // up by this id.
                outgoing_[id];
                co_return id;
            }
            // The peer's limit on streams is used up for now. A packet that raises it ends in a
            // flush, which wakes this loop to try again; other errors are final.
            if (rv != NGTCP2_ERR_STREAM_ID_BLOCKED) co_return std::unexpected(TransportError{ngtcp2_text(rv)});
            co_await signal_.wait();
        }
    }

    asio::awaitable<std::expected<std::int64_t, TransportError>> accept_uni_stream() {
        for (;;) {
            // Looked at before the failure, so streams the peer opened before the connection ended
            // are still handed out.
            if (!accept_queue_.empty()) {
                const std::int64_t id = accept_queue_.front();
                accept_queue_.pop_front();
                co_return id;
            }
            if (failure_) co_return std::unexpected(TransportError{*failure_});
            co_await signal_.wait();
        }
    }

    // Queues the bytes and returns once they have all been put into packets, which does not mean
    // that the peer has acknowledged them.
    asio::awaitable<std::expected<void, TransportError>> write(std::int64_t id, std::span<const std::uint8_t> bytes) {
        if (failure_) co_return std::unexpected(TransportError{*failure_});
        auto& stream = outgoing_[id];
        stream.push(bytes);
        // Fixed right after the push, so this call waits for its own bytes alone: with `queued` at
        // 120 it is done when `sent` reaches 120, even if a later write queues more.
        const std::uint64_t target = stream.queued;
        flush();
        for (;;) {
            if (failure_) co_return std::unexpected(TransportError{*failure_});
            // Looked up again after each wait, because closing the stream erases the entry and
            // would leave the earlier reference dangling.
            auto found = outgoing_.find(id);
            if (found == outgoing_.end()) co_return std::unexpected(TransportError{"stream closed"});
            if (found->second.sent >= target) co_return std::expected<void, TransportError>{};
            co_await signal_.wait();
        }
    }

    // `cancelled` is a reference to the flag of the stream object, read again after each wait, so
    // that object must outlive the read.
    asio::awaitable<std::expected<std::size_t, TransportError>> read(std::int64_t id, std::span<std::uint8_t> into,
                                                                     const bool& cancelled) {
        for (;;) {
            if (cancelled) co_return std::unexpected(TransportError{"read cancelled"});
            auto& stream = incoming_[id];
            // Bytes already received come before a failure or the end of the stream, so a reader
            // gets all that arrived before it learns why no more will.
            if (!stream.bytes.empty()) {
                const std::size_t n = stream.take(into);
                if (conn_ && !closed_) {
                    // Credit is given back only for what the reader took, in both the stream's and
                    // the connection's window. Taking 4,096 bytes lets the peer send 4,096 more; a
                    // paused reader gives nothing back, and that is what holds the server up.
                    ngtcp2_conn_extend_max_stream_offset(conn_, id, n);
                    ngtcp2_conn_extend_max_offset(conn_, n);
                    // Sends the new credit now; otherwise a peer waiting for it would get it only
                    // with some later packet.
                    flush();
                }
                co_return n;
            }
            if (stream.failure) co_return std::unexpected(TransportError{*stream.failure});
            // Zero bytes is how the caller learns of a clean end, so it should pass a buffer that
            // is not empty.
            if (stream.finished) co_return std::size_t{0};
            if (failure_) co_return std::unexpected(TransportError{*failure_});
            co_await signal_.wait();
        }
    }

    // Wakes all waiters, not just readers; those whose condition has not changed go back to
    // waiting.
    void wake_readers() { signal_.notify_all(); }

    // Tells the peer the code and reason in one packet, then ends local waits and both loops. A
    // second call, or one after a transport failure, does nothing.
    void close(std::uint64_t code, std::string_view reason) {
        if (closed_ || !conn_) return;
        if (!failure_) {
            std::array<std::uint8_t, max_packet> packet{};
            ngtcp2_connection_close_error error;
            ngtcp2_connection_close_error_set_application_error(
                &error, code, reinterpret_cast<const std::uint8_t*>(reason.data()), reason.size());
            ngtcp2_pkt_info info{};
            const auto n = ngtcp2_conn_write_connection_close(conn_, &path_, &info, packet.data(), packet.size(),
                                                              &error, timestamp());
            if (n > 0) send_packet(std::span(packet.data(), static_cast<std::size_t>(n)));
        }
        // Keeps an earlier failure text if there is one, and wakes pending reads and writes so
        // that they return.
        fail("connection closed");
        closed_ = true;
        stop_io();
    }

private:
    // The callbacks from here on run inside ngtcp2 calls, where packets must not be written. They
    // only record what happened; the flush that receive_loop makes after reading a packet wakes
    // the coroutines waiting for it.
    static int on_handshake_completed(ngtcp2_conn*, void* user) {
        static_cast<QuicCore*>(user)->handshake_done_ = true;
        return 0;
    }
    // The two low bits of a QUIC stream id give its kind: bit 0 is set for streams the server
    // opened, bit 1 for unidirectional ones. Ids 3, 7 and 11 therefore pass the test.
    static int on_stream_open(ngtcp2_conn*, std::int64_t id, void* user) {
        auto* self = static_cast<QuicCore*>(user);
        // Only the peer's unidirectional streams are accepted.
        if ((id & 0x3) == 0x3) {
            self->incoming_[id];
            self->accept_queue_.push_back(id);
        }
        return 0;
    }
    // ngtcp2 delivers a stream's bytes in order and without gaps, so appending is enough. The end
    // flag may come with the last bytes or with none.
    static int on_recv_stream_data(ngtcp2_conn*, std::uint32_t flags, std::int64_t id, std::uint64_t,
                                   const std::uint8_t* data, std::size_t length, void* user, void*) {
        auto& stream = static_cast<QuicCore*>(user)->incoming_[id];
        stream.bytes.insert(stream.bytes.end(), data, data + length);
        if (flags & NGTCP2_STREAM_DATA_FLAG_FIN) stream.finished = true;
        return 0;
    }
    // The sum is the offset up to which the peer has everything: offset 1000 and length 200
    // acknowledge the first 1200 bytes. ngtcp2 does not copy stream data, so unacknowledged bytes
    // must stay in the buffer for retransmission.
    static int on_acked_stream_data(ngtcp2_conn*, std::int64_t id, std::uint64_t offset, std::uint64_t length,
                                    void* user, void*) {
        auto* self = static_cast<QuicCore*>(user);
        if (auto found = self->outgoing_.find(id); found != self->outgoing_.end())
            found->second.acknowledge(offset + length);
        return 0;
    }
    // A receiving stream that neither finished nor failed gets a failure, so its reader does not
    // wait forever. Its entry stays, with any unread bytes. The sending entry goes, which makes a
    // pending write return "stream closed".
    static int on_stream_close(ngtcp2_conn*, std::uint32_t flags, std::int64_t id, std::uint64_t code, void* user,
                               void*) {
        auto* self = static_cast<QuicCore*>(user);
        if (auto found = self->incoming_.find(id); found != self->incoming_.end() && !found->second.finished &&
                                                   !found->second.failure) {
            found->second.failure = (flags & NGTCP2_STREAM_CLOSE_FLAG_APP_ERROR_CODE_SET)
                                        ? "stream closed by peer with code " + std::to_string(code)
                                        : std::string("stream closed by peer");
        }
        self->outgoing_.erase(id);
        return 0;
    }
    static int on_stream_reset(ngtcp2_conn*, std::int64_t id, std::uint64_t, std::uint64_t code, void* user, void*) {
        auto& stream = static_cast<QuicCore*>(user)->incoming_[id];
        if (!stream.failure) stream.failure = "stream reset by peer with code " + std::to_string(code);
        return 0;
    }
    // The first text stays, since later ones are mostly consequences of it, such as "connection
    // closed" from a close() after an error.
    void fail(std::string text) {
        if (!failure_) failure_ = std::move(text);
        signal_.notify_all();
    }

    // The cancelled operations complete later through the executor, so both loops find `stopped_`
    // set when they resume, although it is assigned last.
    void stop_io() {
        asio::error_code ignored;
        socket_.cancel(ignored);
        expiry_timer_.cancel();
        stopped_ = true;
    }

    // A datagram that could not be sent counts as lost on the way; QUIC's loss recovery covers it,
    // so the error is dropped.
    void send_packet(std::span<const std::uint8_t> packet) {
        asio::error_code ignored;
        socket_.send(asio::buffer(packet.data(), packet.size()), 0, ignored);
    }

    // The reason of a connection the transport has ended.
    std::string failure_text(int rv) {
        // The peer ended the connection. With code 7 and reason "full" the text is "connection
        // closed by peer with code 7: full"; without a reason it stops after the code.
        if (rv == NGTCP2_ERR_DRAINING || rv == NGTCP2_ERR_CLOSING) {
            ngtcp2_connection_close_error error;
            ngtcp2_conn_get_connection_close_error(conn_, &error);
            std::string reason(reinterpret_cast<const char*>(error.reason), error.reason ? error.reasonlen : 0);
            return "connection closed by peer with code " + std::to_string(error.error_code) +
                   (reason.empty() ? std::string() : ": " + reason);
        }
        if (rv == NGTCP2_ERR_IDLE_CLOSE) return "idle timeout";
        std::string text = ngtcp2_text(rv);
        if (rv == NGTCP2_ERR_CRYPTO) {
            text = "TLS handshake failed (alert " + std::to_string(ngtcp2_conn_get_tls_alert(conn_)) + ")";
            // A refused certificate would otherwise show up as a bare alert number, so the
            // verification text is added when there is one.
            if (session_) {
                if (auto refused = session_->verify_failure()) text += ": " + *refused;
            }
        }
        return text;
    }

    // Ends the connection after a transport error, telling the peer.
    void fail_with(int rv) {
        const std::string text = failure_text(rv);
        // A draining connection must not send any more, and an idle timeout ends silently in QUIC,
        // so neither gets a close packet.
        if (rv != NGTCP2_ERR_DRAINING && rv != NGTCP2_ERR_IDLE_CLOSE && !closed_) {
            std::array<std::uint8_t, max_packet> packet{};
            ngtcp2_connection_close_error error;
            ngtcp2_connection_close_error_set_transport_error_liberr(&error, rv, nullptr, 0);
            ngtcp2_pkt_info info{};
            const auto n = ngtcp2_conn_write_connection_close(conn_, &path_, &info, packet.data(), packet.size(),
                                                              &error, timestamp());
            if (n > 0) send_packet(std::span(packet.data(), static_cast<std::size_t>(n)));
        }
        closed_ = true;
        stop_io();
        fail(text);
    }

    // Writes every packet the connection has ready: stream data first,
    // then acknowledgements and control frames.
    void flush() {
        if (closed_ || !conn_) return;
        std::array<std::uint8_t, max_packet> packet{};
        for (;;) {
            std::int64_t stream_id = -1;
            ngtcp2_vec data{nullptr, 0};
            OutgoingStream* stream = nullptr;
            // Picks the lowest stream id that has unsent bytes and is not blocked, so a lower
            // stream goes first for as long as it has data and window.
            for (auto& [id, candidate] : outgoing_) {
                if (candidate.sent < candidate.queued && !blocked_.contains(id)) {
                    stream_id = id;
                    stream = &candidate;
                    const auto unsent = candidate.unsent();
                    data = ngtcp2_vec{unsent.data(), unsent.size()};
                    break;
                }
            }
            ngtcp2_pkt_info info{};
            ngtcp2_ssize consumed = -1;
            // Without a stream, id -1 and no data ask for acknowledgements, handshake and control
            // frames alone. The flags never mark an end, so sending streams stay open until the
            // connection ends.
            const ngtcp2_ssize n = ngtcp2_conn_writev_stream(
                conn_, &path_, &info, packet.data(), packet.size(), &consumed, NGTCP2_WRITE_STREAM_FLAG_NONE,
                stream_id, stream ? &data : nullptr, stream ? 1 : 0, timestamp());
            if (n < 0) {
                if (n == NGTCP2_ERR_STREAM_DATA_BLOCKED || n == NGTCP2_ERR_STREAM_SHUT_WR) {
                    // Flow control or a shut stream stops this one stream only. Setting it aside
                    // lets the next round try another one, or plain control frames, instead of
                    // picking it forever.
                    blocked_.insert(stream_id);
                    continue;
                }
                fail_with(static_cast<int>(n));
                return;
            }
            // `consumed` stays -1 when the packet had no room for stream data, so it must not be
            // added unchecked. It can also be less than was offered; the rest goes into the next
            // packet.
            if (stream && consumed > 0) stream->sent += static_cast<std::uint64_t>(consumed);
            // Nothing is left to send, or congestion control allows no more now. Unsent bytes stay
            // queued for the flush after the next packet or expiry.
            if (n == 0) break;
            send_packet(std::span(packet.data(), static_cast<std::size_t>(n)));
        }
        // The marks hold for a single flush, since a packet from the peer may open the window
        // before the next one.
        blocked_.clear();
        arm_expiry();
        // This wakes writers whose bytes have gone out, and also those waiting for what the
        // callbacks recorded before this flush.
        signal_.notify_all();
    }

    void arm_expiry() {
        if (!conn_ || closed_) return;
        // Deadlines move with each packet sent or received. Setting a new one cancels the pending
        // wait, and expiry_loop then waits again for the new instant.
        expiry_timer_.expires_at(instant_of(ngtcp2_conn_get_expiry(conn_)));
    }

    // The loop's own pointer keeps the core alive while a receive is pending.
    static asio::awaitable<void> receive_loop(std::shared_ptr<QuicCore> self) {
        std::array<std::uint8_t, 65536> datagram{};
        while (!self->stopped_) {
            auto [error, n] = co_await self->socket_.async_receive(asio::buffer(datagram), as_tuple);
            if (self->stopped_) break;
            if (error) {
                // On a connected UDP socket this reports that an earlier datagram found no
                // listener. It does not end the connection: ngtcp2 sends again, and its timers
                // decide when to give up.
                if (error == asio::error::connection_refused) continue;
                self->fail_with_text("UDP receive failed: " + error.message());
                break;
            }
            ngtcp2_pkt_info info{};
            const int rv = ngtcp2_conn_read_pkt(self->conn_, &self->path_, &info, datagram.data(), n, timestamp());
            if (rv != 0) {
                self->fail_with(rv);
                break;
            }
            // Needed after each packet, even with nothing to write: it sends acknowledgements and
            // wakes the coroutines waiting for what the packet brought.
            self->flush();
        }
    }

    static asio::awaitable<void> expiry_loop(std::shared_ptr<QuicCore> self) {
        while (!self->stopped_) {
            co_await self->expiry_timer_.async_wait(as_tuple);
            if (self->stopped_) break;
            // The wait also ends when arm_expiry moves the deadline. If the new one is still
            // ahead, there is nothing to handle yet.
            if (Clock::now() < self->expiry_timer_.expiry()) continue;
            if (const int rv = ngtcp2_conn_handle_expiry(self->conn_, timestamp()); rv != 0) {
                self->fail_with(rv);
                break;
            }
            self->flush();
        }
    }

    // For errors of the socket itself: unlike fail_with, it sends no close packet.
    void fail_with_text(std::string text) {
        closed_ = true;
        stop_io();
        fail(std::move(text));
    }

    // Stays the first member: the timer and the signal are constructed after it and take their
    // executor from it.
    asio::ip::udp::socket socket_;
    asio::steady_timer expiry_timer_;
    StateSignal signal_;
    // Keeps the credentials alive for `session_`, which is declared later and so destroyed first.
    std::shared_ptr<const QuicClientTls> tls_config_;
    ngtcp2_crypto_conn_ref conn_ref_{};
    ngtcp2_conn* conn_ = nullptr;
    std::optional<TlsClientSession> session_;
    // `path_` points into this and the next member, so both must live as long as the connection.
    sockaddr_storage local_{};
    sockaddr_storage remote_{};
    ngtcp2_path path_{};
    bool handshake_done_ = false;
    // Set once the connection has ended; flush and arm_expiry then do nothing. `stopped_` is what
    // the two loops test.
    bool closed_ = false;
    bool stopped_ = false;
    std::optional<std::string> failure_;
    // A map keeps its entries in place when others are added or erased, so references held across
    // a flush stay valid while their own stream exists.
    std::map<std::int64_t, OutgoingStream> outgoing_;
    std::map<std::int64_t, IncomingStream> incoming_;
    std::deque<std::int64_t> accept_queue_;
    std::set<std::int64_t> blocked_;
};

std::optional<std::string> QuicCore::begin(const std::string& server_name) {
    // The socket is connected to the server, which fixes the local address
    // of the path.
    asio::error_code error;
    auto local = socket_.local_endpoint(error);
    if (error) return "local address unknown: " + error.message();
    auto remote = socket_.remote_endpoint(error);
    if (error) return "server address unknown: " + error.message();
    std::memcpy(&local_, local.data(), local.size());
    std::memcpy(&remote_, remote.data(), remote.size());
    path_.local.addr = reinterpret_cast<ngtcp2_sockaddr*>(&local_);
    path_.local.addrlen = static_cast<ngtcp2_socklen>(local.size());
    path_.remote.addr = reinterpret_cast<ngtcp2_sockaddr*>(&remote_);
    path_.remote.addrlen = static_cast<ngtcp2_socklen>(remote.size());

    // Must come before the ngtcp2 connection, which is given this session's native handle below.
    auto session = TlsClientSession::create(*tls_config_, server_name, &conn_ref_);
    if (!session) return std::move(session.error());
    session_ = std::move(*session);

    ngtcp2_callbacks callbacks{};
    set_client_crypto_callbacks(callbacks);
    set_random_callbacks(callbacks);
    callbacks.handshake_completed = on_handshake_completed;
    callbacks.recv_stream_data = on_recv_stream_data;
    callbacks.stream_open = on_stream_open;
    callbacks.acked_stream_data_offset = on_acked_stream_data;
    callbacks.stream_close = on_stream_close;
    callbacks.stream_reset = on_stream_reset;

    ngtcp2_settings settings;
    ngtcp2_settings_default(&settings);
    settings.initial_ts = timestamp();
    ngtcp2_transport_params params;
    ngtcp2_transport_params_default(&params);
    // The server may open 16 unidirectional streams over the connection's whole life, closed ones
    // included, since nothing here raises the limit later.
    params.initial_max_streams_uni = 16;
    params.initial_max_stream_data_uni = stream_window;
    params.initial_max_data = connection_window;
    params.max_idle_timeout = max_idle_timeout;

    ngtcp2_cid dcid{};
    ngtcp2_cid scid{};
    // QUIC version 1 allows ids of up to 20 bytes and wants at least 8 random ones in a client's
    // first destination id; 18 and 17 fit both rules.
    dcid.datalen = 18;
    scid.datalen = 17;
    if (gnutls_rnd(GNUTLS_RND_RANDOM, dcid.data, dcid.datalen) != 0 ||
        gnutls_rnd(GNUTLS_RND_RANDOM, scid.data, scid.datalen) != 0)
        return std::string("no random connection id");
    // The last argument is the `user` pointer that the callbacks cast back to QuicCore.
    if (int rv = ngtcp2_conn_client_new(&conn_, &dcid, &scid, &path_, NGTCP2_PROTO_VER_V1, &callbacks, &settings,
                                        &params, nullptr, this);
        rv != 0) {
        // Keeps the destructor from deleting a connection that was not created.
        conn_ = nullptr;
        return ngtcp2_text(rv);
    }
    ngtcp2_conn_set_tls_native_handle(conn_, session_->native());
    ngtcp2_conn_set_keep_alive_timeout(conn_, keep_alive_interval);
    return std::nullopt;
}

class QuicRecvStream final : public RecvStream {
public:
    QuicRecvStream(std::shared_ptr<QuicCore> core, std::int64_t id) : core_(std::move(core)), id_(id) {}
    asio::awaitable<std::expected<std::size_t, TransportError>> read_some(std::span<std::uint8_t> into) override {
        co_return co_await core_->read(id_, into, cancelled_);
    }
    // Makes a waiting read return "read cancelled", and later reads too, even if bytes are
    // buffered. The peer is not told and the connection goes on.
    void cancel() override {
        cancelled_ = true;
        core_->wake_readers();
    }

private:
    std::shared_ptr<QuicCore> core_;
    std::int64_t id_;
    bool cancelled_ = false;
};

// Shares the core, so a stream may outlive the connection handle; writes after a close return the
// stored failure.
class QuicSendStream final : public SendStream {
public:
    QuicSendStream(std::shared_ptr<QuicCore> core, std::int64_t id) : core_(std::move(core)), id_(id) {}
    asio::awaitable<std::expected<void, TransportError>> write_all(std::span<const std::uint8_t> bytes) override {
        co_return co_await core_->write(id_, bytes);
    }

private:
    std::shared_ptr<QuicCore> core_;
    std::int64_t id_;
};

class QuicConnection final : public Connection {
public:
    explicit QuicConnection(std::shared_ptr<QuicCore> core) : core_(std::move(core)) {}

    asio::awaitable<std::expected<std::unique_ptr<SendStream>, TransportError>> open_uni_stream() override {
        auto id = co_await core_->open_uni_stream();
        if (!id) co_return std::unexpected(std::move(id.error()));
        co_return std::make_unique<QuicSendStream>(core_, *id);
    }
    asio::awaitable<std::expected<std::unique_ptr<RecvStream>, TransportError>> accept_uni_stream() override {
        auto id = co_await core_->accept_uni_stream();
        if (!id) co_return std::unexpected(std::move(id.error()));
        co_return std::make_unique<QuicRecvStream>(core_, *id);
    }
    void close(std::uint64_t application_code, std::string_view reason) override {
        core_->close(application_code, reason);
    }

private:
    std::shared_ptr<QuicCore> core_;
};

}  // namespace

// The first call decides the code and reason. Both are stored before the stop function runs,
// because that function reads them back. With none registered, connect_quic notices the flag by
// itself.
void ConnectAbandon::abandon(std::uint64_t application_code, std::string reason) {
    if (abandoned_) return;
    abandoned_ = true;
    application_code_ = application_code;
    reason_ = std::move(reason);
    if (auto stop = std::exchange(stop_, nullptr)) stop();
}

// `server_name` is taken by value and so lives in the coroutine's frame, where the TLS session can
// still reach it while the handshake waits.
asio::awaitable<std::expected<std::unique_ptr<Connection>, QuicConnectFailure>> connect_quic(
    asio::ip::udp::socket socket, std::shared_ptr<const QuicClientTls> tls, std::string server_name,
    std::shared_ptr<ConnectAbandon> abandon) {
    using Stage = QuicConnectFailure::Stage;
    const auto abandoned = [&] { return QuicConnectFailure{Stage::abandoned, "connection attempt abandoned"}; };
    if (abandon->abandoned()) co_return std::unexpected(abandoned());
    auto core = std::make_shared<QuicCore>(std::move(socket), std::move(tls));
    // The loops have not started at this point, so returning releases the core and its socket.
    if (auto refused = core->begin(server_name))
        co_return std::unexpected(QuicConnectFailure{Stage::begin, std::move(*refused)});
    core->start_io();
    // Abandoning closes the connection, which ends the handshake's wait.
    abandon->on_abandon([weak = std::weak_ptr<QuicCore>(core), abandon = abandon.get()] {
        // The weak pointer keeps the registered function from prolonging the core's life, and the
        // raw `abandon` avoids an object that owns itself through its own callback.
        if (auto held = weak.lock()) held->close(abandon->application_code(), abandon->reason());
    });
    auto failed = co_await core->handshake();
    // From here on, abandoning the attempt must not close a connection that the caller already
    // owns.
    abandon->on_abandon(nullptr);
    // Tested before `failed`, because abandoning makes the handshake fail with "connection
    // closed", which would otherwise be reported as a connection error. The repeated close does
    // nothing if the callback has already closed the core.
    if (abandon->abandoned()) {
        core->close(abandon->application_code(), abandon->reason());
        co_return std::unexpected(abandoned());
    }
    if (failed) {
        core->close(0, "");
        co_return std::unexpected(QuicConnectFailure{Stage::connection, std::move(*failed)});
    }
    co_return std::make_unique<QuicConnection>(std::move(core));
}

}  // namespace zorv_client::net
