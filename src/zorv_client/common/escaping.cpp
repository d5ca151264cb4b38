#include "zorv_client/common/escaping.hpp"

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

void append_byte_escape(std::string& out, unsigned char byte) {
    out += "\\x";
    out += hex_digits[byte >> 4];
    out += hex_digits[byte & 0xf];
}

void append_scalar_escape(std::string& out, char32_t scalar) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex_digits[(scalar >> shift) & 0xf];
}

}  // namespace

void escape_controls_into(std::string& out, std::string_view text) {
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    // Bytes kept as they are go out in runs, so a plain text is one append.
    std::size_t kept_from = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char byte = data[i];
        if (byte >= 0x20 && byte < 0x7f) {
            ++i;
            continue;
        }
        if (byte >= 0x80) {
            const std::size_t length = zorv_protocol::json::utf8_sequence_length(data + i, text.size() - i);
            if (length != 0) {
                const char32_t scalar = zorv_protocol::json::utf8_scalar(data + i, length);
                if (!is_hidden_format_control(scalar)) {
                    i += length;
                    continue;
                }
                out.append(text.substr(kept_from, i - kept_from));
                append_scalar_escape(out, scalar);
                i += length;
                kept_from = i;
                continue;
            }
        }
        // An ASCII control, DEL, or a byte that is not part of UTF-8.
        out.append(text.substr(kept_from, i - kept_from));
        append_byte_escape(out, byte);
        ++i;
        kept_from = i;
    }
    out.append(text.substr(kept_from));
}

std::string escape_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    escape_controls_into(out, text);
    return out;
}

void write_escaped_line(std::ostream& stream, std::string_view line) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    stream << escape_controls(line) << '\n';
}

}  // namespace zorv_client
