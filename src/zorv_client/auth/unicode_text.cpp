/*
 * Walks UTF-8 text one character at a time to count, cut and filter it. Each loop moves on by the
 * length decode_char_at reports, which is at least 1 even on malformed bytes, so the loops end and
 * agree on where characters begin.
 */
#include "zorv_client/auth/unicode_text.hpp"

#include "zorv_json/utf8.hpp"

namespace zorv_client::auth {

DecodedChar decode_char_at(std::string_view text, std::size_t at) {
    auto s = reinterpret_cast<const unsigned char*>(text.data()) + at;
    std::size_t n = zorv_protocol::json::utf8_sequence_length(s, text.size() - at);
    // One byte is taken when no valid sequence starts here, so the scan resumes at the next byte:
    // "a", a stray 0xFF and "b" count as three characters.
    if (n == 0) return {0xFFFD, 1};
    return {zorv_protocol::json::utf8_scalar(s, n), n};
}

std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i += decode_char_at(text, i).length) ++count;
    return count;
}

std::size_t byte_offset_of_char(std::string_view text, std::size_t chars) {
    std::size_t i = 0;
    for (; i < text.size() && chars > 0; --chars) i += decode_char_at(text, i).length;
    return i;
}

std::string_view first_chars(std::string_view text, std::size_t chars) {
    // The offset never exceeds text.size(), so substr cannot throw.
    return text.substr(0, byte_offset_of_char(text, chars));
}

bool is_control_char(std::uint32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

bool has_control_char(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const DecodedChar c = decode_char_at(text, i);
        if (is_control_char(c.code)) return true;
        i += c.length;
    }
    return false;
}

std::string take_printable_chars(std::string_view text, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < text.size() && n > 0;) {
        DecodedChar c = decode_char_at(text, i);
        if (!is_control_char(c.code)) {
            // The source bytes are copied, so a malformed byte stays as it was instead of becoming
            // U+FFFD.
            out.append(text.substr(i, c.length));
            --n;
        }
        i += c.length;
    }
    return out;
}

}  // namespace zorv_client::auth
