/*
 * Asks getaddrinfo for the addresses of a host and port and copies its linked list into
 * SocketAddress values, keeping the order.
 */
#include "zorv_client/web/resolver.hpp"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace zorv_client::web {

std::expected<std::vector<SocketAddress>, std::string> system_resolve(std::string_view host, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps each address from being listed once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    std::string host_text(host);
    std::string port_text = std::to_string(port);
    int rc = getaddrinfo(host_text.c_str(), port_text.c_str(), &hints, &found);
    if (rc != 0) {
        // For this code the cause is in errno, which has to be read before another call changes
        // it.
        if (rc == EAI_SYSTEM) return std::unexpected(std::string(std::strerror(errno)));
        return std::unexpected(std::string(gai_strerror(rc)));
    }
    // Taken over only after success, so the list is freed on each way out from here.
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, freeaddrinfo);
    std::vector<SocketAddress> addresses;
    for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET) {
            const auto* sa = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
            Ipv4Address ip;
            // Both sides hold the address in network byte order; only the port needs ntohs.
            std::memcpy(ip.octets.data(), &sa->sin_addr, 4);
            addresses.push_back(SocketAddress{ip, ntohs(sa->sin_port), 0});
        } else if (ai->ai_family == AF_INET6) {
            const auto* sa = reinterpret_cast<const sockaddr_in6*>(ai->ai_addr);
            Ipv6Address ip;
            std::memcpy(ip.bytes.data(), &sa->sin6_addr, 16);
            addresses.push_back(SocketAddress{ip, ntohs(sa->sin6_port), sa->sin6_scope_id});
        }
    }
    return addresses;
}

}  // namespace zorv_client::web
