/*
 * Checks, repairs, trims and splits text by walking it one UTF-8 sequence at a time. The walks ask
 * utf8_sequence_length for the length at a byte position and take zero as an invalid sequence,
 * which is then reported, replaced, stopped at or kept inside a part. Positions are byte offsets,
 * not characters, and the trimmed or split results are views that need the caller's text to stay
 * alive.
 */
#include "zorv_assets/utf8_text.hpp"

#include "zorv_json/utf8.hpp"

namespace zorv_assets {

namespace {
// Passes the count of bytes left from i, so that the length is judged within the text. The caller
// keeps i at or below text.size(), as the unsigned subtraction would wrap otherwise.
std::size_t sequence_at(std::string_view text, std::size_t i) {
    auto data = reinterpret_cast<const unsigned char*>(text.data());
    return zorv_protocol::json::utf8_sequence_length(data + i, text.size() - i);
}
}  // namespace

std::optional<std::string> utf8_error(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = sequence_at(text, i);
        if (n == 0) return "invalid utf-8 sequence at byte offset " + std::to_string(i);
        i += n;
    }
    return std::nullopt;
}

std::string lossy_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = sequence_at(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Move on by one byte, so that the next one can start a sequence of its own:
            // "a\xFF\xFFb" gives a, two replacement characters and b.
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

}  // namespace zorv_assets

namespace zorv_assets {

bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view text) {
    auto data = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t n = zorv_protocol::json::utf8_sequence_length(data + begin, text.size() - begin);
        if (n == 0 || !is_unicode_white_space(zorv_protocol::json::utf8_scalar(data + begin, n))) break;
        begin += n;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last sequence.
        std::size_t start = end - 1;
        while (start > begin && (data[start] & 0xC0) == 0x80 && end - start < 4) --start;
        std::size_t n = zorv_protocol::json::utf8_sequence_length(data + start, end - start);
        // Demanding that n reaches exactly to end refuses a zero length as well as stray bytes
        // after a shorter sequence. For a trailing E3 80 80, start stops at E3, n is 3 and U+3000
        // is cut off.
        if (n != end - start || !is_unicode_white_space(zorv_protocol::json::utf8_scalar(data + start, n))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_on_unicode_white_space(std::string_view text) {
    auto data = reinterpret_cast<const unsigned char*>(text.data());
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = zorv_protocol::json::utf8_sequence_length(data + i, text.size() - i);
        if (n != 0 && is_unicode_white_space(zorv_protocol::json::utf8_scalar(data + i, n))) {
            if (i > start) parts.push_back(text.substr(start, i - start));
            i += n;
            // With two separators in a row i still equals start at the second one, so no empty
            // part is added.
            start = i;
        } else {
            i += n == 0 ? 1 : n;
        }
    }
    if (i > start) parts.push_back(text.substr(start, i - start));
    return parts;
}

}  // namespace zorv_assets
