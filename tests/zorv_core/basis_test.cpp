#include "zorv_core/basis.hpp"
#include "tests/zorv_core/printers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace zorv_core {
namespace {

constexpr Vec3 kRight{0, -1'000'000, 0};
constexpr Vec3 kForward{1'000'000, 0, 0};
constexpr Vec3 kUp{0, 0, 1'000'000};

std::int32_t angle_difference(std::int32_t a, std::int32_t b) {
    return std::abs(normalize_mdeg(wrap_sub(a, b)));
}

TEST(AircraftBasis, ZeroAttitudeIsTheWorldFrame) {
    const AircraftBasis b = AircraftBasis::from_attitude({0, 0, 0});
    EXPECT_EQ(b.right, kRight);
    EXPECT_EQ(b.forward, kForward);
    EXPECT_EQ(b.up, kUp);
    EXPECT_EQ(b, AircraftBasis{});
    EXPECT_EQ(attitude_from_basis(b), (Attitude{0, 0, 0}));
}

TEST(AircraftBasis, SignConventions) {
    // Positive pitch raises the nose, positive roll tilts up toward right,
    // positive yaw turns the nose toward +y.
    EXPECT_GT(AircraftBasis::from_attitude({10'000, 0, 0}).forward.z, 0);
    const AircraftBasis rolled = AircraftBasis::from_attitude({0, 10'000, 0});
    EXPECT_GT(dot_unit(rolled.up, kRight), 0);
    EXPECT_LT(rolled.right.z, 0);
    EXPECT_GT(AircraftBasis::from_attitude({0, 0, 10'000}).forward.y, 0);
    const AircraftBasis yawed = AircraftBasis::from_attitude({0, 0, 90'000});
    EXPECT_EQ(yawed.forward, (Vec3{0, 1'000'000, 0}));
    EXPECT_EQ(yawed.right, (Vec3{1'000'000, 0, 0}));
}

TEST(AircraftBasis, OrthonormalizedFallbacks) {
    AircraftBasis zero_forward;
    zero_forward.forward = {0, 0, 0};
    zero_forward.right = {5, 5, 5};  // ignored
    const AircraftBasis repaired = zero_forward.orthonormalized();
    EXPECT_EQ(repaired.forward, kForward);
    EXPECT_EQ(repaired.up, kUp);
    EXPECT_EQ(repaired.right, kRight);

    AircraftBasis straight_up;
    straight_up.forward = kUp;
    straight_up.up = kUp;
    const AircraftBasis second = straight_up.orthonormalized();
    EXPECT_EQ(second.forward, kUp);
    EXPECT_EQ(second.up, (Vec3{0, -1'000'000, 0}));
    EXPECT_EQ(second.right, (Vec3{1'000'000, 0, 0}));

    // Forward along -y with up collapsed onto it: world up is the first
    // candidate that works.
    AircraftBasis sideways;
    sideways.forward = {0, -3, 0};
    sideways.up = {0, -3, 0};
    EXPECT_EQ(sideways.orthonormalized().up, kUp);

    // Vectors far outside unit scale: the length is capped at the i32
    // maximum before the division, and nothing overflows.
    AircraftBasis extreme;
    extreme.forward = {kI32Min, kI32Max, kI32Min};
    extreme.up = {kI32Max, kI32Min, kI32Max};
    const AircraftBasis fixed = extreme.orthonormalized();
    EXPECT_EQ(fixed.forward, (Vec3{-1'000'000, 1'000'000, -1'000'000}));
    EXPECT_EQ(fixed.forward, *normalize_unit_vector(extreme.forward));
}

TEST(AircraftBasis, RotationEdgeCases) {
    const AircraftBasis b = AircraftBasis::from_attitude({12'000, -34'000, 56'000});
    EXPECT_EQ(b.rotated_about_axis({0, 0, 0}, 45'000), b);
    const AircraftBasis same = b.rotated_about_axis({0, 0, 7}, 0);
    EXPECT_EQ(same.forward, *normalize_unit_vector(b.forward));
    EXPECT_EQ(same.up, *normalize_unit_vector(b.up));
    EXPECT_EQ(same.right, *normalize_unit_vector(b.right));

    // A quarter turn about world up takes +x to +y.
    EXPECT_EQ(rotate_unit_vector_about_axis(kForward, kUp, 90'000), (Vec3{0, 1'000'000, 0}));
    // A vector whose rotation degenerates comes back unchanged.
    EXPECT_EQ(rotate_unit_vector_about_axis({0, 0, 0}, kUp, 90'000), (Vec3{0, 0, 0}));
}

TEST(AircraftBasis, AttitudeOfStraightUpForwardIsNinetyDegrees) {
    AircraftBasis b;
    b.forward = kUp;
    b.up = {-1'000'000, 0, 0};
    b.right = {0, -1'000'000, 0};
    EXPECT_EQ(attitude_from_basis(b).pitch, 90'000);
}

// Every angle as yaw, with pitch and roll swept alongside it: the attitude read
// back from the basis stays within a few tens of millidegrees.
TEST(AircraftBasis, AttitudeRoundTripsForEveryYaw) {
    std::int32_t worst = 0;
    for (std::int32_t a = -180'000; a < 180'000; ++a) {
        const std::int32_t pitch = static_cast<std::int32_t>((static_cast<std::int64_t>(a) * 7919) % 178'000) / 2;
        const std::int32_t roll = normalize_mdeg(wrap_mul(a, 13));
        const Attitude in{pitch, roll, a};
        const Attitude out = attitude_from_basis(AircraftBasis::from_attitude(in));
        const std::int32_t err = std::max({angle_difference(out.pitch, in.pitch), angle_difference(out.roll, in.roll),
                                           angle_difference(out.yaw, in.yaw)});
        worst = std::max(worst, err);
        ASSERT_LE(err, 60) << pitch << " " << roll << " " << a;
    }
    RecordProperty("worst_error_mdeg", worst);
}

TEST(AircraftBasis, RotationAboutUpTurnsYaw) {
    const AircraftBasis level{};
    for (std::int32_t a = -179'000; a < 180'000; a += 1'000) {
        const AircraftBasis turned = level.rotated_about_axis(level.up, a).orthonormalized();
        EXPECT_LE(angle_difference(attitude_from_basis(turned).yaw, a), 60) << a;
    }
}

TEST(AircraftBasis, BodyPointRule) {
    const AircraftBasis level{};
    // right 100 lies along -y, up 200 along +z, forward 300 along +x.
    EXPECT_EQ(body_offset_in_world(level, {100, 200, 300}), (Vec3{300, -100, 200}));
    EXPECT_EQ(body_point_in_world({10, 20, 30}, level, {100, 200, 300}), (Vec3{310, -80, 230}));
    EXPECT_EQ(body_point_in_world({kI32Max, 0, 0}, level, {0, 0, 5}).x, kI32Max);
}

}  // namespace
}  // namespace zorv_core
