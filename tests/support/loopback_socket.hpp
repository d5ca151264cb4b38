// A UDP socket of a test on a loopback address, for the tests that send
// the test game server datagrams of their own or hold a port taken.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <string>
#include <utility>

namespace zorv_client::net::testing {

// 127.0.0.1:`port` (0: any port, as a socket to bind asks).
inline sockaddr_in loopback_address(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A UDP socket bound to a loopback address (127.0.0.1 or any other of
// 127/8) on a port the system picks, closed when it goes.
class LoopbackSocket {
public:
    // The reason, naming the address, when the system refuses the socket.
    static std::expected<LoopbackSocket, std::string> bind(std::uint32_t host = INADDR_LOOPBACK) {
        LoopbackSocket made;
        made.fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (made.fd_ < 0) return std::unexpected("socket: " + std::string(std::strerror(errno)));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(host);
        socklen_t length = sizeof address;
        if (::bind(made.fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            getsockname(made.fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
            return std::unexpected("bind " + std::string(text) + ": " + std::strerror(errno));
        }
        made.port_ = ntohs(address.sin_port);
        return made;
    }

    LoopbackSocket(LoopbackSocket&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)), port_(other.port_), answered_(other.answered_) {}
    LoopbackSocket& operator=(LoopbackSocket&&) = delete;
    ~LoopbackSocket() {
        if (fd_ >= 0) close(fd_);
    }

    std::uint16_t port() const { return port_; }

    // Sends the datagram to 127.0.0.1:`port`; false when the system refuses.
    bool send_to(int port, const std::string& datagram) const {
        sockaddr_in to = loopback_address(port);
        return sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
               static_cast<ssize_t>(datagram.size());
    }

    // The next datagram that arrived, or none.
    std::optional<std::string> receive() const {
        char datagram[65536];
        const ssize_t n = recv(fd_, datagram, sizeof datagram, 0);
        if (n <= 0) return std::nullopt;
        return std::string(datagram, static_cast<std::size_t>(n));
    }

    // Whether anything has come back to it so far.
    bool answered() {
        while (receive()) answered_ = true;
        return answered_;
    }

private:
    LoopbackSocket() = default;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    bool answered_ = false;
};

}  // namespace zorv_client::net::testing
