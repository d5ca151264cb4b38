// The test game server against hostile clients, while a well-behaved pilot
// flies in its session: frames announced past the protocol's limit,
// unfinished frames on many connections at once, callsigns past the account
// rule, a chat flood, a control flood, frames that fill the record files,
// connections past the limit for one address, connection attempts that
// never complete (a flood of them among them, and one whose attempts answer
// every Retry, begun before the server listens), a handshake that does not
// complete in its time and a client that reads nothing. The pilot keeps its
// session and its world; the server keeps its memory and its files bounded,
// and ends or refuses the hostile connection where a limit says so.
#include <netinet/in.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "support/captured_stderr.hpp"
#include "support/client_config.hpp"
#include "support/game_server_process.hpp"
#include "support/loopback_socket.hpp"
#include "support/process_status.hpp"
#include "support/raw_game_client.hpp"
#include "support/sanitizers.hpp"
#include "support/udp_relay.hpp"
#include "tools/test_game_server/chat_allowance.hpp"
#include "tools/test_game_server/limits.hpp"
#include "tools/test_game_server/records.hpp"
#include "tools/test_game_server/retry_answering_flood.hpp"
#include "zorv_client/net/runtime.hpp"

namespace zorv_client::net {
namespace {

using namespace std::chrono_literals;
namespace proto = zorv_protocol;
using zorv_client::testing::CapturedStderr;
using testing::GameServerProcess;
using testing::LoopbackSocket;
using testing::prefix_of;
using testing::RawGameClient;
using testing::reliable_frame;

namespace limits = test_game_server::limits;
using limits::mebibyte;
constexpr std::uint32_t frame_limit = limits::max_frame_body_bytes;
// How the client's transport words the end of a connection the server
// refused after its handshake.
const std::string refused_by_server =
    "connection closed by peer with code " + std::to_string(limits::refusal_code) + ": ";
// How much the server's resident memory may grow while it fends off a
// client; a sanitizer keeps freed memory in quarantine.
constexpr std::size_t resident_slack = (zorv_client::testing::under_memory_sanitizer ? 128 : 16) * mebibyte;

// The well-behaved client: the network runtime with a spawned aircraft,
// whose events the test takes as they come.
class SteadyPilot {
public:
    explicit SteadyPilot(const GameServerProcess& server) {
        auto spawned = ClientRuntime::spawn(testing::client_config(
            {"--server-addr", "127.0.0.1:" + std::to_string(*server.port()), "--server-name", "localhost",
             "--server-cert", server.cert_path(), "--server-trust-mode", "local-certificate", "--auto-spawn"}));
        if (spawned) runtime_.emplace(std::move(*spawned));
    }
    ~SteadyPilot() {
        if (runtime_) (void)std::move(*runtime_).shutdown();
    }

    bool started() const { return runtime_.has_value(); }

    // Takes every event waiting.
    void drain() {
        while (true) {
            auto event = runtime_->try_next_event();
            if (!event) {
                if (fatals.empty()) fatals.push_back("the network thread has gone");
                return;
            }
            if (!*event) return;
            if (const auto* fatal = std::get_if<NetworkEvent::Fatal>(&(*event)->value)) fatals.push_back(fatal->message);
            if (const auto* frame = std::get_if<NetworkEvent::ReliableFrame>(&(*event)->value))
                if (const auto* chat = std::get_if<proto::ServerChatMessage>(&std::get<0>(frame->frame.value).message.value))
                    chat_lines.push_back(chat->text);
            if (const auto* update = std::get_if<NetworkEvent::Update>(&(*event)->value)) see(*update->update.frame);
        }
    }

    std::vector<std::string> fatals;
    std::optional<std::uint32_t> newest_tick;
    std::vector<std::string> chat_lines;
    // The callsign of every member of the session seen, by player id.
    std::map<std::string, std::string> callsigns;
    // The newest control applied to each aircraft seen, by aircraft id.
    std::map<std::string, std::optional<std::uint32_t>> applied_seq;

private:
    void see(const proto::UpdateDownlinkFrame& frame) {
        if (const auto* snapshot = std::get_if<proto::SessionSnapshot>(&frame.value)) {
            for (const auto& member : snapshot->members) callsigns[member.player_id] = member.callsign;
        } else if (const auto* tick = std::get_if<proto::SessionReplicatedUpdate>(&frame.value)) {
            for (const auto& signal : tick->signaling.identity) callsigns[signal.member().player_id] = signal.member().callsign;
            for (const auto& a : tick->aircraft) applied_seq[a.aircraft_id] = a.applied_input_seq;
        } else if (const auto* movement = std::get_if<proto::SessionMovementUpdate>(&frame.value)) {
            for (const auto& a : movement->aircraft) applied_seq[a.aircraft_id] = a.applied_input_seq;
        }
        newest_tick = std::visit([](const auto& u) { return u.tick; }, frame.value);
    }

    std::optional<ClientRuntime> runtime_;
};

template <class Message>
std::vector<Message> messages_of(const RawGameClient& client) {
    std::vector<Message> out;
    for (const auto& m : client.reliable)
        if (const auto* found = std::get_if<Message>(&m.value)) out.push_back(*found);
    return out;
}

std::size_t acks_starting(const RawGameClient& client, std::string_view start) {
    return std::ranges::count_if(messages_of<proto::ServerAck>(client),
                                 [&](const proto::ServerAck& a) { return a.detail.starts_with(start); });
}

std::size_t rejects_with(const RawGameClient& client, std::string_view code) {
    return std::ranges::count_if(messages_of<proto::ServerReject>(client),
                                 [&](const proto::ServerReject& r) { return r.reason.text() == code; });
}

struct HostileClient : ::testing::Test {
    void SetUp() override {
        server.emplace("127.0.0.1", std::vector<std::string>{});
        ASSERT_TRUE(server->port()) << "the test game server did not start";
        pilot.emplace(*server);
        ASSERT_TRUE(pilot->started());
        ASSERT_TRUE(turn_until([&] { return pilot->newest_tick.has_value(); }, 30s))
            << (pilot->fatals.empty() ? "the pilot saw no world update" : pilot->fatals.front());
    }

    // A new hostile client in place of the last one, with its reliable
    // uplink lane open; none when it cannot connect or open the lane.
    struct Uplink {
        RawGameClient* client;
        std::size_t lane;
    };
    std::optional<Uplink> connect_uplink(bool read_lanes = true) {
        hostile.reset();
        auto connected = RawGameClient::connect(*server->port(), server->cert_path(), read_lanes);
        EXPECT_TRUE(connected) << connected.error();
        if (!connected) return std::nullopt;
        hostile = std::move(*connected);
        const auto lane = hostile->open_lane(proto::ClientStreamLane::reliable_uplink);
        EXPECT_TRUE(lane) << "no reliable uplink lane";
        if (!lane) return std::nullopt;
        return Uplink{hostile.get(), *lane};
    }

    // The same client having said hello under `callsign` and joined the
    // session, with its player id; none when it did not get that far.
    struct Joined {
        RawGameClient* client;
        std::size_t lane;
        std::string player;
    };
    std::optional<Joined> connect_and_join(std::string callsign) {
        const auto uplink = connect_uplink();
        if (!uplink) return std::nullopt;
        std::string player = join(*uplink->client, uplink->lane, std::move(callsign));
        if (player.empty()) return std::nullopt;
        return Joined{uplink->client, uplink->lane, std::move(player)};
    }

    // Turns the hostile client's loop and takes the pilot's events until
    // `done` holds; false after the guard.
    bool turn_until(const std::function<bool()>& done, std::chrono::seconds guard) {
        const auto deadline = std::chrono::steady_clock::now() + guard;
        while (std::chrono::steady_clock::now() < deadline) {
            pilot->drain();
            if (done()) return true;
            if (hostile) hostile->run_for(2ms);
            else std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    void turn_for(std::chrono::milliseconds period) {
        const auto until = std::chrono::steady_clock::now() + period;
        turn_until([&] { return std::chrono::steady_clock::now() >= until; }, 60s);
    }

    // The hostile client says hello and joins the session; its player id.
    std::string join(RawGameClient& client, std::size_t lane, std::string callsign) {
        client.write(lane, reliable_frame(proto::ClientHello{std::move(callsign)}));
        client.write(lane, reliable_frame(proto::SessionJoinRequest{.session_id = "session-alpha"}));
        const auto joined = [&] { return !messages_of<proto::SessionLifecycleNotice>(client).empty(); };
        EXPECT_TRUE(turn_until([&] { return joined() || client.ended(); }, 60s)) << "no answer to the join";
        EXPECT_FALSE(client.ended()) << *client.ended();
        return joined() ? messages_of<proto::SessionLifecycleNotice>(client).front().detail.value_or("") : "";
    }

    // The pilot has its session and sees its world go on: a second of ticks
    // more than it has seen so far.
    void expect_pilot_flies_on() {
        ASSERT_TRUE(pilot->newest_tick);
        const std::uint32_t from = *pilot->newest_tick;
        EXPECT_TRUE(turn_until([&] { return *pilot->newest_tick >= from + 60 || !pilot->fatals.empty(); }, 30s));
        EXPECT_GE(*pilot->newest_tick, from + 60) << "the pilot's world stands still";
        EXPECT_TRUE(pilot->fatals.empty()) << pilot->fatals.front();
    }

    std::size_t server_resident() const { return zorv_client::testing::resident_bytes(server->pid()).value_or(0); }

    std::optional<GameServerProcess> server;
    // Held until the clients have gone.
    CapturedStderr captured;
    std::optional<SteadyPilot> pilot;
    std::unique_ptr<RawGameClient> hostile;
};

TEST_F(HostileClient, AFrameAnnouncedPastTheLimitEndsItsConnectionBeforeItsBodyIsKept) {
    struct Case {
        const char* name;
        std::uint32_t announced;
    };
    const Case cases[] = {
        {"one byte past the limit", frame_limit + 1},
        {"1.9 GB", 1'900'000'000},
        {"the largest length", 0xffff'ffff},
    };
    // The body that follows the prefix: four times the limit, a mebibyte at
    // a time.
    constexpr int body_mebibytes = 64;
    const std::size_t resident_before = server_resident();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto uplink = connect_uplink();
        ASSERT_TRUE(uplink);
        auto* client = uplink->client;
        const std::size_t lane = uplink->lane;
        client->write(lane, prefix_of(c.announced));
        for (int i = 0; i < body_mebibytes; ++i) client->write(lane, std::string(mebibyte, ' '));
        ASSERT_TRUE(turn_until([&] { return client->ended() || client->idle(lane); }, 120s));
        ASSERT_TRUE(client->ended()) << "the server took the whole body";
        EXPECT_EQ(*client->ended(), refused_by_server + "uplink frame length " + std::to_string(c.announced) +
                                        " exceeds the limit of " + std::to_string(frame_limit) + " bytes");
        EXPECT_LT(client->written(lane), body_mebibytes * mebibyte);
    }
    EXPECT_LT(server_resident(), resident_before + resident_slack);
    expect_pilot_flies_on();
}

// A hello whose frame body is exactly the limit: read whole, and refused.
std::string callsign_filling_the_limit() {
    const std::size_t overhead = reliable_frame(proto::ClientHello{""}).size() - proto::frame_prefix_bytes;
    return std::string(frame_limit - overhead, 'x');
}

TEST_F(HostileClient, CallsignsPastTheAccountRuleAreRefusedAndNeverRelayed) {
    struct Case {
        const char* name;
        std::string callsign;
        bool welcome;
    };
    const Case cases[] = {
        {"three bytes", "ace", true},
        {"16 bytes", "sixteen-bytes_16", true},
        {"17 bytes", "seventeen-bytes17", false},
        {"empty", "", false},
        {"15 MiB", std::string(15 * mebibyte, 'x'), false},
        {"a frame of exactly the limit", callsign_filling_the_limit(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto joined = connect_and_join(c.callsign);
        ASSERT_TRUE(joined);
        const auto* client = joined->client;
        const std::string& player = joined->player;
        ASSERT_FALSE(client->reliable.empty());
        // The answer to the hello comes first.
        const auto& answer = client->reliable.front().value;
        if (c.welcome) {
            const auto* notice = std::get_if<proto::ServerNotice>(&answer);
            EXPECT_NE(notice, nullptr) << "the callsign was refused";
            if (notice) {
                EXPECT_EQ(notice->detail, "welcome " + c.callsign);
            }
        } else {
            const auto* reject = std::get_if<proto::ServerReject>(&answer);
            EXPECT_NE(reject, nullptr) << "the callsign was taken";
            if (reject) {
                EXPECT_EQ(reject->reason.kind(), proto::ServerRejectCode::Kind::callsign_invalid);
                EXPECT_EQ(reject->detail, "a callsign has 1 to 16 bytes");
            }
        }
        // The pilot sees the newcomer, under the callsign only when it was
        // taken.
        ASSERT_TRUE(turn_until([&] { return pilot->callsigns.contains(player) || !pilot->fatals.empty(); }, 30s));
        ASSERT_TRUE(pilot->fatals.empty()) << pilot->fatals.front();
        EXPECT_EQ(pilot->callsigns[player], c.welcome ? c.callsign : "");
        EXPECT_LE(pilot->callsigns[player].size(), 16u);
        EXPECT_FALSE(client->ended());
    }
    expect_pilot_flies_on();
}

TEST_F(HostileClient, AChatFloodIsHeldToTheSendersAllowanceAndTheRestIsRefused) {
    const auto joined = connect_and_join("flood");
    ASSERT_TRUE(joined);
    auto* client = joined->client;
    const std::size_t lane = joined->lane;

    constexpr std::size_t lines = 10'000;
    // Each line is answered, by an acknowledgement or a refusal; the
    // relayed lines come back as well.
    std::size_t seen = client->reliable.size();
    std::size_t answers = 0;
    const auto answered = [&] {
        for (; seen < client->reliable.size(); ++seen) {
            const auto& message = client->reliable[seen].value;
            if (std::holds_alternative<proto::ServerAck>(message) || std::holds_alternative<proto::ServerReject>(message))
                ++answers;
        }
        return answers;
    };
    const auto started = std::chrono::steady_clock::now();
    for (std::size_t batch = 0; batch < lines; batch += 500) {
        std::string frames;
        for (std::size_t i = batch; i < batch + 500; ++i)
            frames += reliable_frame(proto::ClientChatMessage{proto::ChatChannel::global, "flood " + std::to_string(i)});
        client->write(lane, std::move(frames));
    }
    ASSERT_TRUE(turn_until([&] { return answered() >= lines || client->ended(); }, 120s)) << answered();
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_FALSE(client->ended()) << *client->ended();
    const std::size_t relayed = acks_starting(*client, "chat accepted ");
    EXPECT_EQ(relayed + rejects_with(*client, "chat_rate_limited"), lines);
    EXPECT_GE(relayed, static_cast<std::size_t>(test_game_server::ChatAllowance::burst));
    EXPECT_LE(relayed, test_game_server::ChatAllowance::burst + static_cast<std::size_t>(2 * seconds) + 1)
        << "over " << seconds << " s";
    const auto refused = messages_of<proto::ServerReject>(*client);
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(refused.front().detail, "at most 10 chat lines at once and 2 a second");

    // The pilot gets the relayed lines alone.
    const auto flood_lines = [&] {
        return std::ranges::count_if(pilot->chat_lines, [](const std::string& t) { return t.starts_with("flood "); });
    };
    EXPECT_TRUE(turn_until([&] { return static_cast<std::size_t>(flood_lines()) >= relayed; }, 30s));
    turn_for(200ms);
    EXPECT_EQ(static_cast<std::size_t>(flood_lines()), relayed);

    // Once the sender has slowed down, its lines go through again.
    turn_for(1500ms);
    client->write(lane, reliable_frame(proto::ClientChatMessage{proto::ChatChannel::global, "after the flood"}));
    EXPECT_TRUE(turn_until([&] { return acks_starting(*client, "chat accepted ") > relayed; }, 30s));
    EXPECT_TRUE(turn_until([&] { return std::ranges::count(pilot->chat_lines, "after the flood") == 1; }, 30s));
    expect_pilot_flies_on();
}

// A line that fills a frame of the limit: its echo, with the sender's
// names and the session's, would not fit into one.
TEST_F(HostileClient, AChatLineWhoseEchoNoClientCouldReadIsRefused) {
    const auto joined = connect_and_join("long");
    ASSERT_TRUE(joined);
    auto* client = joined->client;
    const std::size_t lane = joined->lane;
    const std::size_t overhead =
        reliable_frame(proto::ClientChatMessage{proto::ChatChannel::global, ""}).size() - proto::frame_prefix_bytes;
    client->write(lane, reliable_frame(proto::ClientChatMessage{proto::ChatChannel::global,
                                                                 std::string(frame_limit - overhead, 'x')}));
    client->write(lane, reliable_frame(proto::ClientChatMessage{proto::ChatChannel::global, "short"}));
    ASSERT_TRUE(turn_until([&] { return acks_starting(*client, "chat accepted ") == 1 || client->ended(); }, 60s));
    ASSERT_FALSE(client->ended()) << *client->ended();
    const auto refused = messages_of<proto::ServerReject>(*client);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].reason.text(), "chat_too_long");
    EXPECT_EQ(refused[0].detail, "the line does not fit into one frame");
    EXPECT_TRUE(turn_until([&] { return !pilot->chat_lines.empty() || !pilot->fatals.empty(); }, 30s));
    EXPECT_EQ(pilot->chat_lines, std::vector<std::string>{"short"});
    expect_pilot_flies_on();
}

TEST_F(HostileClient, AControlFloodKeepsTheSendersAircraftOnItsNewestControl) {
    const auto joined = connect_and_join("flood");
    ASSERT_TRUE(joined);
    auto* client = joined->client;
    const std::size_t lane = joined->lane;
    client->write(lane, reliable_frame(proto::SpawnRequest{}));
    std::string aircraft;
    ASSERT_TRUE(turn_until(
        [&] {
            for (const auto& a : messages_of<proto::ServerAck>(*client))
                if (a.spawn_assignment) aircraft = a.spawn_assignment->aircraft_id;
            return !aircraft.empty();
        },
        30s));
    const auto input = client->open_lane(proto::ClientStreamLane::input_uplink);
    ASSERT_TRUE(input);

    // Twenty thousand controls at once: minutes of flying at one a tick.
    constexpr std::uint32_t controls = 20'000;
    for (std::uint32_t batch = 1; batch <= controls; batch += 1000) {
        std::string frames;
        for (std::uint32_t seq = batch; seq < batch + 1000; ++seq)
            frames += testing::control_frame(proto::ControlInputCommand{
                .tick = seq, .aircraft_id = aircraft, .controls = {.pitch = 5, .throttle = 200}});
        client->write(*input, std::move(frames));
    }
    ASSERT_TRUE(turn_until([&] { return client->idle(*input); }, 120s));
    ASSERT_FALSE(client->ended()) << *client->ended();
    // The newest control is applied within moments, in the pilot's world.
    EXPECT_TRUE(turn_until([&] { return pilot->applied_seq[aircraft] == controls; }, 20s))
        << "the newest control applied is " << pilot->applied_seq[aircraft].value_or(0);
    expect_pilot_flies_on();
}

// The first datagram of a real connection attempt: a client's Initial with
// its TLS hello, caught on a socket that never answers; or why none was.
std::expected<std::string, std::string> caught_initial(const std::string& cert_path) {
    auto catcher = LoopbackSocket::bind();
    if (!catcher) return std::unexpected("catcher: " + catcher.error());
    asio::io_context loop(1);
    auto tls = testing::client_tls(cert_path);
    if (!tls) return std::unexpected("TLS: " + tls.error());
    const web::SocketAddress target{web::Ipv4Address{{127, 0, 0, 1}}, catcher->port()};
    auto endpoint = QuicEndpoint::bind(loop.get_executor(), target);
    if (!endpoint) return std::unexpected("endpoint: " + endpoint.error());
    auto abandon = std::make_shared<ConnectAbandon>();
    bool finished = false;
    asio::co_spawn(loop, endpoint->connect(*tls, target, "localhost", abandon),
                   [&](std::exception_ptr, std::expected<std::unique_ptr<Connection>, QuicConnectFailure>) {
                       finished = true;
                   });
    std::optional<std::string> caught;
    const auto guard = std::chrono::steady_clock::now() + 20s;
    while (!caught && std::chrono::steady_clock::now() < guard) {
        loop.run_for(5ms);
        caught = catcher->receive();
    }
    abandon->abandon(0, "caught");
    while (!finished && std::chrono::steady_clock::now() < guard) loop.run_for(5ms);
    if (!caught) return std::unexpected(std::string("the client sent no Initial within the guard"));
    return *caught;
}

// The loopback address 127.`net`.x.y of the n-th sender of a batch: nobody
// there answers the server once the sender's socket is closed.
std::uint32_t sender_address(int net, int n) {
    return (127u << 24) | (static_cast<std::uint32_t>(net) << 16) | (static_cast<std::uint32_t>(n / 250) << 8) |
           static_cast<std::uint32_t>(n % 250 + 1);
}

// The sockets that sent the datagram to the server, one from each of the
// addresses [first, end) of `net`; the reason when one cannot be made.
std::expected<std::vector<LoopbackSocket>, std::string> send_from_addresses(const std::string& datagram, int port,
                                                                             int net, int first, int end) {
    std::vector<LoopbackSocket> senders;
    for (int n = first; n < end; ++n) {
        auto sender = LoopbackSocket::bind(sender_address(net, n));
        if (!sender) return std::unexpected(sender.error());
        if (!sender->send_to(port, datagram)) return std::unexpected("sendto: " + std::string(std::strerror(errno)));
        senders.push_back(std::move(*sender));
    }
    return senders;
}

// Client Initials from many addresses, as forged ones come, that never go
// on to complete a handshake: each is answered (by the server's handshake,
// or by a refusal once the server holds its limit of connections) or
// dropped, none leaves a file, and each is released once its handshake's
// time is up, so that a client can connect again.
TEST_F(HostileClient, ConnectionAttemptsThatNeverCompleteLeaveNoFilesAndAreReleased) {
    const auto initial = caught_initial(server->cert_path());
    ASSERT_TRUE(initial) << initial.error();
    ASSERT_GE(initial->size(), 1200u) << "no Initial caught";
    // The same header with a payload that does not decrypt.
    std::string garbled = *initial;
    for (std::size_t i = 64; i < garbled.size(); ++i) garbled[i] = static_cast<char>(garbled[i] ^ 0x5a);
    struct Case {
        const char* name;
        const std::string& datagram;
        bool answered;
    };
    const Case cases[] = {
        {"replayed hellos", *initial, true},
        {"Initials that do not decrypt", garbled, false},
    };
    constexpr int attempts = 1000;
    constexpr int batch = 10;
    int net = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> files_before = server->files();
        int answered = 0;
        for (int first = 0; first < attempts; first += batch) {
            auto senders = send_from_addresses(c.datagram, *server->port(), net, first, first + batch);
            ASSERT_TRUE(senders) << senders.error();
            // The next batch once the server has answered this one (a busy
            // server's socket drops what it cannot take).
            if (c.answered)
                turn_until([&] { return std::ranges::all_of(*senders, &LoopbackSocket::answered); }, 2s);
            else
                turn_for(5ms);
            answered += static_cast<int>(std::ranges::count_if(*senders, &LoopbackSocket::answered));
        }
        ++net;
        if (c.answered) {
            EXPECT_GE(answered, attempts / 2) << "the attempts did not reach the server";
        }
        EXPECT_EQ(server->files(), files_before);
        // Released once their handshake's time is up: a client connects.
        std::expected<std::unique_ptr<RawGameClient>, std::string> newcomer = std::unexpected(std::string("not tried"));
        turn_until(
            [&] {
                newcomer = RawGameClient::connect(*server->port(), server->cert_path());
                return newcomer.has_value();
            },
            30s);
        EXPECT_TRUE(newcomer) << newcomer.error();
    }
    expect_pilot_flies_on();
}

// The server keeps as many established connections from one address as it
// allows; an attempt past them is refused with the reason before its
// handshake, and a client gets in again once one of them has gone. (The
// number kept in all, which takes more addresses than a test's clients can
// have, is weighed with the admission's other rules in
// game_server_limits_test.cpp.)
TEST_F(HostileClient, ConnectionsPastTheLimitForOneAddressAreRefusedBeforeTheirHandshake) {
    const auto connect = [&] { return RawGameClient::connect(*server->port(), server->cert_path()); };
    // From 127.0.0.1, where the pilot is.
    std::vector<std::unique_ptr<RawGameClient>> kept;
    for (std::size_t n = 1; n < limits::max_connections_per_address; ++n) {
        auto client = connect();
        ASSERT_TRUE(client) << n << ": " << client.error();
        kept.push_back(std::move(*client));
    }
    auto refused = connect();
    ASSERT_FALSE(refused) << "a connection past the limit for one address was kept";
    EXPECT_EQ(refused.error(), "connect: connection closed by peer with code " +
                                   std::to_string(limits::refused_attempt_code) + ": the server holds " +
                                   std::to_string(limits::max_connections_per_address) +
                                   " connections from 127.0.0.1, its limit for one address");
    kept.pop_back();
    std::expected<std::unique_ptr<RawGameClient>, std::string> newcomer = std::unexpected(std::string("not tried"));
    turn_until(
        [&] {
            newcomer = connect();
            return newcomer.has_value();
        },
        30s);
    EXPECT_TRUE(newcomer) << newcomer.error();
    expect_pilot_flies_on();
}

// A client Initial replayed to the server from a new socket of 127.0.0.1 so
// many times a second, on a thread of its own, until it goes: handshake
// starts that never go on. The newest sockets stay open, as a client's
// would while it waits.
class HandshakeFlood {
public:
    HandshakeFlood(std::string datagram, int port, int per_second)
        : thread_([this, datagram = std::move(datagram), port, per_second](std::stop_token stop) {
              std::deque<LoopbackSocket> open;
              const auto period = std::chrono::nanoseconds(std::chrono::seconds(1)) / per_second;
              auto next = std::chrono::steady_clock::now();
              while (!stop.stop_requested()) {
                  if (auto sender = LoopbackSocket::bind(); sender && sender->send_to(port, datagram)) {
                      open.push_back(std::move(*sender));
                      if (open.size() > 64) open.pop_front();
                      ++sent_;
                  }
                  next += period;
                  std::this_thread::sleep_until(next);
              }
          }) {}

    std::size_t sent() const { return sent_.load(); }

private:
    std::atomic<std::size_t> sent_{0};
    std::jthread thread_;
};

// Handshake starts that never complete, before a client comes and while it
// connects: from the pilot's own address, as many as it may hold
// connections; from many addresses, as forged ones come, as many as the
// server holds in all; a flood of them, 400 a second. They fill the
// handshakes the server keeps under way and no place of an address; the
// attempts past those are answered with a Retry and kept nowhere, and a
// client that answers its Retry takes the place of the oldest. The client
// connects, joins and gets its world, and the pilot flies on.
TEST_F(HostileClient, HandshakesThatNeverCompleteKeepNoClientOut) {
    const auto initial = caught_initial(server->cert_path());
    ASSERT_TRUE(initial) << initial.error();
    enum class Starts { idle_from_the_pilots_address, idle_from_many_addresses, flood };
    struct Case {
        const char* name;
        Starts starts;
    };
    const Case cases[] = {
        {"idle handshakes from the pilot's address", Starts::idle_from_the_pilots_address},
        {"idle handshakes from many addresses", Starts::idle_from_many_addresses},
        {"a flood of handshake starts, 400 a second", Starts::flood},
    };
    int net = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<LoopbackSocket> idle;
        std::optional<HandshakeFlood> flood;
        if (c.starts == Starts::flood) {
            flood.emplace(*initial, *server->port(), 400);
            // A second of it before the client comes.
            ASSERT_TRUE(turn_until([&] { return flood->sent() >= 400; }, 30s));
        } else {
            const bool many = c.starts == Starts::idle_from_many_addresses;
            for (std::size_t n = 0; n < (many ? limits::max_connections : limits::max_connections_per_address); ++n) {
                auto sender = LoopbackSocket::bind(many ? sender_address(net, static_cast<int>(n)) : INADDR_LOOPBACK);
                ASSERT_TRUE(sender) << sender.error();
                ASSERT_TRUE(sender->send_to(*server->port(), *initial));
                idle.push_back(std::move(*sender));
            }
            ++net;
            ASSERT_TRUE(turn_until([&] { return std::ranges::all_of(idle, &LoopbackSocket::answered); }, 30s))
                << "the attempts were not answered";
        }
        const auto joined = connect_and_join("late");
        ASSERT_TRUE(joined) << "the client did not get in";
        EXPECT_TRUE(turn_until([&] { return joined->client->newest_tick.has_value() || joined->client->ended(); }, 30s));
        EXPECT_TRUE(joined->client->newest_tick) << "the client got no world";
        hostile.reset();
    }
    expect_pilot_flies_on();
}

// A free UDP port of 127.0.0.1, given back: a server may listen on it.
std::optional<int> free_port() {
    const auto taken = LoopbackSocket::bind();
    if (!taken) return std::nullopt;
    return taken->port();
}

// A flood of connection attempts that answer every Retry and never send
// their handshake flight, so many a second, begun a second before the
// server listens: every one holds a handshake, and none can be told from a
// client by its address. The handshakes of the flood take each other's
// places; a client's, whose flight arrives, keeps its own. The client
// connects, joins and gets its world within ten seconds. Under the
// sanitizers the flood's own handshake building runs many times slower
// beside the lane's other programs, so it cannot keep 2,000 a second; the
// 200 a second there still shows the server's part instrumented, and the
// plain build holds the 2,000.
TEST(RetryAnsweringFlood, AClientJoinsWithinTenSecondsOfAFloodBegunBeforeTheServerListens) {
    CapturedStderr captured;
    const std::vector<int> paces =
        zorv_client::testing::under_memory_sanitizer ? std::vector<int>{200} : std::vector<int>{200, 2000};
    for (const int per_second : paces) {
        SCOPED_TRACE(std::to_string(per_second) + " attempts a second");
        const auto port = free_port();
        ASSERT_TRUE(port);
        const auto flood_began = std::chrono::steady_clock::now();
        test_game_server::RetryAnsweringFlood flood(static_cast<std::uint16_t>(*port), per_second);
        std::this_thread::sleep_for(1s);
        GameServerProcess server("127.0.0.1", {"--port", std::to_string(*port)});
        ASSERT_TRUE(server.port()) << "the test game server did not start";
        // The flood has filled the server's handshakes and is answering
        // its Retries.
        const auto guard = std::chrono::steady_clock::now() + 30s;
        while (flood.retries_answered() < static_cast<std::size_t>(per_second) / 4 &&
               std::chrono::steady_clock::now() < guard)
            std::this_thread::sleep_for(10ms);
        ASSERT_GE(flood.retries_answered(), static_cast<std::size_t>(per_second) / 4) << "the server sent no Retries";

        const auto came = std::chrono::steady_clock::now();
        SteadyPilot client(server);
        ASSERT_TRUE(client.started());
        while (!client.newest_tick && client.fatals.empty() && std::chrono::steady_clock::now() < came + 30s) {
            client.drain();
            std::this_thread::sleep_for(2ms);
        }
        const auto took = std::chrono::steady_clock::now() - came;
        EXPECT_TRUE(client.fatals.empty()) << client.fatals.front();
        EXPECT_TRUE(client.newest_tick) << "the client got no world";
        EXPECT_LT(took, 10s) << std::chrono::duration<double>(took).count() << " s";
        // The flood kept its pace while the client came in (within half
        // of it: the flood's own thread shares the machine; within a
        // quarter under the sanitizers, whose flood and server run several
        // times slower, which is still more than the server begins
        // handshakes a second).
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - flood_began).count();
        const double started = double(flood.attempts() - flood.retries_answered()) / seconds;
        const double least = per_second / (zorv_client::testing::under_memory_sanitizer ? 4.0 : 2.0);
        EXPECT_GE(started, least) << "attempts started a second";
        std::cout << per_second << " attempts a second asked: " << started << " started a second, "
                  << flood.retries_answered() << " Retries answered, " << flood.handshakes_begun()
                  << " handshakes begun at once; the client joined after "
                  << std::chrono::duration<double, std::milli>(took).count() << " ms\n";
    }
}

// A handshake that has not completed in its time ends with a reason the
// client is told, which the client gives as the reason its connection
// failed.
TEST(HandshakeTimeLimit, AHandshakeNotCompletedInItsTimeEndsWithAReasonTheClientGives) {
    CapturedStderr captured;
    GameServerProcess server("127.0.0.1", {});
    ASSERT_TRUE(server.port()) << "the test game server did not start";
    // The client's first Initial alone reaches the server, and every
    // datagram of the server's the client: the client's handshake flight
    // never arrives.
    zorv_client::testing::UdpRelay relay(*server.port(), 1);
    ASSERT_TRUE(relay.port()) << relay.port().error();
    auto spawned = ClientRuntime::spawn(testing::client_config(
        {"--server-addr", "127.0.0.1:" + std::to_string(*relay.port()), "--server-name", "localhost", "--server-cert",
         server.cert_path(), "--server-trust-mode", "local-certificate", "--auto-spawn"}));
    ASSERT_TRUE(spawned);
    ClientRuntime runtime = std::move(*spawned);
    std::optional<std::string> fatal;
    const auto began = std::chrono::steady_clock::now();
    while (!fatal && std::chrono::steady_clock::now() < began + 30s) {
        auto event = runtime.try_next_event();
        if (!event) break;
        if (!*event) {
            std::this_thread::sleep_for(5ms);
            continue;
        }
        if (const auto* f = std::get_if<NetworkEvent::Fatal>(&(*event)->value)) fatal = f->message;
    }
    const auto took = std::chrono::steady_clock::now() - began;
    (void)std::move(runtime).shutdown();
    ASSERT_TRUE(fatal) << "the connection did not fail";
    EXPECT_EQ(*fatal, "QUIC connection failed: connection closed by peer with code " +
                          std::to_string(limits::refused_attempt_code) +
                          ": the handshake did not complete within 2 s");
    // At the server's limit, not at the client's own, later one.
    EXPECT_LT(took, limits::handshake_time_limit + 3s);
}

// The frame prefix announcing the protocol's largest frame, and a body that
// never ends it, on every lane a connection may open, on as many
// connections as the server keeps: the sum is held within the server's
// limit, each connection that held the most at a time is ended with the
// reason, and the pilot flies on.
TEST_F(HostileClient, UnfinishedFramesOnManyConnectionsAreHeldWithinALimitInAll) {
    constexpr int connections = 16;
    constexpr int lanes_each = 8;
    const std::size_t resident_before = server_resident();
    std::vector<std::unique_ptr<RawGameClient>> clients;
    for (int n = 0; n < connections; ++n) {
        auto client = RawGameClient::connect(*server->port(), server->cert_path());
        if (client) clients.push_back(std::move(*client));
    }
    EXPECT_EQ(clients.size(), limits::max_connections_per_address - 1) << "the pilot's address takes the rest";
    struct Lane {
        RawGameClient* client;
        std::size_t number;
        std::size_t body = 0;  // bytes of the body written so far
    };
    std::vector<Lane> lanes;
    for (const auto& client : clients) {
        for (int n = 0; n < lanes_each; ++n) {
            const auto lane = client->open_lane(proto::ClientStreamLane::reliable_uplink);
            ASSERT_TRUE(lane) << "lane " << n;
            client->write(*lane, prefix_of(frame_limit));
            lanes.push_back({client.get(), *lane});
        }
    }
    // A mebibyte at a time on each lane, until every lane has all but the
    // last byte of its body written or its connection has ended.
    const std::size_t most = frame_limit - 1;
    const auto deadline = std::chrono::steady_clock::now() + 300s;
    for (;;) {
        bool writing = false;
        for (Lane& lane : lanes) {
            if (lane.client->ended() || (lane.body == most && lane.client->idle(lane.number))) continue;
            writing = true;
            if (!lane.client->idle(lane.number) || lane.body == most) continue;
            const std::size_t piece = std::min(mebibyte, most - lane.body);
            lane.client->write(lane.number, std::string(piece, ' '));
            lane.body += piece;
        }
        if (!writing || std::chrono::steady_clock::now() > deadline) break;
        pilot->drain();
        for (const auto& client : clients) client->run_for(1ms);
    }
    const std::string reason = refused_by_server + "unfinished uplink frames of all clients hold ";
    const std::string limit = " bytes, past the limit of " + std::to_string(limits::max_unfinished_frame_bytes) + " bytes";
    for (const auto& client : clients) {
        ASSERT_TRUE(client->ended()) << "a connection kept all its unfinished frames";
        EXPECT_TRUE(client->ended()->starts_with(reason) && client->ended()->find(limit) != std::string::npos)
            << *client->ended();
    }
    // Each unfinished frame is kept in a buffer that may have grown to twice
    // its bytes.
    EXPECT_LT(server_resident(), resident_before + 2 * limits::max_unfinished_frame_bytes + resident_slack);
    expect_pilot_flies_on();
}

// The last line of a file, read from its end.
std::string last_line_of(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = file.tellg();
    if (size <= 0) return {};
    const std::streamoff from = std::max<std::streamoff>(0, size - 512);
    file.seekg(from);
    std::string tail(static_cast<std::size_t>(size - from), '\0');
    file.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    if (tail.ends_with('\n')) tail.pop_back();
    return tail.substr(tail.rfind('\n') + 1);
}

// Frames of the protocol's largest size that the server records whole in a
// pilot's files: undecodable ones in the transcript, and a lane opener of
// control bytes, four times its size once escaped, in the summary. Each
// file stops short of its limit with a line that says where it was cut, and
// takes no line after it.
TEST_F(HostileClient, RecordFilesStopAtTheirLimitWithALineThatSaysWhere) {
    const auto uplink = connect_and_join("huge");
    ASSERT_TRUE(uplink);
    auto* client = uplink->client;
    const auto bare = client->open_stream();
    ASSERT_TRUE(bare);
    constexpr int undecodable_frames = 3;
    for (int n = 0; n < undecodable_frames; ++n) {
        client->write(uplink->lane, prefix_of(frame_limit));
        for (std::size_t written = 0; written < frame_limit; written += mebibyte)
            client->write(uplink->lane, std::string(mebibyte, 'x'));
    }
    client->write(*bare, prefix_of(frame_limit));
    for (std::size_t written = 0; written < frame_limit; written += mebibyte)
        client->write(*bare, std::string(mebibyte, '\x01'));
    const std::string transcript = server->transcript_path(2), summary = server->summary_path(2);
    const auto cut = [](const std::string& line) { return line.starts_with("cut at byte "); };
    ASSERT_TRUE(turn_until([&] { return client->ended() || (cut(last_line_of(transcript)) && cut(last_line_of(summary))); },
                           120s))
        << "transcript ends with '" << last_line_of(transcript).substr(0, 80) << "', summary with '"
        << last_line_of(summary).substr(0, 80) << "'";
    ASSERT_FALSE(client->ended()) << *client->ended();

    // Nothing after the cut: a hello is answered, and recorded nowhere.
    client->write(uplink->lane, reliable_frame(proto::ClientHello{"after"}));
    ASSERT_TRUE(turn_until([&] { return !messages_of<proto::ServerNotice>(*client).empty(); }, 30s));
    for (const std::string& path : {transcript, summary}) {
        SCOPED_TRACE(path);
        EXPECT_LE(std::filesystem::file_size(path), limits::max_record_file_bytes);
        const std::string last = last_line_of(path);
        const std::string limit = " would pass the limit of " + std::to_string(limits::max_record_file_bytes) + " bytes";
        EXPECT_TRUE(cut(last) && last.ends_with(limit)) << last.substr(0, 200);
        const std::string at = "cut at byte " + std::to_string(std::filesystem::file_size(path) - last.size() - 1) + ":";
        EXPECT_TRUE(last.starts_with(at)) << last << " in a file of " << std::filesystem::file_size(path) << " bytes";
    }
    expect_pilot_flies_on();
}

// Pilots one after another, each with a lane opener of control bytes that
// its summary records escaped, four times its size, just within a file's
// limit after the pilot's first lines: once the record files of all of them
// have taken what they may in all, the file whose line would pass it is cut
// with the reason, and the files in the server's folder hold no more than
// that limit (and a cut line each).
TEST_F(HostileClient, RecordFilesOfAllClientsStopAtTheirLimitInAll) {
    // Room is left for the pilot's hello and join before it.
    constexpr std::size_t opener = (limits::max_record_file_bytes - test_game_server::RecordFile::cut_line_room - 512) / 4;
    const auto cut = [](const std::string& line) { return line.starts_with("cut at byte "); };
    const std::string for_all =
        " bytes would pass the limit of " + std::to_string(limits::max_record_bytes) + " bytes for all record files";
    // The number of clients whose files take it all, and one more.
    constexpr int most = static_cast<int>(limits::max_record_bytes / (5 * opener)) + 2;
    static_assert(1 + most <= limits::max_recorded_pilots, "every pilot of the test has its files");
    int client = 2;
    for (; client < 2 + most; ++client) {
        const auto uplink = connect_and_join("pilot" + std::to_string(client));
        ASSERT_TRUE(uplink);
        const auto bare = uplink->client->open_stream();
        ASSERT_TRUE(bare);
        uplink->client->write(*bare, prefix_of(static_cast<std::uint32_t>(opener)));
        for (std::size_t written = 0; written < opener; written += mebibyte)
            uplink->client->write(*bare, std::string(std::min(mebibyte, opener - written), '\x01'));
        const std::string summary = server->summary_path(client);
        ASSERT_TRUE(turn_until(
            [&] {
                std::error_code error;
                return cut(last_line_of(summary)) || std::filesystem::file_size(summary, error) >= 4 * opener;
            },
            120s))
            << "client " << client;
        if (last_line_of(summary).ends_with(for_all)) break;
    }
    ASSERT_LT(client, 2 + most) << "no file was cut for all";
    std::uintmax_t total = 0;
    const auto files = server->files();
    const std::filesystem::path folder = std::filesystem::path(server->cert_path()).parent_path();
    for (const auto& name : files)
        if (name != "server-cert.der") total += std::filesystem::file_size(folder / name);
    EXPECT_LE(total, limits::max_record_bytes + files.size() * test_game_server::RecordFile::cut_line_room);
    expect_pilot_flies_on();
}

TEST_F(HostileClient, AClientThatReadsNothingIsEndedOnceItsBacklogPassesTheBound) {
    const auto uplink = connect_uplink(/*read_lanes=*/false);
    ASSERT_TRUE(uplink);
    auto* client = uplink->client;
    const std::size_t lane = uplink->lane;
    const std::size_t resident_before = server_resident();
    // Each request is answered; none of the answers is read.
    constexpr std::size_t requests = 150'000;
    std::string batch;
    for (int i = 0; i < 1000; ++i) batch += reliable_frame(proto::LeaderboardRequest{});
    for (std::size_t sent = 0; sent < requests && !client->ended(); sent += 1000) {
        client->write(lane, batch);
        turn_until([&] { return client->idle(lane) || client->ended(); }, 30s);
    }
    ASSERT_TRUE(turn_until([&] { return client->ended().has_value(); }, 10s)) << "the server keeps answering";
    EXPECT_TRUE(client->ended()->starts_with(refused_by_server + "downlink backlog of ")) << *client->ended();
    EXPECT_TRUE(client->ended()->ends_with(" bytes exceeds the limit of " + std::to_string(limits::max_unsent_bytes) +
                                           " bytes"))
        << *client->ended();
    EXPECT_LT(server_resident(), resident_before + resident_slack);
    expect_pilot_flies_on();
}

}  // namespace
}  // namespace zorv_client::net
