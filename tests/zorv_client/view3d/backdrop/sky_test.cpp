#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <random>

#include "tests/zorv_client/view3d/backdrop/backdrop_fixture.hpp"
#include "zorv_client/view3d/backdrop/sky.hpp"

namespace zorv_client::view3d {
namespace {

using testing::level_camera;
using testing::rolled_camera;
using testing::viewport_of_camera;

constexpr std::uint32_t sky_rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

struct SkyDraw {
    SoftFramebuffer layer;
    RenderStats stats;
};

SkyDraw world_sky(const Camera& camera, bool fast, const SkyTable& table = sky_table(nullptr)) {
    SkyDraw d;
    d.layer.resize(camera.viewport_width, camera.viewport_height);
    fill_world_sky(d.layer, table, HorizonPlane::from_camera(camera), viewport_of_camera(camera), fast, d.stats);
    return d;
}

std::uint32_t largest_channel_difference(const SoftFramebuffer& a, const SoftFramebuffer& b) {
    std::uint32_t largest = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        for (unsigned shift : {24u, 16u, 8u, 0u})
            largest = std::max<std::uint32_t>(
                largest, static_cast<std::uint32_t>(std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xFF) -
                                                              static_cast<int>((b.pixels[i] >> shift) & 0xFF))));
    return largest;
}

TEST(SkyTable, WorldPaletteOverridesTheEntriesItHas) {
    const SkyTable defaults = sky_table(nullptr);
    EXPECT_EQ(defaults[0], 0xFF4B78BEu);
    EXPECT_EQ(defaults[31], sky_rgb(204, 216, 235));
    const auto short_palette = testing::flat_world(240);
    const SkyTable table = sky_table(&short_palette);
    for (std::size_t k = 0; k < 16; ++k) EXPECT_EQ(table[k], sky_rgb(224 + k, 31 - k, (224 + k) / 2)) << k;
    for (std::size_t k = 16; k < 32; ++k) EXPECT_EQ(table[k], defaults[k]) << k;
}

TEST(SkyGradient, InterpolatesBetweenNeighbouringEntries) {
    const SkyTable table = sky_table(nullptr);
    const SkyRamp ramp = SkyRamp::of(table);
    EXPECT_EQ(sky_gradient_colour(ramp, 2.0f, 1.0f), table[0]);  // above the norm: the top entry
    EXPECT_EQ(sky_gradient_colour(ramp, -1.0f, 1.0f), table[31]);
    // t = 15.5 between (123, 156, 207) and (128, 159, 208): 125.5, 157.5, 207.5 round up.
    EXPECT_EQ(sky_gradient_colour(ramp, 0.5f, 1.0f), sky_rgb(126, 158, 208));
}

TEST(SkyGradient, WholePositionsGiveTheirEntryOnRisingAndFallingSteps) {
    SkyTable table;
    for (std::uint32_t k = 0; k < 32; ++k) table[k] = sky_rgb(8 * k, 255 - 8 * k, k % 2 == 0 ? 10 : 250);
    const SkyRamp ramp = SkyRamp::of(table);
    for (std::size_t k = 0; k < 32; ++k)
        EXPECT_EQ(sky_gradient_colour_at(ramp, static_cast<float>(k)), table[k]) << k;
    // Between entries 4 (32, 223, 10) and 5 (40, 215, 250) at a quarter: 34, 221, 70.
    EXPECT_EQ(sky_gradient_colour_at(ramp, 4.25f), sky_rgb(34, 221, 70));
    // Between entries 5 and 6 (48, 207, 10) at three quarters: 46, 209, 70.
    EXPECT_EQ(sky_gradient_colour_at(ramp, 5.75f), sky_rgb(46, 209, 70));
    // Past either end: the end entries.
    EXPECT_EQ(sky_gradient_colour_at(ramp, 40.0f), table[31]);
    EXPECT_EQ(sky_gradient_colour_at(ramp, -3.0f), table[0]);
}

TEST(WorldSky, LevelCameraFillsTheRowsAboveTheCentre) {
    // 640 x 480 at focal 256: value(y) = (240 - y) / 256, norm = 240 / 256.
    for (bool fast : {false, true}) {
        SkyDraw d = world_sky(level_camera(640, 480), fast);
        auto at = [&](std::size_t x, std::size_t y) { return d.layer.pixels[y * 640 + x]; };
        EXPECT_EQ(at(0, 0), 0xFF4B78BEu);
        EXPECT_EQ(at(639, 0), 0xFF4B78BEu);
        for (std::size_t y = 240; y < 480; ++y) EXPECT_EQ(at(320, y), 0u) << y;
        for (std::size_t y = 0; y < 240; ++y) EXPECT_NE(at(5, y), 0u) << y;
        if (!fast) {
            // Row 120: t = 15.5. Row 239: t = (1 - (1/256) / (240/256)) * 31 = 30.87: 203.2, 215.5, 234.7.
            EXPECT_EQ(at(100, 120), sky_rgb(126, 158, 208));
            EXPECT_EQ(at(100, 239), sky_rgb(203, 215, 235));
            EXPECT_EQ(d.stats.horizon_sky_spans, 240u);  // one colour per row
            EXPECT_EQ(d.stats.horizon_sky_pixels, 240u * 640u);
            EXPECT_EQ(d.stats.horizon_sky_banded_spans, 0u);
        } else {
            // Row 120 lies in band 32, whose colour is taken at t = 32.5 / 64 * 31.
            EXPECT_EQ(at(100, 120), sky_rgb(127, 158, 208));
            EXPECT_EQ(d.stats.horizon_sky_banded_spans, 240u);
            EXPECT_EQ(d.stats.horizon_sky_banded_pixels, 240u * 640u);
        }
    }
}

TEST(WorldSky, SameRowsAt1920x1440) {
    // Focal 1024: value(y) = (720 - y) / 1024; row 360 sits at t = 15.5.
    SkyDraw d = world_sky(level_camera(1920, 1440, 1024), false);
    EXPECT_EQ(d.layer.pixels[0], 0xFF4B78BEu);
    EXPECT_EQ(d.layer.pixels[360 * 1920 + 1919], sky_rgb(126, 158, 208));
    EXPECT_EQ(d.layer.pixels[719 * 1920 + 7] != 0, true);
    EXPECT_EQ(d.layer.pixels[720 * 1920 + 7], 0u);
}

TEST(WorldSky, LookingStraightUpIsAllTheTopEntry) {
    Camera up = level_camera(64, 48);
    up.forward = {0, 0, 1};
    up.up = {0, -1, 0};
    for (bool fast : {false, true}) {
        SkyDraw d = world_sky(up, fast);
        EXPECT_EQ(std::count(d.layer.pixels.begin(), d.layer.pixels.end(), 0xFF4B78BEu), 64 * 48);
    }
}

TEST(WorldSky, RolledHorizonSplitsRowsAtTheCrossing) {
    const Camera camera = rolled_camera(640, 480, 20);
    const HorizonPlane plane = HorizonPlane::from_camera(camera);
    SkyDraw d = world_sky(camera, false);
    for (std::size_t y = 0; y < 480; y += 7) {
        for (std::size_t x = 0; x < 640; x += 5) {
            const bool sky = plane.value_at(static_cast<float>(x), static_cast<float>(y)) > 0;
            // Pixels next to the crossing may go either way by rounding; all others follow the plane.
            const float next = plane.value_at(static_cast<float>(x) + 1, static_cast<float>(y));
            const float previous = plane.value_at(static_cast<float>(x) - 1, static_cast<float>(y));
            if ((next > 0) != sky || (previous > 0) != sky) continue;
            EXPECT_EQ(d.layer.pixels[y * 640 + x] != 0, sky) << x << "," << y;
        }
    }
}

TEST(WorldSky, BandedAndExactAgreeOnSmoothPalettesNotOnJaggedOnes) {
    for (const Camera& camera : {level_camera(640, 480), rolled_camera(640, 480, 20), rolled_camera(1920, 1440, -35, 0.2f)}) {
        SkyDraw exact = world_sky(camera, false);
        SkyDraw banded = world_sky(camera, true);
        // The same sky pixels; colours within two steps.
        for (std::size_t i = 0; i < exact.layer.pixels.size(); ++i)
            ASSERT_EQ(exact.layer.pixels[i] == 0, banded.layer.pixels[i] == 0) << i;
        EXPECT_LE(largest_channel_difference(exact.layer, banded.layer), 2u);
    }
    // Alternating dark and light entries: 64 bands, each taking the colour at
    // its middle, cannot follow 31 swings; the exact way is the reference.
    SkyTable jagged;
    for (std::size_t k = 0; k < jagged.size(); ++k) jagged[k] = k % 2 ? sky_rgb(250, 250, 250) : sky_rgb(10, 10, 10);
    const Camera camera = level_camera(640, 480);
    SkyDraw exact = world_sky(camera, false, jagged);
    SkyDraw banded = world_sky(camera, true, jagged);
    EXPECT_GT(largest_channel_difference(exact.layer, banded.layer), 20u);
}

TEST(ExactSky, ManyChangesAlongALongRunAreDrawnPixelByPixel) {
    // Strongly rolled: rows cross most of the table, so long runs change
    // colour more than eleven times across their 47 samples.
    SkyTable jagged;
    for (std::size_t k = 0; k < jagged.size(); ++k) jagged[k] = k % 2 ? sky_rgb(250, 250, 250) : sky_rgb(10, 10, 10);
    const Camera camera = rolled_camera(640, 480, 60);
    SkyDraw d = world_sky(camera, false, jagged);
    EXPECT_GT(d.stats.horizon_sky_direct_rows, 0u);
    EXPECT_GT(d.stats.horizon_sky_direct_pixels, 0u);
    // The short runs next to the horizon are still cut into runs of one colour.
    EXPECT_GT(d.stats.horizon_sky_spans, d.stats.horizon_sky_direct_rows);
}

TEST(ExactSky, PixelByPixelEachValueIsThePreviousOnePlusTheSlope) {
    // One long run across the jagged table, crossing the horizon (the values
    // change sign): every pixel takes the gradient colour of the value one
    // rounded addition of the slope after its left neighbour's, from the
    // value at the run's first pixel.
    SkyTable jagged;
    for (std::size_t k = 0; k < jagged.size(); ++k) jagged[k] = k % 2 ? sky_rgb(250, 250, 250) : sky_rgb(10, 10, 10);
    const SkyRamp ramp = SkyRamp::of(jagged);
    const ViewportRect viewport{10, 5, 300, 4};
    for (const HorizonPlane plane : {HorizonPlane{160.0f, 7.0f, -0.0013f, 0.0f, 0.2f},
                                     HorizonPlane{160.0f, 7.0f, 0.0021f, 0.0f, -0.01f}}) {
        SoftFramebuffer layer;
        layer.resize(300, 4);
        RenderStats stats;
        fill_sky_span(layer, ramp, nullptr, plane, viewport, 6, 12, 0.2f, 305, stats);
        ASSERT_EQ(stats.horizon_sky_direct_rows, 1u);
        EXPECT_EQ(stats.horizon_sky_direct_pixels, 294u);
        float value = plane.value_at(12.0f, 6.0f);
        for (std::int32_t x = 12; x <= 305; ++x, value += plane.slope_x)
            ASSERT_EQ(layer.pixels[1 * 300 + static_cast<std::size_t>(x - 10)], sky_gradient_colour(ramp, value, 0.2f))
                << x;
        EXPECT_EQ(layer.pixels[1 * 300 + 1], 0u);  // left of the run
    }
}

TEST(BandedSky, ARunInAnOffsetViewportIsTheSameCanvasColumnsAsInAWholeOne) {
    // A rolled plane in canvas coordinates crosses many bands along the run;
    // the layer of a viewport 16 columns in holds the same colours at the
    // same canvas columns as a viewport from column 0, and nothing beside
    // the run.
    const SkyRamp ramp = SkyRamp::of(sky_table(nullptr));
    const SkyBands bands = sky_bands(ramp);
    for (const HorizonPlane plane : {HorizonPlane{160.0f, 7.0f, -0.0013f, 0.0f, 0.2f},
                                     HorizonPlane{160.0f, 7.0f, 0.0021f, 0.0f, -0.01f}}) {
        SoftFramebuffer whole, offset;
        whole.resize(316, 4);
        offset.resize(300, 4);
        RenderStats whole_stats, offset_stats;
        fill_sky_span(whole, ramp, &bands, plane, ViewportRect{0, 5, 316, 4}, 6, 20, 0.2f, 305, whole_stats);
        fill_sky_span(offset, ramp, &bands, plane, ViewportRect{16, 5, 300, 4}, 6, 20, 0.2f, 305, offset_stats);
        EXPECT_GT(offset_stats.horizon_sky_banded_spans, 8u);
        EXPECT_EQ(offset_stats.horizon_sky_banded_spans, whole_stats.horizon_sky_banded_spans);
        EXPECT_EQ(offset_stats.horizon_sky_banded_pixels, 286u);
        for (std::size_t column = 0; column < 300; ++column) {
            const bool inside = column + 16 >= 20 && column + 16 <= 305;
            ASSERT_EQ(offset.pixels[300 + column], inside ? whole.pixels[316 + column + 16] : 0u) << column;
            if (inside) {
                ASSERT_NE(offset.pixels[300 + column], 0u) << column;
            }
        }
    }
}

// The banded run drawn span by span as its rule reads: each span takes the
// band of its first column and ends where that band's edge crosses the
// row, kept within the run.
std::uint64_t banded_spans_one_by_one(std::uint32_t* row, const SkyBands& bands, const HorizonPlane& plane,
                                      std::int64_t y, std::int64_t xs, std::int64_t last, float norm) {
    auto floor_int = [](float v) { return static_cast<std::int64_t>(saturating_i32(std::floor(v))); };
    auto ceil_int = [](float v) { return static_cast<std::int64_t>(saturating_i32(std::ceil(v))); };
    const float w0 = 1.0f - max_ignoring_nan(plane.value_at(static_cast<float>(xs), static_cast<float>(y)), 0.0f) /
                                max_ignoring_nan(norm, f32_epsilon);
    const float s = -plane.slope_x / norm;
    std::uint64_t spans = 0;
    for (std::int64_t v = xs; v <= last;) {
        const float w = w0 + s * static_cast<float>(v - xs);
        const std::int64_t band = std::min<std::int64_t>(floor_int(std::clamp(w, 0.0f, 1.0f) * 64.0f), 63);
        std::int64_t e = last;
        if (std::fabs(s) > f32_epsilon) {
            if (s > 0.0f && band <= 62) {
                const float upper = static_cast<float>(std::min<std::int64_t>(band + 1, 64)) / 64.0f;
                e = ceil_int((upper - w0) / s + static_cast<float>(xs)) - 1;
            } else if (s < 0.0f && band > 0) {
                e = floor_int((static_cast<float>(band) / 64.0f - w0) / s + static_cast<float>(xs));
            }
        }
        e = std::clamp(e, v, last);
        std::fill(row + v, row + e + 1, bands[static_cast<std::size_t>(band)]);
        ++spans;
        v = e + 1;
    }
    return spans;
}

TEST(BandedSky, RunsAreThoseOfTheSpanBySpanRule) {
    // Every band a colour of its own. Slopes from level to steeply rolled,
    // both signs, around the threshold below which a row is one band, and
    // not finite; runs over the whole row and parts of it.
    SkyBands bands;
    for (std::size_t k = 0; k < bands.size(); ++k) bands[k] = sky_rgb(static_cast<std::uint8_t>(4 * k), 7, 200);
    const std::int64_t width = 640;
    const ViewportRect viewport{0, 0, 640, 40};
    std::vector<float> slopes = {0.0f, -0.0f, 1e-9f, -1e-9f, 2.4e-8f, -2.4e-8f, 0.0013f, -0.0013f, 0.02f, -0.02f,
                                 0.5f, -0.5f, 3.0f, std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN()};
    std::mt19937 random(11);
    std::uniform_real_distribution<float> any_slope(-0.05f, 0.05f), any_value(-1.5f, 2.5f);
    for (int i = 0; i < 300; ++i) slopes.push_back(any_slope(random));
    std::uniform_int_distribution<std::int64_t> any_column(0, width - 1);
    for (const float slope : slopes) {
        for (const float norm : {0.2f, 1.0f, 1e-9f}) {
            const HorizonPlane plane{320.0f, 20.0f, slope, 0.003f, any_value(random)};
            std::int64_t xs = 0, last = width - 1;
            if (random() % 2) {
                xs = any_column(random);
                last = std::max(xs, any_column(random));
            }
            for (const std::int64_t y : {0, 13, 39}) {
                SoftFramebuffer layer;
                layer.resize(640, 40);
                RenderStats stats;
                fill_sky_span(layer, SkyRamp::of(sky_table(nullptr)), &bands, plane, viewport, static_cast<std::int32_t>(y),
                              static_cast<std::int32_t>(xs), norm, static_cast<std::int32_t>(last), stats);
                std::vector<std::uint32_t> expected(640, 0u);
                const std::uint64_t spans = banded_spans_one_by_one(expected.data(), bands, plane, y, xs, last, norm);
                const std::vector<std::uint32_t> drawn(layer.pixels.begin() + y * 640, layer.pixels.begin() + (y + 1) * 640);
                ASSERT_EQ(drawn, expected) << std::hexfloat << slope << " norm " << norm << " row " << y << " columns "
                                           << xs << ".." << last;
                ASSERT_EQ(stats.horizon_sky_banded_spans, spans);
                ASSERT_EQ(stats.horizon_sky_banded_pixels, static_cast<std::uint64_t>(last - xs + 1));
            }
        }
    }
}

TEST(SkyGradientFill, EveryRowWholeWithoutAWorld) {
    const Camera camera = level_camera(64, 48, 32);
    SoftFramebuffer layer;
    layer.resize(64, 48);
    RenderStats stats;
    fill_sky_gradient(layer, sky_table(nullptr), HorizonPlane::from_camera(camera), viewport_of_camera(camera), stats);
    EXPECT_EQ(std::count(layer.pixels.begin(), layer.pixels.end(), 0u), 0);
    // Below the horizon every pixel has the horizon entry.
    EXPECT_EQ(layer.pixels[47 * 64 + 10], sky_rgb(204, 216, 235));
    EXPECT_EQ(layer.pixels[24 * 64 + 10], sky_rgb(204, 216, 235));
}

}  // namespace
}  // namespace zorv_client::view3d
