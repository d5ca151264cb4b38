/*
 * Draws whole terrain frames into a recording canvas under different environment settings and
 * checks the counters and triangles they leave. Each draw() clears the statistics first, so the
 * numbers read afterwards belong to the last frame alone. The terrain state is kept between draws,
 * which lets a second frame reuse built blocks or compare skylines. Settings go in through the
 * constructor, while the camera and world can be changed before a draw.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tools/recording_canvas/recording_canvas.hpp"
#include "tests/zorv_client/view3d/terrain/terrain_fixture.hpp"
#include "tests/zorv_client/view3d/terrain/terrain_world.hpp"
#include "zorv_client/assets/river_network.hpp"
#include "zorv_client/view3d/context/render_context.hpp"
#include "zorv_client/view3d/terrain/terrain_frame.hpp"

namespace zorv_client::view3d {
namespace {

using Vars = std::map<std::string, std::string, std::less<>>;

// A presenter with a fixed environment, a clock that moves 1 ms per read
// and the diagnostic lines kept; the synthetic world seen from 300 m above
// the centre of ring block (8, 8), the one block close enough to enter the
// fine ring (within ring-0 radius less one block of hysteresis, 1 km).
struct TerrainFrameFixture {
    SoftwarePresenter presenter;
    TerrainState terrain;
    recording_canvas::RecordingCanvas canvas;
    zorv_assets::CanonicalWorld world = testing::synthetic_terrain_world();
    Camera camera = testing::terrain_camera(160, 120, {1'000'000, 1'000'000, 300'000});
    std::vector<std::string> lines;
    // Each clock read advances this, so even two reads in a row measure 1 ms and the checks for a
    // time above zero do not depend on the speed of the machine.
    std::chrono::steady_clock::time_point now{};

    // Both lambdas capture `this`, so the fixture must stay where it was built.
    explicit TerrainFrameFixture(std::map<std::string, std::string, std::less<>> vars = {}) {
        presenter.render.environment = Environment::from_map(std::move(vars));
        presenter.render.clock = [this] { return now += std::chrono::milliseconds(1); };
        terrain.diagnostic_lines = [this](std::string_view line) { lines.emplace_back(line); };
        canvas.set_logical_size({160, 120});
    }
    // Follows the camera, so narrowing the camera narrows the viewport with it.
    ViewportRect viewport() const { return {0, 0, camera.viewport_width, camera.viewport_height}; }
    // The frame has to run inside the terrain lane for its pixel writes and blits to be counted
    // under that phase.
    DrawResult draw(const assets::LoadedRiverNetwork* rivers = nullptr) {
        reset_render_stats(presenter.render);
        return run_in_render_lane(presenter.render, RenderLane::Terrain, [&] {
            return draw_terrain_surface(presenter, terrain, canvas, &world, rivers, camera, viewport());
        });
    }
    // The band is used directly as an index, so it must be below 6.
    std::array<int, 6> bands() const {
        std::array<int, 6> count{};
        for (const auto& t : terrain.triangles) ++count[t.band];
        return count;
    }
    // Refers to the live counters, so a reference kept across a draw() shows the new frame's
    // values.
    const RenderStats& stats() const { return presenter.render.stats; }
};

TEST(TerrainFrame, WithNothingSetTheRingPathRunsWithoutSmoothing) {
    TerrainFrameFixture f;
    ASSERT_TRUE(f.draw());
    const auto bands = f.bands();
    EXPECT_GT(bands[terrain_kind_ring1], 0);
    EXPECT_GT(bands[terrain_kind_solid] + bands[terrain_kind_guard], 0);
    EXPECT_EQ(bands[terrain_kind_boundary], 0);
    // Neither a hit nor a miss means that the smoothing cache was not consulted at all.
    EXPECT_EQ(f.stats().terrain_skyline_cache_hits + f.stats().terrain_skyline_cache_misses, 0u);
    EXPECT_GT(f.stats().ring_fine_adds, 0u);
    EXPECT_GT(f.stats().ring1_block_builds, 0u);
    EXPECT_EQ(f.stats().terrain_projected, f.terrain.triangles.size());
    EXPECT_GT(f.stats().depth_pixel_writes_by_phase[lane_index(RenderLane::Terrain)], 0u);
    EXPECT_GT(f.stats().terrain_raster_time.milliseconds(), 0.0f);
    // The layer was uploaded: one texture the size of the view.
    EXPECT_EQ(f.stats().blits_by_phase[lane_index(RenderLane::Terrain)], 1u);

    // The next frame from the same place builds nothing new.
    ASSERT_TRUE(f.draw());
    EXPECT_EQ(f.stats().ring1_block_builds, 0u);
    EXPECT_EQ(f.stats().ring_fine_adds, 0u);
}

TEST(TerrainFrame, RectanglePathSmoothsAndCanAddDistantBlocks) {
    TerrainFrameFixture f(Vars{{"ZORV_TERRAIN_RING_LOD", "off"}, {"ZORV_TERRAIN_DISTANT_VISUAL", "1"}});
    ASSERT_TRUE(f.draw());
    const auto bands = f.bands();
    EXPECT_EQ(bands[terrain_kind_ring1], 0);
    EXPECT_GT(bands[terrain_kind_solid], 0);
    EXPECT_GT(bands[terrain_kind_boundary] + bands[terrain_kind_guard], 0);
    EXPECT_GT(f.stats().terrain_skyline_cache_misses, 0u);
    EXPECT_GT(f.stats().terrain_skyline_cache_hits, 0u);
    EXPECT_GT(f.stats().terrain_distant_visual_projected, 0u);
    EXPECT_GT(f.stats().terrain_distant_visual_pixels, 0u);
    // The distant list is empty again once the frame returns, although distant triangles were
    // projected.
    EXPECT_TRUE(f.terrain.distant.empty());
}

TEST(TerrainFrame, NothingToDrawWithoutAWorldOrACellGrid) {
    TerrainFrameFixture f;
    EXPECT_TRUE(draw_terrain_surface(f.presenter, f.terrain, f.canvas, nullptr, nullptr, f.camera, f.viewport()));
    // A row of n samples has n - 1 cells, so a width of 1 leaves none, and the frame succeeds
    // without a blit.
    f.world.definition.terrain.width = 1;
    ASSERT_TRUE(f.draw());
    EXPECT_EQ(f.stats().terrain_projected, 0u);
    EXPECT_EQ(f.stats().framebuffer_blits, 0u);
}

// The mode alone does not hide the water: under the same setting it is still drawn when no network
// is passed, and goes once one is.
TEST(TerrainFrame, RiversSwitchedOffHideGridWater) {
    // Looking north-east over the lake.
    TerrainFrameFixture f(Vars{{"ZORV_RIVER_RENDER_MODE", "off"}});
    // Forward and right turn together by 45 degrees, so they stay at right angles and of unit
    // length.
    f.camera.forward = {0.70710677f, 0.70710677f, 0};
    f.camera.right = {0.70710677f, -0.70710677f, 0};
    assets::LoadedRiverNetwork rivers;
    rivers.polylines.push_back({});
    auto water_triangles = [&] {
        int count = 0;
        for (const auto& t : f.terrain.triangles) count += is_water_material(t.base_palette) ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(f.draw());
    EXPECT_GT(water_triangles(), 0);  // no network loaded
    ASSERT_TRUE(f.draw(&rivers));
    EXPECT_EQ(water_triangles(), 0);
}

// Call 0 is the first canvas call, so the upload fails after the triangles have been rasterised.
// Both times must be recorded on this failing path too, and the error text must arrive unchanged.
TEST(TerrainFrame, AFailedBlitStillCountsTheRasterTime) {
    TerrainFrameFixture f;
    f.canvas.fail_call(0, "SDL error: no texture");
    const DrawResult result = f.draw();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "SDL error: no texture");
    EXPECT_GT(f.stats().terrain_raster_time.milliseconds(), 0.0f);
    EXPECT_GT(f.stats().terrain_blit_time.milliseconds(), 0.0f);
}

TEST(TerrainFrame, SkylineDiagnosticsRecordTheFrameValues) {
    TerrainFrameFixture f(Vars{{"ZORV_TERRAIN_SKYLINE_DIAG", ""}});
    ASSERT_TRUE(f.draw());
    EXPECT_EQ(f.stats().agl_mm, 300'000.0f);
    // Ring search radius 3 km + 2 blocks of 2 km: 14 cells of 500 m.
    EXPECT_EQ(f.stats().visible_radius_mm, 7'000'000.0f);
    // This is 11 cells of 500 m, three cells inside the visible radius.
    EXPECT_EQ(f.stats().solid_radius_mm, 5'500'000.0f);
    EXPECT_EQ(f.stats().horizon_clip, 1u);
    EXPECT_GT(f.stats().default_tris + f.stats().preserve_tris, 0u);
    // Read once: removing the variable later changes nothing.
    f.presenter.render.environment = Environment::from_map({});
    ASSERT_TRUE(f.draw());
    // The statistics were reset by draw(), so this 1 was written again by the second frame and is
    // not left over from the first.
    EXPECT_EQ(f.stats().horizon_clip, 1u);
    EXPECT_GT(f.stats().preserve_tris, 0u);
}

// The first frame has no earlier skyline to compare with, so both fixtures draw twice; after a
// single draw, zero columns would prove nothing about the narrow view.
TEST(TerrainFrame, RingSkylineDiagnosticNeedsAViewOf32Columns) {
    TerrainFrameFixture f(Vars{{"ZORV_TERRAIN_RING_DIAG", "x"}});
    ASSERT_TRUE(f.draw());
    ASSERT_TRUE(f.draw());
    EXPECT_EQ(f.stats().ring_skyline_columns, 32u);
    EXPECT_EQ(f.stats().ring_skyline_max_delta_px, 0u);  // the same view twice

    TerrainFrameFixture narrow(Vars{{"ZORV_TERRAIN_RING_DIAG", "x"}});
    narrow.camera.viewport_width = 31;
    narrow.draw();
    narrow.draw();
    EXPECT_EQ(narrow.stats().ring_skyline_columns, 0u);
    EXPECT_TRUE(narrow.terrain.ring_skyline.rows.empty());
}

}  // namespace
}  // namespace zorv_client::view3d
