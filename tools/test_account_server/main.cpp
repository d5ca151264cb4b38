// test_account_server: runs the loopback account service with its canned
// replies until standard input closes, for trying the client by hand.
// Prints "test_account_server port=<port> base_url=<url>" once it listens.
#include <unistd.h>

#include <cstdio>

#include "account_server.hpp"

int main() {
    zorv_tools::AccountServer server;
    std::printf("test_account_server port=%u base_url=%s\n", static_cast<unsigned>(server.port()),
                server.base_url().c_str());
    std::fflush(stdout);
    char buffer[256];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
