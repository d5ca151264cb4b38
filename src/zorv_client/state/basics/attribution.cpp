/*
 * Formats attribution traces and join texts while limiting how much of a long text they take.
 * Trace values are cut, reduced to tokens and joined into one line, which goes to the diagnostics
 * only when the switch is on. A join text finds its side's name either by scanning the world's
 * list or through a SideNames built beforehand; both ways end in joined_team_text, so they share
 * the wording and the fallback names.
 */
#include "zorv_client/state/basics/attribution.hpp"

#include <algorithm>

#include "zorv_client/common/escaping.hpp"
#include "zorv_client/common/text_util.hpp"
#include "zorv_client/state/basics/text_join.hpp"
#include "zorv_json/utf8.hpp"

namespace zorv_client::state {

namespace {

// Space, '=' and line breaks fall outside this set, which keeps them free to separate fields and
// lines. The spelled-out ASCII ranges do not depend on the locale.
bool kept_in_token(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == ':' || c == '_';
}

std::string_view or_none(const std::optional<std::string>& text) { return text ? std::string_view(*text) : "none"; }

// The length in bytes of the first `count` characters of `text` (a
// malformed byte counts as a character of its own), read no further.
std::size_t first_characters(std::string_view text, std::size_t count) {
    // Plain char may be signed, and bytes from 0x80 up would then be negative and pass the ASCII
    // test below.
    auto data = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    for (; i < text.size() && count > 0; --count) {
        // Passing the bytes that remain lets a sequence cut short by the end of the text be
        // recognised. For "aéb" and a count of 2 the steps are 1 and 2 bytes, and the result is 3.
        const std::size_t n = data[i] < 0x80 ? 1 : zorv_protocol::json::utf8_sequence_length(data + i, text.size() - i);
        i += n == 0 ? 1 : n;
    }
    return i;
}

}  // namespace

std::string sanitize_attribution_token(std::string_view text) {
    const std::size_t kept = first_characters(text, max_attribution_token_characters);
    // Cutting before trimming bounds the work by the character limit, however long the text is.
    // Blanks at the start therefore use up part of the limit.
    const std::string_view trimmed = trim_whitespace(text.substr(0, kept));
    std::string out;
    if (trimmed.empty()) out = "none";
    out.reserve(trimmed.size() + max_cut_mark_bytes);
    auto data = reinterpret_cast<const unsigned char*>(trimmed.data());
    std::size_t i = 0;
    while (i < trimmed.size()) {
        if (data[i] < 0x80) {
            out += kept_in_token(data[i]) ? static_cast<char>(data[i]) : '_';
            ++i;
            continue;
        }
        // One '_' per character, however many bytes it takes; a malformed
        // byte stands for itself.
        const std::size_t n = zorv_protocol::json::utf8_sequence_length(data + i, trimmed.size() - i);
        out += '_';
        i += n == 0 ? 1 : n;
    }
    // The test compares with the whole text, so trimming alone adds no mark. 100 ASCII letters
    // give the first 96 and a mark that names 100 bytes; a long text whose first 96 characters are
    // blank gives "none" and the mark. The mark is added after the filter and is not filtered
    // itself.
    if (kept < text.size()) append_cut_mark(out, text.size());
    return out;
}

void trace_client_attribution(StateDiagnostics& diagnostics, std::string_view phase,
                              std::span<const TraceField> fields) {
    if (!diagnostics.switched_on(kAttributionTraceVariable)) return;
    std::string line = "client_attribution_trace phase=" + sanitize_attribution_token(phase);
    for (const auto& [name, value] : fields) {
        line += ' ';
        line += sanitize_attribution_token(name);
        line += '=';
        line += sanitize_attribution_token(value);
    }
    line += '\n';
    diagnostics.error_line(line);
}

void trace_client_attribution(StateDiagnostics& diagnostics, std::string_view phase,
                              std::initializer_list<TraceField> fields) {
    // The list's array lives until the call returns, so the span stays valid throughout.
    trace_client_attribution(diagnostics, phase, std::span<const TraceField>(fields.begin(), fields.size()));
}

void trace_client_member_attribution(StateDiagnostics& diagnostics, std::string_view phase, std::uint32_t tick,
                                     const zorv_protocol::SessionMemberSnapshot& member) {
    // Tested here as well as in the span form, so that nothing is formatted while tracing is off.
    if (!diagnostics.switched_on(kAttributionTraceVariable)) return;
    // A TraceField holds only views, so these strings own the digits until the line is written.
    const std::string tick_text = std::to_string(tick);
    const std::string account = format_optional_u64(member.account_id);
    trace_client_attribution(diagnostics, phase,
                             {{"tick", tick_text},
                              {"player_id", member.player_id},
                              {"account_id", account},
                              {"callsign", member.callsign},
                              {"aircraft_id", or_none(member.aircraft_id)},
                              {"side_id", or_none(member.side_id)},
                              {"spawn_field_id", or_none(member.selected_spawn_field_id)}});
}

std::string format_optional_u64(std::optional<std::uint64_t> value) {
    return value ? std::to_string(*value) : std::string("none");
}

SideNames::SideNames(std::span<const zorv_protocol::WorldRuntimeSideSnapshot> sides) {
    sides_.reserve(sides.size());
    for (const auto& side : sides) sides_.push_back({side.side_id, trim_whitespace(side.display_name)});
    // Stable, so that the first side of each id comes first among its equals.
    std::ranges::stable_sort(sides_, {}, &Named::side_id);
    // Of each run of equal ids the first entry stays: b, a, b sorts to a, b, b and shrinks to a,
    // b, with b's name from its first side. The ids are then unique and ascending, as the search
    // in of() needs.
    const auto repeated = std::ranges::unique(sides_, {}, &Named::side_id);
    sides_.erase(repeated.begin(), repeated.end());
}

std::optional<std::string_view> SideNames::of(std::string_view side_id) const {
    const auto it = std::ranges::lower_bound(sides_, side_id, {}, &Named::side_id);
    // The search stops at the first id not less than the one sought, which may be a different id.
    // A side with a blank name returns an empty view, not none.
    if (it == sides_.end() || it->side_id != side_id) return std::nullopt;
    return it->name;
}

namespace {

// The join text of a member on a side whose first side in the world has the
// trimmed display name `found` (none: no side has the id).
std::string joined_team_text(const zorv_protocol::SessionMemberSnapshot& member, std::string_view side_id,
                             std::optional<std::string_view> found, std::size_t most_bytes) {
    // No side and a blank name both become empty here and share the fallback.
    std::string_view side_name = found.value_or("");
    if (side_name.empty()) {
        if (side_id == "side_a") side_name = "Allied";
        else if (side_id == "side_b") side_name = "Central";
        else side_name = utf8_prefix(side_id, most_bytes);
    }
    return cat(utf8_prefix(member.callsign, most_bytes), " joined the ", side_name, " team");
}

}  // namespace

std::string member_joined_display_text(const zorv_protocol::SessionMemberSnapshot& member,
                                       std::span<const zorv_protocol::WorldRuntimeSideSnapshot> sides,
                                       std::size_t most_bytes) {
    if (!member.side_id) return cat(utf8_prefix(member.callsign, most_bytes), " joined");
    const std::string& side_id = *member.side_id;
    // Stops at the first side with the id, the same choice SideNames makes, so both overloads give
    // the same text.
    const auto side = std::ranges::find(sides, side_id, &zorv_protocol::WorldRuntimeSideSnapshot::side_id);
    return joined_team_text(member, side_id,
                            side == sides.end() ? std::nullopt : std::optional(trim_whitespace(side->display_name)),
                            most_bytes);
}

std::string member_joined_display_text(const zorv_protocol::SessionMemberSnapshot& member, const SideNames& sides,
                                       std::size_t most_bytes) {
    if (!member.side_id) return cat(utf8_prefix(member.callsign, most_bytes), " joined");
    return joined_team_text(member, *member.side_id, sides.of(*member.side_id), most_bytes);
}

}  // namespace zorv_client::state
