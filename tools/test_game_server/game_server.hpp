// The QUIC side of the test game server: a connection for every client of
// a bound loopback socket, each client's lanes read frame by frame, its two
// server lanes, the answers on its reliable downlink and the shared world's
// frames on its update downlink.
//
// One client cannot take the others' session or the server's memory: a
// frame announced past the protocol's limit, or a downlink backlog past
// 4 MiB (a client that does not read), ends that client's connection with
// application error 8 and the reason; a callsign outside the account rule's
// 1 to 16 bytes is refused (callsign_invalid); a client's chat lines are
// relayed ten at once and two a second (the others are refused,
// chat_rate_limited), and none whose echo would not fit into a frame
// (chat_too_long); a pilot's queue keeps its newest second of controls. A
// handshake not done within 5 s ends, and every connection that ends is
// released with its files.
#pragma once

#include <sys/socket.h>

#include <expected>
#include <memory>
#include <string>

#include "options.hpp"

namespace test_game_server {

class GameServer {
public:
    // Opens the transcript and the summary and writes the certificate to
    // the option's path at once; a file that cannot be written gives a
    // message naming its option, path and the system's reason.
    static std::expected<GameServer, std::string> start(const Options& options, int fd, const sockaddr_storage& local,
                                                        socklen_t local_length);
    GameServer(GameServer&&) noexcept;
    GameServer& operator=(GameServer&&) noexcept;
    ~GameServer();

    // Serves until every connection it accepted has ended or the time limit
    // passes; the exit status of the process.
    int run();

private:
    struct Impl;
    explicit GameServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace test_game_server
