#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "zorv_client/view3d/raster/stepped_sums.hpp"

namespace zorv_client::view3d {
namespace {

// The sums stepped one rounded addition at a time: the reference the stepped
// sums are held to.
std::vector<float> serial(float q, float step, std::int32_t count, float& after) {
    std::vector<float> out(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i, q += step) out[static_cast<std::size_t>(i)] = q;
    after = q;
    return out;
}

// Compares bit patterns, so that a NaN matches a NaN and -0 differs from +0.
::testing::AssertionResult same_as_serial(float q, float step, std::int32_t count) {
    float expected_after = 0;
    const std::vector<float> expected = serial(q, step, count, expected_after);
    std::vector<float> actual(static_cast<std::size_t>(count));
    const float after = stepped_sums(q, step, count, actual.data());
    for (std::int32_t i = 0; i < count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (std::bit_cast<std::uint32_t>(actual[k]) != std::bit_cast<std::uint32_t>(expected[k]))
            return ::testing::AssertionFailure() << std::hexfloat << "q " << q << " step " << step << ": sum " << i
                                                 << " is " << actual[k] << ", serially " << expected[k];
    }
    if (std::bit_cast<std::uint32_t>(after) != std::bit_cast<std::uint32_t>(expected_after))
        return ::testing::AssertionFailure() << std::hexfloat << "q " << q << " step " << step << ": ends at "
                                             << after << ", serially " << expected_after;
    return ::testing::AssertionSuccess();
}

TEST(SteppedSums, MatchSerialAdditionAtTheEdgesOfTheRule) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float q, step;
        std::int32_t count;
    };
    const Case cases[] = {
        {1.0f, 0x1p-10f, 2000},                 // up across 2: the spacing doubles
        {2.0f, -0x1p-10f, 2000},                // down across 2 and 1
        {1.5f, 0x1p-24f, 100},                  // half the spacing: ties to even, every step
        {1.5f, 0x1.8p-24f, 100},                // one and a half spacings: ties as well
        {1.5f, 0x1p-25f, 100},                  // a quarter spacing: the sum never moves
        {1.0f, -0x1p-25f, 100},                 // ...except just below a power of two
        {1.0f, -0x1.8p-24f, 100},               // the finer grid below 1
        {1.0f - 0x1p-24f, 0x1p-25f, 100},       // the last float below 1 steps into 1
        {3.0f, 0.0f, 50},                       // no step
        {1e-3f, 3.3e-7f, 5000},                 // a terrain span's inverse depths
        {2.5e-4f, -4.1e-8f, 5000},
        {0x1p-126f, 0x1p-140f, 300},            // the smallest normal floats
        {0x1p-130f, 0x1p-140f, 300},            // subnormal: one by one
        {0x1.fffffep127f, 0x1p103f, 10},        // on to infinity
        {-1.0f, 0x1p-10f, 3000},                // negative: up across -0.5 ... and 0
        {-2.0f, 0x1p-10f, 2000},                // up across -1: the spacing halves
        {-1.0f, -0x1p-10f, 2000},               // down across -2
        {-1.5f, 0x1p-24f, 100},                 // ties, negative
        {-1.0f, 0x1p-25f, 100},                 // just above -1
        {-0x1p-126f, -0x1p-140f, 300},          // the smallest negative normal floats
        {0.0f, 1e-7f, 100},
        {1.0f, inf, 5},
        {1.0f, nan, 5},
        {inf, 1.0f, 5},
        {nan, 1.0f, 5},
        {1.0f, inf, 12},                        // the same past the short spans stepped as written
        {1.0f, nan, 12},
        {inf, 1.0f, 12},
        {nan, 1.0f, 12},
        {1.0f, 0x1p-10f, 0},
        {1.0f, 0x1p-10f, 1},
    };
    for (const Case& c : cases) EXPECT_TRUE(same_as_serial(c.q, c.step, c.count));
}

TEST(SteppedSums, MatchSerialAdditionForRandomSpans) {
    std::mt19937 random(20261212);
    std::uniform_real_distribution<float> exponent(-40.0f, 20.0f);
    std::uniform_real_distribution<float> ratio(-0.01f, 0.01f);
    std::uniform_int_distribution<std::int32_t> length(1, 700);
    for (int trial = 0; trial < 20000; ++trial) {
        const float q = (trial % 3 == 0 ? -1.0f : 1.0f) * std::exp2(exponent(random));
        // Steps from far below to about the value's own size, some of them
        // exact multiples of a spacing (few low bits).
        float step = q * ratio(random) * std::exp2(-static_cast<float>(trial % 24));
        if (trial % 5 == 0) step = std::bit_cast<float>(std::bit_cast<std::uint32_t>(step) & 0xFFFFF000u);
        ASSERT_TRUE(same_as_serial(q, step, length(random)));
    }
}

// A binade entry kept over many calls, as a triangle's rows keep one: the
// values stay those of serial addition whether the entry last served this
// binade and step, another binade of the same step (a span further along
// the triangle), the other sign or another step.
TEST(SteppedSums, KeptBinadeMatchesSerialAdditionOverManySpans) {
    std::mt19937 random(20261213);
    std::uniform_real_distribution<float> exponent(-20.0f, 4.0f);
    std::uniform_real_distribution<float> ratio(-0.01f, 0.01f);
    std::uniform_int_distribution<std::int32_t> length(1, 90);
    SteppedSumBinade binade;
    float q = 1.0f, step = 0x1p-10f;
    for (int trial = 0; trial < 40000; ++trial) {
        switch (trial % 7) {
            case 0: q = (trial % 2 == 0 ? -1.0f : 1.0f) * std::exp2(exponent(random)); [[fallthrough]];
            case 1: step = q * ratio(random); break;
            case 2: q = q * 1.001f; break;           // the next row: most often the same binade
            case 3: q = std::nextafter(q, 0.0f); break;
            case 4: step = -step; break;
            case 5: q = -q; break;                   // the same binade and step, the other sign
            default: break;                          // the span just stepped on
        }
        const std::int32_t count = length(random);
        float expected_after = 0;
        const std::vector<float> expected = serial(q, step, count, expected_after);
        std::vector<float> actual(static_cast<std::size_t>(count));
        const float after = for_each_stepped_sum(
            q, step, count, [&](std::int32_t i, float v) { actual[static_cast<std::size_t>(i)] = v; }, binade);
        for (std::int32_t i = 0; i < count; ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(actual[static_cast<std::size_t>(i)]),
                      std::bit_cast<std::uint32_t>(expected[static_cast<std::size_t>(i)]))
                << std::hexfloat << "trial " << trial << " q " << q << " step " << step << " sum " << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(after), std::bit_cast<std::uint32_t>(expected_after))
            << std::hexfloat << "trial " << trial << " q " << q << " step " << step;
        if (trial % 7 == 6) q = after;
    }
}

}  // namespace
}  // namespace zorv_client::view3d
