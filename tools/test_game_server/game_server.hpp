// The QUIC side of the test game server: one connection on a bound loopback
// socket, the client's lanes read frame by frame, the two server lanes, the
// answers on the reliable downlink and the world's frames on the update
// downlink.
#pragma once

#include <sys/socket.h>

#include <memory>

#include "options.hpp"

namespace test_game_server {

class GameServer {
public:
    // Writes the certificate to the option's path at once.
    GameServer(const Options& options, int fd, const sockaddr_storage& local, socklen_t local_length);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Serves until the connection ends or the time limit passes; the exit
    // status of the process.
    int run();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace test_game_server
