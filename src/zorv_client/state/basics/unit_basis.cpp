/*
 * Turns integer orientation bases by body rates and measures them, working in doubles between
 * conversions from and to millionths. rotate_basis_by_body_rates takes its cuts from
 * body_rate_step_plan and feeds each step's rounded integer basis into the next, so the number and
 * order of steps are part of the result. Normalising gives none for a vector too short to have a
 * direction, and the callers choose the replacement.
 */
#include "zorv_client/state/basics/unit_basis.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zorv_client/state/basics/pose_math.hpp"

namespace zorv_client::state {

namespace {

using zorv_protocol::AircraftOrientationBasis;
using zorv_protocol::FixedVec3;

// The level right is forward crossed with up, (1,0,0) x (0,0,1) = (0,-1,0), the same handedness
// that orthonormalized builds.
constexpr Vec3d kLevelRight{0.0, -1.0, 0.0};
constexpr Vec3d kLevelForward{1.0, 0.0, 0.0};
constexpr Vec3d kWorldUp{0.0, 0.0, 1.0};
constexpr Vec3d kNorth{0.0, 1.0, 0.0};
constexpr double kMillionths = 1'000'000.0;

Vec3d scaled_down(const FixedVec3& v) {
    return {static_cast<double>(v.x) / kMillionths, static_cast<double>(v.y) / kMillionths,
            static_cast<double>(v.z) / kMillionths};
}

FixedVec3 scaled_up(const Vec3d& v) {
    return {unit_component_to_i32(v[0]), unit_component_to_i32(v[1]), unit_component_to_i32(v[2])};
}

Vec3d minus(const Vec3d& a, const Vec3d& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3d times(const Vec3d& v, double s) { return {v[0] * s, v[1] * s, v[2] * s}; }

// `v` without its part along the unit vector `f`, normalised.
std::optional<Vec3d> basis_orthogonal_to(const Vec3d& v, const Vec3d& f) { return normalized(minus(v, times(f, dot(f, v)))); }

// `k` must have unit length, or the result is scaled as well as turned. A positive angle turns +x
// towards +y about +z: v = (1,0,0), k = (0,0,1), cosine 0 and sine 1 give (0,1,0).
Vec3d rotate_vector(const Vec3d& v, const Vec3d& k, double cos_t, double sin_t) {
    const Vec3d kxv = cross(k, v);
    const double kv = dot(k, v);
    Vec3d out;
    for (int i = 0; i < 3; ++i) out[i] = v[i] * cos_t + kxv[i] * sin_t + k[i] * kv * (1.0 - cos_t);
    return out;
}

double rate_angle(double step_seconds, std::int32_t rate_mdeg_per_sec) {
    return step_seconds * ((static_cast<double>(rate_mdeg_per_sec) / 1000.0) * kRadiansPerDegree);
}

// The angle between two vectors in millidegrees; 0 when either is zero.
std::int32_t vector_angle_mdeg(const FixedVec3& a, const FixedVec3& b) {
    const Vec3d va = scaled_down(a);
    const Vec3d vb = scaled_down(b);
    const double p = length(va) * length(vb);
    if (p <= kDegenerateLength) return 0;
    double cosine = dot(va, vb) / p;
    // Rounding can put the cosine of nearly parallel vectors just outside -1 to 1, where acos
    // gives NaN.
    if (cosine < -1.0) cosine = -1.0;
    if (cosine > 1.0) cosine = 1.0;
    return round_to_i32(std::acos(cosine) * kDegreesPerRadian * 1000.0);
}

}  // namespace

double dot(const Vec3d& a, const Vec3d& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec3d cross(const Vec3d& a, const Vec3d& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double length(const Vec3d& v) { return std::sqrt(dot(v, v)); }

std::optional<Vec3d> normalized(const Vec3d& v) {
    const double len = length(v);
    // Written as a negated comparison so that a NaN length also gives none.
    if (!(len > kDegenerateLength)) return std::nullopt;
    return Vec3d{v[0] / len, v[1] / len, v[2] / len};
}

std::int32_t unit_component_to_i32(double component) { return round_to_i32(component * kMillionths); }

std::int32_t radians_to_mdeg(double radians) { return round_to_i32(radians * kDegreesPerRadian * 1000.0); }

UnitBasis UnitBasis::orthonormalized() const {
    const Vec3d f = normalized(forward).value_or(kLevelForward);
    // North is left only when neither up nor the world's up has a part across forward, as with a
    // vertical nose. For f = (0,0,1) and up = (0,0,1), u stays (0,1,0), right becomes (-1,0,0) and
    // the final up (0,1,0).
    Vec3d u = kNorth;
    if (auto v = basis_orthogonal_to(up, f)) u = *v;
    else if (auto w = basis_orthogonal_to(kWorldUp, f)) u = *w;
    // The old right serves only as a fallback, so a mirrored basis comes out with the usual
    // handedness.
    const Vec3d r = normalized(cross(f, u)).value_or(normalized(right).value_or(kLevelRight));
    const Vec3d final_up = normalized(cross(r, f)).value_or(normalized(u).value_or(kWorldUp));
    return {r, f, final_up};
}

UnitBasis basis_to_unit_basis(const AircraftOrientationBasis& basis) {
    return {normalized(scaled_down(basis.right)).value_or(kLevelRight),
            normalized(scaled_down(basis.forward)).value_or(kLevelForward),
            normalized(scaled_down(basis.up)).value_or(kWorldUp)};
}

AircraftOrientationBasis unit_basis_to_basis(const UnitBasis& basis) {
    return {scaled_up(basis.right), scaled_up(basis.forward), scaled_up(basis.up)};
}

UnitBasis rotate_unit_basis_about_axis(const UnitBasis& basis, const Vec3d& axis, double angle_radians) {
    const Vec3d k = normalized(axis).value_or(kLevelForward);
    const double c = std::cos(angle_radians);
    const double s = std::sin(angle_radians);
    return {rotate_vector(basis.right, k, c, s), rotate_vector(basis.forward, k, c, s),
            rotate_vector(basis.up, k, c, s)};
}

AircraftOrientationBasis rotate_basis_body_rate_step(const AircraftOrientationBasis& basis,
                                                     const zorv_protocol::AngularVelocityMdegPerSec& rates,
                                                     double step_seconds) {
    const UnitBasis u = basis_to_unit_basis(basis);
    const double pitch = rate_angle(step_seconds, rates.pitch);
    const double yaw = rate_angle(step_seconds, rates.yaw);
    const double roll = rate_angle(step_seconds, rates.roll);
    // The axes are read from `u`, not `turned`, so an earlier turn does not tilt the later axes.
    // The order pitch, yaw, roll still matters, because rotations do not commute.
    UnitBasis turned = rotate_unit_basis_about_axis(u, u.right, pitch);
    turned = rotate_unit_basis_about_axis(turned, u.up, yaw);
    turned = rotate_unit_basis_about_axis(turned, u.forward, roll);
    // Turning about fixed axes keeps angles, but rounding to millionths disturbs them slightly;
    // repairing in each step stops that error from building up.
    return unit_basis_to_basis(turned.orthonormalized());
}

// An age of 10 ms gives one step of 0.01 s without repair; 16.7 ms gives a repair, 16 steps of 1
// ms and a rest of about 0.0007 s. A negative age gives no steps at all.
BodyRateStepPlan body_rate_step_plan(Duration age) {
    constexpr std::int64_t kOneTickNs = 16'666'667;
    const std::int64_t nanos = age.count() > 0 ? age.count() % 1'000'000'000 : 0;
    const double t = static_cast<double>(nanos) / 1e9;
    BodyRateStepPlan plan;
    if (age.count() < kOneTickNs) {
        plan.rest_seconds = t;
        return plan;
    }
    const double n = std::floor(t / 0.001);
    double rest = t + n * -0.001;
    // The quotient above may round up to a whole number, which would leave the rest just below
    // zero.
    if (rest < 0.0) rest = 0.0;
    plan.repair_first = true;
    plan.millisecond_steps = static_cast<std::uint32_t>(n);
    plan.rest_seconds = rest > kDegenerateLength ? rest : 0.0;
    return plan;
}

AircraftOrientationBasis rotate_basis_by_body_rates(const AircraftOrientationBasis& basis,
                                                    const zorv_protocol::AngularVelocityMdegPerSec& rates,
                                                    Duration age) {
    // The early return keeps the basis exact; even a turn by nothing would normalise, repair and
    // round it.
    if (age.count() == 0 || (rates.pitch == 0 && rates.roll == 0 && rates.yaw == 0)) return basis;
    const BodyRateStepPlan plan = body_rate_step_plan(age);
    AircraftOrientationBasis working = basis;
    if (plan.repair_first) working = unit_basis_to_basis(basis_to_unit_basis(basis).orthonormalized());
    for (std::uint32_t i = 0; i < plan.millisecond_steps; ++i) working = rotate_basis_body_rate_step(working, rates, 0.001);
    if (plan.rest_seconds > 0.0) working = rotate_basis_body_rate_step(working, rates, plan.rest_seconds);
    return working;
}

// Roll and yaw are zero for the level basis facing +x. Roll grows as the right vector dips, so
// right = (0,0,-1) with up = (0,-1,0) is 90,000; yaw grows from +x towards +y. With a vertical
// nose the inputs of both are near zero and only pitch is meaningful.
zorv_protocol::AttitudeMdeg attitude_from_basis(const AircraftOrientationBasis& basis) {
    const UnitBasis o = basis_to_unit_basis(basis).orthonormalized();
    const double pitch = std::atan2(o.forward[2], std::hypot(o.forward[0], o.forward[1]));
    const double roll = std::atan2(-o.right[2], o.up[2]);
    const double yaw = std::atan2(o.forward[1], o.forward[0]);
    return {radians_to_mdeg(pitch), radians_to_mdeg(roll), radians_to_mdeg(yaw)};
}

// All three axes are needed because a turn about one leaves that one still: a roll of 90 degrees
// gives right 90,000, forward 0 and up 90,000, so the result is 90,000.
std::int32_t max_orientation_basis_delta_mdeg(const AircraftOrientationBasis& a, const AircraftOrientationBasis& b) {
    const std::int32_t right = vector_angle_mdeg(a.right, b.right);
    const std::int32_t forward = vector_angle_mdeg(a.forward, b.forward);
    const std::int32_t up = vector_angle_mdeg(a.up, b.up);
    return std::max({right, forward, up});
}

}  // namespace zorv_client::state
