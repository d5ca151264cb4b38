#include "zorv_client/hud/text_fit.hpp"

#include <vector>

#include "zorv_assets/utf8_text.hpp"
#include "zorv_client/hud/text.hpp"
#include "zorv_client/hud/utf8_walk.hpp"

namespace zorv_client {
namespace {

void uppercase_ascii(std::string& text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

struct Character {
    std::size_t begin;  // byte offsets in the text
    std::size_t end;
    char32_t value;
};

std::vector<Character> characters_of(std::string_view text) {
    std::vector<Character> out;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t begin = pos;
        char32_t value = text::next_scalar(text, pos);
        out.push_back(Character{begin, pos, value});
    }
    return out;
}

}  // namespace

std::string truncate_uppercase(std::string_view text, std::size_t max_characters) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < max_characters && pos < text.size(); ++n) text::next_scalar(text, pos);
    std::string out(text.substr(0, pos));
    uppercase_ascii(out);
    return out;
}

std::string truncate_to_width_uppercase(std::string_view text, std::int32_t max_width, std::int32_t scale) {
    // The width depends on the number of characters only, so measuring the
    // count of each longer prefix is measuring the prefix itself.
    std::size_t pos = 0;
    for (std::size_t count = 1; pos < text.size(); ++count) {
        if (text::text_width_of_count(count, scale) > max_width) break;
        text::next_scalar(text, pos);
    }
    std::string out(text.substr(0, pos));
    uppercase_ascii(out);
    return out;
}

std::string truncate_to_width_preserve_case(std::string_view text, std::int32_t max_width, std::int32_t scale) {
    if (text.empty()) return {};
    if (text::text_width(text, scale) <= max_width) return std::string(text);
    // Compared as unsigned, so a negative maximum does not give up here.
    if (static_cast<std::uint32_t>(text::text_width_of_count(3, scale)) > static_cast<std::uint32_t>(max_width))
        return {};
    const std::vector<Character> chars = characters_of(text);
    std::size_t cut = 0;
    for (std::size_t length = 1; length <= chars.size(); ++length) {
        if (text::text_width_of_count(length + 3, scale) > max_width) break;
        cut = length;
    }
    if (cut > 0) {
        // Nearest white space among the eight characters before the last
        // one kept.
        for (std::size_t back = 2; back <= 9 && back <= cut; ++back) {
            std::size_t j = cut - back;
            if (zorv_assets::is_unicode_white_space(chars[j].value)) {
                cut = j + 1;
                break;
            }
        }
    }
    while (cut > 0 && zorv_assets::is_unicode_white_space(chars[cut - 1].value)) --cut;
    std::string out(text.substr(0, cut == 0 ? 0 : chars[cut - 1].end));
    out += "...";
    return out;
}

}  // namespace zorv_client
