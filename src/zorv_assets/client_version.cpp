/*
 * Reads version texts into three numbers and tests one against a floor. The floor test parses both
 * texts and falls back to comparing them as text when either fails.
 */
#include "zorv_assets/client_version.hpp"

#include "zorv_assets/utf8_text.hpp"

namespace zorv_assets {

namespace {

std::optional<std::uint32_t> parse_part(std::string_view part) {
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    if (part.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : part) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Testing after each digit keeps the value within 32 bits before the next multiplication,
        // so the 64-bit sum can't wrap; "4294967296" is refused at its last digit.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<ClientVersion> parse_client_version(std::string_view text) {
    text = trim_unicode_white_space(text);
    if (!text.empty() && text.front() == 'v') text.remove_prefix(1);
    std::optional<std::uint32_t> parts[3];
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = text.find('.', start);
        std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (count == 3) return std::nullopt;
        parts[count] = parse_part(part);
        if (!parts[count]) return std::nullopt;
        ++count;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (count != 3) return std::nullopt;
    return ClientVersion{*parts[0], *parts[1], *parts[2]};
}

bool client_version_satisfies_floor(std::string_view version, std::string_view floor) {
    auto v = parse_client_version(version);
    auto f = parse_client_version(floor);
    // The defaulted ordering compares major, then minor, then patch, so 1.10.0 reaches a floor of
    // 1.9.5.
    if (v && f) return *v >= *f;
    return trim_unicode_white_space(version) == trim_unicode_white_space(floor);
}

}  // namespace zorv_assets
