/*
 * Builds key=value diagnostic lines, writes them to standard error and bounds how many of one kind
 * go out in a second. LogLine escapes and cuts each value as it is appended, and the writers
 * escape and cut the finished line as a whole. LineRate does only the counting; its caller passes
 * the count to left_out_line for the summary.
 */
#include "zorv_client/common/log_line.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "zorv_client/common/escaping.hpp"

namespace zorv_client {

void write_log_line_to_stderr(std::string_view line) {
    std::string text;
    text.reserve(std::min(line.size(), max_log_line_bytes) + 1);
    escape_log_line_into(text, line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void write_log_text_to_stderr(std::string_view text) {
    if (text.ends_with('\n')) text.remove_suffix(1);
    write_log_line_to_stderr(text);
}

LogLine& LogLine::word(std::string_view text) {
    if (!text_.empty()) text_ += ' ';
    text_.append(text);
    return *this;
}

LogLine& LogLine::add(std::string_view key, std::string_view value) {
    if (!text_.empty()) text_ += ' ';
    text_.append(key);
    text_ += '=';
    escape_controls_cut_into(text_, value, max_logged_value_bytes);
    return *this;
}

std::string left_out_line(std::string_view line, std::uint64_t count, std::uint32_t limit_per_second) {
    std::string text = "log_lines_left_out line=";
    escape_controls_cut_into(text, line, max_left_out_kind_bytes);
    text += " lines=";
    text += std::to_string(count);
    text += " limit_per_second=";
    text += std::to_string(limit_per_second);
    return text;
}

std::uint64_t LineRate::take_left_out(LogInstant now) {
    if (!second_start_ || now - *second_start_ < std::chrono::seconds(1)) return 0;
    second_start_.reset();
    written_ = 0;
    return std::exchange(left_out_, 0);
}

LineRate::Verdict LineRate::admit(LogInstant now) {
    Verdict verdict;
    // Comes before the counting, because it clears written_ once the old second has ended. With a
    // limit of 20 and 25 lines in one second, the first line a second later is written and carries
    // left_out_before 5.
    verdict.left_out_before = take_left_out(now);
    if (!second_start_) second_start_ = now;
    if (written_ < limit_) {
        ++written_;
        verdict.write = true;
    } else {
        ++left_out_;
    }
    return verdict;
}

}  // namespace zorv_client
