// Weapon geometry shared with the client (muzzle point, bullet test against
// the hit boxes) and the hits that damage aircraft sections.
#pragma once

#include <array>
#include <cstdint>

#include "zorv_core/basis.hpp"
#include "zorv_core/damage.hpp"
#include "zorv_core/description.hpp"
#include "zorv_core/fixed_math.hpp"

namespace zorv_core {

// A weapon hit waiting for its tick.
struct PendingWeaponHit {
    std::uint64_t attacker_aircraft_id = 0;
    std::uint64_t target_aircraft_id = 0;
    std::uint64_t due_tick = 0;
    std::uint8_t hit_zone = 0;
    bool immediate = false;
    friend bool operator==(const PendingWeaponHit&, const PendingWeaponHit&) = default;
};

// A box in the aircraft's body coordinates, written right, forward, up.
struct AircraftHitBox {
    Vec3 centre;
    Vec3 half_extent;
    std::uint8_t region = 0;
};

inline constexpr std::array<AircraftHitBox, 5> AIRCRAFT_HIT_BOXES{{
    {{0, -1'200, 0}, {680, 2'000, 550}, 0},
    {{0, -2'900, 325}, {1'180, 450, 525}, 0},
    {{0, 550, -50}, {800, 850, 1'250}, 1},
    {{2'000, 350, 250}, {1'450, 850, 950}, 2},
    {{-2'000, 350, 250}, {1'450, 850, 950}, 3},
}};

struct BulletHit {
    bool hit = false;
    // Where the segment enters the box, in millionths of the segment.
    std::int32_t entry = 0;
    std::uint8_t region = 0;
    friend bool operator==(const BulletHit&, const BulletHit&) = default;
};

// The section a hit zone damages: zones 0 to 6 name sections 7 down to 1,
// every zone from 7 on the front.
DamageSection hit_zone_section(std::uint8_t zone);

// The gun's muzzle: 1,600 mm ahead, 303 mm above, 329 mm to the right for even
// gun indices and to the left for odd ones.
Vec3 primary_projectile_muzzle_origin(const Vec3& position, const AircraftBasis& basis, std::uint32_t gun_index);

// The closed segment start .. start + extent (body coordinates relative to
// the aircraft, right, forward, up) against the five hit boxes.
BulletHit aircraft_bullet_hit(const Vec3& start, const Vec3& extent);

// ------------------------------------------------------------ descriptions

constexpr auto describe(json::Type<PendingWeaponHit>) {
    using R = PendingWeaponHit;
    return json::record("PendingWeaponHit", json::field("attacker_aircraft_id", &R::attacker_aircraft_id),
                        json::field("target_aircraft_id", &R::target_aircraft_id),
                        json::field("due_tick", &R::due_tick), json::field("hit_zone", &R::hit_zone),
                        json::field("immediate", &R::immediate));
}

}  // namespace zorv_core
