// UTF-8 checks, decoding and encoding shared by the reader and the writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorv_protocol::json {

// Length of the well-formed UTF-8 sequence that starts at `s` (1 to 4), or 0
// when it is malformed, overlong, a surrogate, beyond U+10FFFF or cut short.
inline std::size_t utf8_sequence_length(const unsigned char* s, std::size_t available) {
    unsigned char c0 = s[0];
    if (c0 < 0x80) return 1;
    auto cont = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return i < available && s[i] >= lo && s[i] <= hi;
    };
    if (c0 < 0xC2) return 0;
    if (c0 < 0xE0) return cont(1) ? 2 : 0;
    if (c0 < 0xF0) {
        bool second = c0 == 0xE0 ? cont(1, 0xA0) : c0 == 0xED ? cont(1, 0x80, 0x9F) : cont(1);
        return second && cont(2) ? 3 : 0;
    }
    if (c0 < 0xF5) {
        bool second = c0 == 0xF0 ? cont(1, 0x90) : c0 == 0xF4 ? cont(1, 0x80, 0x8F) : cont(1);
        return second && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}

// The scalar value of the well-formed sequence of `length` bytes at `s`, as
// utf8_sequence_length measures it.
inline char32_t utf8_scalar(const unsigned char* s, std::size_t length) {
    if (length == 1) return s[0];
    char32_t value = s[0] & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (s[i] & 0x3F);
    return value;
}

inline bool is_valid_utf8(std::string_view text) {
    auto data = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        if (data[i] < 0x80) {
            ++i;
            continue;
        }
        std::size_t n = utf8_sequence_length(data + i, text.size() - i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

inline void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace zorv_protocol::json
