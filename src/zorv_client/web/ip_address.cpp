/*
 * Converts IP and socket addresses between text and bytes and sorts them into public and
 * non-public ones. There are two IPv4 readers: a strict one for addresses written as such, and a
 * lenient one for host names in URLs, built on host_labels and parse_ipv4_number. Socket addresses
 * are read with the strict parsers plus parse_decimal for port and zone. Addresses are held in
 * network byte order, first octet first, and refused input gives an empty optional or, for socket
 * addresses, one fixed error text.
 */
#include "zorv_client/web/ip_address.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace zorv_client::web {

namespace {

// A decimal number of at most `max_digits` digits and at most `limit`.
std::optional<std::uint32_t> parse_decimal(std::string_view text, std::size_t max_digits, std::uint32_t limit,
                                           bool allow_leading_zero) {
    // The digit count is bounded before the loop, so the 64-bit value cannot overflow; the longest
    // number a caller here allows has 10 digits.
    if (text.empty() || text.size() > max_digits) return std::nullopt;
    if (!allow_leading_zero && text.size() > 1 && text[0] == '0') return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // The digit count alone is not enough: "256" has the three digits an octet may have but
    // exceeds its limit of 255.
    if (value > limit) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<Ipv4Address> parse_ipv4_address(std::string_view text) {
    Ipv4Address address;
    for (std::size_t i = 0; i < 4; ++i) {
        std::size_t dot = text.find('.');
        // The first three rounds need a dot and the last must not find one. "1.2.3" fails in the
        // third round for want of a dot, "1.2.3.4.5" in the fourth because one is left.
        if ((i < 3) == (dot == std::string_view::npos)) return std::nullopt;
        auto octet = parse_decimal(text.substr(0, dot), 3, 255, false);
        if (!octet) return std::nullopt;
        address.octets[i] = static_cast<std::uint8_t>(*octet);
        text = i < 3 ? text.substr(dot + 1) : std::string_view();
    }
    return address;
}

std::optional<Ipv6Address> parse_ipv6_address(std::string_view text) {
    // inet_pton accepts exactly the standard textual forms, including an
    // embedded dotted IPv4 tail; zones and brackets are refused.
    if (text.empty() || text.size() > 45 || text.find('\0') != std::string_view::npos) return std::nullopt;
    // inet_pton needs a terminated string, which a view does not promise. The NUL test above
    // matters here, since the C string would end at an embedded NUL and the rest would go unread.
    std::string copy(text);
    Ipv6Address address;
    if (inet_pton(AF_INET6, copy.c_str(), address.bytes.data()) != 1) return std::nullopt;
    return address;
}

std::optional<IpAddress> parse_ip_address(std::string_view text) {
    // The order does not affect the result, as an IPv6 text contains a colon and the IPv4 form
    // cannot.
    if (auto v4 = parse_ipv4_address(text)) return IpAddress(*v4);
    if (auto v6 = parse_ipv6_address(text)) return IpAddress(*v6);
    return std::nullopt;
}

namespace {

// One number of an IPv4 host; numbers above 2^32 are reported as 2^32.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        // Only the leading 0 is removed, so "010" is read in octal as 8 and "08" is refused
        // because 8 is no octal digit.
        part.remove_prefix(1);
        radix = 8;
    }
    // Reached for "0" and for a bare "0x"; both count as zero.
    if (part.empty()) return 0;
    std::uint64_t value = 0;
    for (char ch : part) {
        int digit;
        if (ch >= '0' && ch <= '9' && ch - '0' < radix) digit = ch - '0';
        else if (radix == 16 && ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
        else if (radix == 16 && ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
        else return std::nullopt;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        // The clamp keeps long inputs from overflowing, and 2^32 is still too large for each range
        // check in parse_ipv4_host, so a clamped number is refused there.
        if (value > (std::uint64_t{1} << 32)) value = std::uint64_t{1} << 32;
    }
    return value;
}

// The labels of a host, one trailing empty label dropped.
std::vector<std::string_view> host_labels(std::string_view text) {
    // Never returned empty: even an empty text yields one empty label, so callers may use back()
    // without a test.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(text.substr(start));
            break;
        }
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
    // "1.2." gives "1" and "2", but "1.2.." keeps one empty label at its end.
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
    return parts;
}

}  // namespace

bool host_ends_in_a_number(std::string_view host) {
    std::string_view last = host_labels(host).back();
    if (last.empty()) return false;
    // Needed besides the number test: "08" is all digits yet not a valid octal number. It still
    // counts as a number here, so that parse_ipv4_host refuses it and it does not pass as a name.
    if (std::all_of(last.begin(), last.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) return true;
    return parse_ipv4_number(last).has_value();
}

std::optional<Ipv4Address> parse_ipv4_host(std::string_view host) {
    auto parts = host_labels(host);
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (std::string_view part : parts) {
        auto n = parse_ipv4_number(part);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return std::nullopt;
    if (numbers.back() >= std::uint64_t{1} << (8 * (5 - numbers.size()))) return std::nullopt;
    std::uint64_t value = numbers.back();
    // For "127.1" the value starts as 1 and gains 127 << 24, giving 0x7F000001, which the loop
    // below splits into 127.0.0.1.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) value += numbers[i] << (8 * (3 - i));
    Ipv4Address address;
    for (int i = 0; i < 4; ++i) address.octets[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    return address;
}

std::string to_string(const Ipv4Address& address) {
    return std::to_string(address.octets[0]) + "." + std::to_string(address.octets[1]) + "." +
           std::to_string(address.octets[2]) + "." + std::to_string(address.octets[3]);
}

std::string to_string(const Ipv6Address& address) {
    char buffer[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, address.bytes.data(), buffer, sizeof buffer);
    return buffer;
}

std::string to_string(const IpAddress& address) {
    return std::visit([](const auto& a) { return to_string(a); }, address);
}

bool is_unspecified_address(const IpAddress& address) {
    if (const auto* v4 = std::get_if<Ipv4Address>(&address)) return v4->octets == std::array<std::uint8_t, 4>{};
    return std::get<Ipv6Address>(address).bytes == std::array<std::uint8_t, 16>{};
}

bool is_public_address(const IpAddress& address) {
    if (is_unspecified_address(address)) return false;
    if (const auto* v4 = std::get_if<Ipv4Address>(&address)) {
        const auto& o = v4->octets;
        if (o == std::array<std::uint8_t, 4>{255, 255, 255, 255}) return false;
        if (o[0] == 10 || o[0] == 127) return false;
        if (o[0] == 169 && o[1] == 254) return false;
        // The mask keeps the upper four bits of the second octet: 172.16 to 172.31 give 16 and are
        // private, 172.32 gives 32 and is not.
        if (o[0] == 172 && (o[1] & 0xF0) == 16) return false;
        if (o[0] == 192 && o[1] == 168) return false;
        return true;
    }
    const auto& b = std::get<Ipv6Address>(address).bytes;
    std::array<std::uint8_t, 16> loopback{};
    loopback[15] = 1;
    if (b == loopback) return false;
    // Ignoring the lowest bit matches both 0xFC and 0xFD as first byte.
    if ((b[0] & 0xFE) == 0xFC) return false;                 // fc00::/7
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return false;  // fe80::/10
    return true;
}

std::string to_string(const SocketAddress& address) {
    if (std::holds_alternative<Ipv4Address>(address.ip)) {
        return to_string(address.ip) + ":" + std::to_string(address.port);
    }
    // The brackets set the colons of the address apart from the one before the port.
    std::string out = "[" + to_string(address.ip);
    if (address.scope_id != 0) out += "%" + std::to_string(address.scope_id);
    return out + "]:" + std::to_string(address.port);
}

std::expected<SocketAddress, std::string> parse_socket_address(std::string_view text) {
    auto refuse = [] { return std::unexpected(std::string(invalid_socket_address_text)); };
    SocketAddress out;
    std::string_view port_text;
    if (!text.empty() && text.front() == '[') {
        std::size_t close = text.find(']');
        // A colon must directly follow the bracket; the length is tested first so that the index
        // stays in range for a text ending in ']'.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return refuse();
        std::string_view inside = text.substr(1, close - 1);
        std::size_t percent = inside.find('%');
        if (percent != std::string_view::npos) {
            // Leading zeros are allowed here and in the port. A zone of 0 is accepted and gives
            // the same result as no zone.
            auto scope = parse_decimal(inside.substr(percent + 1), 10, 0xFFFFFFFFu, true);
            if (!scope) return refuse();
            out.scope_id = *scope;
            inside = inside.substr(0, percent);
        }
        auto v6 = parse_ipv6_address(inside);
        if (!v6) return refuse();
        out.ip = *v6;
        // In "[::1]:80" the bracket closes at index 4, so the port starts at index 6.
        port_text = text.substr(close + 2);
    } else {
        // An IPv6 address without brackets ends up here too and is refused, because what stands
        // before its last colon is not strict IPv4.
        std::size_t colon = text.rfind(':');
        if (colon == std::string_view::npos) return refuse();
        auto v4 = parse_ipv4_address(text.substr(0, colon));
        if (!v4) return refuse();
        out.ip = *v4;
        port_text = text.substr(colon + 1);
    }
    // At most five digits: "00080" is port 80, while "000080" and "65536" are refused.
    auto port = parse_decimal(port_text, 5, 65535, true);
    if (!port) return refuse();
    out.port = static_cast<std::uint16_t>(*port);
    return out;
}

}  // namespace zorv_client::web
