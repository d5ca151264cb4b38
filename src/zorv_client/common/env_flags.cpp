/*
 * Decides switches by comparing a value with two fixed word lists, and reduces a text to a small
 * ASCII set for log records. A value in neither list leaves a switch at its default.
 */
#include "zorv_client/common/env_flags.hpp"

#include <array>

#include "zorv_client/common/text_util.hpp"
#include "zorv_json/utf8.hpp"

namespace zorv_client {

namespace {

// Matching is by exact case, so "True" or "On" is in neither list.
constexpr std::array<std::string_view, 7> truthy_words = {"1", "on", "ON", "yes", "YES", "true", "TRUE"};
constexpr std::array<std::string_view, 7> falsey_words = {"0", "no", "NO", "off", "OFF", "false", "FALSE"};

template <std::size_t N>
bool is_one_of(std::string_view value, const std::array<std::string_view, N>& words) {
    for (std::string_view w : words) {
        if (value == w) return true;
    }
    return false;
}

bool passes_log_filter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '/' || c == ':' || c == '_';
}

}  // namespace

bool truthy_env_value(std::optional<std::string_view> value) { return value && is_one_of(*value, truthy_words); }

bool matches_falsey_env_value(std::string_view value) { return is_one_of(value, falsey_words); }

// An empty value, or an unknown word, counts as on; "off" with spaces around it is still off.
bool enabled_by_default_env_value(std::optional<std::string_view> value) {
    if (!value) return true;
    return !is_one_of(trim_whitespace(*value), falsey_words);
}

std::string sanitize_log_value(std::string_view text, std::size_t limit) {
    std::string out;
    auto data = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    // Each round adds exactly one byte, so the output's size is also the number of characters
    // taken.
    while (i < text.size() && out.size() < limit) {
        unsigned char c = data[i];
        if (c < 0x80) {
            out += passes_log_filter(c) ? static_cast<char>(c) : '_';
            ++i;
            continue;
        }
        // One character out for one character in, however many bytes it
        // takes; a malformed byte counts as one character of its own.
        std::size_t n = zorv_protocol::json::utf8_sequence_length(data + i, text.size() - i);
        out += '_';
        // Steps over the whole sequence, so "aé b" gives "a__b"; a length of 0 must still advance
        // by one byte or the loop would never end.
        i += n == 0 ? 1 : n;
    }
    return out;
}

}  // namespace zorv_client
