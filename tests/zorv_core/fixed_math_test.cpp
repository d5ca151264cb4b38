/*
 * Pins the integer arithmetic that angles, vectors and forces are computed with. Angles are in
 * millidegrees and unit values are scaled by 1,000,000, so a product of two unit values is divided
 * by 1,000,000 again. Worked values fix the exact rounding, sweeps over a full turn check the
 * identities between sine, cosine and arctangent, and extreme inputs show which helpers clamp and
 * which wrap. An expected value that changes here means that results computed from these helpers
 * can change too.
 */
#include "zorv_core/fixed_math.hpp"
#include "tests/zorv_core/printers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace zorv_core {
namespace {

// The result lies in -180,000 up to but not including 180,000, so a half turn has the single form
// -180,000. For the largest input, 2,147,483,647 - 5,965 x 360,000 = 83,647.
TEST(FixedMath, NormalizeMdegReducesIntoHalfOpenTurn) {
    struct Case {
        std::int32_t in, out;
    } cases[] = {
        {0, 0},           {179'999, 179'999}, {180'000, -180'000}, {-180'000, -180'000}, {-180'001, 179'999},
        {360'000, 0},     {450'000, 90'000},  {-450'000, -90'000}, {kI32Max, 83'647},
        {kI32Min, -83'648},
    };
    for (const Case& c : cases) EXPECT_EQ(normalize_mdeg(c.in), c.out) << c.in;
}

// The sine is an approximation: 45 degrees gives 705,882, where the true value is about 707,107.
// Callers and expected values elsewhere depend on these exact numbers, so a more accurate sine
// would still break them.
TEST(FixedMath, SineAndCosineWorkedValues) {
    struct Case {
        std::int32_t angle, sine;
    } cases[] = {
        {0, 0},         {1, 17},        {45'000, 705'882}, {90'000, 1'000'000}, {-90'000, -1'000'000},
        {180'000, 0},   {-180'000, 0},  {450'000, 1'000'000},
    };
    for (const Case& c : cases) EXPECT_EQ(sin_mdeg(c.angle), c.sine) << c.angle;
    EXPECT_EQ(cos_mdeg(1), 999'999);
    EXPECT_EQ(cos_mdeg(45'000), 705'882);
    EXPECT_EQ(cos_mdeg(0), 1'000'000);
    // The shift by a quarter turn wraps instead of overflowing.
    EXPECT_EQ(cos_mdeg(kI32Max), sin_mdeg(kI32Min + 89'999));
}

TEST(FixedMath, SineIsOddPeriodicAndBoundedForEveryAngle) {
    for (std::int32_t a = -180'000; a < 180'000; ++a) {
        const std::int32_t s = sin_mdeg(a);
        ASSERT_LE(s, 1'000'000) << a;
        ASSERT_GE(s, -1'000'000) << a;
        ASSERT_EQ(sin_mdeg(a + 360'000), s) << a;
        // Negating -180,000 leaves the swept range; the worked values above already require 0 at
        // both ends.
        if (a != -180'000) {
            ASSERT_EQ(sin_mdeg(-a), -s) << a;
        }
        ASSERT_EQ(sin_mdeg(180'000 - a), s) << a;
    }
}

// Two zeros give angle 0 instead of an error. Fractions of a millidegree are dropped: 1 over
// 100,000 is about 0.57 and gives 0. On the far side the same slope gives 180,000 - 0, which the
// half-open range turns into -180,000.
TEST(FixedMath, Atan2SpecialValues) {
    struct Case {
        std::int32_t y, x, angle;
    } cases[] = {
        {0, 0, 0},
        {5, 0, 90'000},
        {-5, 0, -90'000},
        {0, 5, 0},
        {0, -5, -180'000},
        {1, 1, 45'000},
        {-1, 1, -45'000},
        {1, -1, 135'000},
        {-1, -1, -135'000},
        {1, 100'000, 0},
        {1, -100'000, -180'000},
        {kI32Min, kI32Min, -135'000},
        {kI32Max, 1, 89'999},
    };
    for (const Case& c : cases) EXPECT_EQ(atan2_mdeg(c.y, c.x), c.angle) << c.y << "," << c.x;
}

// The round trip must be exact for each millidegree although the sine is only approximate, so the
// arctangent has to match this sine. Changing one of them means changing the other.
TEST(FixedMath, Atan2InvertsSineAndCosineForEveryAngle) {
    for (std::int32_t a = -180'000; a < 180'000; ++a) {
        ASSERT_EQ(atan2_mdeg(sin_mdeg(a), cos_mdeg(a)), a) << a;
    }
}

TEST(FixedMath, MulUnitTruncatesAndClamps) {
    EXPECT_EQ(mul_unit(1'000'000, 1'000'000), 1'000'000);
    EXPECT_EQ(mul_unit(1'999'999, 1), 1);
    EXPECT_EQ(mul_unit(-1'999'999, 1), -1);  // toward zero
    EXPECT_EQ(mul_unit(-1'000'000, 705'882), -705'882);
    EXPECT_EQ(mul_unit(kI32Max, kI32Max), kI32Max);
    EXPECT_EQ(mul_unit(kI32Min, kI32Max), kI32Min);
    // Products beyond 64 bits are still exact before the clamp.
    EXPECT_EQ(mul_unit(kI64Max, 0), 0);
    // The exact quotient is about -9.2 x 10^12, far below the 32-bit range, so it clamps. The next
    // product is 2^126, which needs a 128-bit intermediate.
    EXPECT_EQ(mul_unit(kI64Max, -1), kI32Min);
    EXPECT_EQ(mul_unit(kI64Min, kI64Min), kI32Max);
}

// The floor is defined by r x r <= n < (r + 1) x (r + 1), so the sweep needs no reference square
// root.
TEST(FixedMath, IsqrtIsTheExactFloor) {
    for (std::int64_t n = 1; n < 200'000; ++n) {
        const std::int64_t r = isqrt_i64(n);
        ASSERT_LE(r * r, n) << n;
        ASSERT_GT((r + 1) * (r + 1), n) << n;
    }
    // These roots sit where a floating-point or 32-bit shortcut would slip: 46,340 and 46,341 have
    // squares on either side of 2^31, and 3,037,000,499 is the largest root whose square fits in
    // 64 signed bits.
    for (std::int64_t r : {46'340LL, 46'341LL, 3'037'000'499LL, 1'000'000'007LL}) {
        EXPECT_EQ(isqrt_i64(r * r), r);
        EXPECT_EQ(isqrt_i64(r * r - 1), r - 1);
        EXPECT_EQ(isqrt_i64(r * r + 1), r);
    }
    EXPECT_EQ(isqrt_i64(kI64Max), 3'037'000'499);
    EXPECT_EQ(isqrt_i64(0), 0);
    EXPECT_EQ(isqrt_u64(UINT64_MAX), 4'294'967'295ULL);
    EXPECT_EQ(isqrt_u64(3ULL << 62), 3'719'550'786ULL);
}

// The divisor is the floored integer length, so short vectors come out coarse: {1, 1, 1} has
// length 1.73, floored to 1, and keeps 1,000,000 in each component. A zero vector has no direction
// and yields an empty optional that callers must test.
TEST(FixedMath, NormalizeUnitVector) {
    EXPECT_FALSE(normalize_unit_vector({0, 0, 0}).has_value());
    EXPECT_EQ(normalize_unit_vector({3, 4, 0}), (Vec3{600'000, 800'000, 0}));
    EXPECT_EQ(normalize_unit_vector({0, 0, -7}), (Vec3{0, 0, -1'000'000}));
    EXPECT_EQ(normalize_unit_vector({1, 1, 1}), (Vec3{1'000'000, 1'000'000, 1'000'000}));  // len 1
    // Squares of three extreme components exceed i64; the length is still exact.
    const auto extreme = normalize_unit_vector({kI32Min, kI32Min, kI32Min});
    ASSERT_TRUE(extreme.has_value());
    // The length is capped at the i32 maximum before the division.
    EXPECT_EQ(*extreme, (Vec3{-1'000'000, -1'000'000, -1'000'000}));
}

TEST(FixedMath, DotAndCrossInUnitScale) {
    const Vec3 x{1'000'000, 0, 0}, y{0, 1'000'000, 0}, z{0, 0, 1'000'000};
    EXPECT_EQ(cross_unit(x, y), z);
    EXPECT_EQ(cross_unit(y, x), (Vec3{0, 0, -1'000'000}));
    EXPECT_EQ(dot_unit(x, Vec3{-2'500'000, 7, 9}), -2'500'000);
    EXPECT_EQ(raw_dot(Vec3{1, 2, 3}, Vec3{4, 5, 6}), 32);
    // A raw sum beyond i64 saturates instead of overflowing.
    const Vec3 m{kI32Min, kI32Min, kI32Min};
    EXPECT_EQ(raw_dot(m, m), kI64Max);
    EXPECT_EQ(dot_unit(m, m), kI32Max);
    // x is m.y x b.z - m.z x b.y, here close to -2^63 before scaling, so it clamps to the 32-bit
    // minimum.
    EXPECT_EQ(cross_unit(m, Vec3{kI32Max, kI32Min, kI32Max}).x, kI32Min);
}

TEST(FixedMath, SaturatingAndWrappingHelpers) {
    EXPECT_EQ(sat_add(kI32Max, 1), kI32Max);
    EXPECT_EQ(sat_sub(kI32Min, 1), kI32Min);
    EXPECT_EQ(sat_neg(kI32Min), kI32Max);
    EXPECT_EQ(wrap_add(kI32Max, 1), kI32Min);
    EXPECT_EQ(sat_add64(kI64Max, 1), kI64Max);
    EXPECT_EQ(sat_add64(kI64Min, -1), kI64Min);
    EXPECT_EQ(wrap_mul64(kI64Max, 2), -2);
    // The true quotient 2^63 does not fit, and plain C++ division would be undefined here, so the
    // helper must handle this pair itself.
    EXPECT_EQ(wrap_div64(kI64Min, -1), kI64Min);
    EXPECT_EQ(low_i32(0x1'0000'0005LL), 5);
    EXPECT_EQ(vector_length({kI32Min, kI32Min, kI32Min}), kI32Max);
    EXPECT_EQ(vector_length({0, 0, 0}), 0);
}

}  // namespace
}  // namespace zorv_core
