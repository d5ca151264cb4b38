/*
 * Places gun muzzles, tests a bullet's path against the aircraft hit boxes and turns weapon hits
 * into section damage. The geometry is integer arithmetic without shared state, with
 * aircraft_bullet_hit running slab_test on each box. On the damage side, drain_pending_hits takes
 * the due entries out of pending_hits and passes them to apply_weapon_damage, which raises one
 * section by a level and appends an event. Each hit builds on the level the previous one left, so
 * their order matters.
 */
#include "zorv_core/weapons.hpp"

#include <algorithm>

#include "zorv_core/state.hpp"

namespace zorv_core {

namespace {

constexpr std::int32_t kMuzzleSide = 329;
constexpr std::int32_t kMuzzleUp = 303;
// forward / 625 puts the muzzle 1,600 mm ahead (1,000,000 / 625 = 1,600).
constexpr std::int32_t kMuzzleForwardDivisor = 625;

// entry is in millionths of the segment and means something only when hit is true.
struct SlabResult {
    bool hit = false;
    std::int64_t entry = 0;
};

// The closed segment rel .. rel + extent against a box of half extents h
// centred on the origin.
SlabResult slab_test(const Vec3& rel, const Vec3& extent, const Vec3& half) {
    // Starting from the whole segment rules out boxes behind its start or past its end; a segment
    // that starts inside a box enters at 0.
    std::int64_t t_in = 0;
    std::int64_t t_out = 1'000'000;
    const std::int32_t r[3] = {rel.x, rel.y, rel.z};
    const std::int32_t e[3] = {extent.x, extent.y, extent.z};
    const std::int32_t h[3] = {half.x, half.y, half.z};
    for (int axis = 0; axis < 3; ++axis) {
        const std::int64_t ra = r[axis];
        const std::int64_t ha = h[axis];
        // Without movement along this axis there is no crossing to divide for: the segment is
        // either outside for its whole length or not limited here.
        if (e[axis] == 0) {
            if ((ra < 0 ? -ra : ra) > ha) return {};
            continue;
        }
        // For ra = -3,000, ha = 1,000 and an extent of 4,000, t1 is 500,000 and t2 is 1,000,000. A
        // negative extent swaps their order, hence the min and max below.
        const std::int64_t t1 = -(ra + ha) * 1'000'000 / e[axis];
        const std::int64_t t2 = (ha - ra) * 1'000'000 / e[axis];
        t_in = std::max(t_in, std::min(t1, t2));
        t_out = std::min(t_out, std::max(t1, t2));
        if (t_in > t_out) return {};
    }
    return {true, t_in};
}

bool destroys(DamageSection section, std::uint32_t level) {
    switch (section) {
        case DamageSection::RightWing:
        case DamageSection::LeftWing:
        case DamageSection::Rudder:
        case DamageSection::Elevator: return level >= 27;
        case DamageSection::Front:
        case DamageSection::CatastrophicFront: return level >= 14;
        case DamageSection::LowerFront:
        case DamageSection::ForwardGuns: return false;
    }
    return false;
}

}  // namespace

DamageSection hit_zone_section(std::uint8_t zone) {
    // Past this check 7 - zone stays within 1 to 7. The cast ties zones to the numeric values of
    // DamageSection, so renumbering the sections moves the zones.
    if (zone >= 7) return DamageSection::Front;
    return static_cast<DamageSection>(7 - zone);
}

Vec3 primary_projectile_muzzle_origin(const Vec3& position, const AircraftBasis& basis, std::uint32_t gun_index) {
    const std::int32_t side = gun_index % 2 == 0 ? kMuzzleSide : -kMuzzleSide;
    auto axis = [side](std::int32_t p, std::int32_t right, std::int32_t forward, std::int32_t up) {
        const std::int32_t a = forward / kMuzzleForwardDivisor;
        // Side and up are each truncated before they are added; a single division of their sum
        // could differ by a millimetre.
        const auto b = wrap_add(static_cast<std::int32_t>(static_cast<std::int64_t>(side) * right / kUnit),
                                static_cast<std::int32_t>(static_cast<std::int64_t>(kMuzzleUp) * up / kUnit));
        return sat_add(sat_add(p, a), b);
    };
    return {axis(position.x, basis.right.x, basis.forward.x, basis.up.x),
            axis(position.y, basis.right.y, basis.forward.y, basis.up.y),
            axis(position.z, basis.right.z, basis.forward.z, basis.up.z)};
}

BulletHit aircraft_bullet_hit(const Vec3& start, const Vec3& extent) {
    BulletHit best;
    std::int64_t best_entry = 0;
    for (const AircraftHitBox& box : AIRCRAFT_HIT_BOXES) {
        const SlabResult r = slab_test(sat_sub(start, box.centre), extent, box.half_extent);
        if (!r.hit) continue;
        // The earliest entry wins and a tie goes to the lower region, whatever the table order. A
        // segment starting at (700, 500, 0) is inside regions 1 and 2, both at entry 0, and
        // reports 1.
        if (!best.hit || r.entry < best_entry || (r.entry == best_entry && box.region < best.region)) {
            best = {true, static_cast<std::int32_t>(r.entry), box.region};
            best_entry = r.entry;
        }
    }
    return best;
}

void CoreState::apply_weapon_damage(std::uint64_t attacker_aircraft_id, std::size_t target_index,
                                    std::uint8_t hit_zone, std::vector<CoreEvent>& events) {
    CoreAircraftState& target = aircraft[target_index];
    if (!friendly_fire) {
        const CoreAircraftState* attacker = find_aircraft(attacker_aircraft_id);
        // Refuses the hit without an event only if both sides are set and equal; an attacker that
        // is not found still does damage.
        if (attacker != nullptr && attacker->side && target.side && *attacker->side == *target.side) return;
    }
    if (!target.alive || target.crashed) return;
    // A target already fatal takes no further damage, but the hit is still reported, with amount
    // 0.
    if (target.fatal) {
        events.push_back(CoreEvent::DamageApplied{attacker_aircraft_id, target.aircraft_id, 0});
        return;
    }
    const DamageSection section = hit_zone_section(hit_zone);
    const std::uint32_t old_level = damage_level(target.damage, section);
    const auto old_per_mille = static_cast<std::int32_t>(damage_level_per_mille(section, old_level));
    // One hit is one level, whatever the weapon. At the maximum the level stays put and the amount
    // comes out as 0.
    const std::uint32_t level = std::min(old_level + 1, damage_max_level(section));
    set_damage_level(target.damage, section, level);
    target.smoke_milli = worst_damage_per_mille(target.damage);
    const std::int32_t amount =
        std::max(static_cast<std::int32_t>(damage_level_per_mille(section, level)) - old_per_mille, 0);
    if (destroys(section, level)) {
        target.fatal = true;
        // Must follow the worst-section value set above, which would otherwise overwrite it.
        target.smoke_milli = 1'000;
        silence_aircraft(target);
    }
    events.push_back(CoreEvent::DamageApplied{attacker_aircraft_id, target.aircraft_id, amount});
}

void CoreState::drain_pending_hits(std::vector<CoreEvent>& events) {
    // At tick 100, hits due by 101 are applied and one due at 102 waits. At the largest tick,
    // adding 1 would wrap to 0 and hold back nearly every hit.
    const std::uint64_t due_limit = tick == UINT64_MAX ? tick : tick + 1;
    // Entries that stay keep their order; the due ones are applied in order.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < pending_hits.size(); ++i) {
        const PendingWeaponHit hit = pending_hits[i];
        if (hit.due_tick > due_limit) {
            // kept never passes i, so this overwrites only entries already read.
            pending_hits[kept++] = hit;
            continue;
        }
        // A due hit whose target is not found is dropped without an event.
        if (const auto target = aircraft_index(hit.target_aircraft_id)) {
            apply_weapon_damage(hit.attacker_aircraft_id, *target, hit.hit_zone, events);
        }
    }
    pending_hits.resize(kept);
}

}  // namespace zorv_core
