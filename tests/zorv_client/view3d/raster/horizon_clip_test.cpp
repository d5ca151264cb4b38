#include <gtest/gtest.h>

#include <limits>

#include "zorv_client/view3d/raster/horizon_clip.hpp"

namespace zorv_client::view3d {
namespace {

Camera level_camera_640() {
    Camera camera;
    camera.viewport_width = 640;
    camera.viewport_height = 480;
    camera.forward = {0, 1, 0};
    camera.right = {1, 0, 0};
    camera.up = {0, 0, 1};
    camera.focal_x = 320;
    camera.focal_y = 320;
    return camera;
}

TEST(HorizonClip, LevelCameraPutsTheHorizonAtTheCentreRow) {
    Environment env = Environment::from_map({});
    TerrainHorizonClip clip = TerrainHorizonClip::from_camera(level_camera_640(), env);
    EXPECT_EQ(clip.center_x, 320.0f);
    EXPECT_EQ(clip.center_y, 240.0f);
    EXPECT_EQ(clip.base, 0.0f);
    EXPECT_EQ(clip.margin_px, 24);
    struct Case {
        std::int32_t row_min, row_max;
        std::optional<RowRange> expected;
    };
    const Case cases[] = {
        // The crossing row is 240: the first ground row is ceil(239.5) - 1 = 239.
        {0, 479, RowRange{239, 479, 239}},
        {0, 100, std::nullopt},             // wholly above the horizon
        {300, 400, RowRange{300, 400, 0}},  // wholly below
        {10, 5, std::nullopt},              // empty row range
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clip.clip_triangle_y_range(0, 640, c.row_min, c.row_max, 0, 639), c.expected)
            << c.row_min << ".." << c.row_max;
    }
    EXPECT_EQ(clip.clip_triangle_y_range(0, 640, 0, 479, 10, 5), std::nullopt);  // empty column range
}

TEST(HorizonClip, UpsideDownCameraKeepsTheRowsAboveTheLine) {
    Camera camera = level_camera_640();
    camera.up = {0, 0, -1};
    camera.right = {-1, 0, 0};
    TerrainHorizonClip clip = TerrainHorizonClip::from_camera(camera, Environment::from_map({}));
    // Last ground row floor(239.5) + 1 = 240.
    EXPECT_EQ(clip.clip_triangle_y_range(0, 640, 0, 479, 0, 639), (RowRange{0, 240, 239}));
    EXPECT_EQ(clip.clip_triangle_y_range(0, 640, 300, 479, 0, 639), std::nullopt);
}

TEST(HorizonClip, RolledHorizonTakesTheLowerEndColumnWidenedByTheMargin) {
    // H = (x - 32) / 64 - (y - 24) / 32: the line runs through y = 24 + (x - 32) / 2.
    TerrainHorizonClip clip{.center_x = 32, .center_y = 24, .x_coef = 1.0f / 64, .y_coef = -1.0f / 32, .base = 0,
                            .margin_px = 0};
    // Columns 100-200 of a wide viewport... here 0-63: columns 8-16 cross at rows 12-16;
    // the first ground row is ceil(12 - 0.5) - 1 = 11.
    EXPECT_EQ(clip.clip_triangle_y_range(0, 64, 0, 47, 8, 16), (RowRange{11, 47, 11}));
    // A margin of 4 widens to column 4, crossing at row 10: first row 9.
    clip.margin_px = 4;
    EXPECT_EQ(clip.clip_triangle_y_range(0, 64, 0, 47, 8, 16), (RowRange{9, 47, 9}));
    // A negative margin counts as 0.
    clip.margin_px = -10;
    EXPECT_EQ(clip.clip_triangle_y_range(0, 64, 0, 47, 8, 16), (RowRange{11, 47, 11}));
}

TEST(HorizonClip, MarginSettingIsClampedAndRounded) {
    struct Case {
        std::optional<std::string_view> text;
        std::int32_t margin;
    };
    const Case cases[] = {
        {std::nullopt, 24}, {"300", 256}, {"-4", 0}, {"2.5", 3}, {"2.4", 2}, {"inf", 24}, {"x", 24}, {" 5", 24},
    };
    for (const auto& c : cases) EXPECT_EQ(horizon_clip_margin_from_text(c.text), c.margin) << c.text.value_or("<unset>");
    Environment env = Environment::from_map({{"ZORV_TERRAIN_HORIZON_CLIP_MARGIN_PX", "300"}});
    EXPECT_EQ(TerrainHorizonClip::from_camera(level_camera_640(), env).margin_px, 256);
}

TEST(HorizonClip, DegenerateCameraScansRowByRow) {
    const float inf = std::numeric_limits<float>::infinity();
    // The whole view on the sky side.
    TerrainHorizonClip sky{.center_x = 32, .center_y = 24, .x_coef = 0, .y_coef = 0, .base = inf, .margin_px = 0};
    EXPECT_EQ(sky.clip_triangle_y_range(0, 64, 0, 47, 0, 63), std::nullopt);
    // An infinite x slope: every row is split at the centre column and keeps the left half.
    TerrainHorizonClip steep{.center_x = 32, .center_y = 24, .x_coef = inf, .y_coef = 0, .base = 0, .margin_px = 0};
    EXPECT_EQ(steep.clip_triangle_y_range(0, 64, 5, 20, 0, 10), (RowRange{5, 20, 0}));
    EXPECT_EQ(steep.clip_triangle_y_range(0, 64, 5, 20, 40, 50), std::nullopt);
}

}  // namespace
}  // namespace zorv_client::view3d
