/*
 * Picks one reaction from the records and pairs it with a glow alpha, so level 1 yields 255, level
 * 2 yields 115, and empty input yields nullopt.
 */
#include "zorv_client/view3d/cockpit/cockpit_reaction.hpp"

namespace zorv_client::view3d {

std::optional<ChosenCockpitReaction> pov_cockpit_reaction(std::span<const CockpitReaction> records) {
    const auto index = choose_reaction_index(records, reaction_level, reaction_kind);
    if (!index) return std::nullopt;
    const CockpitReaction& chosen = records[*index];
    return ChosenCockpitReaction{chosen, 0, static_cast<std::uint8_t>(reaction_level(chosen) <= 1 ? 255 : 115)};
}

}  // namespace zorv_client::view3d
