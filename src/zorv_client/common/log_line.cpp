#include "zorv_client/common/log_line.hpp"

#include <cstdio>

#include "zorv_client/common/escaping.hpp"

namespace zorv_client {

void write_log_line_to_stderr(std::string_view line) {
    std::string text;
    text.reserve(line.size() + 1);
    escape_controls_into(text, line);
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
    escape_controls_into(text_, value);
    return *this;
}

}  // namespace zorv_client
