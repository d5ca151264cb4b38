#include "zorv_client/hud/text_fit.hpp"

#include <array>

#include "zorv_assets/utf8_text.hpp"
#include "zorv_client/hud/text.hpp"
#include "zorv_client/hud/utf8_walk.hpp"

namespace zorv_client {
namespace {

// One character of a text being cut: its value and the end of the text
// kept when the cut falls right after it (trailing white space dropped).
struct KeptCharacter {
    char32_t value = 0;
    std::size_t solid_end = 0;
};

}  // namespace

void uppercase_ascii(std::string& text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

std::string truncate_uppercase(std::string_view text, std::size_t max_characters) {
    std::string out(prefix_of_characters(text, max_characters));
    uppercase_ascii(out);
    return out;
}

std::string_view prefix_of_characters(std::string_view text, std::size_t max_characters) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < max_characters && pos < text.size(); ++n) text::next_scalar(text, pos);
    return text.substr(0, pos);
}

std::size_t characters_starting_within(std::int64_t width, std::int32_t scale) {
    if (width <= 0) return 0;
    const std::int64_t advance = 6 * std::int64_t{scale < 1 ? 1 : scale};
    return static_cast<std::size_t>((width + advance - 1) / advance);
}

BoundedLine& BoundedLine::operator+=(std::string_view piece) {
    std::size_t pos = 0;
    for (; room_ > 0 && pos < piece.size(); --room_) text::next_scalar(piece, pos);
    text_ += piece.substr(0, pos);
    if (pos < piece.size()) cut_ = true;
    return *this;
}

std::string truncate_to_width_uppercase(std::string_view text, std::int32_t max_width, std::int32_t scale) {
    // The width depends on the number of characters only, so measuring the
    // count of each longer prefix is measuring the prefix itself. Without a
    // positive scale widths never grow and every text would fit: the cut
    // is then by the width at scale 1, which is what the font draws.
    const std::int32_t measured = scale < 1 ? 1 : scale;
    std::size_t pos = 0;
    for (std::size_t count = 1; pos < text.size(); ++count) {
        if (text::text_width_of_count(count, measured) > max_width) break;
        text::next_scalar(text, pos);
    }
    std::string out(text.substr(0, pos));
    uppercase_ascii(out);
    return out;
}

std::string truncate_to_width_preserve_case(std::string_view text, std::int32_t max_width, std::int32_t scale) {
    if (text.empty()) return {};
    if (text::text_width_up_to(text, scale, max_width) <= max_width) return std::string(text);
    // Compared as unsigned, so a negative maximum does not give up here.
    if (static_cast<std::uint32_t>(text::text_width_of_count(3, scale)) > static_cast<std::uint32_t>(max_width))
        return {};

    // The longest prefix that fits with the dots, walked once. Only the
    // last characters of it can matter to the word boundary, so only they
    // are kept: the cost is that of what fits, whatever the text's length.
    constexpr std::size_t kept = 10;
    std::array<KeptCharacter, kept> recent{};
    std::size_t cut = 0;
    std::size_t solid_end = 0;  // the end of the last character that is not white space
    for (std::size_t pos = 0; pos < text.size() && text::text_width_of_count(cut + 1 + 3, scale) <= max_width;) {
        const char32_t value = text::next_scalar(text, pos);
        if (!zorv_assets::is_unicode_white_space(value)) solid_end = pos;
        recent[cut % kept] = KeptCharacter{value, solid_end};
        ++cut;
    }
    if (cut > 0) {
        // Nearest white space among the eight characters before the last
        // one kept.
        for (std::size_t back = 2; back <= 9 && back <= cut; ++back) {
            const std::size_t j = cut - back;
            if (zorv_assets::is_unicode_white_space(recent[j % kept].value)) {
                cut = j + 1;
                break;
            }
        }
    }
    // Without its trailing white space.
    std::string out(text.substr(0, cut == 0 ? 0 : recent[(cut - 1) % kept].solid_end));
    out += "...";
    return out;
}

}  // namespace zorv_client
