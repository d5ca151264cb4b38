/*
 * Turns each reliable server message into one key=value line and limits how many of those lines
 * reach the stream. The message's variant index ties it together: it picks the overload that words
 * the line, the rate that admits it and the word that names its kind in a summary. Writing asks
 * the rate first and formats only admitted messages, while flushing reports counts that no later
 * message of that kind has brought out.
 */
#include "zorv_client/diag/reliable_downlink_log.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "zorv_client/common/env_flags.hpp"
#include "zorv_client/common/escaping.hpp"

namespace zorv_client {
namespace {

using namespace zorv_protocol;

// The emptiness test looks at the sanitized text, not the input, so a key is followed by "-"
// whenever nothing is left to print.
std::string clean(std::string_view text) {
    std::string cleaned = sanitize_log_value(text, clean_log_value_characters);
    return cleaned.empty() ? std::string("-") : cleaned;
}

// An absent text and an empty one both print "-", so the line does not tell them apart.
std::string clean_optional(const std::optional<std::string>& text) { return text ? clean(*text) : std::string("-"); }

// A reject code's wire text; control characters of an unknown code are
// escaped, everything else is kept as received, up to the cut.
std::string code_text(const ServerRejectCode& code) { return escaped_cut(code.text()); }

// Returns a char rather than a bool or int, so that adding it to a string appends the digit
// itself.
char flag(bool present) { return present ? '1' : '0'; }

// std::visit needs a call that fits every alternative, so a new message kind without a fitting
// overload stops the build.
struct LineOf {
    std::string operator()(const ServerAck& ack) const {
        // The ack's detail is printed only here; with an assignment the three ids take its place.
        if (!ack.spawn_assignment) return "kind=ack spawn_assignment=0 detail=" + clean(ack.detail);
        const SpawnAssignment& a = *ack.spawn_assignment;
        return "kind=ack spawn_assignment=1 aircraft=" + clean(a.aircraft_id) + " field=" + clean(a.field_id) +
               " slot=" + clean(a.slot_id);
    }
    std::string operator()(const ServerReject& reject) const {
        // Only the presence of the detail and the spawn rejection is logged, not their content.
        return "kind=reject reason=" + code_text(reject.reason) + " detail_present=" + flag(reject.detail.has_value()) +
               " spawn_rejection=" + flag(reject.spawn_rejection.has_value());
    }
    std::string operator()(const ServerAuthenticationAck&) const { return "kind=auth_ack"; }
    std::string operator()(const ServerAuthenticationReject& reject) const {
        return "kind=auth_reject code=" + code_text(reject.code) + " detail_present=" + flag(reject.detail.has_value());
    }
    std::string operator()(const ServerChatMessage&) const { return "kind=chat"; }
    std::string operator()(const LeaderboardSnapshot& board) const {
        return "kind=leaderboard_snapshot rows=" + std::to_string(board.rows.size());
    }
    std::string operator()(const ServerNotice& notice) const { return "kind=notice detail=" + clean(notice.detail); }
    std::string operator()(const SessionLifecycleNotice& notice) const {
        return "kind=session_lifecycle session=" + clean(notice.session_id) + " state=" +
               std::string(log_name(notice.state)) + " detail=" + clean_optional(notice.detail);
    }
    std::string operator()(const zorv_protocol::json::Boxed<ReplayCaptureStatus>& boxed) const {
        const ReplayCaptureStatus& status = *boxed;
        return "kind=replay_status session=" + clean(status.session_id) + " state=" +
               std::string(log_name(status.state)) + " capture=" + clean_optional(status.capture_id) +
               " degraded=" + flag(status.degraded);
    }
};

}  // namespace

std::string reliable_downlink_line(const ServerReliableMessage& message) {
    return "client_reliable_downlink " + std::visit(LineOf{}, message.value);
}

void log_reliable_downlink(const ServerReliableMessage& message, std::ostream& err) {
    err << reliable_downlink_line(message) << '\n';
}

namespace {

// The kinds' words on the wire, in the order of the message's variants.
constexpr auto reliable_kind_words = zorv_protocol::json::description<ServerReliableMessage>().words;
// Both arrays are indexed by the variant index. This checks their sizes, not that the words are in
// variant order.
static_assert(reliable_kind_words.size() == reliable_message_kinds);

// The index only drives the pack expansion: `(void)I` drops it and the comma yields an equal
// LineRate for each slot, so LineRate needs no default constructor.
template <std::size_t... I>
std::array<LineRate, reliable_message_kinds> console_rates(std::index_sequence<I...>) {
    return {((void)I, LineRate(console_lines_per_kind_per_second))...};
}

// A count of zero writes nothing, so callers pass on whatever the rate returns without testing it.
void write_left_out(std::ostream& err, std::size_t kind, std::uint64_t count, const LineRate& rate) {
    if (count == 0) return;
    err << left_out_line("client_reliable_downlink/" + std::string(reliable_kind_words[kind]), count,
                         rate.limit_per_second())
        << '\n';
}

}  // namespace

ReliableDownlinkLog::ReliableDownlinkLog() : rates_(console_rates(std::make_index_sequence<reliable_message_kinds>())) {}

void ReliableDownlinkLog::write(const ServerReliableMessage& message, LogInstant now, std::ostream& err) {
    const std::size_t kind = message.value.index();
    const LineRate::Verdict verdict = rates_[kind].admit(now);
    // The summary goes out before the current line, so the console reads in order of time.
    write_left_out(err, kind, verdict.left_out_before, rates_[kind]);
    if (verdict.write) log_reliable_downlink(message, err);
}

void ReliableDownlinkLog::flush(LogInstant now, std::ostream& err) {
    for (std::size_t kind = 0; kind < rates_.size(); ++kind)
        write_left_out(err, kind, rates_[kind].take_left_out(now), rates_[kind]);
}

}  // namespace zorv_client
