#include "zorv_client/common/escaping.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "zorv_json/utf8.hpp"

namespace zorv_client {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

// The characters a terminal acts on instead of showing, beyond the ASCII
// controls: the C1 controls and the bidirectional embeddings, overrides and
// isolates, which reorder the text shown after them.
bool is_hidden_format_control(char32_t c) {
    return (c >= 0x80 && c <= 0x9f) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

// What one escape takes: "\xNN" and "\uNNNN".
constexpr std::size_t byte_escape_bytes = 4;
constexpr std::size_t scalar_escape_bytes = 6;

void append_byte_escape(std::string& out, unsigned char byte) {
    out += "\\x";
    out += hex_digits[byte >> 4];
    out += hex_digits[byte & 0xf];
}

void append_scalar_escape(std::string& out, char32_t scalar) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex_digits[(scalar >> shift) & 0xf];
}

// Appends `text` escaped while the escaped bytes stay within `max_bytes`;
// gives how many bytes of `text` went out (all of them unless cut). Bytes
// kept as they are go out in runs, so a plain text is one append.
std::size_t escape_within(std::string& out, std::string_view text, std::size_t max_bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t kept_from = 0;
    std::size_t i = 0;
    std::size_t used = 0;
    while (i < text.size()) {
        const unsigned char byte = data[i];
        if (byte >= 0x20 && byte < 0x7f) {
            if (used == max_bytes) break;
            ++used;
            ++i;
            continue;
        }
        if (byte >= 0x80) {
            const std::size_t length = zorv_protocol::json::utf8_sequence_length(data + i, text.size() - i);
            if (length != 0) {
                const char32_t scalar = zorv_protocol::json::utf8_scalar(data + i, length);
                if (!is_hidden_format_control(scalar)) {
                    if (max_bytes - used < length) break;
                    used += length;
                    i += length;
                    continue;
                }
                if (max_bytes - used < scalar_escape_bytes) break;
                out.append(text.substr(kept_from, i - kept_from));
                append_scalar_escape(out, scalar);
                used += scalar_escape_bytes;
                i += length;
                kept_from = i;
                continue;
            }
        }
        // An ASCII control, DEL, or a byte that is not part of UTF-8.
        if (max_bytes - used < byte_escape_bytes) break;
        out.append(text.substr(kept_from, i - kept_from));
        append_byte_escape(out, byte);
        used += byte_escape_bytes;
        ++i;
        kept_from = i;
    }
    out.append(text.substr(kept_from, i - kept_from));
    return i;
}

}  // namespace

void escape_controls_into(std::string& out, std::string_view text) {
    escape_within(out, text, std::numeric_limits<std::size_t>::max());
}

std::string escape_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    escape_controls_into(out, text);
    return out;
}

void append_cut_mark(std::string& out, std::size_t whole_bytes) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, whole_bytes).ptr;
    out += "..._of_";
    out.append(digits, end);
    out += "_bytes";
}

void escape_controls_cut_into(std::string& out, std::string_view text, std::size_t max_bytes) {
    if (escape_within(out, text, max_bytes) < text.size()) append_cut_mark(out, text.size());
}

std::string escaped_cut(std::string_view text, std::size_t max_bytes) {
    std::string out;
    out.reserve(std::min(text.size(), max_bytes) + max_cut_mark_bytes);
    escape_controls_cut_into(out, text, max_bytes);
    return out;
}

void escape_log_line_into(std::string& out, std::string_view line) {
    const std::size_t start = out.size();
    if (escape_within(out, line, max_log_line_bytes) == line.size()) return;
    // Too long: cut again, leaving room for the mark.
    out.resize(start);
    escape_controls_cut_into(out, line, max_log_line_bytes - max_cut_mark_bytes);
}

void write_escaped_line(std::ostream& stream, std::string_view line) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    std::string text;
    text.reserve(std::min(line.size(), max_log_line_bytes) + 1);
    escape_log_line_into(text, line);
    text += '\n';
    stream << text;
}

}  // namespace zorv_client
