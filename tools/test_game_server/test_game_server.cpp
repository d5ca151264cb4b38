// A QUIC game server for the client's end-to-end tests, on loopback only.
// It accepts one connection, checks the client's lane openers, opens the two
// server lanes, answers the set-up messages, plays a short script of
// reliable and update frames, writes every uplink frame to a transcript and
// can misbehave on demand. It exits after the connection ends or after its
// time limit, whichever comes first.
//
// usage: test_game_server --listen 127.0.0.1|::1 --cert-out PATH --transcript PATH
//                         [--dev-auth-fixture] [--misbehave WORD] [--time-limit SECONDS]
// Prints "listening port=P" on standard output once it is ready.
#include <arpa/inet.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <netinet/in.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "zorv_protocol/frame_codec.hpp"
#include "zorv_protocol/lanes.hpp"
#include "zorv_protocol/reliable_downlink.hpp"
#include "zorv_protocol/update_frames.hpp"
#include "zorv_protocol/uplink.hpp"

namespace {

namespace proto = zorv_protocol;
using Clock = std::chrono::steady_clock;

constexpr std::string_view fixture_token = "bench-fixture-key-xyzq";

std::uint64_t now_ns() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}

struct Options {
    std::string listen = "127.0.0.1";
    std::string cert_out;
    std::string transcript;
    bool dev_auth_fixture = false;
    std::string misbehave;
    int time_limit_seconds = 30;
};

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

template <class Record>
std::string frame_bytes(const Record& record) {
    auto frame = proto::encode_length_prefixed_json_frame(record);
    return frame ? std::string(frame->begin(), frame->end()) : std::string();
}

std::string raw_frame(std::string_view body) {
    auto prefix = *proto::frame_prefix(body.size());
    return std::string(prefix.begin(), prefix.end()) + std::string(body);
}

proto::ReliableDownlinkFrame reliable(proto::ServerReliableMessage::Variant message) {
    return proto::ReliableDownlinkFrame{
        proto::ProtocolEnvelope<proto::ServerReliableMessage>{.version = 10, .message = {std::move(message)}}};
}

proto::ServerAck ack(std::string detail) {
    proto::ServerAck a;
    a.detail = std::move(detail);
    return a;
}

// A stream we write: each piece keeps its own block, since the transport
// refers to unacknowledged bytes until they are acknowledged.
struct Outgoing {
    std::int64_t id = -1;
    std::deque<std::string> blocks;
    std::size_t block = 0;
    std::size_t offset = 0;
    bool finish = false;
    bool finished = false;
};

struct Incoming {
    std::string buffer;
    std::optional<std::string> lane;
};

class GameServer {
public:
    GameServer(Options options, int fd, sockaddr_storage local, socklen_t local_length)
        : options_(std::move(options)), fd_(fd), local_(local), local_length_(local_length),
          transcript_(options_.transcript, std::ios::trunc) {
        conn_ref_.get_conn = [](ngtcp2_crypto_conn_ref* ref) { return static_cast<GameServer*>(ref->user_data)->conn_; };
        conn_ref_.user_data = this;
        gnutls_certificate_allocate_credentials(&credentials_);
        Identity& presented = options_.misbehave == "wrong-certificate" ? other_ : identity_;
        gnutls_certificate_set_x509_key(credentials_, &presented.certificate, 1, presented.key);
        std::ofstream(options_.cert_out, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(identity_.der.data()), static_cast<std::streamsize>(identity_.der.size()));
    }

    ~GameServer() {
        if (conn_) ngtcp2_conn_del(conn_);
        if (session_) gnutls_deinit(session_);
        gnutls_certificate_free_credentials(credentials_);
    }

    int run() {
        const auto deadline = Clock::now() + std::chrono::seconds(options_.time_limit_seconds);
        while (Clock::now() < deadline && !done_) {
            int timeout_ms = 50;
            if (conn_) {
                const std::uint64_t expiry = ngtcp2_conn_get_expiry(conn_);
                const std::uint64_t t = now_ns();
                timeout_ms = expiry > t ? static_cast<int>(std::min<std::uint64_t>((expiry - t) / 1000000 + 1, 50)) : 0;
            }
            pollfd p{fd_, POLLIN, 0};
            poll(&p, 1, timeout_ms);
            if (p.revents & POLLIN) receive();
            if (!conn_ || done_) continue;
            if (ngtcp2_conn_get_expiry(conn_) <= now_ns()) {
                if (int rv = ngtcp2_conn_handle_expiry(conn_, now_ns()); rv != 0) {
                    record("connection_ended " + std::string(ngtcp2_strerror(rv)));
                    break;
                }
            }
            if (handshake_done_ && !lanes_opened_) open_lanes();
            flush();
        }
        if (!done_) record("time_limit");
        return 0;
    }

private:
    void record(const std::string& line) { transcript_ << line << '\n' << std::flush; }

    void receive() {
        std::uint8_t datagram[65536];
        sockaddr_storage from{};
        socklen_t from_length = sizeof from;
        const ssize_t n =
            recvfrom(fd_, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &from_length);
        if (n <= 0) return;
        if (silent_) return;
        if (!conn_ && !accept(datagram, static_cast<std::size_t>(n), from, from_length)) return;
        ngtcp2_pkt_info info{};
        const int rv = ngtcp2_conn_read_pkt(conn_, &path_, &info, datagram, static_cast<std::size_t>(n), now_ns());
        if (rv == NGTCP2_ERR_DRAINING || rv == NGTCP2_ERR_CLOSING) {
            ngtcp2_connection_close_error error;
            ngtcp2_conn_get_connection_close_error(conn_, &error);
            record("close code=" + std::to_string(error.error_code) + " reason=" +
                   std::string(reinterpret_cast<const char*>(error.reason), error.reason ? error.reasonlen : 0));
            done_ = true;
        } else if (rv != 0) {
            record("connection_failed " + std::string(ngtcp2_strerror(rv)) +
                   " alert=" + std::to_string(ngtcp2_conn_get_tls_alert(conn_)));
            done_ = true;
        }
    }

    bool accept(const std::uint8_t* datagram, std::size_t length, const sockaddr_storage& from, socklen_t from_length) {
        ngtcp2_pkt_hd header;
        if (ngtcp2_accept(&header, datagram, length) != 0) return false;
        remote_ = from;
        remote_length_ = from_length;
        path_.local = {reinterpret_cast<ngtcp2_sockaddr*>(&local_), local_length_};
        path_.remote = {reinterpret_cast<ngtcp2_sockaddr*>(&remote_), remote_length_};
        ngtcp2_callbacks callbacks{};
        callbacks.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
        callbacks.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
        callbacks.encrypt = ngtcp2_crypto_encrypt_cb;
        callbacks.decrypt = ngtcp2_crypto_decrypt_cb;
        callbacks.hp_mask = ngtcp2_crypto_hp_mask_cb;
        callbacks.update_key = ngtcp2_crypto_update_key_cb;
        callbacks.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
        callbacks.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
        callbacks.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
        callbacks.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
        callbacks.rand = [](std::uint8_t* dest, std::size_t n, const ngtcp2_rand_ctx*) {
            gnutls_rnd(GNUTLS_RND_RANDOM, dest, n);
        };
        callbacks.get_new_connection_id = [](ngtcp2_conn*, ngtcp2_cid* cid, std::uint8_t* token, std::size_t n,
                                             void*) {
            gnutls_rnd(GNUTLS_RND_RANDOM, cid->data, n);
            cid->datalen = n;
            gnutls_rnd(GNUTLS_RND_RANDOM, token, NGTCP2_STATELESS_RESET_TOKENLEN);
            return 0;
        };
        callbacks.handshake_completed = [](ngtcp2_conn*, void* user) {
            static_cast<GameServer*>(user)->handshake_done_ = true;
            return 0;
        };
        callbacks.recv_stream_data = [](ngtcp2_conn* conn, std::uint32_t, std::int64_t id, std::uint64_t,
                                        const std::uint8_t* data, std::size_t n, void* user, void*) {
            static_cast<GameServer*>(user)->on_stream_data(id, std::string_view(reinterpret_cast<const char*>(data), n));
            ngtcp2_conn_extend_max_stream_offset(conn, id, n);
            ngtcp2_conn_extend_max_offset(conn, n);
            return 0;
        };
        ngtcp2_settings settings;
        ngtcp2_settings_default(&settings);
        settings.initial_ts = now_ns();
        ngtcp2_transport_params params;
        ngtcp2_transport_params_default(&params);
        params.initial_max_streams_uni = 8;
        params.initial_max_stream_data_uni = 1 << 20;
        params.initial_max_data = 4 << 20;
        params.max_idle_timeout = 60ull * NGTCP2_SECONDS;
        params.original_dcid = header.dcid;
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
        gnutls_credentials_set(session_, GNUTLS_CRD_CERTIFICATE, credentials_);
        ngtcp2_conn_set_tls_native_handle(conn_, session_);
        return true;
    }

    Outgoing& open_stream() {
        Outgoing stream;
        ngtcp2_conn_open_uni_stream(conn_, &stream.id, nullptr);
        outgoing_.push_back(std::move(stream));
        return outgoing_.back();
    }

    void send(Outgoing* stream, std::string bytes) {
        if (stream && !stream->finish) stream->blocks.push_back(std::move(bytes));
    }

    // The update lane first, then the reliable lane: the client takes them
    // in either order.
    void open_lanes() {
        lanes_opened_ = true;
        if (options_.misbehave == "silent") {
            silent_ = true;
            record("silent");
            return;
        }
        update_ = &open_stream();
        const std::string word = options_.misbehave == "unknown-lane" ? "bogus_downlink" : "update_downlink";
        send(update_, raw_frame("{\"lane\":\"" + word + "\"}"));
        reliable_ = &open_stream();
        send(reliable_, frame_bytes(proto::ServerLaneBootstrap{proto::ServerStreamLane::reliable_downlink}));
    }

    void on_stream_data(std::int64_t id, std::string_view data) {
        Incoming& in = incoming_[id];
        in.buffer.append(data);
        while (in.buffer.size() >= 4) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(in.buffer.data());
            const std::uint32_t length = proto::announced_length(std::span<const std::uint8_t, 4>(p, 4));
            if (in.buffer.size() < 4 + static_cast<std::size_t>(length)) break;
            const std::string body = in.buffer.substr(4, length);
            const std::string frame = in.buffer.substr(0, 4 + length);
            in.buffer.erase(0, 4 + length);
            if (!in.lane) {
                auto opener = proto::decode_length_prefixed_json_frame<proto::ClientLaneBootstrap>(
                    std::span(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size()));
                if (!opener) {
                    record("bad_opener " + body);
                    in.lane = "unknown";
                    continue;
                }
                in.lane = opener->lane == proto::ClientStreamLane::reliable_uplink ? "reliable_uplink" : "input_uplink";
                record(*in.lane + " " + body);
                continue;
            }
            record(*in.lane + " " + body);
            const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size());
            if (*in.lane == "reliable_uplink") {
                if (auto message = proto::decode_length_prefixed_json_frame<proto::ReliableUplinkFrame>(bytes))
                    answer(std::get<0>(message->value).message);
            } else if (*in.lane == "input_uplink") {
                if (auto input = proto::decode_length_prefixed_json_frame<proto::InputUplinkFrame>(bytes))
                    acknowledge_input(std::get<proto::ControlInputCommand>(std::get<0>(input->value).message.value));
            }
        }
    }

    void answer(const proto::ClientReliableMessage& message) {
        using M = proto::ClientReliableMessage;
        if (const auto* hello = std::get_if<proto::ClientHello>(&message.value)) {
            callsign_ = hello->callsign;
            send(reliable_, frame_bytes(reliable(proto::ServerNotice{"welcome " + hello->callsign})));
        } else if (const auto* auth = std::get_if<proto::ClientAuthentication>(&message.value)) {
            const auto* token = std::get_if<proto::ClientAuthenticationCredential::AccessToken>(&auth->credential.value);
            if (options_.dev_auth_fixture && (!token || token->access_token != fixture_token)) {
                proto::ServerAuthenticationReject reject;
                reject.code = proto::ServerRejectCode(proto::ServerRejectCode::Kind::access_token_invalid);
                send(reliable_, frame_bytes(reliable(std::move(reject))));
            } else {
                proto::ServerAuthenticationAck accepted;
                accepted.account_id = 7;
                accepted.handle_display = callsign_;
                accepted.handle_normalized = callsign_;
                accepted.client_version = auth->client_version;
                accepted.authenticated_at = "2024-01-01T00:00:00Z";
                send(reliable_, frame_bytes(reliable(std::move(accepted))));
            }
        } else if (const auto* join = std::get_if<proto::SessionJoinRequest>(&message.value)) {
            session_id_ = join->session_id;
            send(reliable_, frame_bytes(reliable(ack("joined"))));
            proto::SessionLifecycleNotice joined;
            joined.session_id = session_id_;
            joined.state = proto::SessionLifecycleState::joined;
            joined.detail = "player-7";
            send(reliable_, frame_bytes(reliable(std::move(joined))));
            proto::SessionSnapshot snapshot;
            snapshot.session_id = session_id_;
            snapshot.tick = ++tick_;
            send(update_, frame_bytes(proto::UpdateDownlinkFrame{std::move(snapshot)}));
        } else if (std::holds_alternative<proto::SpawnRequest>(message.value)) {
            proto::ServerAck spawned = ack("spawned");
            spawned.spawn_assignment = proto::SpawnAssignment{"ac-1", "north", "slot-1", std::string("red")};
            send(reliable_, frame_bytes(reliable(std::move(spawned))));
            proto::SessionReplicatedUpdate update;
            update.session_id = session_id_;
            update.tick = ++tick_;
            send(update_, frame_bytes(proto::UpdateDownlinkFrame{std::move(update)}));
            misbehave();
        } else {
            static constexpr const char* words[] = {"hello", "authenticate", "join_session", "leave_session",
                                                    "select_side", "select_spawn_field", "spawn",
                                                    "return_to_ready_room", "request_leaderboard", "chat",
                                                    "text_command"};
            send(reliable_, frame_bytes(reliable(ack(words[message.value.index()]))));
            (void)sizeof(M);
        }
    }

    void acknowledge_input(const proto::ControlInputCommand& control) {
        proto::AircraftMovementSnapshot aircraft;
        aircraft.aircraft_id = control.aircraft_id;
        aircraft.applied_input_seq = control.tick;
        proto::SessionMovementUpdate movement;
        movement.session_id = session_id_;
        movement.tick = ++tick_;
        movement.aircraft.push_back(std::move(aircraft));
        send(update_, frame_bytes(proto::UpdateDownlinkFrame{std::move(movement)}));
    }

    void misbehave() {
        const std::string& word = options_.misbehave;
        if (word == "finish-update-lane") {
            update_->finish = true;
            send(reliable_, frame_bytes(reliable(proto::ServerNotice{"update lane finished"})));
        } else if (word == "zero-length-frame") {
            send(reliable_, std::string(4, '\0'));
        } else if (word == "bad-json") {
            send(reliable_, raw_frame("{\"type\":\"envelope\",\"payload\":"));
        } else if (word == "huge-length") {
            send(update_, std::string(4, '\xff'));
        } else if (word == "close") {
            close_requested_ = true;
        }
    }

    void flush() {
        std::uint8_t packet[1452];
        for (int guard = 0; guard < 1000; ++guard) {
            Outgoing* stream = nullptr;
            for (auto& candidate : outgoing_) {
                const bool data = candidate.block < candidate.blocks.size();
                if ((data || (candidate.finish && !candidate.finished)) && !blocked_.contains(candidate.id)) {
                    stream = &candidate;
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
            const ngtcp2_ssize n = ngtcp2_conn_writev_stream(conn_, &path_, &info, packet, sizeof packet, &consumed,
                                                             flags, stream ? stream->id : -1, count ? &vec : nullptr,
                                                             count, now_ns());
            if (n < 0) {
                if (n == NGTCP2_ERR_STREAM_DATA_BLOCKED || n == NGTCP2_ERR_STREAM_SHUT_WR) {
                    if (stream) blocked_.insert(stream->id);
                    continue;
                }
                record("write_failed " + std::string(ngtcp2_strerror(static_cast<int>(n))));
                done_ = true;
                return;
            }
            if (stream && consumed >= 0) {
                if (count) {
                    stream->offset += static_cast<std::size_t>(consumed);
                    if (stream->offset == stream->blocks[stream->block].size()) {
                        ++stream->block;
                        stream->offset = 0;
                    }
                }
                if ((flags & NGTCP2_WRITE_STREAM_FLAG_FIN) && stream->block == stream->blocks.size())
                    stream->finished = true;
            }
            if (n == 0) break;
            sendto(fd_, packet, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&remote_), remote_length_);
        }
        blocked_.clear();
        if (close_requested_ && all_sent()) {
            ngtcp2_connection_close_error error;
            const char reason[] = "server closing";
            ngtcp2_connection_close_error_set_application_error(&error, 7, reinterpret_cast<const std::uint8_t*>(reason),
                                                                sizeof reason - 1);
            ngtcp2_pkt_info info{};
            const auto n = ngtcp2_conn_write_connection_close(conn_, &path_, &info, packet, sizeof packet, &error, now_ns());
            if (n > 0) sendto(fd_, packet, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&remote_), remote_length_);
            record("server_closed");
            done_ = true;
        }
    }

    bool all_sent() const {
        for (const auto& stream : outgoing_)
            if (stream.block < stream.blocks.size()) return false;
        return true;
    }

    Options options_;
    int fd_;
    sockaddr_storage local_;
    socklen_t local_length_;
    sockaddr_storage remote_{};
    socklen_t remote_length_ = 0;
    std::ofstream transcript_;
    Identity identity_;
    Identity other_;
    gnutls_certificate_credentials_t credentials_ = nullptr;
    ngtcp2_crypto_conn_ref conn_ref_{};
    ngtcp2_conn* conn_ = nullptr;
    gnutls_session_t session_ = nullptr;
    ngtcp2_path path_{};
    bool handshake_done_ = false;
    bool lanes_opened_ = false;
    bool silent_ = false;
    bool close_requested_ = false;
    bool done_ = false;
    std::deque<Outgoing> outgoing_;
    Outgoing* update_ = nullptr;
    Outgoing* reliable_ = nullptr;
    std::map<std::int64_t, Incoming> incoming_;
    std::set<std::int64_t> blocked_;
    std::string callsign_;
    std::string session_id_;
    std::uint32_t tick_ = 0;
};

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--dev-auth-fixture") {
            options.dev_auth_fixture = true;
            continue;
        }
        auto v = value();
        if (!v) return std::nullopt;
        if (arg == "--listen") options.listen = *v;
        else if (arg == "--cert-out") options.cert_out = *v;
        else if (arg == "--transcript") options.transcript = *v;
        else if (arg == "--misbehave") options.misbehave = *v;
        else if (arg == "--time-limit") options.time_limit_seconds = std::stoi(*v);
        else return std::nullopt;
    }
    if (options.cert_out.empty() || options.transcript.empty()) return std::nullopt;
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    auto options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: test_game_server --listen 127.0.0.1|::1 --cert-out PATH --transcript PATH "
                             "[--dev-auth-fixture] [--misbehave WORD] [--time-limit SECONDS]\n");
        return 2;
    }
    sockaddr_storage local{};
    socklen_t local_length = 0;
    int family = AF_INET;
    if (options->listen == "127.0.0.1") {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&local);
        v4->sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &v4->sin_addr);
        local_length = sizeof(sockaddr_in);
    } else if (options->listen == "::1") {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&local);
        v6->sin6_family = AF_INET6;
        inet_pton(AF_INET6, "::1", &v6->sin6_addr);
        local_length = sizeof(sockaddr_in6);
        family = AF_INET6;
    } else {
        std::fprintf(stderr, "test_game_server listens on loopback only\n");
        return 2;
    }
    const int fd = socket(family, SOCK_DGRAM, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), local_length) != 0) {
        std::perror("bind");
        return 1;
    }
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length);
    const int port = family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port)
                                       : ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
    int status = 0;
    {
        GameServer server(*options, fd, local, local_length);
        std::printf("listening port=%d\n", port);
        std::fflush(stdout);
        status = server.run();
    }
    close(fd);
    return status;
}
