// The network thread when the loopback test game server is lost in the
// middle of a flight, whether it vanishes or goes on sending without ever
// acknowledging the client again: the controls that keep coming fill the
// transport's window, and a shutdown still ends the thread at once instead
// of waiting for a write the transport cannot take.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/captured_stderr.hpp"
#include "support/client_config.hpp"
#include "support/game_server_process.hpp"
#include "support/server_loss.hpp"
#include "support/udp_relay.hpp"
#include "zorv_client/net/runtime.hpp"

namespace zorv_client::net {
namespace {

using namespace std::chrono_literals;
namespace proto = zorv_protocol;
using Clock = std::chrono::steady_clock;

bool is_spawned_ack(const NetworkEvent& e) {
    auto* frame = std::get_if<NetworkEvent::ReliableFrame>(&e.value);
    if (!frame) return false;
    auto* ack = std::get_if<proto::ServerAck>(&std::get<0>(frame->frame.value).message.value);
    return ack && ack->detail == "spawned";
}

using zorv_client::testing::CapturedStderr;
using zorv_client::testing::ServerLoss;

class LostServerShutdown : public ::testing::TestWithParam<ServerLoss> {};

TEST_P(LostServerShutdown, TheNetworkThreadEndsWithinTwoSecondsOfTheShutdown) {
    // Long enough for the controls to fill the window and for the
    // transport's probes to back off to seconds apart.
    constexpr auto lost_for = 5s;
    constexpr auto shutdown_limit = 2s;
    std::optional<testing::GameServerProcess> server;
    server.emplace("127.0.0.1", std::vector<std::string>{"--dev-auth-fixture"});
    ASSERT_TRUE(server->port()) << "the test game server did not start";
    zorv_client::testing::UdpRelay relay(*server->port());
    ASSERT_TRUE(relay.port()) << relay.port().error();
    CapturedStderr captured;
    auto runtime = ClientRuntime::spawn(testing::client_config(
        {"--server-addr", "127.0.0.1:" + std::to_string(*relay.port()), "--server-name", "localhost",
         "--server-cert", server->cert_path(), "--server-trust-mode", "local-certificate", "--dev-auth-fixture",
         "--auto-spawn"}));
    ASSERT_TRUE(runtime) << runtime.error().message();

    bool spawned = false;
    for (const auto guard = Clock::now() + 30s; !spawned && Clock::now() < guard;) {
        auto event = runtime->try_next_event();
        ASSERT_TRUE(event) << event.error().message();
        if (!*event) std::this_thread::sleep_for(1ms);
        else spawned = is_spawned_ack(**event);
    }
    ASSERT_TRUE(spawned) << captured.take();

    if (GetParam() == ServerLoss::vanishes) {
        server.reset();
    } else {
        relay.drop_client_datagrams();
    }
    std::uint32_t seq = 0;
    for (const auto until = Clock::now() + lost_for; Clock::now() < until;) {
        ASSERT_TRUE(runtime->send_control(++seq, "ac-1", proto::FlightControlInput{.pitch = 10, .throttle = 200},
                                          std::nullopt, std::nullopt));
        std::this_thread::sleep_for(16ms);
        while (auto event = runtime->try_next_event()) {
            if (!*event) break;
            EXPECT_FALSE(std::holds_alternative<NetworkEvent::Fatal>((**event).value))
                << std::get<NetworkEvent::Fatal>((**event).value).message;
        }
    }

    const auto asked = Clock::now();
    auto shut = std::move(*runtime).shutdown();
    const auto took = Clock::now() - asked;
    EXPECT_TRUE(shut) << shut.error().message();
    EXPECT_LT(took, shutdown_limit) << std::chrono::duration<double>(took).count() << " s";
}

INSTANTIATE_TEST_SUITE_P(Losses, LostServerShutdown, ::testing::ValuesIn(zorv_client::testing::server_losses),
                         zorv_client::testing::server_loss_name);

}  // namespace
}  // namespace zorv_client::net
