// The ways a test loses its game server in the middle of a flight, for the
// tests that run one case of each: a killed server, or one whose client's
// datagrams stop reaching it (through UdpRelay::drop_client_datagrams) while
// its own still reach the client.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace zorv_client::testing {

enum class ServerLoss {
    // The server is killed.
    vanishes,
    // The server keeps sending and never acknowledges anything new.
    stops_acknowledging,
};

inline constexpr ServerLoss server_losses[] = {ServerLoss::vanishes, ServerLoss::stops_acknowledging};

inline const char* server_loss_text(ServerLoss loss) {
    return loss == ServerLoss::vanishes ? "the server vanishes" : "the server stops acknowledging";
}

inline void PrintTo(ServerLoss loss, std::ostream* os) { *os << server_loss_text(loss); }

// The test name of each way, for INSTANTIATE_TEST_SUITE_P.
inline std::string server_loss_name(const ::testing::TestParamInfo<ServerLoss>& info) {
    return info.param == ServerLoss::vanishes ? "TheServerVanishes" : "TheServerStopsAcknowledging";
}

}  // namespace zorv_client::testing
