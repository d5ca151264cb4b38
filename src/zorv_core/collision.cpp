/*
 * Finds contacts between aircraft and with static volumes, and turns them into damage levels, a
 * staged kick and damage events. Both searches place the structure probes of an aircraft in the
 * world and test them against an oriented box. Aircraft pairs first gather reports and apply them
 * afterwards, whereas static contacts are gathered and applied one aircraft at a time. Both end in
 * the shared kick and damage helpers, which also serve blasts, and both refresh smoke_milli from
 * the damage word after changing it.
 */
#include "zorv_core/collision.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "zorv_core/ground.hpp"

namespace zorv_core {

namespace {

// The largest distance with a proximity of at least 1: (30,000 - 29,970) / 30 = 1, while 29,971
// gives 0.
constexpr std::int32_t kContactReachMm = 29'970;
constexpr std::int32_t kKickMagnitude = 188;
// Half sizes of an aircraft's collision box along right, forward and up.
constexpr std::int32_t kBoxRight = 4'400;
constexpr std::int32_t kBoxForward = 2'400;
constexpr std::int32_t kBoxUp = 1'600;
// Aircraft pairs are tested within 10 m (squared distance below this).
constexpr std::uint64_t kPairReachSquared = 100'000'001;
constexpr std::int64_t kStaticReachMarginMm = 5'000;

// -1 when the offset lies ahead of the aircraft or above it, but not both.
std::int32_t fore_above_sign(std::int64_t raw_forward, std::int64_t raw_up) {
    // The raw products still carry the unit vectors' scale, so 1,000,000 means one millimetre. A
    // point 2 m ahead and 1 m below gives -1 x 1 = -1.
    return (raw_forward >= 1'000'000 ? -1 : 1) * (raw_up >= 1'000'000 ? -1 : 1);
}

Vec3 negated(const Vec3& v) { return {sat_neg(v.x), sat_neg(v.y), sat_neg(v.z)}; }

// How far inside the contact reach a point at this distance lies: 1 at
// 29,970 mm, 1,000 at the origin.
std::int32_t contact_proximity(std::int32_t dist) { return (30'000 - dist) / 30; }

std::uint32_t raised_level(std::uint32_t word, DamageSection section, std::uint64_t rise) {
    // The sum is formed in 64 bits and capped before it is narrowed, so a huge rise ends at the
    // section's maximum instead of wrapping.
    const std::uint64_t level = damage_level(word, section) + rise;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(level, damage_max_level(section)));
}

// The contact kept for one probe: where it touched, the direction out of the obstacle, and the
// section the probe belongs to.
struct ContactSlot {
    Vec3 point;
    Vec3 normal;
    DamageSection section = DamageSection::Front;
};

}  // namespace

void stage_collision_kick(CoreAircraftState& a, const Vec3& point, std::int32_t m) {
    // Returning here leaves a kick staged earlier in place.
    if (m < 1) return;
    const Vec3 d = sat_sub(point, a.position);
    const std::int64_t rr = raw_dot(d, a.basis.right);
    const std::int64_t rf = raw_dot(d, a.basis.forward);
    const std::int64_t ru = raw_dot(d, a.basis.up);
    const std::int64_t s = fore_above_sign(rf, ru);
    const std::int64_t mag = m;
    const std::int32_t k = clamp_i32(mag * 1'000);
    // A point less than 1 mm to the right counts as left. With m = 188 and a point to the right,
    // ahead and level, the four entries become 188,000, 0, -9,400 and -150,400.
    if (rr >= 1'000'000) {
        a.staged_kick[0] = k;
        a.staged_kick[1] = 0;
        a.staged_kick[2] = clamp_i32(mag * -50);
    } else {
        a.staged_kick[0] = 0;
        a.staged_kick[1] = k;
        a.staged_kick[2] = clamp_i32(mag * 50);
    }
    a.staged_kick[3] = clamp_i32(mag * s * 800);
    a.kick_pending = true;
}

bool apply_directional_contact_damage(std::uint32_t& damage, const Vec3& point, const Vec3& origin,
                                      const AircraftBasis& basis) {
    const Vec3 d = sat_sub(point, origin);
    const std::int32_t dist = vector_length(d);
    if (dist > kContactReachMm) return false;
    const std::int64_t p = contact_proximity(dist);
    const std::uint32_t before = damage;
    // For whole numbers this is the same limit as the side test in stage_collision_kick, so the
    // damage and the kick agree on the side.
    if (raw_dot(d, basis.right) > 999'999) {
        set_damage_level(damage, DamageSection::Front, 15);
        set_damage_level(damage, DamageSection::CatastrophicFront, 15);
        set_damage_level(damage, DamageSection::RightWing, 31);
    } else {
        set_damage_level(damage, DamageSection::LowerFront, 3);
        set_damage_level(damage, DamageSection::ForwardGuns, 3);
        set_damage_level(damage, DamageSection::LeftWing, 31);
    }
    const std::int32_t s = fore_above_sign(raw_dot(d, basis.forward), raw_dot(d, basis.up));
    // The elevator suffers when the contact is ahead or above but not both, the rudder otherwise.
    // The rise goes from 800 at the edge of the reach to 800,000 at the origin, before the cap.
    const DamageSection tail = s == -1 ? DamageSection::Elevator : DamageSection::Rudder;
    set_damage_level(damage, tail, raised_level(damage, tail, static_cast<std::uint64_t>(p) * 800));
    // A contact whose sections already hold these levels yields false, just as one out of reach
    // does.
    return damage != before;
}

bool apply_static_directional_contact_effect(CoreAircraftState& a, const Vec3& point, const Vec3& normal) {
    const std::int32_t dist = vector_length(sat_sub(point, a.position));
    if (dist > kContactReachMm) return false;
    const std::int64_t p = contact_proximity(dist);
    // The normal points out of the obstacle, so moving into it makes the dot product negative.
    // Moving away counts as 0. Widening before the negation keeps the i32 minimum from
    // overflowing.
    const std::int64_t inward = std::max<std::int64_t>(0, -static_cast<std::int64_t>(dot_unit(a.velocity, normal)));
    // At an inward speed of 10,000 the second term is (3,500 + 800) / 6 = 716; from 3,000 mm away
    // p is 900, so m is 716. With no inward speed the term is still 133.
    const auto m = static_cast<std::int32_t>(std::min(p, (inward * 350 / 1'000 + 800) / 6));
    stage_collision_kick(a, point, m);
    if (apply_directional_contact_damage(a.damage, point, a.position, a.basis)) {
        a.smoke_milli = worst_damage_per_mille(a.damage);
        return true;
    }
    return false;
}

namespace collision {

void collect_ordered_collision_reports(const CoreAircraftState& a, std::size_t a_index, const CoreAircraftState& b,
                                       std::size_t b_index, std::vector<CollisionReport>& reports) {
    // The velocity of a relative to b, used for the closing speed at every probe.
    const Vec3 dv = sat_sub(a.velocity, b.velocity);
    for (const StructureProbe& probe : STRUCTURE_PROBES) {
        const Vec3 p = body_point_in_world(a.position, a.basis, probe.offset);
        const Vec3 rel = sat_sub(p, b.position);
        const std::int64_t r = dot_unit(rel, b.basis.right);
        const std::int64_t f = dot_unit(rel, b.basis.forward);
        const std::int64_t u = dot_unit(rel, b.basis.up);
        if (std::abs(r) > kBoxRight || std::abs(f) > kBoxForward || std::abs(u) > kBoxUp) continue;

        // The margins are the depths below the nearest face on each axis, and the smallest names
        // the face that was struck. For offsets of 4,000 right, 500 forward and 300 up they are
        // 400, 1,900 and 1,300, so it is the right face. Ties go to right first, then forward.
        const std::int64_t mr = kBoxRight - std::abs(r);
        const std::int64_t mf = kBoxForward - std::abs(f);
        const std::int64_t mu = kBoxUp - std::abs(u);
        Vec3 axis;
        DamageSection positive_face;
        DamageSection negative_face;
        if (mr <= mf && mr <= mu) {
            axis = b.basis.right;
            positive_face = DamageSection::RightWing;
            negative_face = DamageSection::LeftWing;
        } else if (mf <= mu) {
            axis = b.basis.forward;
            positive_face = DamageSection::LowerFront;
            negative_face = DamageSection::Elevator;
        } else {
            axis = b.basis.up;
            positive_face = DamageSection::Elevator;
            negative_face = DamageSection::LowerFront;
        }
        // The negative face needs an offset of at least 1 mm to its side, so a probe level with
        // the centre counts as positive.
        const bool positive = raw_dot(rel, axis) > -1'000'000;
        const Vec3 normal = positive ? axis : negated(axis);
        // Only the size of the speed along the normal matters, so parting counts like approaching.
        const std::uint64_t closing = unsigned_abs(dot_unit(dv, normal));
        // Severity is in thousandths and grows with the square of the speed: 30,000 gives 250, and
        // from 60,000 on it is 1,000.
        const auto severity = static_cast<std::int32_t>(std::min<std::uint64_t>(closing * closing / 3'600'000, 1'000));

        // The first report damages a at the section of its probe, the second damages b at the face
        // that was hit. The index names the aircraft to be damaged, the leading id its opponent.
        reports.push_back({b.aircraft_id, a_index, a.aircraft_id, severity, kKickMagnitude, p, probe.section});
        reports.push_back(
            {a.aircraft_id, b_index, b.aircraft_id, severity, kKickMagnitude, p, positive ? positive_face : negative_face});
    }
}

void apply_aircraft_aircraft_collisions(std::vector<CoreAircraftState>& aircraft, bool friendly_fire,
                                        std::vector<CoreEvent>& events) {
    // All pairs are examined before any report is applied, so damage done here cannot change which
    // later pairs are found to touch.
    std::vector<CollisionReport> reports;
    for (std::size_t i = 0; i < aircraft.size(); ++i) {
        const CoreAircraftState& a = aircraft[i];
        if (a.crashed) continue;
        for (std::size_t j = i + 1; j < aircraft.size(); ++j) {
            const CoreAircraftState& b = aircraft[j];
            if (!a.alive || !b.alive || b.crashed) continue;
            if (!friendly_fire && a.side && b.side && *a.side == *b.side) continue;
            // A cheap filter before the probe tests. The limit is one above the square of 10,000,
            // so a distance of exactly 10,000 mm still passes.
            if (squared_length(sat_sub(a.position, b.position)) >= kPairReachSquared) continue;
            // Called both ways round, because each call tests only the probes of its first
            // aircraft against the box of the second.
            collect_ordered_collision_reports(a, i, b, j, reports);
            collect_ordered_collision_reports(b, j, a, i, reports);
        }
    }
    for (const CollisionReport& report : reports) {
        if (report.aircraft_index >= aircraft.size()) continue;
        CoreAircraftState& target = aircraft[report.aircraft_index];
        if (!target.usable()) continue;
        const std::uint64_t max = damage_max_level(report.section);
        // Rounded up, so any severity from 1 raises the section by at least one level when its
        // maximum is not zero. With a maximum of 15, a severity of 250 gives (3,750 + 999) / 1,000
        // = 4.
        const std::uint64_t rise = (static_cast<std::uint64_t>(report.severity) * max + 999) / 1'000;
        set_damage_level(target.damage, report.section, raised_level(target.damage, report.section, rise));
        // The kick is staged even at severity 0, which raises no level and sends no event. The
        // last report for an aircraft decides its kick.
        stage_collision_kick(target, report.contact_point, report.kick_magnitude);
        target.smoke_milli = worst_damage_per_mille(target.damage);
        if (report.severity >= 1) {
            events.push_back(CoreEvent::DamageApplied{report.other_aircraft_id, report.aircraft_id, report.severity});
        }
    }
}

void apply_static_world_object_collisions(std::vector<CoreAircraftState>& aircraft,
                                          const std::vector<StaticCollisionVolume>& volumes,
                                          std::vector<CoreEvent>& events) {
    if (aircraft.empty() || volumes.empty()) return;
    for (CoreAircraftState& a : aircraft) {
        if (!a.usable()) continue;
        // One slot per probe: when several volumes contain the same probe, the last one in the
        // list is kept.
        std::array<std::optional<ContactSlot>, STRUCTURE_PROBES.size()> slots{};
        for (const StaticCollisionVolume& v : volumes) {
            // Reach: the box's half diagonal plus 5 m.
            const std::uint64_t diagonal_sq = squared_length(v.half_extent_a, v.half_extent_b, v.half_extent_c);
            const std::uint64_t root = isqrt_u64(diagonal_sq);
            const std::uint64_t reach =
                std::min<std::uint64_t>(root, static_cast<std::uint64_t>(kI32Max)) + kStaticReachMarginMm;
            const Vec3 D = sat_sub(a.position, v.centre);
            const std::uint64_t D2 = squared_length(D);
            // Comparing squares avoids a root for distant volumes; reach is at most the i32
            // maximum plus 5,000, so its square fits in 64 bits.
            if (D2 > reach * reach) continue;

            Vec3 dir{};
            if (D2 >= 1) {
                const std::int64_t n = std::min<std::uint64_t>(isqrt_u64(D2), static_cast<std::uint64_t>(kI32Max));
                // The direction from the volume's centre to the aircraft, scaled by 1,000,000. D2
                // >= 1 guarantees that n is not zero.
                dir = {clamp_i32(static_cast<std::int64_t>(D.x) * kUnit / n),
                       clamp_i32(static_cast<std::int64_t>(D.y) * kUnit / n),
                       clamp_i32(static_cast<std::int64_t>(D.z) * kUnit / n)};
            }
            for (std::size_t k = 0; k < STRUCTURE_PROBES.size(); ++k) {
                const Vec3 p = body_point_in_world(a.position, a.basis, STRUCTURE_PROBES[k].offset);
                const Vec3 rel = sat_sub(p, v.centre);
                const Vec3* axes[3] = {&v.axis_a, &v.axis_b, &v.axis_c};
                const std::int64_t half[3] = {v.half_extent_a, v.half_extent_b, v.half_extent_c};
                std::int64_t margin[3];
                bool inside = true;
                for (int i = 0; i < 3; ++i) {
                    // A margin of 0 lies on the face and still counts as inside.
                    margin[i] = half[i] - std::abs(static_cast<std::int64_t>(dot_unit(rel, *axes[i])));
                    if (margin[i] < 0) inside = false;
                }
                if (!inside) continue;
                const Vec3* face = axes[2];
                if (margin[0] <= margin[1] && margin[0] <= margin[2]) {
                    face = axes[0];
                } else if (margin[1] <= margin[2]) {
                    face = axes[1];
                }
                // The face normal is needed only when the aircraft sits exactly on the volume's
                // centre, where no direction can be formed.
                const Vec3 face_normal = raw_dot(rel, *face) > -1'000'000 ? *face : negated(*face);
                slots[k] = ContactSlot{p, D2 >= 1 ? dir : face_normal, STRUCTURE_PROBES[k].section};
            }
        }
        if (std::none_of(slots.begin(), slots.end(), [](const auto& s) { return s.has_value(); })) continue;
        for (const auto& slot : slots) {
            if (!slot) continue;
            // When the directional damage changes nothing, the probe's own section rises by one
            // level instead, so lasting contact keeps wearing it down to its cap.
            if (!apply_static_directional_contact_effect(a, slot->point, slot->normal)) {
                set_damage_level(a.damage, slot->section, raised_level(a.damage, slot->section, 1));
            }
        }
        a.smoke_milli = worst_damage_per_mille(a.damage);
        // One event per aircraft however many probes touched, with 0 in the place of an opponent's
        // id.
        events.push_back(CoreEvent::DamageApplied{0, a.aircraft_id, a.smoke_milli});
    }
}

}  // namespace collision

}  // namespace zorv_core
