/*
 * Answers the ready room's questions from the client state without changing it. The two stepping
 * queries find the current entry's position in a list, fall back to a chosen starting position
 * when there is no match, and let one shared helper move and wrap it. Airfield stepping first
 * narrows the world's fields to those the member may spawn at, while the selected-field lookup
 * searches the unfiltered list and also feeds the check for a full field. The chat check stands
 * apart and works on its text alone.
 */
#include "zorv_client/shell/spawn_selection.hpp"

#include "zorv_client/common/text_util.hpp"

namespace zorv_client {
namespace {

using zorv_protocol::WorldRuntimeFieldSnapshot;

const zorv_protocol::SessionMemberSnapshot* local_member(const state::ClientState& state) {
    if (!state.local_player_id) return nullptr;
    auto it = state.members.find(*state.local_player_id);
    return it == state.members.end() ? nullptr : &it->second;
}

// Needs a count above zero, since stepping back from index 0 with a count of 0 would wrap to a
// huge index; both callers return early on an empty list. With three entries, 2 forward gives 0
// and 0 backward gives 2.
std::size_t step(std::size_t index, std::size_t count, int direction) {
    if (direction < 0) return index == 0 ? count - 1 : index - 1;
    return index + 1 >= count ? 0 : index + 1;
}

}  // namespace

std::optional<std::string> adjacent_side_id(const state::ClientState& state, int direction) {
    const auto& sides = state.world.sides;
    if (state.has_local_aircraft_for_presence() || sides.empty()) return std::nullopt;
    // The start lies one step before the wanted answer: with three sides, forward starts at 2 and
    // wraps to 0, backward starts at 0 and wraps to 2. A member whose side is not in the list
    // keeps this start too.
    std::size_t index = direction < 0 ? 0 : sides.size() - 1;
    if (const auto* member = local_member(state); member && member->side_id) {
        for (std::size_t i = 0; i < sides.size(); ++i) {
            if (sides[i].side_id == *member->side_id) {
                index = i;
                break;
            }
        }
    }
    return sides[step(index, sides.size(), direction)].side_id;
}

std::vector<const WorldRuntimeFieldSnapshot*> spawn_field_candidates(
    const zorv_protocol::WorldFieldList& fields, const std::optional<std::string>& member_side) {
    std::vector<const WorldRuntimeFieldSnapshot*> candidates;
    for (const auto& field : fields) {
        if (!field.is_operational || field.spawn_slots.empty()) continue;
        // A field with a side never equals an empty member_side, so a member without a side is
        // offered only the fields of no side.
        if (field.side_id && field.side_id != member_side) continue;
        // The result points into the caller's list, so it holds only while that list lives and is
        // not resized.
        candidates.push_back(&field);
    }
    return candidates;
}

std::optional<std::string> adjacent_spawn_field_id(const state::ClientState& state, int direction) {
    if (state.has_local_aircraft_for_presence()) return std::nullopt;
    const auto* member = local_member(state);
    const std::optional<std::string> member_side = member ? member->side_id : std::nullopt;
    const auto candidates = spawn_field_candidates(state.world.fields, member_side);
    if (candidates.empty()) return std::nullopt;
    std::optional<std::string> reference =
        member && member->selected_spawn_field_id ? member->selected_spawn_field_id : state.world.default_spawn_field_id;
    // Unlike the side stepping, a missing reference starts at 0 in both directions: with three
    // candidates, forward gives the second and backward the third. A single candidate steps to
    // itself.
    std::size_t index = 0;
    if (reference) {
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (candidates[i]->field_id == *reference) {
                index = i;
                break;
            }
        }
    }
    return candidates[step(index, candidates.size(), direction)]->field_id;
}

const WorldRuntimeFieldSnapshot* selected_or_default_field(const state::ClientState& state) {
    // A world keeps at most state::kMaxWorldFields fields, so both walks stay short.
    const auto& fields = state.world.fields;
    auto find = [&](const std::string& id) -> const WorldRuntimeFieldSnapshot* {
        for (const auto& field : fields)
            if (field.field_id == id) return &field;
        return nullptr;
    };
    if (const auto* member = local_member(state); member && member->selected_spawn_field_id) {
        // A selected id that is no longer in the list falls through to the default instead of
        // giving null.
        if (const auto* selected = find(*member->selected_spawn_field_id)) return selected;
    }
    if (fields.empty()) return nullptr;
    if (state.world.default_spawn_field_id) {
        if (const auto* fallback = find(*state.world.default_spawn_field_id)) return fallback;
    }
    return &fields.front();
}

bool selected_spawn_field_is_full(const state::ClientState& state) {
    const auto* field = selected_or_default_field(state);
    // A field with zero capacity also has zero free slots, but it does not count as full here.
    return field && field->is_operational && field->spawn_slot_capacity > 0 && field->available_spawn_slot_count == 0;
}

bool chat_submission_is_debug_combat_command(bool debug_commands_allowed, std::string_view text) {
    constexpr std::string_view command = "debug_combat_event";
    if (!debug_commands_allowed) return false;
    const std::string_view trimmed = trim_whitespace(text);
    if (trimmed.size() < command.size() || !equals_ignoring_ascii_case(trimmed.substr(0, command.size()), command))
        return false;
    // The word must end there: the rest is empty or starts with white space
    // (the trimmed text has none at its end, so trimming shortens it only
    // at the front).
    const std::string_view rest = trimmed.substr(command.size());
    // For "debug_combat_event hit" the rest is " hit", which trims from 4 characters to 3, so it
    // matches; for "debug_combat_events" the rest "s" keeps its length and is refused.
    return rest.empty() || trim_whitespace(rest).size() < rest.size();
}

}  // namespace zorv_client
