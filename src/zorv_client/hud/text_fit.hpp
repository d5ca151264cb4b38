// Cutting text to a number of characters or to a pixel width of the 5x7
// font, for labels, panels and chat lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

namespace zorv_client {

// Turns a-z to A-Z in place; every other byte stays.
void uppercase_ascii(std::string& text);

// The first `max_characters` characters, a-z turned to A-Z.
std::string truncate_uppercase(std::string_view text, std::size_t max_characters);

// The first `max_characters` characters, cut between characters as the
// font walks them (never inside one). Reads no further than it keeps.
std::string_view prefix_of_characters(std::string_view text, std::size_t max_characters);

// The number of characters of a text at `scale` (below 1: 1) that start
// inside `width` pixels from its left edge, the last possibly cut by the
// edge: no more of any text can show there, so a text cut to this many
// characters draws the same pixels inside the width as the whole text.
std::size_t characters_starting_within(std::int64_t width, std::int32_t scale);

// A bound on characters that never cuts: the default of the texts that
// take one.
inline constexpr std::size_t unlimited_characters = std::numeric_limits<std::size_t>::max();

// A line of texts appended one after another up to a number of
// characters: what would lie past it is left out, and never read, so a
// long piece costs what the line keeps.
class BoundedLine {
public:
    explicit BoundedLine(std::size_t max_characters) : room_(max_characters) {}
    BoundedLine& operator+=(std::string_view piece);
    // Whether some piece was cut or left out.
    bool cut() const { return cut_; }
    const std::string& text() const { return text_; }
    std::string take() { return std::move(text_); }

private:
    std::string text_;
    std::size_t room_;
    bool cut_ = false;
};

// The text with a-z turned to A-Z, cut to its longest prefix whose width
// at `scale` is at most `max_width`. No ellipsis.
std::string truncate_to_width_uppercase(std::string_view text, std::int32_t max_width, std::int32_t scale);

// The text unchanged when it fits; else a prefix, cut at a word boundary
// when one lies within eight characters before the cut, without trailing
// white space, followed by "...". Empty when not even "..." fits.
std::string truncate_to_width_preserve_case(std::string_view text, std::int32_t max_width, std::int32_t scale);

}  // namespace zorv_client
