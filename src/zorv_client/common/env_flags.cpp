#include "zorv_client/common/env_flags.hpp"

#include <array>

#include "zorv_client/common/text_util.hpp"
#include "zorv_json/utf8.hpp"

namespace zorv_client {

namespace {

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

// The characters a terminal acts on instead of showing: the C1 controls
// (U+0080 to U+009F; U+009B starts a control sequence as ESC [ does) and the
// bidirectional embeddings, overrides and isolates, which reorder the text
// shown after them.
bool is_hidden_format_control(char32_t c) {
    return (c >= 0x80 && c <= 0x9f) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

bool truthy_env_value(std::optional<std::string_view> value) { return value && is_one_of(*value, truthy_words); }

bool matches_falsey_env_value(std::string_view value) { return is_one_of(value, falsey_words); }

bool enabled_by_default_env_value(std::optional<std::string_view> value) {
    if (!value) return true;
    return !is_one_of(trim_whitespace(*value), falsey_words);
}

std::string sanitize_log_value(std::string_view text, std::size_t limit) {
    std::string out;
    auto data = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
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
        i += n == 0 ? 1 : n;
    }
    return out;
}

void append_escaping_controls(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    const auto escape_byte = [&out](unsigned char byte) {
        out += "\\x";
        out += hex[byte >> 4];
        out += hex[byte & 0xf];
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char byte = data[i];
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7f) escape_byte(byte);
            else out += static_cast<char>(byte);
            ++i;
            continue;
        }
        const std::size_t length = zorv_protocol::json::utf8_sequence_length(data + i, text.size() - i);
        if (length == 0) {
            escape_byte(byte);
            ++i;
            continue;
        }
        const char32_t scalar = zorv_protocol::json::utf8_scalar(data + i, length);
        if (is_hidden_format_control(scalar)) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += hex[(scalar >> shift) & 0xf];
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
}

std::string escape_control_bytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_escaping_controls(out, text);
    return out;
}

}  // namespace zorv_client
