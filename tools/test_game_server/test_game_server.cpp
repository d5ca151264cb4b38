// A QUIC game server for the client's end-to-end tests, on loopback only.
// It accepts the clients that connect (within its limits, limits.hpp),
// checks each one's lane openers, opens its two server lanes and acts on
// every request. From the first join on it runs a small world in the
// simulation at 60 Hz: each joined client's aircraft, flown by the controls
// it receives, and a scripted bot, reported tick by tick on every client's
// update lane; a pilot may go back to the ready room, choose its side and
// airfield there and spawn again. It writes each pilot's uplink frames to a
// transcript, one line per received message to an optional summary (the
// first pilot to join has the paths given, the n-th one those paths with
// ".n" appended, for the first pilots alone; each file cut at its size
// limit; the numbered files of earlier runs removed), and can misbehave on
// demand. It exits once every client whose handshake completed has gone or
// after its time limit, whichever comes first.
//
// Listens on --port, or on a free port the system picks; prints "listening
// port=P" on standard output once it is ready. A port it cannot listen on (one
// that is taken) gives a message naming it and exit status 1; bad options,
// an output file that cannot be written among them, give a message and the
// usage (with the faults it can be asked for) on standard error and exit
// status 2, and so does a development bundle (the world it flies over) that
// does not load, with its message alone. --help prints the usage on
// standard output, with status 0.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "game_server.hpp"
#include "options.hpp"
#include "world.hpp"

namespace {

void refuse(const std::string& message) {
    std::fprintf(stderr, "test_game_server: %s\n%s", message.c_str(), test_game_server::usage().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const auto options = test_game_server::parse_options(args);
    if (!options) {
        refuse(options.error());
        return 2;
    }
    if (options->help) {
        std::fputs(test_game_server::usage().c_str(), stdout);
        return 0;
    }
    if (const auto world = test_game_server::development_world(); !world) {
        std::fprintf(stderr, "test_game_server: %s\n", world.error().c_str());
        return 2;
    }
    sockaddr_storage local{};
    socklen_t local_length = 0;
    int family = AF_INET;
    if (options->listen == "127.0.0.1") {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&local);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<std::uint16_t>(options->port));
        inet_pton(AF_INET, "127.0.0.1", &v4->sin_addr);
        local_length = sizeof(sockaddr_in);
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&local);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(options->port));
        inet_pton(AF_INET6, "::1", &v6->sin6_addr);
        local_length = sizeof(sockaddr_in6);
        family = AF_INET6;
    }
    const int fd = socket(family, SOCK_DGRAM, 0);
    if (fd < 0) {
        std::perror("test_game_server: socket");
        return 1;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), local_length) != 0) {
        const int error = errno;
        std::fprintf(stderr, "test_game_server: cannot listen on %s port %d: %s\n", options->listen.c_str(),
                     options->port, error == EADDRINUSE ? "the port is taken" : std::strerror(error));
        close(fd);
        return 1;
    }
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length);
    const int port = family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port)
                                       : ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
    int status = 0;
    {
        auto server = test_game_server::GameServer::start(*options, fd, local, local_length);
        if (!server) {
            close(fd);
            refuse(server.error());
            return 2;
        }
        std::printf("listening port=%d\n", port);
        std::fflush(stdout);
        status = server->run();
    }
    close(fd);
    return status;
}
