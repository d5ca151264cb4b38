// A cockpit reaction: the muzzle flash of one of the viewed aircraft's own
// gun shots as the cockpit shows it, appended by the local projectile pass
// in screen space. Young reactions crack the glass and light the cockpit
// frame around the firing gun.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace zorv_client::view3d {

struct CockpitReaction {
    std::int32_t screen_x = 0;  // the firing gun's anchor, canvas pixels
    std::int32_t screen_y = 0;
    std::int32_t direction_x = 0;  // the tracer's direction on screen
    std::int32_t direction_y = 0;
    std::uint64_t seed = 0;
    std::int32_t size_px = 1;
    std::uint32_t age_steps = 0;  // 0 to 5
    std::uint8_t render_target = 0;
    bool right_gun = false;
    friend bool operator==(const CockpitReaction&, const CockpitReaction&) = default;
};

// What the glow of a reaction is chosen by: its urgency level (the age in
// steps: 0 the most urgent, 0 to 3 qualify) and its kind, the firing gun
// (0 left, 1 right; 2 would mark a record without a reaction).
inline std::uint32_t reaction_level(const CockpitReaction& r) { return r.age_steps; }
inline std::uint8_t reaction_kind(const CockpitReaction& r) { return r.right_gun ? 1 : 0; }
inline constexpr std::uint8_t reaction_kind_none = 2;

// The first qualifying record (level at most 3, a kind other than 2)
// starts the choice; a later record with level at most 3 replaces it only
// with a strictly lower level, whatever its kind. None when nothing
// started a choice or the final choice has kind 2.
template <class Record, class Level, class Kind>
std::optional<std::size_t> choose_reaction_index(std::span<const Record> records, Level level, Kind kind) {
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::uint32_t l = level(records[i]);
        if (l > 3) continue;
        if (!chosen) {
            if (kind(records[i]) != reaction_kind_none) chosen = i;
        } else if (l < level(records[*chosen])) {
            chosen = i;
        }
    }
    if (chosen && kind(records[*chosen]) == reaction_kind_none) return std::nullopt;
    return chosen;
}

struct ChosenCockpitReaction {
    CockpitReaction record;
    std::int32_t offset = 0;  // the cockpit shake, pixels at 480 rows (none)
    std::uint8_t alpha = 255;  // 255 for levels 0 and 1, 115 for 2 and 3
};

std::optional<ChosenCockpitReaction> pov_cockpit_reaction(std::span<const CockpitReaction> records);

}  // namespace zorv_client::view3d
