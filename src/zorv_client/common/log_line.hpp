// Diagnostic lines: a run of space-separated words, mostly key=value pairs
// after an event name ("client_network_connect addr=... server_name=..."),
// built here and handed whole to a sink the caller supplies. A run passes
// the standard-error sink; tests pass one that keeps the lines.
#pragma once

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "zorv_client/common/escaping.hpp"

namespace zorv_client {

// Receives one line without its line feed.
using LogSink = std::function<void(std::string_view line)>;

// The process's sink: the line and a line feed on standard error, flushed.
// The line's controls are escaped (`escape_controls`) as a whole, so that a
// value its builder left raw still cannot end the line or act on the
// terminal; a line built with `LogLine` is written as it is. A line longer
// than max_log_line_bytes once escaped is cut (`escape_log_line_into`).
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
    // text from outside can end the line or act on a terminal, and it is cut
    // to max_logged_value_bytes; callers that want a value safe for parsing
    // too sanitise it (`sanitize_log_value`).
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

// ------------------------------------------------------------ line rates
//
// A server decides how often the client logs what it sent: every reliable
// message, chat line and roster change writes a line, and a server can send
// thousands a second. The writers of such lines bound them per kind with a
// LineRate each: at most so many lines of the kind in a second, then one
// summary line with how many were left out.

using LogInstant = std::chrono::steady_clock::time_point;
// The clock a writer reads; a test gives a scripted one.
using LogClock = std::function<LogInstant()>;

// Lines of a kind that is always on (a reliable message's line, a chat
// event): a person reads a console at a few lines a second, and a real
// session writes a few of these a minute; 20 a second shows a burst whole
// and a flood as 20 lines and a count.
inline constexpr std::uint32_t console_lines_per_kind_per_second = 20;
// Lines of an opt-in trace or log whose lines follow the server's ticks (the
// attribution and ground-contact traces, the timing logs): the server ticks
// 60 times a second, and four lines a tick leave room for the bursts of a
// session's start and of a pass that catches up.
inline constexpr std::uint32_t trace_lines_per_kind_per_second = 240;

// The line that sums up a second's lines left out:
// "log_lines_left_out line=<line> lines=<count> limit_per_second=<limit>",
// `line` being the first word of the lines left out (with a qualifier after
// a '/' where one kind of line has several kinds).
std::string left_out_line(std::string_view line, std::uint64_t count, std::uint32_t limit_per_second);
// The most of `line` it keeps: a kind's word is a few dozen bytes.
inline constexpr std::size_t max_left_out_kind_bytes = 64;
// Its length at most: the words (24 + 7 + 18 bytes), `line` cut to 64
// bytes with its cut mark, and the two numbers (20 and 10 digits).
inline constexpr std::size_t max_left_out_line_bytes =
    24 + max_left_out_kind_bytes + max_cut_mark_bytes + 7 + 20 + 18 + 10;

// At most `limit` lines in each second of one kind of line. A second starts
// with the first line after the last second ended, so a kind that writes
// nothing costs nothing; instants come from the writer, so tests script
// them.
class LineRate {
public:
    explicit LineRate(std::uint32_t limit_per_second) : limit_(limit_per_second) {}

    // What a line at `now` does: whether it is written, and how many lines
    // the second before it left out (to be summed up before it; 0 when
    // none or when that second has not ended).
    struct Verdict {
        bool write = false;
        std::uint64_t left_out_before = 0;
    };
    Verdict admit(LogInstant now);

    // The count of lines left out by a second that has ended by `now`, once
    // (0 when none, or while the second runs); for a writer that sums up at
    // its own times too, not only at its next line.
    std::uint64_t take_left_out(LogInstant now);

    std::uint32_t limit_per_second() const { return limit_; }

private:
    std::uint32_t limit_;
    std::optional<LogInstant> second_start_;
    std::uint32_t written_ = 0;
    std::uint64_t left_out_ = 0;
};

}  // namespace zorv_client
