// Speed of the terrain's caches and ring blocks:
//   - the cold rebuild of the per-cell mesh cache (every cell of the grid)
//     and of the ring-1 coarse blocks, for the synthetic test world and for
//     the development bundle's world;
//   - a flight across the synthetic world at 200 m/s and 60 frames/s,
//     crossing ring block edges, with the ring work of each frame (fine set,
//     invalidations, ring-1 blocks built and pushed): ms per frame and ring-1
//     block builds per frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "bench/ratio_reporter.hpp"
#include "terrain_world.hpp"
#include "zorv_assets/bundle_locator.hpp"
#include "zorv_assets/canonical_world.hpp"
#include "zorv_client/view3d/render_stats.hpp"
#include "zorv_client/view3d/terrain_caches.hpp"
#include "zorv_client/view3d/terrain_ring.hpp"

namespace {

using namespace zorv_client;
using namespace zorv_client::view3d;

const zorv_assets::CanonicalWorld& synthetic_world() {
    static const zorv_assets::CanonicalWorld world = view3d::testing::synthetic_terrain_world();
    return world;
}

const zorv_assets::CanonicalWorld* runtime_world() {
    static const std::optional<zorv_assets::CanonicalWorld> world = [] {
        zorv_assets::AssetBundleLocator locator(std::filesystem::path(ZORV_SOURCE_DIR "/bundles/runtime"));
        auto loaded = zorv_assets::load_canonical_world(locator);
        if (!loaded || !*loaded) return std::optional<zorv_assets::CanonicalWorld>{};
        return std::optional<zorv_assets::CanonicalWorld>{std::move(**loaded)};
    }();
    return world ? &*world : nullptr;
}

void cold_render_cache(benchmark::State& state, const zorv_assets::CanonicalWorld* world) {
    if (!world) {
        state.SkipWithError("the development bundle's world did not load");
        return;
    }
    for (auto _ : state) {
        TerrainRenderCache cache;
        cache.rebuild_if_needed(*world, 1.0f);
        benchmark::DoNotOptimize(cache.cells.data());
    }
    state.counters["cells"] = static_cast<double>(world->definition.terrain.width - 1) * (world->definition.terrain.height - 1);
}
void BM_ColdRenderCacheSynthetic(benchmark::State& state) { cold_render_cache(state, &synthetic_world()); }
void BM_ColdRenderCacheRuntime(benchmark::State& state) { cold_render_cache(state, runtime_world()); }
BENCHMARK(BM_ColdRenderCacheSynthetic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdRenderCacheRuntime)->Unit(benchmark::kMillisecond);

void BM_ColdRing1CacheSynthetic(benchmark::State& state) {
    for (auto _ : state) {
        TerrainFarLodCache cache;
        cache.rebuild_if_needed(synthetic_world(), 1.0f, 4, 2, 0, false, true, 0.95f);
        benchmark::DoNotOptimize(cache.blocks.data());
    }
}
BENCHMARK(BM_ColdRing1CacheSynthetic)->Unit(benchmark::kMillisecond);

// 200 m/s north-east at 60 frames/s from (-9 km, -9 km): 3000 frames, 10
// km of flight to about (-2 km, -2 km), crossing 3 or 4 block edges each
// way; then the flight starts again.
constexpr int kFlightFrames = 3000;

Camera flight_camera(int frame) {
    const float step = 200'000.0f / 60.0f;
    const float t = static_cast<float>(frame) * step * 0.70710677f;
    Camera camera;
    camera.viewport_width = 640;
    camera.viewport_height = 480;
    camera.position = {-9'000'000.0f + t, -9'000'000.0f + t, 300'000.0f};
    camera.forward = {0.70710677f, 0.70710677f, 0};
    camera.right = {0.70710677f, -0.70710677f, 0};
    camera.up = {0, 0, 1};
    camera.focal_x = 480;
    camera.focal_y = 480;
    return camera;
}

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
        triangles.clear();
        const std::uint32_t builds_before = stats.ring1_block_builds;
        auto changes = fine_set.update(world, camera, params);
        ring_cache.rebuild_if_needed(world, 1.0f, params.stride, params.stride / 2, 0, false, true,
                                     params.water_fraction_min);
        render_cache.rebuild_if_needed(world, 1.0f);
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
                                    TerrainSkylineSmoothContext{&smooth, {}},
                                    stats};
        push_terrain_ring1_cells(triangles, mesh, ring_cache, render_cache, built, params, fine_set, 0.8f);
        benchmark::DoNotOptimize(triangles.data());
        ++frames;
        builds += stats.ring1_block_builds - builds_before;
    }
    state.counters["block_builds_per_frame"] = static_cast<double>(builds) / static_cast<double>(frames);
    state.counters["triangles"] = static_cast<double>(triangles.size());
}
BENCHMARK(BM_FlightRingWork)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return zorv_bench::run_and_compare(
        argc, argv,
        {
            {"BM_ColdRenderCacheSynthetic", "BM_ColdRenderCacheRuntime",
             [](double synthetic, double runtime) {
                 std::printf("cold_render_cache: synthetic %.3f ms, development world %.3f ms (4096 cells each)\n",
                             synthetic * 1e3, runtime * 1e3);
             }},
            {"BM_FlightRingWork", "BM_ColdRing1CacheSynthetic",
             [](double frame, double ring1) {
                 std::printf("flight_ring_work: %.3f ms per frame; cold ring-1 cache %.3f ms\n", frame * 1e3,
                             ring1 * 1e3);
             }},
        });
}
