// IP addresses and socket addresses as the client writes and reads them:
// IPv4 in strict dotted decimal, IPv6 in its textual forms (no brackets, no
// zone), and socket addresses "a.b.c.d:port" or "[v6]:port"; besides, the
// looser IPv4 forms that URL parsers and resolvers accept in a host name.
// Host names are never resolved here.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zorv_client::web {

struct Ipv4Address {
    std::array<std::uint8_t, 4> octets{};
    friend bool operator==(const Ipv4Address&, const Ipv4Address&) = default;
};

struct Ipv6Address {
    std::array<std::uint8_t, 16> bytes{};
    friend bool operator==(const Ipv6Address&, const Ipv6Address&) = default;
};

using IpAddress = std::variant<Ipv4Address, Ipv6Address>;

// Four decimal numbers 0..255 joined by '.', without leading zeros.
std::optional<Ipv4Address> parse_ipv4_address(std::string_view text);
// An IPv6 address in any standard textual form, without brackets.
std::optional<Ipv6Address> parse_ipv6_address(std::string_view text);
// Either of the two.
std::optional<IpAddress> parse_ip_address(std::string_view text);

// Whether a host name (in ASCII) is meant as an IPv4 address by the URL
// standard and by resolvers: its last label (one trailing dot ignored) is
// all digits or an IPv4 number. Such a host is an address or nothing.
bool host_ends_in_a_number(std::string_view host);
// An IPv4 address in every form the URL standard and inet_aton read: one
// to four numbers joined by '.', each decimal, octal after a leading 0 or
// hexadecimal after 0x, the last filling the remaining bytes ("127.1",
// "0x7f.1", "0177.0.0.1", "3232235777"), with one trailing dot allowed.
std::optional<Ipv4Address> parse_ipv4_host(std::string_view host);

std::string to_string(const Ipv4Address& address);
// The canonical compressed lower-case form (RFC 5952).
std::string to_string(const Ipv6Address& address);
std::string to_string(const IpAddress& address);

// Unspecified, broadcast, private (10/8, 172.16/12, 192.168/16), loopback
// (127/8, ::1), link-local (169.254/16, fe80::/10) and unique-local
// (fc00::/7) addresses are not public.
bool is_public_address(const IpAddress& address);
bool is_unspecified_address(const IpAddress& address);

struct SocketAddress {
    IpAddress ip = Ipv4Address{};
    std::uint16_t port = 0;
    // The IPv6 zone index ("[fe80::1%3]:80"); 0 when none.
    std::uint32_t scope_id = 0;

    friend bool operator==(const SocketAddress&, const SocketAddress&) = default;
};

// "127.0.0.1:5000", "[::1]:5000".
std::string to_string(const SocketAddress& address);

// The text of every refusal of parse_socket_address.
inline constexpr std::string_view invalid_socket_address_text = "invalid socket address syntax";

// An IPv4 address and a port joined by ':', or a bracketed IPv6 address
// (optionally with a numeric zone after '%') and a port.
std::expected<SocketAddress, std::string> parse_socket_address(std::string_view text);

}  // namespace zorv_client::web
