// The aircraft's orientation as three integer unit vectors, its construction
// from pitch, roll and yaw, its repair, its rotation, and the reading of the
// attitude back from it. Also the rule that places a point fixed to the
// aircraft in the world.
#pragma once

#include <cstdint>

#include "zorv_core/description.hpp"
#include "zorv_core/fixed_math.hpp"

namespace zorv_core {

// Pitch, roll and yaw in millidegrees (also used for the three body rates in
// millidegrees per second).
struct Attitude {
    std::int32_t pitch = 0;
    std::int32_t roll = 0;
    std::int32_t yaw = 0;
    friend bool operator==(const Attitude&, const Attitude&) = default;
};
using AngularVelocity = Attitude;

// Right, forward and up unit vectors scaled by 1,000,000. For the zero
// attitude the nose points along +x and +y lies to the pilot's left.
struct AircraftBasis {
    Vec3 right{0, -1'000'000, 0};
    Vec3 forward{1'000'000, 0, 0};
    Vec3 up{0, 0, 1'000'000};

    static AircraftBasis from_attitude(const Attitude& attitude);
    // Gram-Schmidt on forward and up with fixed fallbacks; the input's right
    // is ignored.
    AircraftBasis orthonormalized() const;
    // Each vector rotated about the (normalised) axis; unchanged for a zero
    // axis. Not re-orthonormalised.
    AircraftBasis rotated_about_axis(const Vec3& axis, std::int32_t angle_mdeg) const;

    friend bool operator==(const AircraftBasis&, const AircraftBasis&) = default;
};

// Rodrigues' rotation of v about the unit axis k with the approximate sine;
// v unchanged when the rotated vector degenerates.
Vec3 rotate_unit_vector_about_axis(const Vec3& v, const Vec3& k, std::int32_t angle_mdeg);

Attitude attitude_from_basis(const AircraftBasis& basis);

// A point fixed to the aircraft: millimetre offsets along right, up and
// forward, in that order.
struct BodyOffset {
    std::int32_t right = 0;
    std::int32_t up = 0;
    std::int32_t forward = 0;
    friend bool operator==(const BodyOffset&, const BodyOffset&) = default;
};

// The offset turned into world axes (without the aircraft's position):
// per axis mul_unit(right) + mul_unit(up) + mul_unit(forward), saturating.
Vec3 body_offset_in_world(const AircraftBasis& basis, const BodyOffset& offset);
// The offset's world position: position + body_offset_in_world, saturating.
Vec3 body_point_in_world(const Vec3& position, const AircraftBasis& basis, const BodyOffset& offset);

// ------------------------------------------------------------ descriptions

constexpr auto describe(json::Type<Attitude>) {
    using R = Attitude;
    return json::record("Attitude", json::field("pitch", &R::pitch), json::field("roll", &R::roll),
                        json::field("yaw", &R::yaw));
}

constexpr auto describe(json::Type<AircraftBasis>) {
    using R = AircraftBasis;
    return json::record("AircraftBasis", json::field("right", &R::right), json::field("forward", &R::forward),
                        json::field("up", &R::up));
}

}  // namespace zorv_core
