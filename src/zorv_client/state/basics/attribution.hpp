// The attribution trace: an opt-in line on standard error for every roster,
// lifecycle, kill and damage event that the client attributes to players and
// aircraft (switched on by ZORV_ATTRIBUTION_TRACE), with the helpers that
// format its values, and the feed text of a joining member.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorv_client/common/env_flags.hpp"
#include "zorv_client/state/basics/diagnostics.hpp"
#include "zorv_protocol/members.hpp"
#include "zorv_protocol/world_runtime.hpp"

namespace zorv_client::state {

using zorv_client::truthy_env_value;

inline constexpr std::string_view kAttributionTraceVariable = "ZORV_ATTRIBUTION_TRACE";

// One (name, value) pair of a trace line.
using TraceField = std::pair<std::string_view, std::string_view>;

// The most characters of a text that a trace token shows: a callsign, an
// id or a reason says what it names in far fewer, and a server's 16 MiB one
// would make every line of the trace 16 MiB (as many as the logged texts'
// bytes, max_logged_text_bytes: a token has one byte a character).
inline constexpr std::size_t max_attribution_token_characters = 96;

// The text's first max_attribution_token_characters characters (no more of
// it is read), trimmed of white space, "none" when nothing is left, and
// every character other than an ASCII letter, digit, '-', '.', ':' or '_'
// written as one '_'; a text that was cut ends in the cut mark
// ("..._of_<n>_bytes", see escaping.hpp).
std::string sanitize_attribution_token(std::string_view text);

// Writes "client_attribution_trace phase=<phase> name=value ..." when the
// switch is on.
void trace_client_attribution(StateDiagnostics& diagnostics, std::string_view phase,
                              std::span<const TraceField> fields);
void trace_client_attribution(StateDiagnostics& diagnostics, std::string_view phase,
                              std::initializer_list<TraceField> fields);

// The member's roster facts under the keys tick, player_id, account_id,
// callsign, aircraft_id, side_id and spawn_field_id.
void trace_client_member_attribution(StateDiagnostics& diagnostics, std::string_view phase, std::uint32_t tick,
                                     const zorv_protocol::SessionMemberSnapshot& member);

// The decimal digits of the value, "none" without one.
std::string format_optional_u64(std::optional<std::uint64_t> value);

// The world's sides by id, found with one search: the trimmed display name
// of the first side of each id. It reads the sides it is given, which must
// outlive it unchanged.
class SideNames {
public:
    explicit SideNames(std::span<const zorv_protocol::WorldRuntimeSideSnapshot> sides);
    // The trimmed display name of the first side with the id; none when no
    // side has it.
    std::optional<std::string_view> of(std::string_view side_id) const;

private:
    struct Named {
        std::string_view side_id;
        std::string_view name;
    };
    std::vector<Named> sides_;  // by id, the first side of each
};

// "<callsign> joined", or "<callsign> joined the <side> team" for a member
// on a side: the side is called by the trimmed display name of the world's
// first side of its id, or when that is blank or there is none, "Allied"
// for "side_a", "Central" for "side_b" and its id for any other. Of the
// callsign and the side's id no more than their first `most_bytes` are
// taken (between UTF-8 sequences): a line shows no more of them.
std::string member_joined_display_text(const zorv_protocol::SessionMemberSnapshot& member,
                                       std::span<const zorv_protocol::WorldRuntimeSideSnapshot> sides,
                                       std::size_t most_bytes = SIZE_MAX);
std::string member_joined_display_text(const zorv_protocol::SessionMemberSnapshot& member, const SideNames& sides,
                                       std::size_t most_bytes = SIZE_MAX);

}  // namespace zorv_client::state
