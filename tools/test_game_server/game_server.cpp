#include "game_server.hpp"

#include "zorv_client/net/quic/crypto_callbacks.hpp"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <expected>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "admission.hpp"
#include "chat_allowance.hpp"
#include "firing_fleet.hpp"
#include "flood.hpp"
#include "frame_bytes.hpp"
#include "hostile_frames.hpp"
#include "reliable_probes.hpp"
#include "limits.hpp"
#include "message_lines.hpp"
#include "records.hpp"
#include "uplink_frames.hpp"
#include "world.hpp"
#include "zorv_client/config/client_config.hpp"
#include "zorv_protocol/frame_codec.hpp"
#include "zorv_protocol/lanes.hpp"
#include "zorv_protocol/reliable_downlink.hpp"
#include "zorv_protocol/update_frames.hpp"
#include "zorv_protocol/uplink.hpp"

namespace test_game_server {

namespace {

namespace proto = zorv_protocol;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::nanoseconds tick_period{16'666'667};
// Behind by more than this, the world skips ahead instead of catching up.
constexpr int max_catch_up_ticks = 6;

using Datagram = std::array<std::uint8_t, limits::max_datagram_bytes>;

std::uint64_t now_ns() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}

// A self-signed certificate for "localhost" and its key.
struct Identity {
    gnutls_x509_privkey_t key = nullptr;
    gnutls_x509_crt_t certificate = nullptr;
    std::vector<unsigned char> der;

    Identity() {
        gnutls_x509_privkey_init(&key);
        gnutls_x509_privkey_generate(key, GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0);
        gnutls_x509_crt_init(&certificate);
        gnutls_x509_crt_set_version(certificate, 3);
        unsigned char serial[8];
        gnutls_rnd(GNUTLS_RND_NONCE, serial, sizeof serial);
        serial[0] &= 0x7f;
        gnutls_x509_crt_set_serial(certificate, serial, sizeof serial);
        const std::time_t now = std::time(nullptr);
        gnutls_x509_crt_set_activation_time(certificate, now - 3600);
        gnutls_x509_crt_set_expiration_time(certificate, now + 86400);
        gnutls_x509_crt_set_dn_by_oid(certificate, GNUTLS_OID_X520_COMMON_NAME, 0, "localhost", 9);
        gnutls_x509_crt_set_subject_alt_name(certificate, GNUTLS_SAN_DNSNAME, "localhost", 9, GNUTLS_FSAN_SET);
        gnutls_x509_crt_set_key(certificate, key);
        gnutls_x509_crt_set_basic_constraints(certificate, 0, -1);
        gnutls_x509_crt_set_key_usage(certificate, GNUTLS_KEY_DIGITAL_SIGNATURE);
        gnutls_x509_crt_set_key_purpose_oid(certificate, GNUTLS_KP_TLS_WWW_SERVER, 0);
        gnutls_x509_crt_sign2(certificate, certificate, key, GNUTLS_DIG_SHA256, 0);
        gnutls_datum_t out{};
        gnutls_x509_crt_export2(certificate, GNUTLS_X509_FMT_DER, &out);
        der.assign(out.data, out.data + out.size);
        gnutls_free(out.data);
    }
    ~Identity() {
        gnutls_x509_crt_deinit(certificate);
        gnutls_x509_privkey_deinit(key);
    }
    Identity(const Identity&) = delete;
    Identity& operator=(const Identity&) = delete;
};

proto::ServerAck ack(std::string detail) {
    proto::ServerAck a;
    a.detail = std::move(detail);
    return a;
}

// A stream we write: each piece keeps its own block, since the transport
// refers to unacknowledged bytes until they are acknowledged; acknowledged
// blocks are dropped from the front.
struct Outgoing {
    std::int64_t id = -1;
    std::deque<std::string> blocks;
    std::size_t block = 0;    // the first block not wholly handed to the transport
    std::size_t offset = 0;   // within that block
    std::uint64_t base = 0;   // stream offset of blocks.front()
    std::size_t unsent = 0;   // bytes not yet handed to the transport
    std::uint64_t end = 0;    // stream offset of the end of the last block
    bool finish = false;
    bool finished = false;
    // The last hostile frame queued: its bytes and the stream offset of its
    // end (0: none).
    std::size_t hostile_bytes = 0;
    std::uint64_t hostile_end = 0;

    void push(std::string bytes) {
        unsent += bytes.size();
        end += bytes.size();
        blocks.push_back(std::move(bytes));
    }
    void push_hostile(std::string bytes) {
        hostile_bytes = bytes.size();
        push(std::move(bytes));
        hostile_end = end;
    }
    // The stream offset of the next byte to hand to the transport.
    std::uint64_t handed_up_to() const { return end - unsent; }
    bool hostile_waiting() const { return hostile_end > handed_up_to(); }
    // The hostile frame's bytes not yet handed to the transport.
    std::size_t hostile_unsent() const {
        return hostile_waiting() ? static_cast<std::size_t>(
                                       std::min<std::uint64_t>(hostile_bytes, hostile_end - handed_up_to()))
                                 : 0;
    }
    // The blocks waiting to be handed to the transport, the hostile frame's
    // aside.
    std::size_t waiting() const { return blocks.size() - block - (hostile_waiting() ? 1 : 0); }
    // `n` bytes of the current block were handed to the transport.
    void handed_over(std::size_t n) {
        unsent -= n;
        offset += n;
        if (offset == blocks[block].size()) {
            ++block;
            offset = 0;
        }
    }

    void acknowledged_up_to(std::uint64_t end) {
        while (block > 0 && base + blocks.front().size() <= end) {
            base += blocks.front().size();
            blocks.pop_front();
            --block;
        }
    }
};

struct Incoming {
    UplinkFrames frames;
    std::optional<std::string> lane;
};

bool same_address(const sockaddr_storage& a, socklen_t a_length, const sockaddr_storage& b, socklen_t b_length) {
    return a_length == b_length && std::memcmp(&a, &b, a_length) == 0;
}

// The host part of an address, without its port: the bytes that tell one
// machine (or one loopback address) from another.
std::string host_of(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address).sin_addr;
        return std::string(reinterpret_cast<const char*>(&v4), sizeof v4);
    }
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
    return std::string(reinterpret_cast<const char*>(&v6), sizeof v6);
}

// The host part in its usual text.
std::string host_text(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    else
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
    return text;
}

class Connection;

// The server: its socket, certificate, records, connections and world.
struct Server {
    Server(const Options& options, int fd, const sockaddr_storage& local, socklen_t local_length)
        : options_(options), fd_(fd), local_(local), local_length_(local_length) {
        gnutls_certificate_allocate_credentials(&credentials_);
        gnutls_rnd(GNUTLS_RND_KEY, retry_secret_.data(), retry_secret_.size());
        Identity& presented = options_.misbehave == "wrong-certificate" ? other_ : identity_;
        gnutls_certificate_set_x509_key(credentials_, &presented.certificate, 1, presented.key);
        auto records = RecordFiles::open({options_.transcript, options_.summary});
        if (!records) {
            problem_ = records.error().message();
            return;
        }
        records_.emplace(std::move(*records));
        errno = 0;
        std::ofstream cert(options_.cert_out, std::ios::binary | std::ios::trunc);
        cert.write(reinterpret_cast<const char*>(identity_.der.data()), static_cast<std::streamsize>(identity_.der.size()));
        cert.close();
        if (!cert) problem_ = cannot_write("--cert-out", options_.cert_out, write_failure(errno));
    }

    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int run();
    void receive();
    void run_due_ticks();
    void bomb_drop_after_spawn();
    bool finished() const;

    // A client Initial from an address the server holds no connection of:
    // the attempt is admitted, answered with a Retry or refused
    // (admission.hpp).
    void attempt(const std::uint8_t* datagram, std::size_t length, const ngtcp2_pkt_hd& header,
                 const sockaddr_storage& from, socklen_t from_length);
    // The connections that have not ended, oldest first, and each as the
    // admission weighs it.
    struct Live {
        std::vector<Connection*> connections;
        std::vector<HeldConnection> held;
    };
    Live live() const;
    // Tells the sender of a client Initial that its attempt is refused with
    // the transport error code, without keeping any state for it.
    void refuse_attempt(const ngtcp2_pkt_hd& header, const sockaddr_storage& from, socklen_t from_length,
                        std::uint64_t code, std::string_view reason);
    // Answers a client Initial with a Retry whose token names the sender's
    // address and the Initial's connection id, keeping nothing.
    void send_retry(const ngtcp2_pkt_hd& header, const sockaddr_storage& from, socklen_t from_length);
    // The connection id of the client's first Initial that the Retry token
    // of this one carries; none when it carries none that holds.
    std::optional<ngtcp2_cid> retried_from(const ngtcp2_pkt_hd& header, const sockaddr_storage& from,
                                           socklen_t from_length) const;

    // A connection whose handshake has completed takes the next seat; an
    // attempt that never completes its handshake takes none.
    World::Seat next_seat() { return static_cast<World::Seat>(accepted_++); }
    // The record files of the next pilot to join, with the lines its
    // connection kept until then; a file that cannot be written, or pilots
    // past those whose files are kept, are reported on standard error as
    // the first files' problems are.
    Records pilot_records(Records held) {
        std::vector<std::string> problems;
        Records files = records_->next_pilot(std::move(held), problems);
        for (const std::string& problem : problems) std::fprintf(stderr, "test_game_server: %s\n", problem.c_str());
        std::fflush(stderr);
        return files;
    }
    // A line of the server's own (a fault's, the time limit's) in the
    // first files, while no pilot has taken them.
    void record_unclaimed(std::string_view line) {
        if (Records* first = records_->unclaimed_first()) first->record(line);
    }

    // A connection's unfinished uplink frames changed by `change` bytes.
    // Past the limit for all connections together, the one that holds the
    // most is ended.
    void unfinished_changed(std::ptrdiff_t change);

    // A reliable frame to every pilot in the session (of `side` alone when
    // given).
    void to_pilots(const std::string& frame, const std::optional<std::string>& side = std::nullopt);

    Options options_;
    std::optional<std::string> problem_;  // an output file that cannot be written
    int fd_;
    sockaddr_storage local_;
    socklen_t local_length_;
    Identity identity_;
    Identity other_;
    gnutls_certificate_credentials_t credentials_ = nullptr;
    // The key of the Retry tokens of this run.
    std::array<std::uint8_t, 32> retry_secret_{};
    // The latest answered Retries dropped unanswered: the client that sends
    // one again is trying again.
    DroppedRetries dropped_{limits::max_dropped_remembered};
    // The record files of the pilots who join.
    std::optional<RecordFiles> records_;
    // The connections that have not ended: an ended one is released with
    // its records and buffers.
    std::deque<std::unique_ptr<Connection>> connections_;
    // How many connections have completed their handshake: the next one's
    // seat.
    std::size_t accepted_ = 0;
    // The bytes of unfinished uplink frames over all connections.
    std::size_t unfinished_bytes_ = 0;
    bool heard_ = false;  // "mute": a packet has arrived
    std::optional<World> world_;
    Clock::time_point next_tick_{};
    // "--bomb-drop": the tick at which the first pilot's aircraft drops its
    // bomb, and whether it is still to be set.
    std::optional<std::uint32_t> bomb_drop_tick_;
    bool bomb_drop_pending_ = true;
    std::set<World::Seat> spawned_seats_;
};

// One client: its QUIC connection, its lanes, its pilot in the world once
// it has joined, and its records.
class Connection {
public:
    Connection(Server& server, const sockaddr_storage& remote, socklen_t remote_length)
        : server_(server), options_(server.options_), remote_(remote), remote_length_(remote_length),
          host_(host_of(remote)) {
        conn_ref_.get_conn = [](ngtcp2_crypto_conn_ref* ref) { return static_cast<Connection*>(ref->user_data)->conn_; };
        conn_ref_.user_data = this;
    }

    ~Connection() {
        release_incoming();
        if (conn_) ngtcp2_conn_del(conn_);
        if (session_) gnutls_deinit(session_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool from(const sockaddr_storage& address, socklen_t length) const {
        return same_address(remote_, remote_length_, address, length);
    }
    bool done() const { return done_; }
    bool joined() const { return joined_; }
    // As the admission weighs it.
    HeldConnection held(std::uint64_t now) const {
        return {host_, handshake_done_, validated_, progressed_,
                std::chrono::nanoseconds(static_cast<std::int64_t>(now - std::min(now, began_ns_)))};
    }
    World::Seat seat() const { return seat_; }
    // The bytes of its unfinished uplink frames.
    std::size_t unfinished_bytes() const { return unfinished_; }

    // ------------------------------------------------------------ records

    void record(std::string_view line) { records_.record(line); }
    void record(std::string_view lane, std::string_view body) { records_.record(lane, body); }
    void note(std::string_view line) { records_.note(line); }
    // How the connection ended: in both files; its pilot leaves the world.
    void ending(std::string_view line) {
        records_.ending(line);
        done_ = true;
        release_incoming();
        if (joined_ && server_.world_) server_.world_->leave(seat_);
        joined_ = false;
    }

    // --------------------------------------------------------- datagrams

    void receive(const std::uint8_t* datagram, std::size_t n) {
        if (silent_ || done_ || refusal_) return;
        ngtcp2_pkt_info info{};
        const int rv = ngtcp2_conn_read_pkt(conn_, &path_, &info, datagram, n, now_ns());
        if (rv == NGTCP2_ERR_DRAINING || rv == NGTCP2_ERR_CLOSING) {
            ngtcp2_connection_close_error error;
            ngtcp2_conn_get_connection_close_error(conn_, &error);
            ending(close_line(error.error_code,
                              std::string_view(reinterpret_cast<const char*>(error.reason), error.reason ? error.reasonlen : 0)));
        } else if (rv != 0) {
            ending("connection_failed " + std::string(ngtcp2_strerror(rv)) +
                   " alert=" + std::to_string(ngtcp2_conn_get_tls_alert(conn_)));
        } else if (handshake_done_ && !lanes_opened_) {
            // Before the next datagram is read: a silent server reads none.
            begin();
        }
    }

    // Once the handshake has completed: the connection takes its seat, and
    // the server opens its lanes; unless handshakes completed side by side
    // have filled the connections its address or the server keeps.
    void begin() {
        lanes_opened_ = true;
        const auto live = server_.live();
        const auto index =
            static_cast<std::size_t>(std::ranges::find(live.connections, this) - live.connections.begin());
        if (auto refusal = refusal_once_established(live.held, index, host_text(remote_))) {
            refuse(std::move(*refusal));
            return;
        }
        seat_ = server_.next_seat();
        open_lanes();
    }

    // A handshake under way let go for a newer one: the client is told
    // that its attempt is refused.
    void let_go(std::string_view reason) {
        refuse_handshake(reason);
        ending("let_go reason=" + escaped(reason));
    }

    // Milliseconds until the connection's next timer (its handshake's time
    // limit among them), at most `limit`.
    int timeout_ms(int limit) const {
        if (done_) return limit;
        std::uint64_t expiry = ngtcp2_conn_get_expiry(conn_);
        if (!handshake_done_) expiry = std::min(expiry, handshake_deadline_ns_);
        const std::uint64_t t = now_ns();
        return expiry > t ? static_cast<int>(std::min<std::uint64_t>((expiry - t) / 1000000 + 1, limit)) : 0;
    }

    // Timers, lanes, the flood and what waits to be sent.
    void service() {
        if (done_) return;
        if (refusal_) {
            close(limits::refusal_code, *refusal_);
            ending("refused code=" + std::to_string(limits::refusal_code) + " reason=" + escaped(*refusal_));
            return;
        }
        if (!handshake_done_ && now_ns() >= handshake_deadline_ns_) {
            const std::string reason = "the handshake did not complete within " +
                                       std::to_string(limits::handshake_time_limit.count()) + " s";
            refuse_handshake(reason);
            ending("handshake_timeout reason=" + escaped(reason));
            return;
        }
        if (ngtcp2_conn_get_expiry(conn_) <= now_ns()) {
            if (int rv = ngtcp2_conn_handle_expiry(conn_, now_ns()); rv != 0) {
                ending("connection_ended " + std::string(ngtcp2_strerror(rv)));
                return;
            }
        }
        if (handshake_done_ && !lanes_opened_) begin();
        if (flood_) keep_flooding();
        if (hostile_) keep_hostile();
        if (next_probe_ && Clock::now() >= *next_probe_) send_probes();
        flush();
    }

    // Begins the handshake of a client Initial; `retried_from`, the
    // connection id of the client's first Initial, when this one answers a
    // Retry.
    bool accept(const ngtcp2_pkt_hd& header, const std::optional<ngtcp2_cid>& retried_from,
                gnutls_certificate_credentials_t credentials) {
        validated_ = retried_from.has_value();
        const std::uint64_t accepted_at = now_ns();
        began_ns_ = accepted_at;
        handshake_deadline_ns_ =
            accepted_at + static_cast<std::uint64_t>(std::chrono::nanoseconds(limits::handshake_time_limit).count());
        path_.local = {reinterpret_cast<ngtcp2_sockaddr*>(&server_.local_), server_.local_length_};
        path_.remote = {reinterpret_cast<ngtcp2_sockaddr*>(&remote_), remote_length_};
        ngtcp2_callbacks callbacks{};
        zorv_client::net::set_crypto_callbacks(callbacks);
        zorv_client::net::set_random_callbacks(callbacks);
        callbacks.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
        // The client's handshake flight, the first of its crypto data at
        // the handshake level, marks a handshake that is going on.
        callbacks.recv_crypto_data = [](ngtcp2_conn* conn, ngtcp2_crypto_level level, std::uint64_t offset,
                                        const std::uint8_t* data, std::size_t n, void* user) {
            if (level == NGTCP2_CRYPTO_LEVEL_HANDSHAKE) static_cast<Connection*>(user)->progressed_ = true;
            return ngtcp2_crypto_recv_crypto_data_cb(conn, level, offset, data, n, user);
        };
        callbacks.handshake_completed = [](ngtcp2_conn*, void* user) {
            static_cast<Connection*>(user)->handshake_done_ = true;
            return 0;
        };
        callbacks.recv_stream_data = [](ngtcp2_conn* conn, std::uint32_t, std::int64_t id, std::uint64_t,
                                        const std::uint8_t* data, std::size_t n, void* user, void*) {
            static_cast<Connection*>(user)->on_stream_data(id, std::string_view(reinterpret_cast<const char*>(data), n));
            ngtcp2_conn_extend_max_stream_offset(conn, id, n);
            ngtcp2_conn_extend_max_offset(conn, n);
            return 0;
        };
        callbacks.stream_close = [](ngtcp2_conn*, std::uint32_t, std::int64_t id, std::uint64_t, void* user, void*) {
            static_cast<Connection*>(user)->on_stream_close(id);
            return 0;
        };
        callbacks.acked_stream_data_offset = [](ngtcp2_conn*, std::int64_t id, std::uint64_t offset,
                                                std::uint64_t datalen, void* user, void*) {
            static_cast<Connection*>(user)->acknowledged(id, offset + datalen);
            return 0;
        };
        ngtcp2_settings settings;
        ngtcp2_settings_default(&settings);
        settings.initial_ts = accepted_at;
        // The server ends a handshake at its time limit itself, telling the
        // client why (service()); the transport's own limit, a second
        // later, only backs it.
        settings.handshake_timeout = static_cast<std::uint64_t>(
            std::chrono::nanoseconds(limits::handshake_time_limit + std::chrono::seconds(1)).count());
        ngtcp2_transport_params params;
        ngtcp2_transport_params_default(&params);
        params.initial_max_streams_uni = 8;
        params.initial_max_stream_data_uni = 1 << 20;
        params.initial_max_data = 4 << 20;
        params.max_idle_timeout = 60ull * NGTCP2_SECONDS;
        params.original_dcid = header.dcid;
        if (retried_from) {
            params.original_dcid = *retried_from;
            params.retry_scid = header.dcid;
            params.retry_scid_present = 1;
            settings.token = header.token;
        }
        ngtcp2_cid scid;
        scid.datalen = 16;
        gnutls_rnd(GNUTLS_RND_RANDOM, scid.data, scid.datalen);
        if (ngtcp2_conn_server_new(&conn_, &header.scid, &scid, &path_, header.version, &callbacks, &settings, &params,
                                   nullptr, this) != 0) {
            conn_ = nullptr;
            return false;
        }
        gnutls_init(&session_, GNUTLS_SERVER | GNUTLS_ENABLE_EARLY_DATA | GNUTLS_NO_AUTO_SEND_TICKET |
                                   GNUTLS_NO_END_OF_EARLY_DATA);
        gnutls_priority_set_direct(session_,
                                   "%DISABLE_TLS13_COMPAT_MODE:NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:"
                                   "+AES-256-GCM:+CHACHA20-POLY1305:+AES-128-CCM",
                                   nullptr);
        ngtcp2_crypto_gnutls_configure_server_session(session_);
        gnutls_session_set_ptr(session_, &conn_ref_);
        gnutls_credentials_set(session_, GNUTLS_CRD_CERTIFICATE, credentials);
        ngtcp2_conn_set_tls_native_handle(conn_, session_);
        return true;
    }

    // --------------------------------------------------------------- lanes

    Outgoing& open_stream() {
        Outgoing stream;
        ngtcp2_conn_open_uni_stream(conn_, &stream.id, nullptr);
        outgoing_.push_back(std::move(stream));
        return outgoing_.back();
    }

    void send(Outgoing* stream, std::string bytes) {
        if (!stream || stream->finish || refusal_) return;
        stream->push(std::move(bytes));
        if (const std::size_t unsent = unsent_bytes(); unsent > limits::max_unsent_bytes)
            refuse("downlink backlog of " + std::to_string(unsent) + " bytes exceeds the limit of " +
                   std::to_string(limits::max_unsent_bytes) + " bytes");
    }
    void send_update(std::string bytes) { send(update_, std::move(bytes)); }

    // Whether the "fire-storm" or "crowd" fault has begun.
    bool firing() const { return fleet_.has_value(); }
    // The world's frame of a tick with the fleet in it, while few of the
    // lane's frames wait for flow control (firing_fleet.hpp);
    // `world_aircraft`, the world's full records at the tick.
    // The frame goes small while one of its size would take the backlog
    // past its bound (a crowd of thousands makes frames of megabytes).
    void send_fleet_tick(const proto::UpdateDownlinkFrame& frame,
                         const std::vector<proto::AircraftSnapshot>& world_aircraft) {
        const bool room = update_->waiting() < FiringFleet::frames_ahead &&
                          unsent_bytes() + fleet_frame_bytes_ <= limits::max_unsent_bytes;
        auto bytes = fleet_->frame(frame, world_aircraft, room);
        if (!bytes) return;
        if (room) fleet_frame_bytes_ = bytes->size();
        send_update(std::move(*bytes));
    }
    void send_reliable(std::string bytes) { send(reliable_, std::move(bytes)); }

    template <class Message>
    void answer_with(Message message) {
        send(reliable_, frame_bytes(reliable(std::move(message))));
    }

    // The update lane first, then the reliable lane: the client takes them
    // in either order.
    void open_lanes() {
        if (options_.misbehave == "silent") {
            silent_ = true;
            // No pilot of a silent server joins: the line goes to the
            // first files.
            server_.record_unclaimed("silent");
            return;
        }
        update_ = &open_stream();
        const std::string word = options_.misbehave == "unknown-lane" ? "bogus_downlink" : "update_downlink";
        send(update_, raw_frame("{\"lane\":\"" + word + "\"}"));
        reliable_ = &open_stream();
        send(reliable_, frame_bytes(proto::ServerLaneBootstrap{proto::ServerStreamLane::reliable_downlink}));
    }

    void on_stream_data(std::int64_t id, std::string_view data) {
        if (refusal_) return;
        Incoming& in = incoming_[id];
        const std::size_t held_before = in.frames.held();
        in.frames.append(data);
        while (!refusal_) {
            auto frame = in.frames.next();
            if (!frame) {
                refuse(frame.error().message());
                break;
            }
            if (!*frame) break;
            on_frame(in, **frame);
        }
        unfinished_held(held_before, in.frames.held());
        if (refusal_) release_incoming();
    }

    // A lane the client has finished, or reset: what it held goes.
    void on_stream_close(std::int64_t id) {
        const auto it = incoming_.find(id);
        if (it == incoming_.end()) return;
        const std::size_t held = it->second.frames.held();
        incoming_.erase(it);
        unfinished_held(held, 0);
    }

    // Drops every lane's unfinished frame: the connection reads no more.
    void release_incoming() {
        incoming_.clear();
        unfinished_held(unfinished_, 0);
    }

    // What one lane (or all of them) holds of unfinished frames went from
    // `before` to `after` bytes: counted here first, so that the server
    // weighs this connection with its new sum.
    void unfinished_held(std::size_t before, std::size_t after) {
        unfinished_ = unfinished_ - before + after;
        server_.unfinished_changed(static_cast<std::ptrdiff_t>(after) - static_cast<std::ptrdiff_t>(before));
    }

    // One whole frame of a lane: its opener first, then its messages.
    void on_frame(Incoming& in, std::span<const std::uint8_t> frame) {
        const std::string_view body(reinterpret_cast<const char*>(frame.data()) + proto::frame_prefix_bytes,
                                    frame.size() - proto::frame_prefix_bytes);
        if (!in.lane) {
            auto opener = proto::decode_length_prefixed_json_frame<proto::ClientLaneBootstrap>(frame);
            if (!opener) {
                record("bad_opener", body);
                note("bad_opener " + escaped(body));
                in.lane = "unknown";
                return;
            }
            in.lane = opener->lane == proto::ClientStreamLane::reliable_uplink ? "reliable_uplink" : "input_uplink";
            record(*in.lane, body);
            return;
        }
        record(*in.lane, body);
        if (*in.lane == "reliable_uplink") {
            auto message = proto::decode_length_prefixed_json_frame<proto::ReliableUplinkFrame>(frame);
            if (!message) {
                note("undecodable lane=reliable_uplink error=" + escaped(message.error().message()));
                return;
            }
            answer(std::get<0>(message->value).message);
        } else if (*in.lane == "input_uplink") {
            auto input = proto::decode_length_prefixed_json_frame<proto::InputUplinkFrame>(frame);
            if (!input) {
                note("undecodable lane=input_uplink error=" + escaped(input.error().message()));
                return;
            }
            const auto& control = std::get<proto::ControlInputCommand>(std::get<0>(input->value).message.value);
            for (const auto& line : control_lines(control)) note(line);
            if (joined_) server_.world_->queue_control(control, seat_);
        }
    }

    // ------------------------------------------------------------- answers

    // Each message of the reliable uplink: a line of the summary and its
    // answer.
    void answer(const proto::ClientReliableMessage& message) {
        std::visit([&](const auto& m) { answer_to(m, reliable_line(message)); }, message.value);
    }

    void answer_to(const proto::ClientHello& hello, const std::string& line) {
        const std::size_t bytes = hello.callsign.size();
        if (bytes == 0 || bytes > limits::max_callsign_bytes) {
            // Neither kept nor repeated: the line names its length alone.
            note("hello callsign_bytes=" + std::to_string(bytes) + " refused=callsign_invalid");
            reject(proto::ServerRejectCode(proto::ServerRejectCode::Kind::callsign_invalid),
                   "a callsign has 1 to " + std::to_string(limits::max_callsign_bytes) + " bytes");
            return;
        }
        note(line);
        callsign_ = hello.callsign;
        answer_with(proto::ServerNotice{"welcome " + hello.callsign});
    }

    void answer_to(const proto::ClientAuthentication& auth, const std::string& line) {
        const auto* token = std::get_if<proto::ClientAuthenticationCredential::AccessToken>(&auth.credential.value);
        const bool accepted =
            !options_.dev_auth_fixture || (token && token->access_token == zorv_client::config::dev_auth_fixture_token);
        note(line + " accepted=" + (accepted ? "1" : "0"));
        if (!accepted) {
            proto::ServerAuthenticationReject reject;
            reject.code = proto::ServerRejectCode(proto::ServerRejectCode::Kind::access_token_invalid);
            answer_with(std::move(reject));
            return;
        }
        proto::ServerAuthenticationAck accepted_ack;
        accepted_ack.account_id = pilot_names(seat_).account_id;
        accepted_ack.handle_display = callsign_;
        accepted_ack.handle_normalized = callsign_;
        accepted_ack.client_version = auth.client_version;
        accepted_ack.authenticated_at = "2024-01-01T00:00:00Z";
        answer_with(std::move(accepted_ack));
    }

    void answer_to(const proto::SessionJoinRequest& join, const std::string& line) {
        // The connection's lines so far go to its pilot's files.
        if (!recorded_) {
            records_ = server_.pilot_records(std::move(records_));
            recorded_ = true;
        }
        note(line);
        std::optional<World>& world = server_.world_;
        if (!world) {
            world.emplace(join.session_id, server_.options_.head_on ? Placement::head_on : Placement::home_fields);
            server_.next_tick_ = Clock::now() + tick_period;
        }
        world->join(seat_, callsign_, join.side_id);
        // An airfield the pilot may not choose leaves it at its side's home.
        if (join.selected_spawn_field_id) (void)world->select_spawn_field(seat_, *join.selected_spawn_field_id);
        joined_ = true;
        answer_with(ack("joined"));
        proto::SessionLifecycleNotice joined;
        joined.session_id = world->session_id();
        joined.state = proto::SessionLifecycleState::joined;
        joined.detail = pilot_names(seat_).player_id;
        answer_with(std::move(joined));
        send(update_, frame_bytes(proto::UpdateDownlinkFrame{world->snapshot()}));
    }

    // The seat's pilot leaves the session (its aircraft with it); the
    // connection stays, and may join again.
    void answer_to(const proto::SessionLeaveRequest&, const std::string& line) {
        if (!joined_) {
            refuse_request(line, Refusal{Refusal::Kind::not_joined, {}});
            return;
        }
        note(line);
        World& world = *server_.world_;
        world.leave(seat_);
        joined_ = false;
        answer_with(ack("left"));
        proto::SessionLifecycleNotice left;
        left.session_id = world.session_id();
        left.state = proto::SessionLifecycleState::left;
        left.detail = "left " + world.session_id();
        answer_with(std::move(left));
    }

    void answer_to(const proto::SelectSideRequest& request, const std::string& line) {
        if (granted(line, in_world([&](World& world) { return world.select_side(seat_, request.side_id); })))
            answer_with(ack("side " + request.side_id + " selected"));
    }

    void answer_to(const proto::SelectSpawnFieldRequest& request, const std::string& line) {
        if (granted(line, in_world([&](World& world) { return world.select_spawn_field(seat_, request.field_id); })))
            answer_with(ack("field " + request.field_id + " selected"));
    }

    void answer_to(const proto::SpawnRequest&, const std::string& line) {
        if (!joined_) {
            note(line + " placed=0");
            reject(proto::ServerRejectCode(proto::ServerRejectCode::Kind::join_denied), "join a session before spawning");
            return;
        }
        proto::ServerAck spawned = ack("spawned");
        spawned.spawn_assignment = server_.world_->spawn(seat_);
        note(line + " placed=1 assigned=" + spawned.spawn_assignment->aircraft_id);
        answer_with(std::move(spawned));
        server_.spawned_seats_.insert(seat_);
        server_.bomb_drop_after_spawn();
        misbehave();
        if (options_.reliable_probes && !next_probe_) next_probe_ = Clock::now();
    }

    // One round of --reliable-probes, and the time of the next.
    void send_probes() {
        const auto sent_at = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
        for (auto& message : probe_round(probes_sent_, sent_at, server_.world_->session_id()))
            send(reliable_, frame_bytes(reliable(std::move(message.value))));
        note("reliable_probe n=" + std::to_string(probes_sent_) + " sent_at_ns=" + std::to_string(sent_at));
        ++probes_sent_;
        *next_probe_ += reliable_probe_interval;
    }

    // The pilot's aircraft leaves the world; the pilot, in the ready room,
    // is told the session's scores.
    void answer_to(const proto::ReturnToReadyRoomRequest&, const std::string& line) {
        if (!granted(line, in_world([&](World& world) { return world.return_to_ready_room(seat_); }))) return;
        answer_with(ack("back in the ready room"));
        answer_with(server_.world_->leaderboard());
    }

    void answer_to(const proto::LeaderboardRequest& request, const std::string& line) {
        proto::LeaderboardSnapshot board = server_.world_ ? server_.world_->leaderboard(request.limit)
                                                          : proto::LeaderboardSnapshot{};
        note(line + " rows=" + std::to_string(board.rows.size()));
        answer_with(std::move(board));
    }

    void answer_to(const proto::ClientChatMessage& chat, const std::string& line) {
        if (!joined_) {
            note(line);
            answer_with(ack("chat"));
            return;
        }
        if (!chat_allowance_.take(Clock::now())) {
            refuse_chat(chat, "chat_rate_limited",
                        "at most " + std::to_string(ChatAllowance::burst) + " chat lines at once and " +
                            std::to_string(std::chrono::seconds(1) / ChatAllowance::interval) + " a second");
            return;
        }
        proto::ServerChatMessage echo = server_.world_->chat(chat, seat_);
        std::string frame = frame_bytes(reliable(echo));
        // An echo no client could read is not relayed.
        if (frame.size() > proto::frame_prefix_bytes + limits::max_frame_body_bytes || frame.empty()) {
            refuse_chat(chat, "chat_too_long", "the line does not fit into one frame");
            return;
        }
        note(line);
        answer_with(ack("chat accepted " + echo.message_id));
        server_.to_pilots(frame, echo.audience_side_id);
    }

    void answer_to(const proto::ClientTextCommand& command, const std::string& line) {
        const auto done = in_world([&](World& world) { return world.text_command(seat_, command.text); });
        if (granted(line, done)) answer_with(ack(*done));
    }

    // What the world makes of a request of the seat's pilot, which it is
    // not asked while the pilot has not joined.
    template <class Request>
    std::invoke_result_t<Request, World&> in_world(Request request) {
        if (!joined_) return std::unexpected(Refusal{Refusal::Kind::not_joined, {}});
        return request(*server_.world_);
    }

    // A request the world granted leaves its line in the summary; one it
    // refused is refused. Whether it was granted.
    template <class T>
    bool granted(const std::string& line, const std::expected<T, Refusal>& outcome) {
        if (!outcome) {
            refuse_request(line, outcome.error());
            return false;
        }
        note(line);
        return true;
    }

    // A request the world refused: its summary line says why, and so does
    // the answer.
    void refuse_request(const std::string& line, const Refusal& refusal) {
        note(line + " refused=" + std::string(refusal.code()));
        reject(proto::ServerRejectCode::from_text(refusal.code()), refusal.message());
    }

    // A chat line that is not relayed: its summary line says why, and so
    // does the answer.
    void refuse_chat(const proto::ClientChatMessage& chat, std::string_view code, std::string detail) {
        note(chat_refused_line(code, chat));
        reject(proto::ServerRejectCode::from_text(code), std::move(detail));
    }

    // Answers the request with a rejection: its code and what the player
    // is told.
    void reject(proto::ServerRejectCode reason, std::string detail) {
        proto::ServerReject refused;
        refused.reason = std::move(reason);
        refused.detail = std::move(detail);
        answer_with(std::move(refused));
    }

    void misbehave() {
        const std::string& word = options_.misbehave;
        if (const auto loads = hostile_loads(word); !loads.empty() && !hostile_) {
            hostile_.emplace(loads, server_.world_->session_id());
            if (hostile_beside_crowd(word)) begin_fleet(Crowd::largest_count);
            return;
        }
        if (word == "finish-update-lane") {
            update_->finish = true;
            answer_with(proto::ServerNotice{"update lane finished"});
        } else if (word == "zero-length-frame") {
            send(reliable_, std::string(4, '\0'));
        } else if (word == "bad-json") {
            send(reliable_, raw_frame("{\"type\":\"envelope\",\"payload\":"));
        } else if (word == "huge-length") {
            send(update_, std::string(4, '\xff'));
        } else if (word == "close") {
            close_requested_ = true;
        } else if (word == "flood" && !flood_) {
            flood_.emplace(server_.world_->session_id(), server_.world_->tick());
        } else if (word == "fire-storm" || word == "crowd") {
            begin_fleet(Crowd::aircraft_count);
        }
    }

    // The "fire-storm" fleet, or a crowd of `crowd` aircraft, placed by the
    // pilot's aircraft as it has just spawned.
    void begin_fleet(std::size_t crowd) {
        if (fleet_) return;
        const auto records = server_.world_->aircraft_records();
        const auto own =
            std::ranges::find(records, pilot_names(seat_).aircraft_id, &proto::AircraftSnapshot::aircraft_id);
        if (own == records.end()) return;
        fleet_.emplace(options_.misbehave == "fire-storm" ? StormOverField::fleet(server_.world_->terrain(), *own)
                                                          : Crowd::fleet(*own, crowd));
    }

    // Keeps one frame of the hostile fault waiting on each lane it sends
    // on, the next one queued once the one before has been wholly handed to
    // the transport: back to back, as fast as the client's flow control
    // lets them go, and never more than one of them held unsent.
    void keep_hostile() {
        if (refusal_) return;
        const std::pair<HostileLane, Outgoing*> lanes[] = {{HostileLane::update, update_},
                                                           {HostileLane::reliable, reliable_}};
        for (const auto& [lane, stream] : lanes) {
            if (!stream || stream->finish || stream->hostile_waiting()) continue;
            auto frame = hostile_->next(lane, server_.world_->tick());
            if (!frame) continue;
            if (!hostile_mark_) hostile_mark_ = HostileMark{stream->id, stream->end + frame->size(), frame->size()};
            stream->push_hostile(std::move(*frame));
        }
    }

    // The client acknowledged the stream's bytes up to `end`: those blocks
    // go, and once it has the first hostile frame whole, the summary says
    // so.
    void acknowledged(std::int64_t id, std::uint64_t end) {
        for (auto& stream : outgoing_)
            if (stream.id == id) stream.acknowledged_up_to(end);
        if (!hostile_mark_ || hostile_mark_->noted || hostile_mark_->stream != id || end < hostile_mark_->end) return;
        hostile_mark_->noted = true;
        note("fault_reached fault=" + options_.misbehave + " frame_bytes=" + std::to_string(hostile_mark_->bytes));
    }

    // Keeps a few flood updates queued beyond what the client's flow control
    // has let out so far.
    void keep_flooding() {
        while (update_->blocks.size() - update_->block < Flood::frames_ahead) send(update_, flood_->next_frame());
    }

    // ---------------------------------------------------------------- flush

    // Packet by packet, the streams with something to send take turns, so
    // that frames back to back on one lane (a hostile fault's 16 MiB ones,
    // a crowd's ticks) do not hold back those of the other.
    void flush() {
        Datagram packet;
        for (int guard = 0; guard < 1000; ++guard) {
            Outgoing* stream = nullptr;
            for (std::size_t tried = 0; tried < outgoing_.size(); ++tried) {
                const std::size_t index = (next_turn_ + tried) % outgoing_.size();
                Outgoing& candidate = outgoing_[index];
                const bool data = candidate.block < candidate.blocks.size();
                if ((data || (candidate.finish && !candidate.finished)) && !blocked_.contains(candidate.id)) {
                    stream = &candidate;
                    next_turn_ = index + 1;
                    break;
                }
            }
            ngtcp2_vec vec{};
            std::size_t count = 0;
            std::uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_NONE;
            if (stream) {
                if (stream->block < stream->blocks.size()) {
                    auto& block = stream->blocks[stream->block];
                    vec = {reinterpret_cast<std::uint8_t*>(block.data()) + stream->offset, block.size() - stream->offset};
                    count = 1;
                    if (stream->finish && stream->block + 1 == stream->blocks.size()) flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;
                } else {
                    flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;
                }
            }
            ngtcp2_pkt_info info{};
            ngtcp2_ssize consumed = -1;
            const ngtcp2_ssize n = ngtcp2_conn_writev_stream(conn_, &path_, &info, packet.data(), packet.size(), &consumed,
                                                             flags, stream ? stream->id : -1, count ? &vec : nullptr,
                                                             count, now_ns());
            if (n < 0) {
                if (n == NGTCP2_ERR_STREAM_DATA_BLOCKED || n == NGTCP2_ERR_STREAM_SHUT_WR) {
                    if (stream) blocked_.insert(stream->id);
                    continue;
                }
                ending("write_failed " + std::string(ngtcp2_strerror(static_cast<int>(n))));
                return;
            }
            if (stream && consumed >= 0) {
                if (count) stream->handed_over(static_cast<std::size_t>(consumed));
                if ((flags & NGTCP2_WRITE_STREAM_FLAG_FIN) && stream->block == stream->blocks.size())
                    stream->finished = true;
            }
            if (n == 0) break;
            send_datagram(packet.data(), static_cast<std::size_t>(n));
        }
        blocked_.clear();
        if (close_requested_ && all_sent()) {
            close(limits::close_code, "server closing");
            ending("server_closed");
        }
    }

    // Tells the client that the connection ends, with an application error
    // code and a reason.
    void close(std::uint64_t code, std::string_view reason) {
        Datagram packet;
        ngtcp2_connection_close_error error;
        ngtcp2_connection_close_error_set_application_error(
            &error, code, reinterpret_cast<const std::uint8_t*>(reason.data()), reason.size());
        ngtcp2_pkt_info info{};
        const auto n =
            ngtcp2_conn_write_connection_close(conn_, &path_, &info, packet.data(), packet.size(), &error, now_ns());
        if (n > 0) send_datagram(packet.data(), static_cast<std::size_t>(n));
    }

    // Tells the client of a handshake under way that its attempt is
    // refused, with the reason.
    void refuse_handshake(std::string_view reason) {
        ngtcp2_connection_close_error error;
        ngtcp2_connection_close_error_set_transport_error(
            &error, limits::refused_attempt_code, reinterpret_cast<const std::uint8_t*>(reason.data()), reason.size());
        Datagram packet;
        ngtcp2_pkt_info info{};
        const auto n =
            ngtcp2_conn_write_connection_close(conn_, &path_, &info, packet.data(), packet.size(), &error, now_ns());
        if (n > 0) send_datagram(packet.data(), static_cast<std::size_t>(n));
    }

    // Ends the connection at its next service with the reason, which the
    // client is told: what waits to be sent is dropped, and nothing more
    // that the client sends is read.
    void refuse(std::string reason) {
        if (!refusal_) refusal_ = std::move(reason);
    }

    // The bytes that wait for the client's flow control, a hostile
    // fault's frames aside: the server sends one of them only once the one
    // before has gone, so that they do not pile up.
    std::size_t unsent_bytes() const {
        std::size_t total = 0;
        for (const auto& stream : outgoing_) total += stream.unsent - stream.hostile_unsent();
        return total;
    }

    void send_datagram(const std::uint8_t* packet, std::size_t n) {
        sendto(server_.fd_, packet, n, 0, reinterpret_cast<const sockaddr*>(&remote_), remote_length_);
    }

    bool all_sent() const {
        for (const auto& stream : outgoing_)
            if (stream.block < stream.blocks.size()) return false;
        return true;
    }

private:
    Server& server_;
    const Options& options_;
    World::Seat seat_;
    // Kept in memory until the pilot first joins, and in its files after.
    Records records_;
    bool recorded_ = false;
    sockaddr_storage remote_{};
    socklen_t remote_length_ = 0;
    std::string host_;
    // Its client answered a Retry: the address is its own.
    bool validated_ = false;
    // Its client's handshake flight has arrived.
    bool progressed_ = false;
    // When its handshake began, and when, not completed by then, it ends
    // (now_ns()).
    std::uint64_t began_ns_ = 0;
    std::uint64_t handshake_deadline_ns_ = 0;
    ngtcp2_crypto_conn_ref conn_ref_{};
    ngtcp2_conn* conn_ = nullptr;
    gnutls_session_t session_ = nullptr;
    ngtcp2_path path_{};
    bool handshake_done_ = false;
    bool lanes_opened_ = false;
    bool silent_ = false;
    bool close_requested_ = false;
    // Why the server ends the connection: a limit the client broke.
    std::optional<std::string> refusal_;
    bool done_ = false;
    bool joined_ = false;
    std::deque<Outgoing> outgoing_;
    // The stream whose turn it is to be sent first.
    std::size_t next_turn_ = 0;
    Outgoing* update_ = nullptr;
    Outgoing* reliable_ = nullptr;
    std::map<std::int64_t, Incoming> incoming_;
    std::size_t unfinished_ = 0;  // the sum of incoming_'s held bytes
    std::set<std::int64_t> blocked_;
    std::string callsign_;
    ChatAllowance chat_allowance_;
    std::optional<Flood> flood_;
    std::optional<FiringFleet> fleet_;
    // The size of the fleet's last frame in full.
    std::size_t fleet_frame_bytes_ = 0;
    std::optional<HostileFault> hostile_;
    // When the next round of --reliable-probes goes, once the pilot has
    // spawned, and how many went.
    std::optional<Clock::time_point> next_probe_;
    std::uint64_t probes_sent_ = 0;
    // Where the first hostile frame ends on its stream, and whether its
    // arrival has been noted.
    struct HostileMark {
        std::int64_t stream = -1;
        std::uint64_t end = 0;
        std::size_t bytes = 0;
        bool noted = false;
    };
    std::optional<HostileMark> hostile_mark_;
};

Server::~Server() {
    connections_.clear();
    gnutls_certificate_free_credentials(credentials_);
}

// Serves until every connection it accepted has ended, or until the time
// limit.
int Server::run() {
    const auto deadline = Clock::now() + std::chrono::seconds(options_.time_limit_seconds);
    while (Clock::now() < deadline && !finished()) {
        int timeout_ms = 50;
        for (const auto& c : connections_) timeout_ms = c->timeout_ms(timeout_ms);
        if (world_) {
            const auto until_tick = std::chrono::ceil<std::chrono::milliseconds>(next_tick_ - Clock::now());
            timeout_ms = std::clamp(static_cast<int>(until_tick.count()), 0, timeout_ms);
        }
        pollfd p{fd_, POLLIN, 0};
        poll(&p, 1, timeout_ms);
        if (p.revents & POLLIN) receive();
        run_due_ticks();
        for (const auto& c : connections_) c->service();
        std::erase_if(connections_, [](const auto& c) { return c->done(); });
    }
    for (const auto& c : connections_) c->ending("time_limit");
    if (Records* first = records_->unclaimed_first()) first->ending("time_limit");
    return 0;
}

bool Server::finished() const { return accepted_ > 0 && connections_.empty(); }

Server::Live Server::live() const {
    Live live;
    const std::uint64_t now = now_ns();
    for (const auto& c : connections_) {
        if (c->done()) continue;
        live.connections.push_back(c.get());
        live.held.push_back(c->held(now));
    }
    return live;
}

static_assert(limits::refused_attempt_code == NGTCP2_CONNECTION_REFUSED);
static_assert(limits::invalid_token_code == NGTCP2_INVALID_TOKEN);

void Server::refuse_attempt(const ngtcp2_pkt_hd& header, const sockaddr_storage& from, socklen_t from_length,
                            std::uint64_t code, std::string_view reason) {
    Datagram packet;
    const ngtcp2_ssize n = ngtcp2_crypto_write_connection_close(
        packet.data(), packet.size(), header.version, &header.scid, &header.dcid, code,
        reinterpret_cast<const std::uint8_t*>(reason.data()), reason.size());
    if (n > 0)
        sendto(fd_, packet.data(), static_cast<std::size_t>(n), 0, reinterpret_cast<const sockaddr*>(&from), from_length);
}

void Server::send_retry(const ngtcp2_pkt_hd& header, const sockaddr_storage& from, socklen_t from_length) {
    ngtcp2_cid scid;
    scid.datalen = 16;
    gnutls_rnd(GNUTLS_RND_NONCE, scid.data, scid.datalen);
    std::array<std::uint8_t, NGTCP2_CRYPTO_MAX_RETRY_TOKENLEN> token;
    const ngtcp2_ssize token_length = ngtcp2_crypto_generate_retry_token(
        token.data(), retry_secret_.data(), retry_secret_.size(), header.version,
        reinterpret_cast<const ngtcp2_sockaddr*>(&from), from_length, &scid, &header.dcid, now_ns());
    if (token_length < 0) return;
    Datagram packet;
    const ngtcp2_ssize n = ngtcp2_crypto_write_retry(packet.data(), packet.size(), header.version, &header.scid, &scid,
                                                     &header.dcid, token.data(), static_cast<std::size_t>(token_length));
    if (n > 0)
        sendto(fd_, packet.data(), static_cast<std::size_t>(n), 0, reinterpret_cast<const sockaddr*>(&from), from_length);
}

std::optional<ngtcp2_cid> Server::retried_from(const ngtcp2_pkt_hd& header, const sockaddr_storage& from,
                                               socklen_t from_length) const {
    ngtcp2_cid original;
    const int verified = ngtcp2_crypto_verify_retry_token(
        &original, header.token.base, header.token.len, retry_secret_.data(), retry_secret_.size(), header.version,
        reinterpret_cast<const ngtcp2_sockaddr*>(&from), from_length, &header.dcid,
        static_cast<ngtcp2_duration>(std::chrono::nanoseconds(limits::retry_token_lifetime).count()), now_ns());
    if (verified != 0) return std::nullopt;
    return original;
}

void Server::attempt(const std::uint8_t* datagram, std::size_t length, const ngtcp2_pkt_hd& header,
                     const sockaddr_storage& from, socklen_t from_length) {
    std::optional<ngtcp2_cid> original;
    if (header.type == NGTCP2_PKT_INITIAL && header.token.len > 0) {
        original = retried_from(header, from, from_length);
        if (!original) {
            refuse_attempt(header, from, from_length, limits::invalid_token_code, "the token does not hold");
            return;
        }
    }
    // An answered Retry is known by the connection id it gives, the Retry's.
    const std::string retry_id(reinterpret_cast<const char*>(header.dcid.data), original ? header.dcid.datalen : 0);
    const bool again = original && dropped_.contains(retry_id);
    const Live held = live();
    const Admission admission = admit(held.held, host_of(from), host_text(from), {original.has_value(), again});
    if (again && admission.kind != Admission::Kind::drop) dropped_.forget(retry_id);
    switch (admission.kind) {
        case Admission::Kind::refuse:
            refuse_attempt(header, from, from_length, limits::refused_attempt_code, admission.reason);
            return;
        case Admission::Kind::drop:
            if (!again) dropped_.remember(retry_id);
            return;
        case Admission::Kind::retry: send_retry(header, from, from_length); return;
        case Admission::Kind::admit_in_place:
            held.connections[admission.in_place_of]->let_go("the server took a newer handshake in its place");
            break;
        case Admission::Kind::admit: break;
    }
    auto connection = std::make_unique<Connection>(*this, from, from_length);
    if (!connection->accept(header, original, credentials_)) return;
    // Among the connections before its first datagram is read, so that
    // what it holds counts with theirs. Its answer goes at once, before the
    // datagrams waiting behind it are read: a client that is completing
    // its handshake has its place only until as many newer attempts as the
    // handshakes' budget have come.
    connections_.push_back(std::move(connection));
    connections_.back()->receive(datagram, length);
    connections_.back()->service();
}

void Server::unfinished_changed(std::ptrdiff_t change) {
    unfinished_bytes_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(unfinished_bytes_) + change);
    if (change <= 0 || unfinished_bytes_ <= limits::max_unfinished_frame_bytes) return;
    const auto biggest = std::ranges::max_element(connections_, {}, [](const auto& c) { return c->unfinished_bytes(); });
    if (biggest == connections_.end()) return;
    Connection& holder = **biggest;
    holder.refuse("unfinished uplink frames of all clients hold " + std::to_string(unfinished_bytes_) +
                  " bytes, past the limit of " + std::to_string(limits::max_unfinished_frame_bytes) +
                  " bytes; this client holds " + std::to_string(holder.unfinished_bytes()) + " of them");
    holder.release_incoming();
}

// Every datagram waiting, each to its connection; one from a new address
// that opens a connection starts one.
void Server::receive() {
    for (int guard = 0; guard < 256; ++guard) {
        std::uint8_t datagram[65536];
        sockaddr_storage from{};
        socklen_t from_length = sizeof from;
        const ssize_t n = recvfrom(fd_, datagram, sizeof datagram, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                                   &from_length);
        if (n <= 0) return;
        if (options_.misbehave == "mute") {
            // The transcript shows that the client's first packet arrived.
            if (!heard_) record_unclaimed("mute");
            heard_ = true;
            continue;
        }
        const auto length = static_cast<std::size_t>(n);
        const auto known = std::ranges::find_if(connections_, [&](const auto& c) { return c->from(from, from_length); });
        if (known != connections_.end()) {
            (*known)->receive(datagram, length);
            continue;
        }
        ngtcp2_pkt_hd header;
        if (ngtcp2_accept(&header, datagram, length) != 0) continue;
        attempt(datagram, length, header, from, from_length);
    }
}

// The world's ticks that are due, each as one update frame to every pilot
// (with the firing fleet in it for a pilot who asked for one); after a long
// stall the world skips ahead rather than bursting.
void Server::run_due_ticks() {
    if (!world_) return;
    const auto now = Clock::now();
    if (now - next_tick_ > max_catch_up_ticks * tick_period) next_tick_ = now;
    while (next_tick_ <= now) {
        if (bomb_drop_tick_ && world_->tick() >= *bomb_drop_tick_) {
            world_->release_bomb(0);
            bomb_drop_tick_.reset();
        }
        const proto::UpdateDownlinkFrame frame = world_->step();
        const std::string bytes = frame_bytes(frame);
        // The world's full records, for the fleets alone.
        std::optional<std::vector<proto::AircraftSnapshot>> records;
        for (const auto& c : connections_) {
            if (!c->joined()) continue;
            if (!c->firing()) {
                c->send_update(bytes);
                continue;
            }
            if (!records) records = world_->aircraft_records();
            c->send_fleet_tick(frame, *records);
        }
        next_tick_ += tick_period;
    }
}

// With --bomb-drop: once a second pilot has spawned, the first pilot's
// bomb is set to drop that many seconds later.
void Server::bomb_drop_after_spawn() {
    if (!options_.bomb_drop_seconds || !bomb_drop_pending_ || spawned_seats_.size() < 2) return;
    bomb_drop_pending_ = false;
    bomb_drop_tick_ = world_->tick() + static_cast<std::uint32_t>(*options_.bomb_drop_seconds) * 60;
}

void Server::to_pilots(const std::string& frame, const std::optional<std::string>& side) {
    for (const auto& c : connections_)
        if (c->joined() && (!side || world_->side_of(c->seat()) == side)) c->send_reliable(frame);
}

}  // namespace

struct GameServer::Impl : Server {
    using Server::Server;
};

std::expected<GameServer, std::string> GameServer::start(const Options& options, int fd, const sockaddr_storage& local,
                                                        socklen_t local_length) {
    auto impl = std::make_unique<Impl>(options, fd, local, local_length);
    if (impl->problem_) return std::unexpected(std::move(*impl->problem_));
    return GameServer(std::move(impl));
}

GameServer::GameServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
GameServer::GameServer(GameServer&&) noexcept = default;
GameServer& GameServer::operator=(GameServer&&) noexcept = default;
GameServer::~GameServer() = default;

int GameServer::run() { return impl_->run(); }

}  // namespace test_game_server
