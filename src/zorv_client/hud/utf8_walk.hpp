// Walks a UTF-8 text by Unicode scalar values. A byte that does not start
// a well-formed sequence counts as one character, U+FFFD, so every text has
// a definite number of characters and nothing is skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zorv_client::text {

inline constexpr char32_t replacement_character = 0xFFFD;

// The character at `pos`, moving `pos` past it; `pos` must be below the size.
constexpr char32_t next_scalar(std::string_view text, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    std::uint8_t lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    }
    if (length == 0 || text.size() - pos < length) {
        ++pos;
        return replacement_character;
    }
    for (std::size_t i = 1; i < length; ++i) {
        std::uint8_t next = byte(pos + i);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return replacement_character;
        }
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++pos;
        return replacement_character;
    }
    pos += length;
    return value;
}

// The number of characters, counted as `next_scalar` walks.
constexpr std::size_t scalar_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) next_scalar(text, pos);
    return count;
}

}  // namespace zorv_client::text
