// End-to-end: the network runtime against the loopback test game server.
#include "zorv_client/net/session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "support/captured_stderr.hpp"
#include "support/client_config.hpp"
#include "support/game_server_process.hpp"
#include "zorv_client/net/runtime.hpp"

namespace zorv_client::net {
namespace {

using namespace std::chrono_literals;
namespace proto = zorv_protocol;
using testing::GameServerProcess;
using zorv_client::testing::CapturedStderr;

// The text that opens each expected message line. It leaves two objects open, so an expected
// string adds the message and then two more closing braces: the hello line ends in four, two of
// its own and two for the envelope.
const std::string envelope = R"({"type":"envelope","payload":{"version":10,"message":)";

// A runtime against a fresh server; every wait is bounded by a generous
// guard so that a fault fails the test instead of hanging it.
struct SessionFixture : ::testing::Test {
    // The server starts first because its port and certificate path go into the client's
    // arguments. The function returns void since the ASSERT macros return from the function they
    // stand in.
    void start(std::string listen, std::vector<std::string> server_args, std::vector<std::string> client_args = {}) {
        server.emplace(listen, std::move(server_args));
        ASSERT_TRUE(server->port()) << "the test game server did not start";
        const std::string address =
            listen == "::1" ? "[::1]:" + std::to_string(*server->port()) : listen + ":" + std::to_string(*server->port());
        std::vector<std::string> args = {"--server-addr", address, "--server-name", "localhost", "--server-cert",
                                         server->cert_path(), "--server-trust-mode", "local-certificate"};
        args.insert(args.end(), client_args.begin(), client_args.end());
        auto spawned = ClientRuntime::spawn(testing::client_config(args));
        ASSERT_TRUE(spawned) << spawned.error().message();
        runtime.emplace(std::move(*spawned));
    }

    // Drains events until `done` holds for one of them; false after the guard.
    bool wait_for(const std::function<bool(const NetworkEvent&)>& done, std::chrono::seconds guard = 30s) {
        // The steady clock keeps the guard its full length even if the system time is changed
        // during the wait.
        const auto deadline = std::chrono::steady_clock::now() + guard;
        while (std::chrono::steady_clock::now() < deadline) {
            auto event = runtime->try_next_event();
            // The two layers of the result differ: an empty outer one ends the wait as a failure,
            // while an empty inner one only means that nothing has arrived yet, so the loop sleeps
            // a millisecond and asks again.
            if (!event) return false;
            if (!*event) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            // Fatal messages are noted whether or not the predicate asks for them, so a test can
            // print the text of a failure it was not waiting for. This and the predicate both need
            // the event before it is moved into the list below.
            if (auto* fatal = std::get_if<NetworkEvent::Fatal>(&(*event)->value)) fatals.push_back(fatal->message);
            const bool matched = done(**event);
            events.push_back(std::move(**event));
            if (matched) return true;
        }
        return false;
    }

    static bool is_fatal(const NetworkEvent& e) { return std::holds_alternative<NetworkEvent::Fatal>(e.value); }

    // The detail text is compared as well as the type, since the server acknowledges different
    // steps, such as joining and spawning, with the same message type.
    static bool is_ack(const NetworkEvent& e, std::string_view detail) {
        auto* frame = std::get_if<NetworkEvent::ReliableFrame>(&e.value);
        if (!frame) return false;
        auto* a = std::get_if<proto::ServerAck>(&std::get<0>(frame->frame.value).message.value);
        return a && a->detail == detail;
    }

    // Only the first aircraft is looked at, and the number must match exactly: an update that has
    // already gone on to input 2 does not count for input 1. The emptiness check keeps the index
    // valid.
    static bool acknowledges_input(const NetworkEvent& e, std::uint32_t seq) {
        auto* update = std::get_if<NetworkEvent::Update>(&e.value);
        if (!update) return false;
        auto* movement = std::get_if<proto::SessionMovementUpdate>(&update->update.frame->value);
        return movement && !movement->aircraft.empty() && movement->aircraft[0].applied_input_seq == seq;
    }

    // The space after the name is part of the match, so one lane's name cannot match a longer one
    // that begins with it. For "input_uplink" the first 13 characters are cut, which leaves the
    // bare JSON.
    std::vector<std::string> lane_lines(std::string_view lane) const {
        std::vector<std::string> lines;
        for (auto& line : server->transcript())
            if (line.starts_with(std::string(lane) + " ")) lines.push_back(line.substr(lane.size() + 1));
        return lines;
    }

    // Covers tests that an assertion ended early. A test that gets through its own shutdown resets
    // the runtime afterwards, so it is not shut down a second time here.
    void TearDown() override {
        if (runtime) (void)std::move(*runtime).shutdown();
    }

    // Declared before the runtime, so it is destroyed after it: members go in reverse order, and
    // the client is gone before its server. Both are optional because start() fills them, once per
    // case in the test that loops.
    std::optional<GameServerProcess> server;
    std::optional<ClientRuntime> runtime;
    std::vector<NetworkEvent> events;
    std::vector<std::string> fatals;
};

// Sign-in is switched on at both ends here, so the authenticate message appears between hello and
// join. The capture begins before the client does, or the connect line would be missed.
TEST_F(SessionFixture, FullSessionOverIpv4) {
    CapturedStderr captured;
    start("127.0.0.1", {"--dev-auth-fixture"}, {"--dev-auth-fixture", "--auto-spawn"});
    // The predicate also stops at a fatal event, so a broken session is reported with its text at
    // once and not after the 30-second guard.
    ASSERT_TRUE(wait_for([](const NetworkEvent& e) { return is_fatal(e) || is_ack(e, "spawned"); }));
    ASSERT_TRUE(fatals.empty()) << fatals.front();
    ASSERT_TRUE(runtime->send_control(1, "ac-1", proto::FlightControlInput{.pitch = 10, .throttle = 200},
                                      std::nullopt, std::nullopt));
    // Waiting until input 1 is applied keeps the two controls apart. Sent back to back, they could
    // be merged into one frame, and the input lane would then hold fewer lines than the test
    // expects.
    ASSERT_TRUE(wait_for([](const NetworkEvent& e) { return is_fatal(e) || acknowledges_input(e, 1); }));
    ASSERT_TRUE(fatals.empty()) << fatals.front();
    // The last control is still pending when the shutdown arrives.
    ASSERT_TRUE(runtime->send_control(2, "ac-1", proto::FlightControlInput{.pitch = 20}, std::nullopt, std::nullopt));
    // The shutdown comes before the log is taken, and the server's exit before its transcript is
    // read, so both records are complete when they are checked.
    ASSERT_TRUE(std::move(*runtime).shutdown());
    runtime.reset();
    const std::string log = captured.take();
    ASSERT_TRUE(server->wait_for_exit(30s));

    const std::string port = std::to_string(*server->port());
    const auto connect = log.find("client_network_connect addr=127.0.0.1:" + port + " server_name=localhost\n");
    const auto handshake =
        log.find("client_network_handshake_complete remote=127.0.0.1:" + port + " server_name=localhost\n");
    const auto initial = log.find("client_network_initial_reliable authenticate=1 session=session-alpha auto_spawn=1\n");
    ASSERT_NE(connect, std::string::npos) << log;
    ASSERT_NE(handshake, std::string::npos) << log;
    ASSERT_NE(initial, std::string::npos) << log;
    // The offsets in the log stand for time: a smaller one was written earlier, which proves the
    // order connect, handshake, first reliable messages.
    EXPECT_LT(connect, handshake);
    EXPECT_LT(handshake, initial);

    // The whole lane is compared, so an extra, missing or reordered message fails the test. The
    // first line is the lane's own announcement, ahead of any envelope.
    EXPECT_EQ(lane_lines("reliable_uplink"),
              (std::vector<std::string>{
                  R"({"lane":"reliable_uplink"})",
                  envelope + R"({"type":"hello","payload":{"callsign":"ace"}}}})",
                  envelope + R"({"type":"authenticate","payload":{"credential":{"kind":"access_token",)"
                             R"("access_token":"bench-fixture-key-xyzq"},"client_version":"0.3.2",)"
                             R"("protocol_version":10}}}})",
                  envelope + R"({"type":"join_session","payload":{"session_id":"session-alpha"}}}})",
                  envelope + R"({"type":"spawn","payload":{}}}})",
              }));
    const auto input = lane_lines("input_uplink");
    // One announcement and two controls. The size is asserted, not just expected, because the
    // lines below index into the list.
    ASSERT_EQ(input.size(), 3u);
    EXPECT_EQ(input[0], R"({"lane":"input_uplink"})");
    // Only pitch and throttle were set on the first control; the other axes and both triggers go
    // out explicitly as 0 and false.
    EXPECT_EQ(input[1], envelope + R"({"type":"control_input","payload":{"tick":1,"aircraft_id":"ac-1","controls":)"
                                   R"({"pitch":10,"roll":0,"yaw":0,"throttle":200,"fire_primary":false,)"
                                   R"("fire_secondary":false}}}}})");
    // Tick 2 was still pending at shutdown, so its presence shows that closing flushes the control
    // before the connection ends.
    EXPECT_NE(input[2].find(R"("tick":2,)"), std::string::npos);
    EXPECT_EQ(server->transcript().back(), "close code=0 reason=client shutdown");
}

TEST_F(SessionFixture, TheSameSessionOverIpv6) {
    CapturedStderr captured;
    // With neither the sign-in fixture nor automatic spawning, "joined" is the last
    // acknowledgement to wait for, and the reliable lane ends after the join message.
    start("::1", {}, {"--no-auto-spawn"});
    ASSERT_TRUE(wait_for([](const NetworkEvent& e) { return is_fatal(e) || is_ack(e, "joined"); }));
    ASSERT_TRUE(fatals.empty()) << fatals.front();
    ASSERT_TRUE(std::move(*runtime).shutdown());
    runtime.reset();
    const std::string log = captured.take();
    ASSERT_TRUE(server->wait_for_exit(30s));
    const std::string port = std::to_string(*server->port());
    EXPECT_NE(log.find("client_network_handshake_complete remote=[::1]:" + port + " server_name=localhost\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("client_network_initial_reliable authenticate=0 session=session-alpha auto_spawn=0\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(lane_lines("reliable_uplink"),
              (std::vector<std::string>{
                  R"({"lane":"reliable_uplink"})",
                  envelope + R"({"type":"hello","payload":{"callsign":"ace"}}}})",
                  envelope + R"({"type":"join_session","payload":{"session_id":"session-alpha"}}}})",
              }));
    EXPECT_EQ(server->transcript().back(), "close code=0 reason=client shutdown");
}

// The word picks the server's fault on its command line. The prefix is only the start of the
// expected text, so wording that follows from a library may vary.
struct MisbehaviourCase {
    const char* word;
    const char* fatal_prefix;
};

// The cases share one fixture object, so each pass has to leave it as empty as it found it.
TEST_F(SessionFixture, MisbehavingServersGiveOneFatalEventWithTheirText) {
    const std::vector<MisbehaviourCase> cases = {
        {"wrong-certificate", "QUIC connection failed: "},
        {"unknown-lane", "failed to deserialize framed payload: "},
        {"bad-json", "failed to deserialize framed payload: "},
        {"zero-length-frame", "failed to deserialize framed payload: "},
        {"huge-length",
         "failed to read framed downlink: announced frame length 4294967295 exceeds the limit of 16777216 bytes"},
        {"close", "failed to read framed downlink: connection closed by peer with code 7: server closing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        // Scoped to one pass because the test framework allows a single capture of standard error
        // at a time; the destructor ends it before the next pass begins another.
        CapturedStderr captured;
        start("127.0.0.1", {"--misbehave", c.word}, {"--auto-spawn"});
        EXPECT_TRUE(wait_for(is_fatal));
        // Reading the front of an empty list is undefined, so the test stops here if no message
        // came, and TearDown() shuts the runtime down.
        ASSERT_FALSE(fatals.empty());
        EXPECT_TRUE(fatals.front().starts_with(c.fatal_prefix)) << fatals.front();
        // The TLS library's sentences end with a space; the text does not.
        EXPECT_FALSE(fatals.front().ends_with(' ') || fatals.front().ends_with(": ")) << '"' << fatals.front() << '"';
        (void)std::move(*runtime).shutdown();
        // The client goes before its server, as in the fixture's own destruction. The fatal list
        // must be cleared too, or the next case would check this one's message.
        runtime.reset();
        events.clear();
        fatals.clear();
        server.reset();
    }
}

TEST_F(SessionFixture, QuitWhileASilentServerWithholdsItsLanesClosesAtOnce) {
    CapturedStderr captured;
    start("127.0.0.1", {"--misbehave", "silent"}, {"--auto-spawn"});
    // The server goes silent right after the handshake; the handshake line
    // shows the session is waiting for the server's lanes.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // Poll for the server's first transcript line, so that the shutdown is not sent before the
    // connection has reached the stage under test.
    while (std::chrono::steady_clock::now() < deadline && server->transcript().empty())
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(server->transcript().front(), "silent");
    // Without a watch on the queue during set-up this would wait for the
    // transport's idle timeout.
    EXPECT_TRUE(std::move(*runtime).shutdown());
    runtime.reset();
}

// A server that never answers the handshake: a shutdown queued while the
// client waits for it abandons the attempt, and the session ends as an
// orderly shutdown (success, no event) instead of running on until the
// transport gives up. The loop runs under a generous guard only so that the
// fault fails the test instead of hanging it.
TEST(SessionHandshake, ShutdownDuringTheHandshakeEndsTheSessionAtOnce) {
    GameServerProcess server("127.0.0.1", {"--misbehave", "mute"});
    ASSERT_TRUE(server.port()) << "the test game server did not start";
    const auto configuration = testing::client_config(
        {"--server-addr", "127.0.0.1:" + std::to_string(*server.port()), "--server-name", "localhost", "--server-cert",
         server.cert_path(), "--server-trust-mode", "local-certificate"});
    auto anchor = server_trust_anchor(configuration);
    ASSERT_TRUE(anchor) << anchor.error().message();
    auto [commands_in, commands] = make_command_channel();
    auto [events, events_out] = make_event_channel();

    CapturedStderr captured;
    // The session runs on a loop that the test itself turns, without the fixture's runtime. This
    // lets the test choose the moment of the shutdown and see the value that run_network()
    // returns.
    asio::io_context loop(1);
    commands.attach(loop.get_executor());
    // Empty until the session ends; the inner value then tells success from failure.
    std::optional<std::expected<void, ClientNetworkError>> outcome;
    asio::co_spawn(loop, run_network(configuration, std::move(events), std::move(*anchor), commands),
                   [&](std::exception_ptr failure, std::expected<void, ClientNetworkError> result) {
                       // A failed assertion leaves only this callback, before the outcome is
                       // stored, so the check for an outcome further down fails as well.
                       ASSERT_FALSE(failure);
                       outcome = std::move(result);
                   });
    // The client's first packet reached the server: the handshake is under way.
    const auto guard = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < guard && server.transcript().empty()) loop.run_one_for(5ms);
    ASSERT_EQ(server.transcript(), std::vector<std::string>{"mute"});
    // The session must still be running here, or its end could not be put down to the shutdown
    // sent next.
    ASSERT_FALSE(outcome);

    ASSERT_TRUE(commands_in.send({NetworkCommand::Shutdown{}}));
    // Returns as soon as the loop has no work left; the 20 seconds are used up only if the session
    // fails to end.
    loop.run_for(20s);
    // The receiver was declared before the loop and so outlives it; it lets go of the loop's
    // executor while the loop still exists.
    commands.detach();
    const std::string log = captured.take();
    ASSERT_TRUE(outcome) << "the session still waits for the handshake";
    EXPECT_TRUE(*outcome) << outcome->error().message();
    EXPECT_EQ(log.find("client_network_handshake_complete"), std::string::npos) << log;
    const auto event = events_out.try_receive();
    // A closed channel and an open but empty one both pass; only a delivered event fails.
    EXPECT_TRUE(!event || !*event) << "no event after an orderly shutdown";
}

TEST_F(SessionFixture, AFinishedUpdateLaneEndsOnlyItsReader) {
    CapturedStderr captured;
    start("127.0.0.1", {"--misbehave", "finish-update-lane"}, {"--auto-spawn"});
    ASSERT_TRUE(wait_for(is_fatal));
    EXPECT_TRUE(fatals.front().starts_with("failed to read framed downlink: ")) << fatals.front();
    // The reader's failure has been reported by now. A request that goes out and is acknowledged
    // shows that the reliable lane still works in both directions.
    ASSERT_TRUE(runtime->send_return_to_ready_room());
    EXPECT_TRUE(wait_for([](const NetworkEvent& e) { return is_ack(e, "back in the ready room"); }));
    // Counted after the acknowledgement, so a second fatal event drained during that wait would
    // show up here.
    EXPECT_EQ(fatals.size(), 1u);
    ASSERT_TRUE(std::move(*runtime).shutdown());
    runtime.reset();
}

}  // namespace
}  // namespace zorv_client::net
