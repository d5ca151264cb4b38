/*
 * Trims, compares, parses and cuts text held as UTF-8 bytes. Trimming decodes one character at a
 * time from each end and tests it for white space, while case folding touches ASCII letters only.
 * The float parser checks the grammar itself before std::from_chars computes the value.
 */
#include "zorv_client/common/text_util.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "zorv_json/utf8.hpp"

namespace zorv_client {

bool is_unicode_whitespace(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

// Joins the payload bits of an n-byte sequence without checking them, so whitespace_at calls it
// only after utf8_sequence_length gave a nonzero length. The bytes E2 80 83 give 0x2003, which
// counts as white space.
std::uint32_t decode(const unsigned char* s, std::size_t n) {
    switch (n) {
        case 1: return s[0];
        case 2: return (std::uint32_t(s[0] & 0x1F) << 6) | (s[1] & 0x3F);
        case 3: return (std::uint32_t(s[0] & 0x0F) << 12) | (std::uint32_t(s[1] & 0x3F) << 6) | (s[2] & 0x3F);
        default:
            return (std::uint32_t(s[0] & 0x07) << 18) | (std::uint32_t(s[1] & 0x3F) << 12) |
                   (std::uint32_t(s[2] & 0x3F) << 6) | (s[3] & 0x3F);
    }
}

// Length of the white-space character starting at byte i, or 0.
std::size_t whitespace_at(std::string_view text, std::size_t i) {
    auto data = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = zorv_protocol::json::utf8_sequence_length(data + i, text.size() - i);
    if (n == 0) return 0;
    return is_unicode_whitespace(decode(data + i, n)) ? n : 0;
}

}  // namespace

std::string_view trim_whitespace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t n = whitespace_at(text, begin);
        if (n == 0) break;
        begin += n;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last character.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        std::size_t n = whitespace_at(text, start);
        // The character found must end exactly at `end`, or the tail is not one whole character
        // and stays. For a space followed by a stray byte 80, start steps back to the space, n is
        // 1, and start + 1 falls short of `end`.
        if (n == 0 || start + n != end) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string ascii_lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

std::optional<float> parse_f32_text(std::string_view text) {
    bool negative = false;
    // The sign comes off here because std::from_chars refuses a leading '+', and it is put back on
    // return. A second sign, as in "+-1", leaves no mantissa digit and fails below.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (equals_ignoring_ascii_case(text, "inf") || equals_ignoring_ascii_case(text, "infinity"))
        return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    if (equals_ignoring_ascii_case(text, "nan")) return std::numeric_limits<float>::quiet_NaN();
    // digits [. digits] [e [sign] digits], at least one mantissa digit.
    std::size_t i = 0, digits = 0;
    auto is_digit = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    while (is_digit(i)) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (is_digit(i)) ++i, ++digits;
    }
    // The count covers both sides of the point, so "5." and ".5" pass, while "." and an empty text
    // fail.
    if (digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponent_digits = 0;
        while (is_digit(i)) ++i, ++exponent_digits;
        if (exponent_digits == 0) return std::nullopt;
    }
    // Anything left over refuses the whole text, white space included: "1.5 " gives no value.
    if (i != text.size()) return std::nullopt;
    float value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too large becomes infinite, too small zero, as rounding does.
        double wide = 0;
        std::from_chars(text.data(), text.data() + text.size(), wide);
        value = std::isinf(wide) || std::fabs(wide) > 1.0 ? std::numeric_limits<float>::infinity() : 0.0f;
    } else if (ec != std::errc() || ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::string_view utf8_prefix(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    auto continuation_byte = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    std::size_t end = limit;
    // text[end] is the first byte dropped; if it is a continuation byte, the cut lies inside a
    // sequence. For the bytes 61 C3 A9 and a limit of 2, A9 moves the cut back to 1, and only 61
    // is kept.
    for (int back = 0; back < 3 && end > 0 && continuation_byte(text[end]); ++back) --end;
    return text.substr(0, end);
}

void cut_utf8(std::string& text, std::size_t limit) {
    // A short text's own buffer (15 bytes in libstdc++), which no cut gives back.
    const std::size_t inline_capacity = std::string().capacity();
    // The capacity counts as well as the size: 10 bytes in a 64 KiB buffer under a limit of 100
    // are copied although nothing is cut. Without the inline capacity in the test, a short text
    // under a very small limit would be copied on each call for no gain.
    if (text.size() <= limit && text.capacity() <= std::max(limit, inline_capacity)) return;
    // Swapped, not assigned: assigning a short text keeps the old buffer.
    std::string kept(utf8_prefix(text, limit));
    text.swap(kept);
}

}  // namespace zorv_client
