#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "zorv_client/view3d/raster/channel_row.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"

namespace zorv_client::view3d {
namespace {

// Each pixel on its own, through the library's exactly rounded std::fma.
std::vector<std::uint32_t> expected_row(float slope, float offset, std::int32_t first, std::int32_t count,
                                        unsigned shift) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(count), 0x5Au);
    for (std::int32_t i = 0; i < count; ++i)
        out[static_cast<std::size_t>(i)] |=
            channel_from_float(std::fma(slope, static_cast<float>(first + i) + 0.5f, offset)) << shift;
    return out;
}

void expect_rows_match(float slope, float offset, std::int32_t first, std::int32_t count, unsigned shift) {
    const auto expected = expected_row(slope, offset, first, count, shift);
    for (auto row : {or_channel_row, or_channel_row_without_fma_instruction}) {
        std::vector<std::uint32_t> actual(static_cast<std::size_t>(count), 0x5Au);
        row(slope, offset, first, count, shift, actual.data());
        ASSERT_EQ(actual, expected) << std::hexfloat << "slope " << slope << " offset " << offset << " first "
                                    << first << " count " << count;
    }
}

TEST(ChannelRow, MatchesPixelByPixelValues) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float slope, offset;
        std::int32_t first, count;
    };
    const Case cases[] = {
        {0.0f, 127.49f, 0, 64},        // flat
        {0.01f, 100.0f, 0, 64},        // a level every hundred pixels
        {-0.013f, 200.0f, 900, 64},    // falling
        {2.5f, -30.0f, 0, 64},         // steep, through both clamps
        {0.25f, 0.375f, 0, 64},        // sums landing exactly on half levels
        {1.0f, -0.5f, 0, 37},          // every centre exactly on a half level
        {1e-7f, 254.4999f, 0, 64},     // creeping up to the top clamp
        {inf, 0.0f, 0, 8},             // not finite
        {1.0f, -inf, 0, 8},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, 0, 8},
        {0.5f, 10.0f, 1919, 1},        // one pixel
    };
    for (const Case& c : cases)
        for (unsigned shift : {0u, 8u, 16u, 24u}) expect_rows_match(c.slope, c.offset, c.first, c.count, shift);
}

TEST(ChannelRow, MatchesPixelByPixelValuesOfRandomPlanes) {
    std::mt19937 random(99);
    std::uniform_real_distribution<float> channel(-20.0f, 275.0f);
    std::uniform_int_distribution<std::int32_t> column(0, 2000), count(1, 64);
    for (int trial = 0; trial < 20000; ++trial) {
        const std::int32_t first = column(random), n = count(random);
        // Two channel values across a span of up to a few hundred pixels.
        const float across = static_cast<float>(1 + trial % 400);
        const float slope = (channel(random) - channel(random)) / across;
        const float offset = channel(random) - slope * static_cast<float>(first);
        expect_rows_match(slope, offset, first, n, 8);
    }
}

}  // namespace
}  // namespace zorv_client::view3d
