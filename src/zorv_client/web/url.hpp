// URL parsing after the WHATWG URL Standard's basic URL parser, for absolute
// URLs (there is no base URL): scheme and host lower-cased, default ports
// dropped, dot segments resolved, percent-encoding of the path, query and
// fragment, IPv4 hosts in every number form ("0x7f.1", "127.1"), bracketed
// IPv6 hosts, opaque hosts and paths for non-special schemes such as
// "zorv:". A domain host is percent-decoded and then goes through
// domain-to-ASCII (domain_name.hpp), so an international or percent-encoded
// UTF-8 host is written in its "xn--" form.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorv_client::web {

class UrlError {
public:
    enum class Kind : std::uint8_t {
        relative_url_without_base,
        empty_host,
        invalid_port,
        invalid_ipv4_address,
        invalid_ipv6_address,
        invalid_domain_character,
        international_host,
        invalid_utf8,
    };
    explicit UrlError(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    std::string_view message() const;
    friend bool operator==(const UrlError&, const UrlError&) = default;

private:
    Kind kind_;
};

enum class HostKind : std::uint8_t { domain, ipv4, ipv6, opaque, empty };

struct UrlHost {
    HostKind kind = HostKind::domain;
    // Domain and opaque hosts as text; the empty host as "".
    std::string text;
    std::uint32_t ipv4 = 0;
    std::array<std::uint16_t, 8> ipv6{};

    // The host as it is written in a URL: IPv6 in brackets.
    std::string serialize() const;
};

class Url {
public:
    const std::string& scheme() const { return scheme_; }
    bool is_special() const;
    const std::string& username() const { return username_; }
    const std::string& password() const { return password_; }
    const std::optional<UrlHost>& host() const { return host_; }
    // The serialised host, or none when the URL has no host.
    std::optional<std::string> host_text() const;
    // The port when one was written and it is not the scheme's default.
    std::optional<std::uint16_t> port() const { return port_; }
    bool has_opaque_path() const { return opaque_path_.has_value(); }
    // The serialised path ("/" for an http URL written without one).
    std::string path() const;
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

    // The whole URL as the parser writes it back (the "href").
    std::string serialize() const;

    friend std::expected<Url, UrlError> parse_url(std::string_view input);

private:
    std::string scheme_;
    std::string username_;
    std::string password_;
    std::optional<UrlHost> host_;
    std::optional<std::uint16_t> port_;
    std::vector<std::string> path_segments_;
    std::optional<std::string> opaque_path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

std::expected<Url, UrlError> parse_url(std::string_view input);

// The name/value pairs of an application/x-www-form-urlencoded text (a URL
// query without its "?"): '+' is a space, percent escapes are decoded, and
// bytes that do not form UTF-8 become U+FFFD.
std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view text);

// The pairs as application/x-www-form-urlencoded text: ASCII letters,
// digits and "*-._" stay, a space becomes '+', every other byte %XX
// (upper-case hexadecimal); pairs joined by '&'.
std::string serialize_form_urlencoded(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace zorv_client::web
