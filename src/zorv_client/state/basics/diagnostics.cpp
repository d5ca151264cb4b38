/*
 * Bounds diagnostic output by kind: a line's first word picks a rate entry, made on first sight,
 * which admits or drops the line. Writing a line and flushing both start with the same pass over
 * the entries, which sends out the summaries that are due. The entries are changed without a lock,
 * so calls on one writer must not overlap.
 */
#include "zorv_client/state/basics/diagnostics.hpp"

#include <algorithm>
#include <array>

#include "zorv_client/common/env_flags.hpp"
#include "zorv_client/common/escaping.hpp"

namespace zorv_client::state {

namespace {

// The opt-in traces, which follow the server's ticks.
constexpr std::array<std::string_view, 2> trace_kinds = {"client_attribution_trace", "ground_contact_audio_trace"};
constexpr std::string_view other_kinds = "other";
// A kind is the line's first word; a longer first word is cut here.
constexpr std::size_t max_kind_bytes = 48;

std::string_view kind_of(std::string_view line) {
    // With no separator this is npos, which the min below turns into the cap.
    const std::size_t end = line.substr(0, max_kind_bytes).find_first_of(" =\n");
    return line.substr(0, std::min(end, max_kind_bytes));
}

std::uint32_t limit_of(std::string_view kind) {
    return std::ranges::find(trace_kinds, kind) != trace_kinds.end() ? trace_lines_per_kind_per_second
                                                                     : console_lines_per_kind_per_second;
}

}  // namespace

LineRate& StateLineWriter::rate_of(std::string_view kind) {
    auto found = std::ranges::find(rates_, kind, &KindRate::kind);
    // The last slot is kept for "other": with seven kinds held, an eighth is looked up under that
    // name instead.
    if (found == rates_.end() && rates_.size() + 1 >= max_line_kinds) {
        kind = other_kinds;
        found = std::ranges::find(rates_, kind, &KindRate::kind);
    }
    if (found != rates_.end()) return found->rate;
    rates_.push_back({std::string(kind), LineRate(limit_of(kind))});
    // A later push_back may move the entries, so the reference is for immediate use.
    return rates_.back().rate;
}

void StateLineWriter::write_left_out(LogInstant now) {
    for (KindRate& k : rates_) {
        if (const std::uint64_t count = k.rate.take_left_out(now); count != 0)
            sink_(left_out_line(k.kind, count, k.rate.limit_per_second()) + '\n');
    }
}

void StateLineWriter::operator()(std::string_view line) {
    const LogInstant now = clock_();
    // Runs before the new line is judged, so a summary precedes it and comes out even when the
    // line is refused.
    write_left_out(now);
    if (!rate_of(kind_of(line)).admit(now).write) return;
    if (line.ends_with('\n')) line.remove_suffix(1);
    std::string text;
    text.reserve(std::min(line.size(), max_log_line_bytes) + 1);
    escape_log_line_into(text, line);
    text += '\n';
    sink_(text);
}

void StateLineWriter::flush() { write_left_out(clock_()); }

bool StateDiagnostics::switched_on(std::string_view name) const {
    const auto value = environment.text(name);
    return value && truthy_env_value(std::string_view(*value));
}

void StateDiagnostics::write_standard_error(std::string_view line) { write_log_text_to_stderr(line); }

}  // namespace zorv_client::state
