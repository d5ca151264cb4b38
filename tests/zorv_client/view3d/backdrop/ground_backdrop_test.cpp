#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

#include "tests/zorv_client/view3d/backdrop/backdrop_fixture.hpp"
#include "tests/zorv_client/view3d/pixel_harness.hpp"
#include "zorv_client/view3d/backdrop/ground_backdrop.hpp"
#include "zorv_client/view3d/raster/argb.hpp"

namespace zorv_client::view3d {
namespace {

using testing::layers_match;
using testing::level_camera;
using testing::viewport_of_camera;

constexpr std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

const BandColours ground_band = {rgb(146, 164, 150), rgb(133, 154, 137), rgb(120, 144, 124), rgb(107, 134, 112),
                                 rgb(94, 125, 99),   rgb(81, 115, 87),   rgb(81, 115, 87)};
constexpr std::uint32_t sky_line = rgb(188, 204, 230);

SoftFramebuffer layer_for(const Camera& camera) {
    SoftFramebuffer layer;
    layer.resize(camera.viewport_width, camera.viewport_height);
    return layer;
}

constexpr std::uint32_t backdrop_grey = 0xFF404040u;

// A layer of the viewport's size, every pixel grey.
SoftFramebuffer grey_layer(const ViewportRect& viewport) {
    SoftFramebuffer layer;
    layer.resize(viewport.width, viewport.height);
    std::fill(layer.pixels.begin(), layer.pixels.end(), backdrop_grey);
    return layer;
}

// A grey layer with the viewport's rows drawn by `draw_rows` strip by
// strip, `strip_rows` rows a strip (the last one what is left).
template <class DrawRows>
SoftFramebuffer drawn_by_strips(const ViewportRect& viewport, std::int64_t strip_rows, DrawRows draw_rows) {
    SoftFramebuffer layer = grey_layer(viewport);
    const RowStrip whole = RowStrip::whole(viewport);
    for (std::int64_t first = whole.first; first <= whole.last; first += strip_rows)
        draw_rows(layer, RowStrip{first, std::min(first + strip_rows - 1, whole.last)});
    return layer;
}

std::vector<std::uint32_t> column_of(const SoftFramebuffer& layer, std::size_t x) {
    std::vector<std::uint32_t> out;
    for (std::size_t y = 0; y < layer.height; ++y) out.push_back(layer.pixels[y * layer.width + x]);
    return out;
}

TEST(WorldGround, RowsFromTheHorizonDownFadeIntoTheBottomColour) {
    const Camera camera = level_camera(640, 480);
    SoftFramebuffer layer = layer_for(camera);
    RenderStats stats;
    fill_world_ground(layer, HorizonPlane::from_camera(camera), viewport_of_camera(camera), GroundFillSettings{}, stats);
    auto at = [&](std::size_t y) { return layer.pixels[y * 640 + 17]; };
    EXPECT_EQ(at(239), 0u);  // sky
    EXPECT_EQ(at(240), rgb(81, 115, 87));
    EXPECT_EQ(at(265), rgb(81, 115, 87));
    EXPECT_EQ(at(375), rgb(73, 106, 79));
    // Row 479 is 239 rows down: t = 214 / 220, s = 0.9978: 64.04, 96.04, 70.04.
    EXPECT_EQ(at(479), rgb(64, 96, 70));
    EXPECT_EQ(stats.horizon_ground_spans, 240u);
}

TEST(WorldGround, TiltedHorizonCutsRowsAsTheSkyDoes) {
    Camera camera = testing::rolled_camera(640, 480, 30);
    const HorizonPlane plane = HorizonPlane::from_camera(camera);
    SoftFramebuffer layer = layer_for(camera);
    RenderStats stats;
    fill_world_ground(layer, plane, viewport_of_camera(camera), GroundFillSettings{}, stats);
    for (std::size_t y = 0; y < 480; y += 11)
        for (std::size_t x = 0; x < 640; x += 3) {
            const float v = plane.value_at(static_cast<float>(x), static_cast<float>(y));
            if (std::fabs(v) < 0.01f) continue;  // next to the crossing
            EXPECT_EQ(layer.pixels[y * 640 + x] != 0, v <= 0) << x << "," << y;
        }
}

TEST(FallbackGround, StripesOfTwoGreensOnEverySecondColumn) {
    const Camera camera = level_camera(640, 480);
    SoftFramebuffer layer = layer_for(camera);
    RenderStats stats;
    fill_fallback_ground(layer, camera, viewport_of_camera(camera), stats);
    // The horizon at row 240 in every column: shade trunc(240 / 480 * 24) = 12.
    const std::uint32_t even = rgb(12 / 3 + 70, 12 / 2 + 92, 12 / 4 + 52);
    const std::uint32_t odd = rgb(12 / 3 + 78, 12 / 2 + 98, 12 / 4 + 58);
    std::vector<std::uint32_t> expected(480, 0u);
    std::fill(expected.begin() + 240, expected.end(), even);
    EXPECT_EQ(column_of(layer, 0), expected);
    EXPECT_EQ(column_of(layer, 34), expected);
    std::fill(expected.begin() + 240, expected.end(), odd);
    EXPECT_EQ(column_of(layer, 36), expected);
    EXPECT_EQ(column_of(layer, 70), expected);
    EXPECT_EQ(column_of(layer, 1), std::vector<std::uint32_t>(480, 0u));
    EXPECT_EQ(stats.horizon_ground_spans, 320u);

    // Looking down at 45 degrees: the horizon lies 256 rows above the centre,
    // off the top: the whole column is ground with shade 0.
    Camera down = camera;
    down.forward = {0, 0.70710677f, -0.70710677f};
    down.up = {0, 0.70710677f, 0.70710677f};
    SoftFramebuffer all_ground = layer_for(down);
    fill_fallback_ground(all_ground, down, viewport_of_camera(down), stats);
    EXPECT_EQ(column_of(all_ground, 0), std::vector<std::uint32_t>(480, rgb(70, 92, 52)));
}

// The columns as the blending rules draw them, one pixel at a time: each
// pixel of a column's run that lies within the layer blended once with the
// run's colour. Written apart from the loop the strips share, so that a
// fault in that loop shows against it.
SoftFramebuffer blended_pixel_by_pixel(SoftFramebuffer layer, const std::vector<FallbackGroundColumn>& columns) {
    const auto width = static_cast<std::int64_t>(layer.width), height = static_cast<std::int64_t>(layer.height);
    for (const FallbackGroundColumn& c : columns) {
        for (std::int64_t row = c.first; row <= c.last; ++row) {
            if (c.column < 0 || c.column >= width || row < 0 || row >= height) continue;
            std::uint32_t& pixel = layer.pixels[static_cast<std::size_t>(row * width + c.column)];
            pixel = blend_pixel(pixel, c.colour);
        }
    }
    return layer;
}

TEST(FallbackGround, RowsDrawnByStripAreEachColumnsRun) {
    // The columns drawn strip by strip against each column's run blended
    // pixel by pixel: a translucent colour shows a pixel blended twice or
    // missed. At 1024 columns a strip is drawn a few rows at a time, each
    // block column by column: runs that start, end or lie within a block,
    // and runs beyond the layer's rows.
    const std::uint32_t translucent = 0x80C0D0E0u;
    const std::int32_t runs[][2] = {{0, 39}, {3, 3}, {7, 8}, {9, 30}, {-5, 2}, {35, 60}, {41, 50}, {20, 19}};
    for (const ViewportRect viewport : {ViewportRect{5, 7, 6, 40}, ViewportRect{0, 3, 1024, 40}}) {
        SCOPED_TRACE(::testing::Message() << viewport.width << " columns");
        std::vector<FallbackGroundColumn> columns;
        for (std::int32_t column = 0; column < static_cast<std::int32_t>(viewport.width); column += 2) {
            const auto& run = runs[static_cast<std::size_t>(column / 2) % std::size(runs)];
            columns.push_back({column, run[0], run[1], column % 6 == 0 ? translucent : rgb(70, 92, 52)});
        }
        const SoftFramebuffer by_strips = drawn_by_strips(viewport, 13, [&](SoftFramebuffer& layer, RowStrip strip) {
            fill_fallback_ground_rows(layer, columns, viewport, strip);
        });
        EXPECT_TRUE(layers_match(by_strips, blended_pixel_by_pixel(grey_layer(viewport), columns),
                                 "fallback_ground_by_strips_" + std::to_string(viewport.width)));
        // Column 0 runs down every row in the translucent colour, blended
        // once over the grey: (0xC0 * 128 + 0x40 * 127 + 127) / 255 = 0x80,
        // and 0x88 and 0x90 the same way.
        EXPECT_EQ(column_of(by_strips, 0), std::vector<std::uint32_t>(40, 0xFF808890u));
    }
}

TEST(HorizonBand, ThicknessGrowsWithHeight) {
    struct Case {
        float altitude;
        std::int32_t rows;
    };
    const Case cases[] = {{0, 7}, {500'000, 25}, {180'000, 25}, {179'999, 19}, {43'000, 10}, {-5, 7}};
    for (const auto& c : cases) EXPECT_EQ(horizon_band_thickness(std::max(c.altitude, 0.0f)), c.rows) << c.altitude;
}

TEST(HorizonBand, HalfCutIntoSevenSegments) {
    SoftFramebuffer layer;
    layer.resize(1, 10);
    // Thickness 3: only segments 2, 4 and 6, at offsets 0, 1 and 2.
    fill_horizon_band_half(layer, 0, 4, 0, 9, 3, false, ground_band);
    EXPECT_EQ(column_of(layer, 0), (std::vector<std::uint32_t>{0, 0, 0, 0, ground_band[2], ground_band[4],
                                                                ground_band[6], 0, 0, 0}));
    layer.clear();
    fill_horizon_band_half(layer, 0, 4, 0, 9, 3, true, ground_band);
    EXPECT_EQ(column_of(layer, 0), (std::vector<std::uint32_t>{0, ground_band[6], ground_band[4], ground_band[2], 0, 0,
                                                                0, 0, 0, 0}));
    // Clipped to the rows given.
    layer.clear();
    fill_horizon_band_half(layer, 0, 8, 0, 9, 7, false, ground_band);
    EXPECT_EQ(column_of(layer, 0), (std::vector<std::uint32_t>{0, 0, 0, 0, 0, 0, 0, 0, ground_band[0], ground_band[1]}));
}

std::vector<std::uint32_t> band_column(const Camera& camera) {
    SoftFramebuffer layer = layer_for(camera);
    RenderStats stats;
    fill_horizon_band(layer, nullptr, camera, HorizonPlane::from_camera(camera), viewport_of_camera(camera), stats);
    EXPECT_EQ(stats.horizon_band_columns, camera.viewport_width);
    return column_of(layer, camera.viewport_width / 3);
}

TEST(HorizonBand, HighCameraGets25RowsUnderAOneRowSkyLine) {
    std::vector<std::uint32_t> column = band_column(level_camera(640, 480, 256, 500'000));
    std::vector<std::uint32_t> expected(480, 0u);
    expected[239] = sky_line;
    // 25 rows in segments of 3, 4, 3, 4, 3, 4 and 4.
    const int sizes[7] = {3, 4, 3, 4, 3, 4, 4};
    std::size_t row = 240;
    for (int k = 0; k < 7; ++k)
        for (int i = 0; i < sizes[k]; ++i) expected[row++] = ground_band[static_cast<std::size_t>(k)];
    EXPECT_EQ(column, expected);
}

TEST(HorizonBand, CameraOnTheGroundGetsOneRowPerColour) {
    std::vector<std::uint32_t> column = band_column(level_camera(640, 480, 256, 0));
    std::vector<std::uint32_t> expected(480, 0u);
    expected[239] = sky_line;
    for (std::size_t k = 0; k < 7; ++k) expected[240 + k] = ground_band[k];
    EXPECT_EQ(column, expected);
}

TEST(HorizonBand, UpsideDownPutsTheBandAboveTheSkyLine) {
    Camera camera = level_camera(640, 480, 256, 0);
    camera.up = {0, 0, -1};
    camera.right = {-1, 0, 0};
    std::vector<std::uint32_t> column = band_column(camera);
    std::vector<std::uint32_t> expected(480, 0u);
    expected[240] = sky_line;
    for (std::size_t k = 0; k < 7; ++k) expected[239 - k] = ground_band[k];
    EXPECT_EQ(column, expected);
}

TEST(HorizonBand, NoneWhenLookingStraightDownOrUp) {
    for (float z : {-1.0f, 1.0f}) {
        Camera camera = level_camera(64, 48, 256, 1000);
        camera.forward = {0, 0, z};
        camera.up = {0, 1, 0};
        SoftFramebuffer layer = layer_for(camera);
        RenderStats stats;
        fill_horizon_band(layer, nullptr, camera, HorizonPlane::from_camera(camera), viewport_of_camera(camera), stats);
        EXPECT_EQ(std::count(layer.pixels.begin(), layer.pixels.end(), 0u), 64 * 48);
        EXPECT_EQ(stats.horizon_band_columns, 0u);
    }
}

TEST(HorizonBand, RowsDrawnByStripAreEachColumnsTwoHalves) {
    // The band's rows, drawn strip by strip, against its columns' halves
    // drawn one after the other over the whole viewport: translucent
    // colours show a row blended twice or missed, a viewport away from the
    // layer's origin shows rows or columns taken from the wrong one.
    const BandColours line = {0x80102030u, 0x80102030u, 0x80102030u, 0x80102030u,
                              0x80102030u, 0x80102030u, 0x80C0D0E0u};
    struct Case {
        const char* name;
        std::int32_t thickness;
        bool upright;
        std::vector<std::int32_t> horizon_rows;  // of columns 0, 1, ...
    };
    const Case cases[] = {
        {"one row per colour", 7, true, {10, 11, 12, 13}},
        {"thick, cut into segments of three and four", 25, true, {20, 4, 39, 0}},
        {"upside down", 9, false, {15, 16, 30, 2}},
        {"thinner than seven", 3, true, {0, 1, 38, 39}},
        {"no ground rows", 0, true, {12, 20}},
        {"horizons beyond the viewport", 7, true, {-30, -3, 41, 70, 2'000'000'000}},
        {"too thick for one pattern", 90, false, {60, 10}},
    };
    // At 1024 columns a strip is drawn a few rows at a time, each block
    // column by column; the case's horizon rows repeat across the columns.
    for (const ViewportRect viewport : {ViewportRect{5, 7, 6, 40}, ViewportRect{0, 3, 1024, 40}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << viewport.width << " columns");
            HorizonBand band;
            band.thickness = c.thickness;
            band.upright = c.upright;
            band.sky_line = line;
            const std::size_t column_count = viewport.width == 6 ? c.horizon_rows.size() : viewport.width;
            constexpr auto most = std::numeric_limits<std::int32_t>::max();
            const RowStrip every_row{-most - 1, most};
            for (std::size_t i = 0; i < column_count; ++i)
                band.columns.push_back(
                    {static_cast<std::int32_t>(i), c.horizon_rows[i % c.horizon_rows.size()] + viewport.y, every_row});
            band.rows = every_row;
            const SoftFramebuffer by_strips =
                drawn_by_strips(viewport, 16, [&](SoftFramebuffer& layer, RowStrip strip) {
                    fill_horizon_band_rows(layer, band, viewport, strip);
                });
            SoftFramebuffer by_columns = grey_layer(viewport);
            const std::int32_t top = viewport.y, bottom = viewport.y + 39;
            for (const HorizonBandColumn& column : band.columns) {
                fill_horizon_band_half(by_columns, column.column, column.horizon_row, top, bottom, 1, band.upright,
                                       line);
                fill_horizon_band_half(by_columns, column.column, column.horizon_row, top, bottom, c.thickness,
                                       !band.upright, ground_band);
            }
            EXPECT_TRUE(layers_match(by_strips, by_columns,
                                     "horizon_band_by_strips_" + std::to_string(&c - cases) + "_" +
                                         std::to_string(viewport.width)));
            EXPECT_NE(std::count(by_columns.pixels.begin(), by_columns.pixels.end(), backdrop_grey),
                      static_cast<std::ptrdiff_t>(by_columns.pixels.size()))
                << "the case draws nothing";
        }
    }
}

TEST(HorizonBand, SkyLineTakesTheWorldPaletteEntry249) {
    const auto world = testing::flat_world(250);
    const Camera camera = level_camera(64, 48, 32, 0);
    SoftFramebuffer layer = layer_for(camera);
    RenderStats stats;
    fill_horizon_band(layer, &world, camera, HorizonPlane::from_camera(camera), viewport_of_camera(camera), stats);
    EXPECT_EQ(layer.pixels[23 * 64], rgb(249, 6, 124));
}

}  // namespace
}  // namespace zorv_client::view3d
