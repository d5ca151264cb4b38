/*
 * Checks published strings and returns them in normalised form, or a Validation error that starts
 * with the caller's label. The URL rule passes its host to the public host rule, and the local
 * host rule falls back to that same rule for whatever it does not accept or refuse itself. The
 * four rules share one fragment search. Nothing is kept between calls, and no name is looked up.
 */
#include "zorv_client/bootstrap/public_rules.hpp"

#include <array>
#include <optional>

#include "zorv_client/web/domain_name.hpp"
#include "zorv_client/web/ip_address.hpp"
#include "zorv_client/web/url.hpp"
#include "zorv_client/common/text_util.hpp"

namespace zorv_client::client_bootstrap {

namespace {

// Entries must be lower-case, because the search lower-cases only the text. They match anywhere in
// it, so "tokens.example.com" is refused for "token".
constexpr std::array<std::string_view, 10> unsafe_fragments = {
    "/users",        "private/tmp", "secret",            "token",            "postgres",
    "sqlite",        "amazonaws.com", "s3://",           "releases/download", "begin private key",
};

std::unexpected<ClientBootstrapError> refuse(std::string_view label, std::string_view text) {
    return std::unexpected<ClientBootstrapError>(ClientBootstrapError::Validation{std::string(label) + std::string(text)});
}

}  // namespace

bool contains_unsafe_public_text(std::string_view text) {
    std::string lowered = ascii_lowercase(text);
    for (std::string_view fragment : unsafe_fragments) {
        if (lowered.find(fragment) != std::string::npos) return true;
    }
    return false;
}

RuleResult require_public_https_url(std::string_view value, std::string_view label) {
    // Searches the whole value before parsing, so a fragment in the path or query is refused as
    // well as one in the host.
    if (contains_unsafe_public_text(value)) return refuse(label, " contains unsafe public text");
    auto url = web::parse_url(value);
    if (!url) return refuse(label, " must be a URL: " + std::string(url.error().message()));
    if (url->scheme() != "https") return refuse(label, " must use HTTPS");
    auto host = url->host_text();
    if (!host) return refuse(label, " host is missing");
    // Only the verdict is used; the host's normalised text is dropped and the URL's own
    // serialisation is returned.
    if (auto checked = require_public_hostname(*host, label); !checked) return std::unexpected(checked.error());
    return url->serialize();
}

RuleResult require_public_hostname(std::string_view text, std::string_view label) {
    std::string host = ascii_lowercase(trim_whitespace(text));
    auto refused = [&] { return refuse(label, " must be a public hostname"); };
    if (host.empty() || contains_unsafe_public_text(host)) return refused();
    if (auto v6 = web::parse_ipv6_address(host); v6 && !web::is_public_address(*v6)) return refused();
    // International names are judged, and kept, in their ASCII form.
    auto ascii = web::domain_to_ascii(host);
    // Searched again because the conversion can produce a fragment the first search could not see,
    // such as "token" written in full-width letters.
    if (!ascii || contains_unsafe_public_text(*ascii)) return refused();
    std::string_view name = *ascii;
    if (name.ends_with('.')) name.remove_suffix(1);
    // A name whose last label is a number is read as an IPv4 address by
    // resolvers and URL parsers alike, whatever its form ("127.1", "0x7f.1").
    if (web::host_ends_in_a_number(name)) {
        auto address = web::parse_ipv4_host(name);
        if (!address || !web::is_public_address(*address)) return refused();
        return web::to_string(*address);
    }
    if (name.ends_with(".local") || name.ends_with(".internal")) return refused();
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!ok) return refused();
    }
    // A single label such as "localhost" is refused here, which is why require_local_host accepts
    // it before calling this rule.
    if (name.find('.') == std::string::npos) return refused();
    // Only one trailing dot was removed above, so "example.com.." still ends in a dot and fails.
    if (name.front() == '.' || name.back() == '.' || name.find("..") != std::string_view::npos) return refused();
    // `name` is a view into this string, so the move has to come after the last use of it.
    return std::move(*ascii);
}

RuleResult require_safe_name(std::string_view text, std::string_view label) {
    std::string name = ascii_lowercase(trim_whitespace(text));
    auto refused = [&] { return refuse(label, " is not a safe public name"); };
    if (name.empty() || contains_unsafe_public_text(name)) return refused();
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!ok) return refused();
    }
    return name;
}

RuleResult require_local_host(std::string_view text, std::string_view label) {
    std::string_view trimmed = trim_whitespace(text);
    if (trimmed.empty()) return refuse(label, " must be a hostname or IP address");
    std::string host = ascii_lowercase(trimmed);
    if (contains_unsafe_public_text(host)) return refuse(label, " must be a hostname or IP address");
    // Judged in the form a resolver reads: IPv6 as written, anything else
    // in its ASCII form, where a last label that is a number makes an IPv4
    // address ("127.1", "0x7f.1", full-width digits).
    std::optional<web::IpAddress> ip;
    if (auto v6 = web::parse_ipv6_address(host)) {
        ip = *v6;
    } else if (auto ascii = web::domain_to_ascii(host)) {
        if (web::host_ends_in_a_number(*ascii)) {
            if (auto v4 = web::parse_ipv4_host(*ascii)) ip = *v4;
        }
        if (!ip && (*ascii == "localhost" || *ascii == "localhost.")) return *ascii;
    }
    // Must come before the next test, which accepts addresses that are not public.
    if (ip && web::is_unspecified_address(*ip)) return refuse(label, " must not be an unspecified bind address");
    if (ip && !web::is_public_address(*ip)) {
        // IPv4 in any of its forms is handed on in dotted decimal.
        if (std::holds_alternative<web::Ipv4Address>(*ip)) return web::to_string(*ip);
        return host;
    }
    // Also reached when the last label is a number but no IPv4 address could be read; the public
    // rule then refuses it.
    return require_public_hostname(host, label);
}

}  // namespace zorv_client::client_bootstrap
