// The ready room's side and airfield stepping, the field that counts as
// selected, and the one chat line that is a debug combat command. Pure
// queries on the client state.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client {

// The side after (direction >= 0) or before (direction < 0) the local
// member's, wrapping; none while the player's aircraft is present or the
// world has no sides. Without a current side, forward gives the first side
// and backward the last.
std::optional<std::string> adjacent_side_id(const state::ClientState& state, int direction);

// The fields the local member may spawn at, in list order: operational,
// with spawn slots, and of no side or of the member's side.
std::vector<const zorv_protocol::WorldRuntimeFieldSnapshot*> spawn_field_candidates(
    const zorv_protocol::WorldFieldList& fields, const std::optional<std::string>& member_side);

// The candidate after or before the member's selected field (else the
// world's default field; an unmatched one counts as the first), wrapping;
// none while the player's aircraft is present or without candidates.
std::optional<std::string> adjacent_spawn_field_id(const state::ClientState& state, int direction);

// The member's selected field, else the world's default field, else the
// first field; none for an empty list. Any field, candidate or not; the
// first of an id. One walk of the list, ending at the selected field.
const zorv_protocol::WorldRuntimeFieldSnapshot* selected_or_default_field(const state::ClientState& state);

// The selected field is operational, has capacity and no free slot.
bool selected_spawn_field_is_full(const state::ClientState& state);

// Debug commands allowed and the first word of the line is
// "debug_combat_event" in any ASCII letter case.
bool chat_submission_is_debug_combat_command(bool debug_commands_allowed, std::string_view text);

}  // namespace zorv_client
