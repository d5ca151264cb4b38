// Bombs: their flight under drag and gravity, their impact on structures, the
// ground and aircraft, and the blast.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "zorv_core/description.hpp"
#include "zorv_core/events.hpp"
#include "zorv_core/fixed_math.hpp"
#include "zorv_core/terrain.hpp"

namespace zorv_core {

class CoreState;

struct CoreBomb {
    std::uint64_t id = 0;
    std::uint64_t owner = 0;
    std::uint64_t age = 0;
    Vec3 position;
    Vec3 velocity;
    friend bool operator==(const CoreBomb&, const CoreBomb&) = default;
};

struct BombImpact {
    BombImpactKind kind = BombImpactKind::Ground;
    std::uint64_t struck_aircraft_id = 0;  // kind Aircraft only
    std::uint64_t bomb_id = 0;
    std::uint64_t owner = 0;
    std::uint64_t age = 0;
    Vec3 point;
    Vec3 velocity;
    friend bool operator==(const BombImpact&, const BombImpact&) = default;
};

struct SegmentImpact {
    Vec3 point;
    std::int32_t entry = 0;  // millionths of the segment
    friend bool operator==(const SegmentImpact&, const SegmentImpact&) = default;
};

// One tick of drag and gravity; the velocity is updated in place and returned.
Vec3 bomb_velocity_after_drag_and_gravity(Vec3& velocity);

// Where the segment start .. end enters the oriented box, if it does.
std::optional<SegmentImpact> static_collision_volume_segment_impact(const Vec3& start, const Vec3& end,
                                                                    const StaticCollisionVolume& volume);

// The bomb stage of the tick: moves and resolves every bomb, sets off the
// blasts and appends their events.
void run_bomb_stage(CoreState& state, std::vector<CoreEvent>& events);

// ------------------------------------------------------------ descriptions

constexpr auto describe(json::Type<CoreBomb>) {
    using R = CoreBomb;
    return json::record("CoreBomb", json::field("id", &R::id), json::field("owner", &R::owner),
                        json::field("age", &R::age), json::field("position", &R::position),
                        json::field("velocity", &R::velocity));
}

}  // namespace zorv_core
