// Cutting text to a number of characters or to a pixel width of the 5x7
// font, for labels, panels and chat lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorv_client {

// The first `max_characters` characters, a-z turned to A-Z.
std::string truncate_uppercase(std::string_view text, std::size_t max_characters);

// The text with a-z turned to A-Z, cut to its longest prefix whose width
// at `scale` is at most `max_width`. No ellipsis.
std::string truncate_to_width_uppercase(std::string_view text, std::int32_t max_width, std::int32_t scale);

// The text unchanged when it fits; else a prefix, cut at a word boundary
// when one lies within eight characters before the cut, without trailing
// white space, followed by "...". Empty when not even "..." fits.
std::string truncate_to_width_preserve_case(std::string_view text, std::int32_t max_width, std::int32_t scale);

}  // namespace zorv_client
