// Diagnostic lines: a run of space-separated words, mostly key=value pairs
// after an event name ("client_network_connect addr=... server_name=..."),
// built here and handed whole to a sink the caller supplies. A run passes
// the standard-error sink; tests pass one that keeps the lines.
#pragma once

#include <concepts>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace zorv_client {

// Receives one line without its line feed.
using LogSink = std::function<void(std::string_view line)>;

// The process's sink: the line and a line feed on standard error, flushed.
// The line's controls are escaped (`escape_controls`) as a whole, so that a
// value its builder left raw still cannot end the line or act on the
// terminal; a line built with `LogLine` is written as it is.
void write_log_line_to_stderr(std::string_view line);
// For sinks whose lines already end in a line feed: one such line on
// standard error, flushed, escaped as above but for its final line feed.
void write_log_text_to_stderr(std::string_view text);

class LogLine {
public:
    LogLine() = default;
    // A line that starts with the word `event`.
    explicit LogLine(std::string_view event) : text_(event) {}

    // Appends " key=value" (no leading space on an empty line). The value's
    // control characters are escaped (`escape_controls`), so that no
    // text from outside can end the line or act on a terminal; callers that
    // want a value safe for parsing too sanitise it (`sanitize_log_value`).
    LogLine& add(std::string_view key, std::string_view value);
    LogLine& add(std::string_view key, const char* value) { return add(key, std::string_view(value)); }
    LogLine& add(std::string_view key, const std::string& value) { return add(key, std::string_view(value)); }
    // "true" or "false".
    LogLine& add(std::string_view key, bool value) { return add(key, std::string_view(value ? "true" : "false")); }
    // Numbers as std::to_string writes them (integers in decimal, floating
    // point with six decimals).
    template <class N>
        requires(std::is_arithmetic_v<N> && !std::same_as<N, bool> && !std::same_as<N, char>)
    LogLine& add(std::string_view key, N value) {
        return add(key, std::string_view(std::to_string(value)));
    }
    // Appends a word that is not a key=value pair.
    LogLine& word(std::string_view text);

    const std::string& text() const { return text_; }
    void emit(const LogSink& sink) const { sink(text_); }

private:
    std::string text_;
};

}  // namespace zorv_client
