#include "zorv_client/state/basics/unit_basis.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zorv_client::state {
namespace {

using zorv_protocol::AircraftOrientationBasis;
using zorv_protocol::AngularVelocityMdegPerSec;
using zorv_protocol::AttitudeMdeg;

constexpr std::int32_t M = 1'000'000;
const AircraftOrientationBasis kLevel{{0, -M, 0}, {M, 0, 0}, {0, 0, M}};
const AircraftOrientationBasis kYawed90{{M, 0, 0}, {0, M, 0}, {0, 0, M}};

void expect_near(const UnitBasis& got, const UnitBasis& want) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(got.right[i], want.right[i], 1e-12) << "right " << i;
        EXPECT_NEAR(got.forward[i], want.forward[i], 1e-12) << "forward " << i;
        EXPECT_NEAR(got.up[i], want.up[i], 1e-12) << "up " << i;
    }
}

TEST(UnitBasis, DegenerateVectorsTakeTheLevelBasis) {
    const UnitBasis level{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
    EXPECT_EQ(basis_to_unit_basis(AircraftOrientationBasis{}), level);
    // Each vector separately: only the zero one falls back, the others are
    // normalised but not made orthogonal.
    const UnitBasis mixed = basis_to_unit_basis({{0, 0, 0}, {0, 3 * M, 4 * M}, {2, 0, 0}});
    expect_near(mixed, {{0, -1, 0}, {0, 0.6, 0.8}, {1, 0, 0}});
    EXPECT_EQ(attitude_from_basis(AircraftOrientationBasis{}), (AttitudeMdeg{0, 0, 0}));
}

TEST(UnitBasis, OrthonormalizedKeepsForwardAndRepairsTheRest) {
    struct Case {
        const char* name;
        UnitBasis in;
        UnitBasis want;
    };
    const Case cases[] = {
        {"already orthonormal", {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}},
        {"up along forward: world up", {{0, -1, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}},
        {"vertical forward and up: north", {{0, 0, 0}, {0, 0, 1}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}},
        {"zero forward", {{0, -1, 0}, {0, 0, 0}, {0, 0, 1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}},
        {"tilted up", {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}},
        {"right ignored when not degenerate", {{5, 5, 5}, {0, 1, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_near(c.in.orthonormalized(), c.want);
    }
}

TEST(UnitBasis, RodriguesRotation) {
    const UnitBasis level{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
    const double quarter = std::acos(-1.0) / 2;
    // About +z by 90 degrees: forward to +y, right to +x.
    expect_near(rotate_unit_basis_about_axis(level, {0, 0, 5}, quarter), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    // A zero axis is the x axis: up goes to -y, right to -z.
    expect_near(rotate_unit_basis_about_axis(level, {0, 0, 0}, quarter), {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}});
    // The result is not normalised again.
    const UnitBasis longer{{0, -2, 0}, {2, 0, 0}, {0, 0, 2}};
    expect_near(rotate_unit_basis_about_axis(longer, {0, 0, 1}, 0.0), longer);
}

TEST(UnitBasis, AttitudeFromBasis) {
    struct Case {
        AircraftOrientationBasis basis;
        AttitudeMdeg want;
    };
    const Case cases[] = {
        {kLevel, {0, 0, 0}},
        {kYawed90, {0, 0, 90'000}},
        {{{0, 0, -M}, {M, 0, 0}, {0, -M, 0}}, {0, 90'000, 0}},       // right wing down
        {{{0, M, 0}, {-M, 0, 0}, {0, 0, M}}, {0, 0, 180'000}},       // facing -x
    };
    for (const Case& c : cases) EXPECT_EQ(attitude_from_basis(c.basis), c.want);
    // Nose straight up: pitch 90 degrees and yaw 0 (roll is whatever the
    // signed zeros of the repaired basis give).
    const AttitudeMdeg vertical = attitude_from_basis({{0, -M, 0}, {0, 0, M}, {0, 0, M}});
    EXPECT_EQ(vertical.pitch, 90'000);
    EXPECT_EQ(vertical.yaw, 0);
}

TEST(UnitBasis, AttitudeRoundTripsThroughTheRecordsBasis) {
    const AttitudeMdeg attitudes[] = {{30'000, 45'000, -120'000}, {-60'000, -170'000, 10'000}, {5, -7, 179'000}};
    for (const AttitudeMdeg& a : attitudes) {
        const AttitudeMdeg back = attitude_from_basis(zorv_protocol::orientation_basis(a));
        EXPECT_NEAR(back.pitch, a.pitch, 2);
        EXPECT_NEAR(back.roll, a.roll, 2);
        EXPECT_NEAR(back.yaw, a.yaw, 2);
    }
}

TEST(UnitBasis, MaxOrientationDelta) {
    EXPECT_EQ(max_orientation_basis_delta_mdeg(kLevel, kLevel), 0);
    EXPECT_EQ(max_orientation_basis_delta_mdeg(kLevel, kYawed90), 90'000);
    EXPECT_EQ(max_orientation_basis_delta_mdeg(kYawed90, kLevel), 90'000);
    // Upside down: right and up turn by 180 degrees.
    EXPECT_EQ(max_orientation_basis_delta_mdeg(kLevel, {{0, M, 0}, {M, 0, 0}, {0, 0, -M}}), 180'000);
    // Zero vectors measure 0; lengths do not matter.
    EXPECT_EQ(max_orientation_basis_delta_mdeg(AircraftOrientationBasis{}, kYawed90), 0);
    EXPECT_EQ(max_orientation_basis_delta_mdeg({{0, -3, 0}, {7, 0, 0}, {0, 0, 1}}, kLevel), 0);
}

TEST(UnitBasis, BodyRateStepPlan) {
    struct Case {
        std::int64_t age_ns;
        bool repair;
        std::uint32_t steps;
        double rest;
    };
    const Case cases[] = {
        {1, false, 0, 1e-9},
        {16'666'666, false, 0, 0.016666666},
        {16'666'667, true, 16, 0.000666667},
        {40'000'000, true, 40, 0.0},
        {49'999'999, true, 49, 0.000999999},
    };
    for (const Case& c : cases) {
        const BodyRateStepPlan plan = body_rate_step_plan(Duration{c.age_ns});
        EXPECT_EQ(plan.repair_first, c.repair) << c.age_ns;
        EXPECT_EQ(plan.millisecond_steps, c.steps) << c.age_ns;
        EXPECT_NEAR(plan.rest_seconds, c.rest, 1e-12) << c.age_ns;
    }
}

TEST(UnitBasis, RotationByBodyRates) {
    const AngularVelocityMdegPerSec yaw90{0, 0, 90'000};
    // One tick at 90 degrees a second: about 1.5 degrees, in one step.
    const auto one_tick = rotate_basis_by_body_rates(kLevel, yaw90, Duration{16'666'666});
    EXPECT_EQ(attitude_from_basis(one_tick).yaw, 1'500);
    EXPECT_EQ(one_tick, rotate_basis_body_rate_step(kLevel, yaw90, 0.016666666));
    // Forty steps of 1 ms add up to 3.6 degrees within the rounding of each step.
    const auto forty = rotate_basis_by_body_rates(kLevel, yaw90, Duration{40'000'000});
    EXPECT_NEAR(attitude_from_basis(forty).yaw, 3'600, 2);
    // Pitch turns about the right vector (nose up), roll about forward (right wing down).
    const auto pitched = rotate_basis_by_body_rates(kLevel, {60'000, 0, 0}, Duration{10'000'000});
    EXPECT_EQ(attitude_from_basis(pitched), (AttitudeMdeg{600, 0, 0}));
    const auto rolled = rotate_basis_by_body_rates(kLevel, {0, -60'000, 0}, Duration{10'000'000});
    EXPECT_EQ(attitude_from_basis(rolled), (AttitudeMdeg{0, -600, 0}));
}

TEST(UnitBasis, NoAgeOrNoRatesLeavesTheBasisAsItIs) {
    const AircraftOrientationBasis skewed{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    EXPECT_EQ(rotate_basis_by_body_rates(skewed, {1'000, 2'000, 3'000}, Duration{0}), skewed);
    EXPECT_EQ(rotate_basis_by_body_rates(skewed, {0, 0, 0}, Duration{30'000'000}), skewed);
    // With a rate the basis is repaired on the way.
    const auto turned = rotate_basis_by_body_rates(skewed, {0, 0, 1}, Duration{30'000'000});
    EXPECT_NE(turned, skewed);
}

}  // namespace
}  // namespace zorv_client::state
