// Small text helpers shared by the client's parsers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorv_client {

// Whether the character has the Unicode White_Space property.
bool is_unicode_whitespace(std::uint32_t code);

// `text` without the Unicode white space (White_Space property) at both ends.
// Bytes that are not valid UTF-8 are never removed.
std::string_view trim_whitespace(std::string_view text);

// The ASCII letters A-Z in lower case; every other byte unchanged.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A copy with the ASCII letters A-Z turned to lower case; every other byte
// unchanged.
std::string ascii_lowercase(std::string_view text);

// Whether the two texts are equal when ASCII letters are compared without
// regard to case.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// `text` cut to at most `limit` bytes. A cut that would fall inside a UTF-8
// sequence moves back to its start, over at most three continuation bytes
// (the most one sequence has), so that it costs the same whatever the text.
std::string_view utf8_prefix(std::string_view text, std::size_t limit);

// `text` cut in place to `utf8_prefix(text, limit)`, holding no more heap
// than what it keeps: a text over the limit, or one whose buffer is larger
// than the limit (and than a short text's inline buffer), becomes a new
// string of exactly the kept bytes. A resize, or a shrink_to_fit (which the
// library may ignore), would leave the cut text holding the whole buffer it
// was read into: a text kept for the session must not hold a frame.
void cut_utf8(std::string& text, std::size_t limit);

// A 32-bit float from the untrimmed text: optional sign, decimal digits
// with an optional fraction and exponent, or "inf", "infinity", "nan" in
// any letter case. Values beyond the range become infinite.
std::optional<float> parse_f32_text(std::string_view text);

}  // namespace zorv_client
