/*
 * Turns roster facts into text: key=value trace lines for the error output, and the sentence about
 * a member who joins. The member trace collects its fields and passes them through the
 * initializer-list form to the span form, which reduces the phase, every name and every value to a
 * token before writing. Spaces, '=' and line breaks inside a value become '_', so a line still
 * splits at its spaces.
 */
#include "zorv_client/state/attribution.hpp"
#include "zorv_client/state/text_join.hpp"


#include "zorv_client/common/text_util.hpp"
#include "zorv_json/utf8.hpp"

namespace zorv_client::state {

namespace {

bool kept_in_token(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == ':' || c == '_';
}

// The view points into the optional's own string, so the member has to outlive its use.
std::string_view or_none(const std::optional<std::string>& text) { return text ? std::string_view(*text) : "none"; }

}  // namespace

std::string sanitize_attribution_token(std::string_view text) {
    const std::string_view trimmed = trim_whitespace(text);
    // Trimming comes first so that outer blanks do not turn into '_': " Red Fox " gives "Red_Fox",
    // and a blank text gives "none".
    if (trimmed.empty()) return "none";
    std::string out;
    out.reserve(trimmed.size());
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
        // A malformed byte reports length 0; stepping by 1 then keeps the loop from standing
        // still.
        i += n == 0 ? 1 : n;
    }
    return out;
}

void trace_client_attribution(const StateDiagnostics& diagnostics, std::string_view phase,
                              std::span<const TraceField> fields) {
    if (!diagnostics.switched_on(kAttributionTraceVariable)) return;
    std::string line = "client_attribution_trace phase=" + sanitize_attribution_token(phase);
    for (const auto& [name, value] : fields) {
        line += ' ';
        line += sanitize_attribution_token(name);
        line += '=';
        line += sanitize_attribution_token(value);
    }
    // The line is built whole and handed over in one call.
    line += '\n';
    diagnostics.error_line(line);
}

void trace_client_attribution(const StateDiagnostics& diagnostics, std::string_view phase,
                              std::initializer_list<TraceField> fields) {
    trace_client_attribution(diagnostics, phase, std::span<const TraceField>(fields.begin(), fields.size()));
}

void trace_client_member_attribution(const StateDiagnostics& diagnostics, std::string_view phase, std::uint32_t tick,
                                     const zorv_protocol::SessionMemberSnapshot& member) {
    // The span form tests the switch again; testing it here saves formatting the fields when
    // tracing is off.
    if (!diagnostics.switched_on(kAttributionTraceVariable)) return;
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

std::string member_joined_display_text(const zorv_protocol::SessionMemberSnapshot& member,
                                       std::span<const zorv_protocol::WorldRuntimeSideSnapshot> sides) {
    if (!member.side_id) return cat(member.callsign, " joined");
    const std::string& side_id = *member.side_id;
    std::string side_name;
    for (const auto& side : sides) {
        if (side.side_id != side_id) continue;
        // The first side with the id decides, even when its name is blank; a later duplicate is
        // not consulted.
        side_name = std::string(trim_whitespace(side.display_name));
        break;
    }
    // Reached both for a blank name and for an id that no side has: "Kite" on an unlisted "side_b"
    // gives "Kite joined the Central team".
    if (side_name.empty()) {
        if (side_id == "side_a") side_name = "Allied";
        else if (side_id == "side_b") side_name = "Central";
        else side_name = side_id;
    }
    return cat(member.callsign, " joined the ", cat(side_name, " team"));
}

}  // namespace zorv_client::state
