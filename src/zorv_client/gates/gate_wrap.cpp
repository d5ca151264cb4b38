/*
 * Breaks a text into lines that fit a width, measured by character count at a given scale. Leading
 * white space or a quote mark is split off first and put before each line. The remaining words are
 * packed greedily with single spaces, and a word too wide for a line is cut between characters.
 */
#include <cstddef>

#include "zorv_client/common/text_util.hpp"
#include "zorv_client/gates/gate_blocks.hpp"
#include "zorv_client/hud/text.hpp"
#include "zorv_client/hud/utf8_walk.hpp"

namespace zorv_client::gates {

namespace {

// Byte length of the white-space character at `at`, or 0.
std::size_t whitespace_at(std::string_view text, std::size_t at) {
    std::size_t next = at;
    char32_t c = text::next_scalar(text, next);
    // A malformed byte reads as U+FFFD, which is not white space.
    return is_unicode_whitespace(c) ? next - at : 0;
}

// A line under construction: its text and its length in characters.
struct Line {
    std::string text;
    std::size_t chars = 0;
    bool empty() const { return chars == 0; }
};

}  // namespace

std::string_view leading_whitespace(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size()) {
        std::size_t n = whitespace_at(text, end);
        if (n == 0) break;
        end += n;
    }
    return text.substr(0, end);
}

std::vector<std::string> wrap_native_gate_text_with_case(std::string_view input, std::int32_t max_width,
                                                         std::int32_t scale, bool upper_case) {
    if (input.empty()) return {std::string()};
    std::string folded;
    std::string_view source = input;
    if (upper_case) {
        folded.assign(input);
        // Only ASCII letters change, so multi-byte characters stay intact.
        for (char& c : folded) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        source = folded;
    }

    std::string_view prefix = leading_whitespace(source);
    std::string_view body = source.substr(prefix.size());
    // Indentation before the mark is dropped: "  >  hi" gives the prefix "> " and the body "hi".
    if (body.starts_with('>')) {
        prefix = "> ";
        body.remove_prefix(1);
        body.remove_prefix(leading_whitespace(body).size());
    }
    std::size_t prefix_chars = 0;
    for (std::size_t i = 0; i < prefix.size(); text::next_scalar(prefix, i)) ++prefix_chars;

    // The prefix stands on each line, so it takes its share of the width each time.
    auto fits = [&](std::size_t chars) { return text::text_width_of_count(prefix_chars + chars, scale) <= max_width; };

    std::vector<std::string> lines;
    Line line;
    auto emit = [&] {
        lines.push_back(std::string(prefix) + line.text);
        line = {};
    };

    std::size_t at = 0;
    while (at < body.size()) {
        // Skip a run of white space, then take the word up to the next one.
        if (std::size_t n = whitespace_at(body, at); n != 0) {
            at += n;
            continue;
        }
        std::size_t word_start = at;
        std::size_t word_chars = 0;
        while (at < body.size() && whitespace_at(body, at) == 0) {
            text::next_scalar(body, at);
            ++word_chars;
        }
        std::string_view word = body.substr(word_start, at - word_start);

        // A joined word costs one more character for the space: "ab" and "cde" need 2 + 1 + 3 = 6.
        std::size_t candidate_chars = line.empty() ? word_chars : line.chars + 1 + word_chars;
        if (fits(candidate_chars)) {
            if (!line.empty()) line.text += ' ';
            line.text += word;
            line.chars = candidate_chars;
            continue;
        }
        if (!line.empty()) emit();
        // The line is empty here, so a word that fits alone stays whole. The last piece of a cut
        // word stays open for the next word.
        for (std::size_t i = 0; i < word.size();) {
            std::size_t char_start = i;
            text::next_scalar(word, i);
            // An empty line takes one character even if it is too wide, so a tiny width still
            // makes progress.
            if (!line.empty() && !fits(line.chars + 1)) emit();
            line.text += word.substr(char_start, i - char_start);
            ++line.chars;
        }
    }
    if (!line.empty()) emit();
    return lines;
}

}  // namespace zorv_client::gates
