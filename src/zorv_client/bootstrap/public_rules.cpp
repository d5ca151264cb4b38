#include "zorv_client/bootstrap/public_rules.hpp"

#include <array>

#include "zorv_client/web/ip_address.hpp"
#include "zorv_client/web/url.hpp"
#include "zorv_client/common/text_util.hpp"

namespace zorv_client::client_bootstrap {

namespace {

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
    if (contains_unsafe_public_text(value)) return refuse(label, " contains unsafe public text");
    auto url = web::parse_url(value);
    if (!url) return refuse(label, " must be a URL: " + std::string(url.error().message()));
    if (url->scheme() != "https") return refuse(label, " must use HTTPS");
    auto host = url->host_text();
    if (!host) return refuse(label, " host is missing");
    if (auto checked = require_public_hostname(*host, label); !checked) return std::unexpected(checked.error());
    return url->serialize();
}

RuleResult require_public_hostname(std::string_view text, std::string_view label) {
    std::string host = ascii_lowercase(trim_whitespace(text));
    auto refused = [&] { return refuse(label, " must be a public hostname"); };
    if (host.empty() || contains_unsafe_public_text(host)) return refused();
    if (auto ip = web::parse_ip_address(host); ip && !web::is_public_address(*ip)) return refused();
    if (host.ends_with(".local") || host.ends_with(".internal")) return refused();
    for (char c : host) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!ok) return refused();
    }
    if (host.find('.') == std::string::npos) return refused();
    return host;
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
    auto ip = web::parse_ip_address(host);
    if (ip && web::is_unspecified_address(*ip)) return refuse(label, " must not be an unspecified bind address");
    if (host == "::1" || host == "localhost" || host == "127.0.0.1") return host;
    if (ip && !web::is_public_address(*ip)) return host;
    return require_public_hostname(host, label);
}

}  // namespace zorv_client::client_bootstrap
