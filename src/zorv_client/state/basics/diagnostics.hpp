// Where the session model's diagnostic lines go and where its trace
// switches are read: standard error and the process environment in a run,
// a buffer and a fixed table in tests.
#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "zorv_client/common/environment.hpp"
#include "zorv_client/common/log_line.hpp"

namespace zorv_client::state {

// The session model's lines are set off by what the server sends (a chat
// line, a rejection, a roster change, every update of the player's
// aircraft), so their writer bounds them: each line is escaped and cut to
// max_log_line_bytes (`escape_log_line_into`), and of each kind (a line's first word, up to a space
// or '=') at most console_lines_per_kind_per_second are written a second,
// trace_lines_per_kind_per_second for the opt-in traces. The lines a
// second left out are summed up in one "log_lines_left_out" line, written
// before the first line after that second (of any kind) or at `flush`.
class StateLineWriter {
public:
    // Receives one whole line, ending in a line feed.
    using LineSink = std::function<void(std::string_view)>;

    template <class Sink>
        requires(!std::same_as<std::remove_cvref_t<Sink>, StateLineWriter> && std::constructible_from<LineSink, Sink>)
    StateLineWriter(Sink sink, LogClock clock = &std::chrono::steady_clock::now)
        : sink_(std::move(sink)), clock_(std::move(clock)) {}

    // Writes one line (its own final line feed, if any, is kept as its end).
    void operator()(std::string_view line);
    // Writes the summaries of the seconds that have ended.
    void flush();

private:
    struct KindRate {
        std::string kind;
        LineRate rate;
    };
    LineRate& rate_of(std::string_view kind);
    void write_left_out(LogInstant now);

    LineSink sink_;
    LogClock clock_;
    // The kinds seen so far, in order, at most max_line_kinds; every kind
    // after that is counted as "other".
    std::vector<KindRate> rates_;
};

// The kinds of line one writer keeps apart: the model writes three
// (client_chat_event and the two traces); a kind beyond the table is
// counted with the others, so that no text decides how much is kept.
inline constexpr std::size_t max_line_kinds = 8;

// The most bytes a second the model's always-on lines (client_chat_event)
// write, with the traces off: their lines and one summary.
inline constexpr std::size_t state_console_bytes_per_second =
    console_lines_per_kind_per_second * (max_log_line_bytes + 1) + max_left_out_line_bytes + 1;

struct StateDiagnostics {
    // Receives one whole line, ending in a line feed.
    using LineSink = StateLineWriter::LineSink;

    Environment environment = Environment::process();
    StateLineWriter error_line = StateLineWriter(write_standard_error);

    // Whether the opt-in switch `name` is on at this moment (read afresh on
    // every call).
    bool switched_on(std::string_view name) const;

    static void write_standard_error(std::string_view line);
};

}  // namespace zorv_client::state
