// The QUIC side of the test game server: a connection for every client of
// a bound loopback socket, each client's lanes read frame by frame, its two
// server lanes, the answers on its reliable downlink and the shared world's
// frames on its update downlink. Every request a client makes is acted on
// in the world: joining and leaving the session, spawning, going back to
// the ready room and choosing side and airfield there, the leaderboard,
// chat and text commands; a request the world refuses is answered with a
// rejection that says why.
//
// One client cannot take the others' session or the server's memory and
// disk (limits.hpp has the numbers): a frame announced past the protocol's
// limit, a downlink backlog past its bound (a client that does not read),
// or unfinished uplink frames that hold more than the server keeps for all
// clients (the client holding the most is ended) end that client's
// connection with the refusal code and the reason; a connection attempt
// past the number of established connections kept for one address or in
// all is refused before its handshake, and handshakes under way have a
// budget of their own, past which an attempt is answered with a Retry
// (admission.hpp); a callsign outside the account rule's 1 to 16 bytes is refused
// (callsign_invalid); a client's chat lines are relayed ten at once and two
// a second (the others are refused, chat_rate_limited), and none whose echo
// would not fit into a frame (chat_too_long); a pilot's queue keeps its
// newest second of controls. A handshake not done within its time limit
// ends, its client told why, and every connection that ends is released
// with its files. A
// connection takes its seat once its handshake has completed, and its
// record files once its pilot joins (records.hpp), so a connection that
// never joins leaves no file; the files stop at their sizes and their
// number.
#pragma once

#include <sys/socket.h>

#include <expected>
#include <memory>
#include <string>

#include "options.hpp"

namespace test_game_server {

class GameServer {
public:
    // Opens the transcript and the summary (removing the numbered ones of
    // earlier runs beside them) and writes the certificate to the option's
    // path at once; a file that cannot be written, or removed, gives a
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
