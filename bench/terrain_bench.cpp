// Speed of the terrain's caches and ring blocks:
//   - the cold rebuild of the per-cell mesh cache (every cell of the grid)
//     and of the ring-1 coarse blocks, for the synthetic test world and for
//     the development bundle's world;
//   - a flight across the synthetic world at 200 m/s and 60 frames/s,
//     crossing ring block edges, with the ring work of each frame (fine set,
//     invalidations, ring-1 blocks built and pushed): ms per frame and ring-1
//     block builds per frame;
//   - the same flight through the whole terrain pass (cells, blocks and the
//     raster into a batched scene layer) at 640x480 and 1920x1440, 150 m
//     above the plain: ms per frame, with the share spent building.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "bench/null_canvas.hpp"
#include "bench/ratio_reporter.hpp"
#include "bench/ratio_wording.hpp"
#include "tests/zorv_client/view3d/terrain/terrain_world.hpp"
#include "zorv_assets/bundle_locator.hpp"
#include "zorv_assets/canonical_world.hpp"
#include "zorv_client/common/canvas.hpp"
#include "zorv_client/view3d/context/software_presenter.hpp"
#include "zorv_client/view3d/raster/render_stats.hpp"
#include "zorv_client/view3d/terrain/terrain_caches.hpp"
#include "zorv_client/view3d/terrain/terrain_frame.hpp"
#include "zorv_client/view3d/terrain/terrain_ring.hpp"

namespace {

using namespace zorv_client;
using namespace zorv_client::view3d;

// Built on the first call and then shared by every benchmark here, so the reference stays valid
// until the program ends.
const zorv_assets::CanonicalWorld& synthetic_world() {
    static const zorv_assets::CanonicalWorld world = view3d::testing::synthetic_terrain_world();
    return world;
}

// Loads the world once and remembers the outcome, a failure included. Callers get null when there
// is no world and must check for it.
const zorv_assets::CanonicalWorld* runtime_world() {
    static const std::optional<zorv_assets::CanonicalWorld> world = [] {
        zorv_assets::AssetBundleLocator locator(std::filesystem::path(ZORV_SOURCE_DIR "/bundles/runtime"));
        auto loaded = zorv_assets::load_canonical_world(locator);
        // There are two ways to have no world: the load reports an error, or it succeeds with an
        // empty result. Both end as an empty optional, hence the double dereference below.
        if (!loaded || !*loaded) return std::optional<zorv_assets::CanonicalWorld>{};
        return std::optional<zorv_assets::CanonicalWorld>{std::move(**loaded)};
    }();
    return world ? &*world : nullptr;
}

// Times the rebuild alone: the world is passed in already loaded, and a null one marks the run as
// skipped with an error.
void cold_render_cache(benchmark::State& state, const zorv_assets::CanonicalWorld* world) {
    if (!world) {
        state.SkipWithError("the development bundle's world did not load");
        return;
    }
    for (auto _ : state) {
        // A new cache in every iteration is what keeps the rebuild cold, as one kept from the last
        // iteration could be found up to date.
        TerrainRenderCache cache;
        cache.rebuild_if_needed(*world, 1.0f);
        benchmark::DoNotOptimize(cache.cells.data());
    }
    // Cells lie between samples, so there is one fewer each way: 65 by 65 samples make 64 * 64 =
    // 4,096 cells.
    state.counters["cells"] = static_cast<double>(world->definition.terrain.width - 1) * (world->definition.terrain.height - 1);
}
void BM_ColdRenderCacheSynthetic(benchmark::State& state) { cold_render_cache(state, &synthetic_world()); }
void BM_ColdRenderCacheRuntime(benchmark::State& state) { cold_render_cache(state, runtime_world()); }
BENCHMARK(BM_ColdRenderCacheSynthetic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdRenderCacheRuntime)->Unit(benchmark::kMillisecond);

void BM_ColdRing1CacheSynthetic(benchmark::State& state) {
    for (auto _ : state) {
        TerrainFarLodCache cache;
        // The 4 and 2 stand where BM_FlightRingWork passes the stride and half of it, and 0.95
        // where it passes the least water fraction. Here they are fixed and not derived from the
        // config.
        cache.rebuild_if_needed(synthetic_world(), 1.0f, 4, 2, 0, false, true, 0.95f);
        benchmark::DoNotOptimize(cache.blocks.data());
    }
}
BENCHMARK(BM_ColdRing1CacheSynthetic)->Unit(benchmark::kMillisecond);

// 200 m/s north-east at 60 frames/s from (-9 km, -9 km): 1500 frames (one
// benchmark run), 5 km of flight to about (-5.5 km, -5.5 km), crossing 2
// block edges each way.
constexpr int kFlightFrames = 1500;

// Computes the pose from the frame number alone, so both flights follow the same track and can be
// repeated. A frame covers 3,333 mm, or about 2,357 mm on each axis, which puts frame 1,499 some
// 3.53 km along each.
Camera flight_camera(int frame, std::uint32_t width = 640, std::uint32_t height = 480, float altitude = 300'000.0f) {
    const float step = 200'000.0f / 60.0f;
    const float t = static_cast<float>(frame) * step * 0.70710677f;
    Camera camera;
    camera.viewport_width = width;
    camera.viewport_height = height;
    camera.position = {-9'000'000.0f + t, -9'000'000.0f + t, altitude};
    // Forward, right and up must stay unit length and at right angles. Right is forward cross up,
    // so a new heading means changing both vectors.
    camera.forward = {0.70710677f, 0.70710677f, 0};
    camera.right = {0.70710677f, -0.70710677f, 0};
    camera.up = {0, 0, 1};
    // Both focal lengths grow with the viewport and keep the field of view: 480 at 640x480, and
    // 1,440 at 1920x1440. The two sizes therefore see the same ground and differ in pixels.
    camera.focal_x = static_cast<float>(width) / 640.0f * 480.0f;
    camera.focal_y = static_cast<float>(height) / 480.0f * 480.0f;
    return camera;
}

// Runs the ring steps by hand, without the raster. The caches and the fine set live outside the
// loop, so each frame pays for what changed since the last one, apart from the first, which fills
// them.
void BM_FlightRingWork(benchmark::State& state) {
    const auto& world = synthetic_world();
    const TerrainRingLodConfig config;
    const TerrainRingParams params = TerrainRingParams::derive(config, world.definition.terrain.cell_size_mm);
    TerrainRenderCache render_cache;
    TerrainFarLodCache ring_cache;
    TerrainRingFineSet fine_set;
    TerrainRing1BuiltCache built;
    TerrainSkylineSmoothFrameCache smooth;
    std::vector<ProjectedTriangle> triangles;
    RenderStats stats;
    std::uint64_t frames = 0, builds = 0;
    int frame = 0;
    for (auto _ : state) {
        const Camera camera = flight_camera(frame);
        frame = (frame + 1) % kFlightFrames;
        // Clearing keeps the capacity, so later frames seldom pay for growing the list.
        triangles.clear();
        // The stats are not reset between frames here, so this frame's builds are the difference
        // from this count.
        const std::uint32_t builds_before = stats.ring1_block_builds;
        // Has to come before the invalidation, which works from the blocks that this update
        // reports as added or removed.
        auto changes = fine_set.update(world, camera, params);
        ring_cache.rebuild_if_needed(world, 1.0f, params.stride, params.stride / 2, 0, false, true,
                                     params.water_fraction_min);
        render_cache.rebuild_if_needed(world, 1.0f);
        // Blocks entering the fine set and blocks leaving it both invalidate their neighbours too,
        // before the push below uses the built blocks. Leaving out either loop would keep blocks
        // that were built for the old set.
        for (const auto& b : changes.added) built.invalidate_block_and_neighbors(b.x, b.y);
        for (const auto& b : changes.removed) built.invalidate_block_and_neighbors(b.x, b.y);
        const TerrainMeshFrame mesh{world,
                                    false,
                                    camera,
                                    ViewportRect{0, 0, 640, 480},
                                    RiverRenderMode::Literal,
                                    TerrainMeshSettings{},
                                    false,
                                    false,
                                    300'000.0f,
                                    GroundFillSettings{},
                                    FarFadeHorizon::of(camera),
                                    TerrainSkylineSmoothContext{&smooth, {}},
                                    stats};
        push_terrain_ring1_cells(triangles, mesh, ring_cache, render_cache, built, params, fine_set, 0.8f);
        benchmark::DoNotOptimize(triangles.data());
        ++frames;
        builds += stats.ring1_block_builds - builds_before;
    }
    state.counters["block_builds_per_frame"] = static_cast<double>(builds) / static_cast<double>(frames);
    // The list is cleared every frame, so this is the count of the last frame and not a sum.
    state.counters["triangles"] = static_cast<double>(triangles.size());
}
// The fixed count makes one run exactly one flight. It also adds "/iterations:1500" to the name,
// which main looks up, so a change to kFlightFrames must be made there as well.
BENCHMARK(BM_FlightRingWork)->Unit(benchmark::kMillisecond)->Iterations(kFlightFrames);

// Presenter and terrain state last for the whole flight, so their caches carry over from frame to
// frame. Each size starts with new ones.
void flight_terrain_pass(benchmark::State& state, std::uint32_t width, std::uint32_t height) {
    SoftwarePresenter presenter;
    // Starts from an empty map, so no variable of the shell that runs the benchmark is passed in.
    presenter.render.environment = Environment::from_map({});
    TerrainState terrain;
    // The scene layer is batched, so the pass never reaches the canvas.
    zorv_bench::NullCanvas canvas;
    const ViewportRect viewport{0, 0, width, height};
    double build_ms = 0, total_ms = 0;
    std::uint64_t frames = 0, builds = 0;
    int frame = 0;
    for (auto _ : state) {
        const Camera camera = flight_camera(frame, width, height, 150'000.0f);
        frame = (frame + 1) % kFlightFrames;
        RenderContext& render = presenter.render;
        // Resetting every frame lets the times and builds read after the pass be added up
        // directly, unlike in BM_FlightRingWork.
        reset_render_stats(render);
        prepare_scene_framebuffer(render, width, height);
        render.scene_framebuffer_active = true;
        // Widened before multiplying so the product is computed in std::size_t. The depth has one
        // entry per pixel, 2,764,800 at 1920x1440, and must match the framebuffer's size.
        reset_frame_depth(render, std::size_t{width} * height);
        // Drawing inside the Terrain lane is what ties the pass to the phase time read below for
        // that lane.
        auto result = run_in_render_lane(render, RenderLane::Terrain, [&] {
            return draw_terrain_surface(presenter, terrain, canvas, &synthetic_world(), nullptr, camera, viewport);
        });
        benchmark::DoNotOptimize(result);
        build_ms += render.stats.terrain_build_time.milliseconds();
        total_ms += render.stats.phase_time[lane_index(RenderLane::Terrain)].milliseconds();
        builds += render.stats.ring1_block_builds;
        ++frames;
    }
    // Both sums cover the whole flight, so long frames weigh more than in a mean of shares: 300 ms
    // of building in 1,200 ms gives 0.25. The test avoids dividing by zero when no time was
    // recorded.
    state.counters["build_share"] = total_ms > 0 ? build_ms / total_ms : 0;
    state.counters["block_builds_per_frame"] = static_cast<double>(builds) / static_cast<double>(frames);
}
void BM_FlightTerrainPass640(benchmark::State& state) { flight_terrain_pass(state, 640, 480); }
void BM_FlightTerrainPass1920(benchmark::State& state) { flight_terrain_pass(state, 1920, 1440); }
BENCHMARK(BM_FlightTerrainPass640)->Unit(benchmark::kMillisecond)->Iterations(kFlightFrames);
BENCHMARK(BM_FlightTerrainPass1920)->Unit(benchmark::kMillisecond)->Iterations(kFlightFrames);

}  // namespace

// Names the benchmarks in pairs, each with a function that prints a line from their two times in
// seconds. The names must match the registered ones exactly, including the iterations suffix where
// a count was fixed at 1,500.
int main(int argc, char** argv) {
    const auto ms = [](double seconds) { return zorv_bench::figure(seconds, zorv_bench::Unit::seconds); };
    return zorv_bench::run_and_compare(
        argc, argv,
        {
            {"BM_ColdRenderCacheSynthetic", "BM_ColdRenderCacheRuntime",
             [&](double synthetic, double runtime) {
                 // The 4096 is written out here and does not follow the "cells" counter, so a
                 // world of another size needs this text changed.
                 std::printf("cold_render_cache (4096 cells each): synthetic %s, development world %s\n",
                             ms(synthetic).c_str(), ms(runtime).c_str());
             }},
            {"BM_FlightRingWork/iterations:1500", "BM_ColdRing1CacheSynthetic",
             [&](double frame, double ring1) {
                 std::printf("flight_ring_work: %s per frame; cold ring-1 cache %s\n", ms(frame).c_str(),
                             ms(ring1).c_str());
             }},
            {"BM_FlightTerrainPass640/iterations:1500", "BM_FlightTerrainPass1920/iterations:1500",
             [&](double small, double large) {
                 std::printf("flight_terrain_pass: %s per frame at 640x480, %s at 1920x1440\n", ms(small).c_str(),
                             ms(large).c_str());
             }},
        });
}
