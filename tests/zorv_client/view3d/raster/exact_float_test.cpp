#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "zorv_client/view3d/raster/exact_float.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/raster/triangle_rows.hpp"

namespace zorv_client::view3d {
namespace {

void expect_same_as_fma(float a, float b, float c) {
    float expected = std::fma(a, b, c);
    float actual = fused_multiply_add(a, b, c);
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << a << " " << b << " " << c;
    } else {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(actual), std::bit_cast<std::uint32_t>(expected))
            << std::hexfloat << a << " * " << b << " + " << c << ": " << actual << " vs " << expected;
    }
}

TEST(FusedMultiplyAdd, RoundsOnceWhereTwoRoundingsWouldDiffer) {
    // (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24 lies halfway between two floats: a true
    // tie goes to even, and the smallest push decides it. Rounding through
    // double first would lose the push.
    const float a = 1.0f + 0x1p-12f;
    expect_same_as_fma(a, a, 0.0f);
    expect_same_as_fma(a, a, 0x1p-60f);
    expect_same_as_fma(a, a, -0x1p-60f);
    expect_same_as_fma(-a, a, 0x1p-60f);
    expect_same_as_fma(a, a, -1.0f);
    // Halfway cases near a power of two, in the subnormal range, signed zeros.
    expect_same_as_fma(1.0f - 0x1p-24f, 1.0f + 0x1p-23f, 0x1p-70f);
    expect_same_as_fma(0x1p-75f, 0x1p-75f, 0.0f);
    expect_same_as_fma(0x1.8p-75f, 0x1p-75f, -0x1p-149f);
    expect_same_as_fma(-0.0f, 1.0f, 0.0f);
    expect_same_as_fma(-0.0f, 1.0f, -0.0f);
    const float inf = std::numeric_limits<float>::infinity();
    expect_same_as_fma(inf, 0.0f, 1.0f);
    expect_same_as_fma(inf, 2.0f, -inf);
    expect_same_as_fma(inf, 2.0f, 1.0f);
    expect_same_as_fma(std::numeric_limits<float>::quiet_NaN(), 2.0f, 1.0f);
    expect_same_as_fma(3e38f, 3e38f, 1.0f);
}

TEST(FusedMultiplyAdd, AgreesWithTheLibraryOnRandomInputs) {
    std::mt19937 random(4242);
    std::uniform_real_distribution<float> mantissa(1.0f, 2.0f);
    std::uniform_int_distribution<int> exponent(-30, 30);
    std::uniform_int_distribution<int> bits(0, 40);
    auto value = [&] { return std::ldexp(mantissa(random), exponent(random)) * (random() % 2 ? 1.0f : -1.0f); };
    for (int i = 0; i < 200'000; ++i) {
        float a = value(), b = value();
        float c = value();
        expect_same_as_fma(a, b, c);
        // c close to -a*b: cancellation, and sums near halfway points.
        float near = -static_cast<float>(static_cast<double>(a) * b);
        expect_same_as_fma(a, b, near);
        expect_same_as_fma(a, b, std::nextafter(near, 0.0f));
        expect_same_as_fma(a, b, std::ldexp(near, -bits(random)));
        if (HasFailure()) return;
    }
}

TEST(ChannelFromFloat, RoundsHalfAwayAndClamps) {
    struct Case {
        float value;
        std::uint32_t channel;
    };
    const Case cases[] = {
        {0.0f, 0},          {0.49999997f, 0}, {0.5f, 1},      {0.99999994f, 1}, {1.5f, 2},
        {127.49999f, 127},  {127.5f, 128},    {254.49998f, 254}, {254.5f, 255},  {300.0f, 255},
        {-3.0f, 0},         {-0.5f, 0},       {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 255}, {-std::numeric_limits<float>::infinity(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(channel_from_float(c.value), c.channel) << c.value;
}

// The four channels of a colour worked at once are each channel worked
// alone: lerped, scaled and rounded back, for every channel value against
// factors at and around the rounding halves, beyond 0..1, infinite and NaN.
TEST(ChannelFloats, AreEachChannelAlone) {
    const auto one_by_one_lerp = [](std::uint32_t from, std::uint32_t to, float t) {
        std::uint32_t out = 0;
        for (unsigned shift = 0; shift < 32; shift += 8) {
            const float a = static_cast<float>((from >> shift) & 0xFF);
            const float b = static_cast<float>((to >> shift) & 0xFF);
            out |= channel_from_float(a + (b - a) * t) << shift;
        }
        return out;
    };
    const auto one_by_one_scale = [](std::uint32_t colour, float k) {
        std::uint32_t out = 0;
        for (unsigned shift = 0; shift < 32; shift += 8)
            out |= channel_from_float(static_cast<float>((colour >> shift) & 0xFF) * k) << shift;
        return out;
    };
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> factors = {0.0f, -0.0f, 1.0f, 0.5f, 1.0f / 3.0f, 0.99999994f, 1.5f, -0.25f, 255.0f,
                                  inf, -inf, std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::denorm_min()};
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 200; ++i) factors.push_back(unit(random));
    // Factors that land a channel on a rounding half: (k + 0.5) / c.
    for (int c = 1; c < 256; c += 17)
        for (int k = 0; k < 255; k += 31) {
            const float half = (static_cast<float>(k) + 0.5f) / static_cast<float>(c);
            factors.insert(factors.end(), {half, std::nextafter(half, 0.0f), std::nextafter(half, 2.0f)});
        }
    for (std::uint32_t v = 0; v < 256; ++v) {
        // Each channel a different value, the four covering 0..255 together.
        const std::uint32_t from = v | ((v * 7) & 0xFF) << 8 | (255 - v) << 16 | ((v * 13 + 5) & 0xFF) << 24;
        const std::uint32_t to = ((v * 3) & 0xFF) | (255 - v) << 8 | v << 16 | ((v * 29) & 0xFF) << 24;
        for (float t : factors) {
            ASSERT_EQ(lerp_channels(from, to, t), one_by_one_lerp(from, to, t)) << std::hex << from << " " << to
                                                                                   << " " << std::hexfloat << t;
            ASSERT_EQ(colour_from_channel_floats(channel_scale(channel_floats(from), t)), one_by_one_scale(from, t))
                << std::hex << from << " " << std::hexfloat << t;
        }
    }
}

// The inline ceiling and floor are std::ceil and std::floor, but for the
// sign of a zero: at and around whole numbers, the ends of the whole-float
// range, infinities and NaN, and random values.
TEST(CeilAndFloorInline, AreTheLibrarysButForTheSignOfZero) {
    struct Case {
        const char* name;
        float (*library)(float);
        float (*inline_one)(float);
    };
    for (const Case& c : {Case{"ceil", [](float v) { return std::ceil(v); }, ceil_inline},
                          Case{"floor", [](float v) { return std::floor(v); }, floor_inline}}) {
        SCOPED_TRACE(c.name);
        auto same = [&](float v) {
            const float expected = c.library(v);
            const float actual = c.inline_one(v);
            if (std::isnan(expected)) return std::isnan(actual);
            if (expected == 0.0f) return actual == 0.0f;
            return std::bit_cast<std::uint32_t>(actual) == std::bit_cast<std::uint32_t>(expected);
        };
        for (float v : {0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0x1.fffffep22f, -0x1.fffffep22f, 0x1p23f, -0x1p23f,
                        0x1.000002p23f, 3e9f, -3e9f, std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                        std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min()})
            EXPECT_TRUE(same(v)) << std::hexfloat << v;
        for (float w = -3000.0f; w < 3000.0f; w += 0.5f) {
            for (float v : {w, std::nextafter(w, -1e9f), std::nextafter(w, 1e9f)}) {
                EXPECT_TRUE(same(v)) << std::hexfloat << v;
                if (HasFailure()) return;
            }
        }
        std::mt19937 random(3);
        std::uniform_int_distribution<std::uint32_t> bits;
        for (int i = 0; i < 100000; ++i) {
            const float v = std::bit_cast<float>(bits(random));
            EXPECT_TRUE(same(v)) << std::hexfloat << v;
            if (HasFailure()) return;
        }
    }
}

// The ceiling converted by selects is the saturating conversion of the
// inline ceiling: at and around whole numbers and halves, the ends of the
// whole-float range and of the 32-bit one, infinities, NaN, and random
// values; and so are the covered pixels worked out from it.
TEST(SaturatingCeiling, IsTheSaturatingConversionOfTheCeiling) {
    auto check = [](float v) {
        EXPECT_EQ(saturating_ceil_i32(v), saturating_i32(ceil_inline(v))) << std::hexfloat << v;
        const std::int64_t last = std::int64_t{saturating_i32(ceil_inline(v - 0.5f))} - 1;
        EXPECT_EQ(first_covered(v), saturating_i32(ceil_inline(v - 0.5f))) << std::hexfloat << v;
        EXPECT_EQ(last_covered(v), std::max<std::int64_t>(last, std::numeric_limits<std::int32_t>::min()))
            << std::hexfloat << v;
    };
    for (float v : {0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0x1.fffffep22f, -0x1.fffffep22f, 0x1p23f, -0x1p23f,
                    0x1.000002p23f, 2147483520.0f, -2147483520.0f, 2147483648.0f, -2147483648.0f, 3e9f, -3e9f,
                    std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
                    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(),
                    -std::numeric_limits<float>::denorm_min()})
        check(v);
    for (float w = -3000.0f; w < 3000.0f; w += 0.5f) {
        for (float v : {w, std::nextafter(w, -1e9f), std::nextafter(w, 1e9f)}) {
            check(v);
            if (HasFailure()) return;
        }
    }
    std::mt19937 random(4);
    std::uniform_int_distribution<std::uint32_t> bits;
    for (int i = 0; i < 200000; ++i) {
        check(std::bit_cast<float>(bits(random)));
        if (HasFailure()) return;
    }
}

// The inline rounding is std::round bit for bit: at and around every half,
// at the ends of the whole-float range, signed zeros, infinities and NaN,
// and over random values.
TEST(RoundHalfAway, IsStdRoundBitForBit) {
    auto same = [](float v) {
        const float expected = std::round(v);
        const float actual = round_half_away(v);
        if (std::isnan(expected)) return std::isnan(actual);
        return std::bit_cast<std::uint32_t>(actual) == std::bit_cast<std::uint32_t>(expected);
    };
    for (float v : {0.0f, -0.0f, 0.5f, -0.5f, 1.5f, -1.5f, 2.5f, -2.5f, 0.49999997f, -0.49999997f, 0x1.000006p22f,
                    -0x1.000006p22f, 0x1.fffffcp21f, 0x1.fffffep22f,
                    -0x1.fffffep22f, 0x1p23f, -0x1p23f, 0x1.000002p23f, 3e9f, -3e9f,
                    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min()})
        EXPECT_TRUE(same(v)) << std::hexfloat << v;
    for (float h = 0.5f; h < 3000.0f; h += 1.0f) {
        for (float v : {h, std::nextafter(h, 0.0f), std::nextafter(h, 1e9f)}) {
            EXPECT_TRUE(same(v)) << std::hexfloat << v;
            EXPECT_TRUE(same(-v)) << std::hexfloat << -v;
        }
    }
    std::mt19937 random(61);
    for (int i = 0; i < 200000; ++i) {
        const float v = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        ASSERT_TRUE(same(v)) << std::hexfloat << v;
    }
}

}  // namespace
}  // namespace zorv_client::view3d
