// A quit while the game server is lost, through the real executable on the
// window library's dummy drivers: whether the server has vanished or keeps
// sending without ever acknowledging the client again, a termination signal
// a few seconds later ends the run with its normal status at once; the
// client's controls have filled the transport's window by then, and no
// step waits for the peer.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <optional>
#include <thread>

#include "session_run.hpp"
#include "support/game_server_process.hpp"
#include "support/server_loss.hpp"
#include "support/udp_relay.hpp"

namespace zorv_client {
namespace {

using namespace std::chrono_literals;
using testing::LiveSessionRun;
using testing::starting_with;

using testing::ServerLoss;

class LostServerQuit : public LiveSessionRun, public ::testing::WithParamInterface<ServerLoss> {};

TEST_P(LostServerQuit, TheClientEndsWithinTwoSecondsOfTheSignal) {
    // Two seconds hold for the slower unoptimised client under the
    // sanitizers as well.
    constexpr auto quit_limit = 2s;
    constexpr auto lost_for = 6s;
    std::optional<net::testing::GameServerProcess> server;
    server.emplace("127.0.0.1", std::vector<std::string>{"--dev-auth-fixture"});
    ASSERT_TRUE(server->port()) << "the test game server did not start";
    testing::UdpRelay relay(*server->port());
    ASSERT_TRUE(relay.port()) << relay.port().error();
    auto client = start(live_args("127.0.0.1:" + std::to_string(*relay.port()),
                                  {"--server-name", "localhost", "--server-cert", server->cert_path(),
                                   "--server-trust-mode", "local-certificate", "--dev-auth-fixture", "--auto-spawn"}),
                        live_env());
    // A second of flight: controls flow without any key pressed.
    const auto summary = server->summary_path();
    auto controls = [&] { return starting_with(testing::read_file(summary), "control ").size(); };
    ASSERT_TRUE(client->wait_until([&] { return controls() >= 60; })) << client->err();

    if (GetParam() == ServerLoss::vanishes) {
        server.reset();
    } else {
        relay.drop_client_datagrams();
    }
    const std::uint64_t sent_before_loss = relay.server_datagrams();
    std::this_thread::sleep_for(lost_for);
    ASSERT_FALSE(client->exited()) << client->err();
    const std::uint64_t sent_while_lost = relay.server_datagrams() - sent_before_loss;

    const auto [status, took] = client->end_with(SIGTERM, 120s);
    ASSERT_EQ(status, 0) << client->err();
    EXPECT_LT(took, quit_limit) << std::chrono::duration<double>(took).count() << " s";
    // No fatal event: the session was still open when the player quit.
    EXPECT_EQ(client->err().find("client_network_fatal="), std::string::npos) << client->err();
    // The server that stops acknowledging still sends to the client.
    if (GetParam() == ServerLoss::stops_acknowledging) {
        EXPECT_GT(sent_while_lost, 0u);
    }
    std::cout << "the client ended " << std::chrono::duration<double, std::milli>(took).count()
              << " ms after the signal\n";
}

INSTANTIATE_TEST_SUITE_P(Losses, LostServerQuit, ::testing::ValuesIn(testing::server_losses),
                         testing::server_loss_name);

}  // namespace
}  // namespace zorv_client
