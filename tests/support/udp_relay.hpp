// A UDP relay on the loopback address between one client and a server, for
// tests of a peer that goes deaf: until told otherwise it passes every
// datagram both ways; after `drop_client_datagrams` the server's datagrams
// still reach the client, but the client's never reach the server again,
// so the server keeps sending and never acknowledges anything new. A relay
// may pass only the client's first few datagrams from the start (its first
// Initial alone: a handshake whose client's flight never arrives).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "support/loopback_socket.hpp"

namespace zorv_client::testing {

class UdpRelay {
public:
    // Relays to the server at 127.0.0.1:`server_port` the client's first
    // `client_datagrams` datagrams (all of them unless said); `port()` says
    // why when the relay's sockets could not be made.
    explicit UdpRelay(int server_port, std::uint64_t client_datagrams = UINT64_MAX)
        : client_datagrams_(client_datagrams) {
        client_side_ = bound_socket("the client side");
        if (client_side_ < 0) return;
        server_side_ = bound_socket("the server side");
        if (server_side_ < 0) return;
        const sockaddr_in server = net::testing::loopback_address(server_port);
        if (connect(server_side_, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
            fail("connecting the server side");
            return;
        }
        sockaddr_in own{};
        socklen_t length = sizeof own;
        if (getsockname(client_side_, reinterpret_cast<sockaddr*>(&own), &length) != 0) {
            fail("reading the client side's port");
            return;
        }
        port_ = ntohs(own.sin_port);
        thread_ = std::thread([this] { relay(); });
    }

    ~UdpRelay() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
        if (client_side_ >= 0) close(client_side_);
        if (server_side_ >= 0) close(server_side_);
    }

    UdpRelay(const UdpRelay&) = delete;
    UdpRelay& operator=(const UdpRelay&) = delete;

    // The port the client connects to, or what failed and why.
    std::expected<int, std::string> port() const {
        if (port_) return *port_;
        return std::unexpected("the relay could not start: " + failure_);
    }

    void drop_client_datagrams() { dropping_.store(true); }

    // Datagrams that went from the server to the client.
    std::uint64_t server_datagrams() const { return to_client_.load(); }

private:

    void fail(std::string_view step) { failure_ = std::string(step) + ": " + std::strerror(errno); }

    // A socket bound to a free loopback port, or -1 with the failure kept.
    int bound_socket(std::string_view side) {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            fail("making the socket of " + std::string(side));
            return -1;
        }
        const sockaddr_in any_port = net::testing::loopback_address(0);
        if (bind(fd, reinterpret_cast<const sockaddr*>(&any_port), sizeof any_port) != 0) {
            fail("binding " + std::string(side));
            close(fd);
            return -1;
        }
        return fd;
    }

    // Polls both sockets, a little at a time so that the destructor is
    // heard. The client's address is the sender of its latest datagram.
    void relay() {
        std::array<std::uint8_t, 65536> datagram{};
        sockaddr_in client{};
        bool client_known = false;
        std::uint64_t passed = 0;
        while (!stop_.load()) {
            std::array<pollfd, 2> fds{{{client_side_, POLLIN, 0}, {server_side_, POLLIN, 0}}};
            if (poll(fds.data(), fds.size(), 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                sockaddr_in sender{};
                socklen_t length = sizeof sender;
                const ssize_t n = recvfrom(client_side_, datagram.data(), datagram.size(), MSG_DONTWAIT,
                                           reinterpret_cast<sockaddr*>(&sender), &length);
                if (n >= 0) {
                    client = sender;
                    client_known = true;
                }
                if (n >= 0 && !dropping_.load() && passed < client_datagrams_) {
                    (void)send(server_side_, datagram.data(), static_cast<std::size_t>(n), 0);
                    ++passed;
                }
            }
            // A server that is gone answers with an error, which the
            // receive takes and drops.
            if (fds[1].revents & (POLLIN | POLLERR)) {
                const ssize_t n = recv(server_side_, datagram.data(), datagram.size(), MSG_DONTWAIT);
                if (n >= 0 && client_known) {
                    (void)sendto(client_side_, datagram.data(), static_cast<std::size_t>(n), 0,
                                 reinterpret_cast<const sockaddr*>(&client), sizeof client);
                    ++to_client_;
                }
            }
        }
    }

    const std::uint64_t client_datagrams_;
    int client_side_ = -1;
    int server_side_ = -1;
    std::optional<int> port_;
    std::string failure_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> dropping_{false};
    std::atomic<std::uint64_t> to_client_{0};
    std::thread thread_;
};

}  // namespace zorv_client::testing
