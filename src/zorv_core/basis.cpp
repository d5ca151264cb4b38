/*
 * Keeps an aircraft's orientation as three perpendicular unit vectors scaled by 1,000,000 and
 * converts it to and from pitch, roll and yaw. Construction from angles ends in the repair step,
 * which trusts forward first, bends up to fit it and derives right from the two. Rotation about an
 * axis turns each vector on its own and skips that repair, so rounding errors can build up until a
 * caller asks for it. The body offset functions read the vectors as rows of a matrix and assume
 * they are already of unit length.
 */
#include "zorv_core/basis.hpp"

namespace zorv_core {

namespace {

// These match the default members of AircraftBasis, so repairing a basis of three zero vectors
// yields the zero attitude.
constexpr Vec3 kWorldForward{1'000'000, 0, 0};
constexpr Vec3 kWorldUp{0, 0, 1'000'000};
constexpr Vec3 kWorldRight{0, -1'000'000, 0};

// min(c^2 / 1,000,000, i32 maximum)
std::int32_t unit_square(std::int32_t c) {
    // The product is widened first: the square of an i32 can reach 2^62.
    const std::int64_t q = static_cast<std::int64_t>(c) * c / kUnit;
    return q > kI32Max ? kI32Max : static_cast<std::int32_t>(q);
}

// The first non-degenerate fallback for up when up collapses onto forward.
Vec3 fallback_up(const Vec3& f) {
    // World up minus its projection on f.
    const Vec3 world_up{sat_neg(mul_unit(f.x, f.z)), sat_neg(mul_unit(f.y, f.z)),
                        wrap_sub(1'000'000, unit_square(f.z))};
    // For a vertical f of (0, 0, 1,000,000) this candidate is 1,000,000 - 1,000,000 = 0 in z and
    // zero elsewhere, so the next one is tried and gives (0, -1,000,000, 0).
    if (auto u = normalize_unit_vector(world_up)) return *u;
    // World -y minus its projection on f.
    const std::int32_t k = sat_neg(f.y);
    const Vec3 world_left{sat_neg(mul_unit(f.x, k)), sat_sub(-1'000'000, mul_unit(f.y, k)),
                          sat_neg(mul_unit(f.z, k))};
    if (auto u = normalize_unit_vector(world_left)) return *u;
    // World +x minus its projection on f.
    const Vec3 world_x{wrap_sub(1'000'000, unit_square(f.x)), sat_neg(mul_unit(f.x, f.y)),
                       sat_neg(mul_unit(f.x, f.z))};
    if (auto u = normalize_unit_vector(world_x)) return *u;
    return kWorldUp;
}

}  // namespace

AircraftBasis AircraftBasis::from_attitude(const Attitude& attitude) {
    const std::int32_t cp = cos_mdeg(attitude.pitch);
    const std::int32_t sp = sin_mdeg(attitude.pitch);
    const std::int32_t cr = cos_mdeg(attitude.roll);
    const std::int32_t sr = sin_mdeg(attitude.roll);
    const std::int32_t cy = cos_mdeg(attitude.yaw);
    const std::int32_t sy = sin_mdeg(attitude.yaw);

    AircraftBasis b;
    b.forward = {mul_unit(cy, cp), mul_unit(sy, cp), sp};
    // Every factor is a sine or cosine, so these differences stay within
    // +-2,000,000.
    b.up = {mul_unit(sr, sy) - mul_unit(mul_unit(cy, sp), cr),
            -mul_unit(sr, cy) - mul_unit(cr, mul_unit(sy, sp)),
            mul_unit(cr, cp)};
    b.right = cross_unit(b.forward, b.up);
    // Rounding and the approximate sine leave the vectors slightly off unit length and off square,
    // which the repair removes.
    return b.orthonormalized();
}

AircraftBasis AircraftBasis::orthonormalized() const {
    const Vec3 f = normalize_unit_vector(forward).value_or(kWorldForward);

    // d is the part of up that lies along f; subtracting it leaves a vector square to f, or nearly
    // zero when up and forward are parallel.
    const std::int32_t d = dot_unit(up, f);
    const Vec3 projected{sat_sub(up.x, mul_unit(d, f.x)), sat_sub(up.y, mul_unit(d, f.y)),
                         sat_sub(up.z, mul_unit(d, f.z))};
    Vec3 u{};
    if (auto n = normalize_unit_vector(projected)) {
        u = *n;
    } else {
        u = fallback_up(f);
    }

    // The argument order fixes the handedness: forward x up is right, and right x forward is up.
    // Swapping either pair would mirror the aircraft.
    const Vec3 r = normalize_unit_vector(cross_unit(f, u)).value_or(kWorldRight);
    // Up is derived again from the finished r and f to shed the rounding left by the projection.
    // If that fails, the earlier u stands.
    if (auto n = normalize_unit_vector(cross_unit(r, f))) u = *n;

    AircraftBasis out;
    out.right = r;
    out.forward = f;
    out.up = u;
    return out;
}

Vec3 rotate_unit_vector_about_axis(const Vec3& v, const Vec3& k, std::int32_t angle_mdeg) {
    const std::int32_t c = cos_mdeg(angle_mdeg);
    const std::int32_t s = sin_mdeg(angle_mdeg);
    const std::int32_t d = dot_unit(v, k);
    // The factor 1 - cos runs from 0 to 2,000,000. This term restores the part of v along k, which
    // the rotation must leave alone.
    const std::int32_t d2 = mul_unit(d, 1'000'000 - static_cast<std::int64_t>(c));
    const Vec3 a{mul_unit(v.x, c), mul_unit(v.y, c), mul_unit(v.z, c)};
    const Vec3 kv = cross_unit(k, v);
    const Vec3 w{mul_unit(kv.x, s), mul_unit(kv.y, s), mul_unit(kv.z, s)};
    // With c = 0 and s = 1,000,000, turning +x about +z leaves only k x v, which is +y, so
    // positive angles turn +x towards +y.
    Vec3 t = sat_add(a, w);
    t = sat_add(t, Vec3{mul_unit(d2, k.x), mul_unit(d2, k.y), mul_unit(d2, k.z)});
    return normalize_unit_vector(t).value_or(v);
}

AircraftBasis AircraftBasis::rotated_about_axis(const Vec3& axis, std::int32_t angle_mdeg) const {
    const auto k = normalize_unit_vector(axis);
    if (!k) return *this;
    AircraftBasis out;
    out.right = rotate_unit_vector_about_axis(right, *k, angle_mdeg);
    out.forward = rotate_unit_vector_about_axis(forward, *k, angle_mdeg);
    out.up = rotate_unit_vector_about_axis(up, *k, angle_mdeg);
    return out;
}

// Since right.z equals -sin(roll) x cos(pitch) and up.z equals cos(roll) x cos(pitch), their ratio
// gives roll. The horizontal length is never negative, so pitch stays within a quarter turn: a
// pitch of 100,000 reads back as about 80,000 with yaw and roll half a turn round.
Attitude attitude_from_basis(const AircraftBasis& b) {
    // The horizontal length; the squares are summed in unsigned 64-bit
    // arithmetic, which holds every pair of i32 components.
    const std::uint64_t h = squared_length(b.forward.x, b.forward.y, 0);
    std::int32_t hl = 0;
    if (h >= 1) {
        const std::uint64_t root = isqrt_u64(h);
        // Two extreme components give a root near 3.04 billion, beyond an i32.
        hl = root > static_cast<std::uint64_t>(kI32Max) ? kI32Max : static_cast<std::int32_t>(root);
    }
    Attitude a;
    a.pitch = atan2_mdeg(b.forward.z, hl);
    a.roll = atan2_mdeg(sat_neg(b.right.z), b.up.z);
    a.yaw = atan2_mdeg(b.forward.y, b.forward.x);
    return a;
}

Vec3 body_offset_in_world(const AircraftBasis& basis, const BodyOffset& o) {
    auto axis = [&o](std::int32_t r, std::int32_t u, std::int32_t f) {
        return sat_add(sat_add(mul_unit(o.right, r), mul_unit(o.up, u)), mul_unit(o.forward, f));
    };
    return {axis(basis.right.x, basis.up.x, basis.forward.x), axis(basis.right.y, basis.up.y, basis.forward.y),
            axis(basis.right.z, basis.up.z, basis.forward.z)};
}

Vec3 body_point_in_world(const Vec3& position, const AircraftBasis& basis, const BodyOffset& offset) {
    return sat_add(position, body_offset_in_world(basis, offset));
}

}  // namespace zorv_core
