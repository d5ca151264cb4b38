#include "zorv_client/common/log_line.hpp"

#include <cstdio>

#include "zorv_client/common/env_flags.hpp"

namespace zorv_client {

void write_log_text_to_stderr(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void write_log_line_to_stderr(std::string_view line) {
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line);
    text += '\n';
    write_log_text_to_stderr(text);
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
    append_escaping_controls(text_, value);
    return *this;
}

}  // namespace zorv_client
