// Name resolution of a host and port into socket addresses.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/web/ip_address.hpp"

namespace zorv_client::web {

// The addresses of (host, port) in the resolver's order, or its error text.
using Resolver =
    std::function<std::expected<std::vector<SocketAddress>, std::string>(std::string_view host, std::uint16_t port)>;

// The system resolver (getaddrinfo): an address text is taken literally,
// a name is looked up.
std::expected<std::vector<SocketAddress>, std::string> system_resolve(std::string_view host, std::uint16_t port);

}  // namespace zorv_client::web
