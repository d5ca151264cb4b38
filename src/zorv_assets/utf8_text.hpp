// UTF-8 checks for texts read from bundle files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorv_assets {

// None for valid UTF-8, otherwise a text naming the byte offset of the first
// invalid sequence.
std::optional<std::string> utf8_error(std::string_view text);

// The text with every invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view text);

}  // namespace zorv_assets

namespace zorv_assets {

// True for the code points of Unicode's White_Space property.
bool is_unicode_white_space(char32_t c);
// The text without leading and trailing Unicode white space.
std::string_view trim_unicode_white_space(std::string_view text);
// The parts of the text between runs of Unicode white space, empty parts
// left out. Bytes that are not valid UTF-8 never separate.
std::vector<std::string_view> split_on_unicode_white_space(std::string_view text);

}  // namespace zorv_assets
