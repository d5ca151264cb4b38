// Character-wise helpers for the texts of the sign-in forms and the account
// service: lengths and cuts count Unicode scalar values, not bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorv_client::auth {

struct DecodedChar {
    std::uint32_t code = 0;
    // Bytes taken; a malformed byte counts as one character U+FFFD.
    std::size_t length = 0;
};

// The character that starts at byte `at` (< text.size()).
DecodedChar decode_char_at(std::string_view text, std::size_t at);

std::size_t char_count(std::string_view text);

// Byte offset of the character at index `chars` (text.size() past the end).
std::size_t byte_offset_of_char(std::string_view text, std::size_t chars);

// The first `chars` characters.
std::string_view first_chars(std::string_view text, std::size_t chars);

// C0 controls (below U+0020), DEL and the C1 controls (U+007F to U+009F).
bool is_control_char(std::uint32_t code);

// Whether any character of the text is a control character.
bool has_control_char(std::string_view text);

// The first `n` characters that are not control characters, in order;
// skipped characters do not count.
std::string take_printable_chars(std::string_view text, std::size_t n);

}  // namespace zorv_client::auth
