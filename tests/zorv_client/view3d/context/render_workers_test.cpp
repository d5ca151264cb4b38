// The render workers, and the frames they draw together: a job runs each of
// its items once, on some thread; and whatever the number of render threads
// (1, 2, 3, 4 or 7) a frame is the same, pixel for pixel, depth for depth and
// count for count, as on one thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/forwarding_canvas.hpp"
#include "tools/recording_canvas/recording_canvas.hpp"
#include "tests/zorv_client/view3d/cockpit/cockpit_scenes.hpp"
#include "tests/zorv_client/view3d/frame/world_scenes.hpp"
#include "tests/zorv_client/view3d/golden_scenes.hpp"
#include "tests/zorv_client/view3d/pixel_harness.hpp"
#include "tests/zorv_client/view3d/terrain/terrain_scenes.hpp"
#include "zorv_client/view3d/context/render_workers.hpp"
#include "zorv_client/view3d/context/software_presenter.hpp"
#include "zorv_client/view3d/context/triangle_batches.hpp"

namespace zorv_client::view3d {
namespace {

constexpr std::size_t thread_counts[] = {1, 2, 3, 4, 7};

// The scenes are drawn on every count above, except under ThreadSanitizer,
// which looks for races, not differences, and draws ten times slower: there
// one count of several threads is enough.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZORV_SCENES_UNDER_THREAD_SANITIZER
#endif
#endif
#ifdef ZORV_SCENES_UNDER_THREAD_SANITIZER
constexpr std::size_t scene_thread_counts[] = {4};
#else
constexpr std::size_t scene_thread_counts[] = {2, 3, 4, 7};
#endif

TEST(RenderWorkers, RunEveryItemOnceOnTheSlotOfTheThreadRunningIt) {
    for (std::size_t threads : thread_counts) {
        SCOPED_TRACE(threads);
        RenderWorkers workers(threads);
        EXPECT_EQ(workers.threads(), threads);
        for (std::size_t items : {0, 1, 2, 5, 64, 1000}) {
            std::vector<std::atomic<int>> runs(items);
            std::vector<std::atomic<int>> by_slot(threads);
            workers.run(items, [&](std::size_t item, std::size_t slot) {
                runs[item].fetch_add(1);
                ASSERT_LT(slot, threads);
                by_slot[slot].fetch_add(1);
            });
            for (std::size_t i = 0; i < items; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
            int total = 0;
            for (const auto& n : by_slot) total += n.load();
            EXPECT_EQ(total, static_cast<int>(items));
        }
    }
}

TEST(RenderWorkers, OneThreadRunsTheJobInTheCallInOrder) {
    RenderWorkers workers(1);
    EXPECT_EQ(workers.threads(), 1u);
    std::vector<std::size_t> order;
    workers.run(5, [&](std::size_t item, std::size_t slot) {
        EXPECT_EQ(slot, 0u);
        order.push_back(item);
    });
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    // No thread at all for a count of 0 either.
    EXPECT_EQ(RenderWorkers(0).threads(), 1u);
}

TEST(RenderWorkers, JobsInQuickSuccessionSeeTheirOwnItemsAndEndCleanly) {
    // Hand-offs back to back and after pauses long enough to sleep, each
    // job's results visible to the caller when run returns.
    RenderWorkers workers(4);
    std::vector<std::uint64_t> sums(4);
    for (std::size_t job = 0; job < 500; ++job) {
        std::fill(sums.begin(), sums.end(), 0);
        const std::size_t items = 1 + job % 37;
        workers.run(items, [&](std::size_t item, std::size_t slot) { sums[slot] += item + job; });
        std::uint64_t total = 0;
        for (std::uint64_t s : sums) total += s;
        ASSERT_EQ(total, items * (items - 1) / 2 + items * job) << job;
        if (job % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST(RenderWorkers, AWorkerThatComesLateTakesNoItemOfAnotherJob) {
    // A job returns once its items are done, before every worker has woken:
    // tiny jobs back to back leave workers arriving while the next job's
    // items are out. Each call must be of the job that is running.
    RenderWorkers workers(4);
    std::atomic<std::size_t> running{0};
    std::atomic<std::size_t> strays{0};
    for (std::size_t job = 1; job <= 20000; ++job) {
        running.store(job);
        std::atomic<std::size_t> done{0};
        workers.run(2 + job % 3, [&, job](std::size_t, std::size_t) {
            if (running.load() != job) strays.fetch_add(1);
            done.fetch_add(1);
        });
        ASSERT_EQ(done.load(), 2 + job % 3) << job;
        if (job % 5000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(strays.load(), 0u);
}

// Whether sleeping() comes to `count` within two seconds.
bool comes_to_sleeping(const RenderWorkers& workers, std::size_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (workers.sleeping() != count) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

TEST(RenderWorkers, HeldWorkersSleepThroughALongSerialStretchAndTheNextJobWakesThem) {
    // Held, the workers poll between jobs for a while, but a serial stretch
    // longer than that puts them to sleep rather than have them poll against
    // the frame's thread; every job still runs each of its items once,
    // held or not. The workers may be destroyed while held.
    for (bool release_at_end : {true, false}) {
        RenderWorkers workers(4);
        auto run_job = [&](std::size_t job) {
            std::vector<std::atomic<int>> runs(16);
            workers.run(runs.size(), [&](std::size_t item, std::size_t) { runs[item].fetch_add(1); });
            for (std::size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << job << " " << i;
        };
        ASSERT_TRUE(comes_to_sleeping(workers, 3));
        workers.hold();
        for (std::size_t job = 0; job < 20; ++job) {
            run_job(job);
            std::this_thread::sleep_for(std::chrono::microseconds(job % 2 == 0 ? 300 : 0));
        }
        EXPECT_TRUE(comes_to_sleeping(workers, 3));
        run_job(50);
        workers.release();
        EXPECT_TRUE(comes_to_sleeping(workers, 3));
        run_job(100);
        {
            const HeldWorkers held(workers);
            run_job(101);
        }
        EXPECT_TRUE(comes_to_sleeping(workers, 3));
        if (!release_at_end) workers.hold();
    }
}

TEST(RenderWorkers, AnItemThatOutlastsTheCallersPollingWakesTheCaller) {
    // Each thread takes one item; the one with the short item waits for the
    // long one's start. When that is the caller, it polls for the long item,
    // then sleeps, and the worker finishing it wakes the caller.
    RenderWorkers workers(2);
    for (int round = 0; round < 6; ++round) {
        std::atomic<int> done{0};
        std::atomic<bool> long_started{false};
        workers.run(2, [&](std::size_t item, std::size_t) {
            if (item == 1) {
                long_started.store(true);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            } else {
                while (!long_started.load()) std::this_thread::yield();
            }
            done.fetch_add(1);
        });
        EXPECT_EQ(done.load(), 2);
    }
}

// A context drawing on `threads` threads.
SoftwarePresenter presenter_on(std::size_t threads) {
    SoftwarePresenter presenter;
    presenter.render.environment = Environment::from_map({});
    presenter.render.render_threads = threads;
    return presenter;
}

TEST(RenderThreads, TheWorkersFollowTheCountOfTheContext) {
    RenderContext context;
    context.environment = Environment::from_map({{"ZORV_RENDER_THREADS", "3"}});
    EXPECT_EQ(render_workers(context).threads(), 3u);
    EXPECT_EQ(context.slots.size(), 3u);
    context.render_threads = 1;
    EXPECT_EQ(render_workers(context).threads(), 1u);
    EXPECT_EQ(context.slots.size(), 1u);
}

// Random triangles over a small viewport: flat, per-vertex and translucent
// colours, overlapping at many depths, some reaching past its edges.
std::vector<ProjectedTriangle> random_triangles(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> x(-20.0f, 220.0f), y(-20.0f, 170.0f), depth(1000.0f, 90000.0f);
    std::uniform_int_distribution<std::uint32_t> colour(0, 0xFFFFFFFFu);
    std::vector<ProjectedTriangle> list(count);
    for (std::size_t i = 0; i < count; ++i) {
        ProjectedTriangle& t = list[i];
        for (int v = 0; v < 3; ++v) {
            t.screen[v] = {x(random), y(random)};
            t.depths[v] = depth(random);
        }
        t.sort_depth = (t.depths[0] + t.depths[1] + t.depths[2]) / 3.0f;
        t.sort_id = i;
        t.color = i % 4 == 0 ? (colour(random) & 0x7FFFFFFFu) | 0x40000000u : colour(random) | 0xFF000000u;
        if (i % 3 == 0)
            t.vertex_colors = TriangleColors::vertex(colour(random) | 0xFF000000u, colour(random) | 0xFF000000u,
                                                     colour(random) | 0xFF000000u);
        t.subpixel_planes = i % 2 == 0;
    }
    return list;
}

struct BatchDraw {
    SoftFramebuffer layer;
    std::vector<float> depth;
    RenderStats counts;
    std::vector<std::size_t> covered;
};

// A large scene's rows are lent to the canvas on the render workers: every
// row is handed out once, on any number of threads. A small one is not
// worth waking them for.
TEST(RenderThreads, TheSceneFinishLendsTheWorkersForTheRowsOfALargeScene) {
    struct BandsCanvas final : zorv_client::testing::ForwardingCanvas {
        using ForwardingCanvas::ForwardingCanvas;
        std::mutex mutex;
        std::vector<int> handed;  // times each row was handed out; empty when not lent
        bool write_layer(std::span<const std::uint32_t> pixels, std::size_t pitch, canvas::Rect destination,
                         const canvas::LayerWrite& how) override {
            handed.clear();
            if (how.bands) {
                handed.assign(static_cast<std::size_t>(destination.h), 0);
                how.bands(static_cast<std::uint32_t>(destination.h), [&](std::uint32_t first, std::uint32_t count) {
                    const std::lock_guard lock(mutex);
                    for (std::uint32_t row = first; row < first + count; ++row) ++handed.at(row);
                });
            }
            return ForwardingCanvas::write_layer(pixels, pitch, destination, how);
        }
    };
    struct Case {
        std::size_t threads;
        ViewportRect viewport;
        bool lent;
    };
    const Case cases[] = {{1, {0, 0, 1024, 1025}, true}, {3, {0, 0, 1024, 1025}, true}, {3, {0, 0, 640, 480}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.viewport.height) + " rows");
        recording_canvas::RecordingCanvas log;
        log.set_logical_size({c.viewport.width, c.viewport.height});
        BandsCanvas canvas(log);
        SoftwarePresenter presenter;
        presenter.render.render_threads = c.threads;
        prepare_scene_framebuffer(presenter.render, c.viewport.width, c.viewport.height);
        presenter.render.scene_framebuffer_active = true;
        ASSERT_TRUE(finish_scene_framebuffer(presenter, canvas, c.viewport));
        EXPECT_EQ(canvas.handed, c.lent ? std::vector<int>(c.viewport.height, 1) : std::vector<int>{});
        EXPECT_EQ(log.lines_starting("pixels "), (std::vector<std::string>{
                                                     "pixels 0,0," + std::to_string(c.viewport.width) + "," +
                                                     std::to_string(c.viewport.height)}));
    }
}

TEST(RenderThreads, ABatchDrawnInStripsIsTheBatchFilledTriangleByTriangle) {
    const ViewportRect viewport{3, 2, 200, 150};
    const Camera camera = [&] {
        Camera c;
        c.viewport_x = viewport.x;
        c.viewport_y = viewport.y;
        c.viewport_width = viewport.width;
        c.viewport_height = viewport.height;
        c.focal_x = c.focal_y = 100;
        return c;
    }();
    const std::vector<ProjectedTriangle> triangles = random_triangles(400, 61);

    // One by one, in the batch's order, with the statistics of each fill.
    BatchDraw whole;
    {
        std::vector<ProjectedTriangle> sorted = triangles;
        sort_far_to_near(sorted);
        whole.layer.resize(viewport.width, viewport.height);
        std::fill(whole.layer.pixels.begin(), whole.layer.pixels.end(), 0xFF203040u);
        whole.depth.assign(std::size_t{viewport.width} * viewport.height, std::numeric_limits<float>::infinity());
        CoverageRecord coverage;
        for (const ProjectedTriangle& t : sorted) {
            const FillStats fill = fill_triangle_with_depth_shaded(
                whole.layer, viewport, t.screen, t.depths, fill_colours(t), DepthTarget{whole.depth, viewport.width},
                FillOptions{.subpixel_planes = t.subpixel_planes, .coverage = &coverage});
            add_fill_stats(whole.counts, RenderLane::Aircraft, fill);
        }
        whole.covered = covered_pixels(coverage, viewport.width);
    }

    for (std::size_t threads : thread_counts) {
        SCOPED_TRACE(threads);
        recording_canvas::RecordingCanvas canvas;
        SoftwarePresenter presenter = presenter_on(threads);
        RenderContext& render = presenter.render;
        prepare_scene_framebuffer(render, viewport.width, viewport.height);
        std::fill(render.scene_framebuffer.pixels.begin(), render.scene_framebuffer.pixels.end(), 0xFF203040u);
        render.scene_framebuffer_active = true;
        reset_frame_depth(render, std::size_t{viewport.width} * viewport.height);
        std::vector<ProjectedTriangle> list = triangles;
        CoverageRecord coverage;
        ASSERT_TRUE(run_in_render_lane(render, RenderLane::Aircraft, [&] {
            return draw_projected_triangles_and_mixed_geometry_depth_tested(presenter, canvas, camera, viewport, list,
                                                                            MixedGeometry{}, &coverage);
        }));
        EXPECT_TRUE(testing::layers_match(render.scene_framebuffer, whole.layer, "strips_batch"));
        EXPECT_EQ(render.frame_depth, whole.depth);
        EXPECT_EQ(render_stats_counters(render.stats), whole.counts);
        EXPECT_EQ(covered_pixels(coverage, viewport.width), whole.covered);
    }
}

TEST(RenderThreads, GoldenScenesAreTheSameOnEveryThreadCount) {
    for (const testing::GoldenScene& scene : testing::golden_scenes()) {
        SCOPED_TRACE(scene.name);
        const SoftFramebuffer one = scene.draw(1);
        for (std::size_t threads : scene_thread_counts)
            EXPECT_TRUE(testing::layers_match(scene.draw(threads), one, "threads_" + scene.name)) << threads;
    }
}

TEST(RenderThreads, TerrainScenesKeepTheirDepthsAndCounts) {
    for (const testing::TerrainSceneSpec& spec : testing::terrain_scene_specs()) {
        SCOPED_TRACE(spec.name);
        const testing::TerrainSceneImage one = testing::draw_terrain_scene(spec, 1);
        for (std::size_t threads : scene_thread_counts) {
            SCOPED_TRACE(threads);
            const testing::TerrainSceneImage image = testing::draw_terrain_scene(spec, threads);
            EXPECT_EQ(image.backdrop.pixels, one.backdrop.pixels);
            EXPECT_EQ(image.scene.pixels, one.scene.pixels);
            EXPECT_EQ(image.depth, one.depth);
            EXPECT_EQ(render_stats_counters(image.stats), render_stats_counters(one.stats));
        }
    }
}

TEST(RenderThreads, CockpitScenesKeepTheirSceneShadowsAndImage) {
    for (std::uint8_t target = 0; target < 4; ++target) {
        SCOPED_TRACE(static_cast<int>(target));
        const testing::CockpitSceneFrame one = testing::draw_cockpit_scene(target, 1);
        for (std::size_t threads : scene_thread_counts) {
            SCOPED_TRACE(threads);
            const testing::CockpitSceneFrame frame = testing::draw_cockpit_scene(target, threads);
            EXPECT_EQ(frame.before_shadows.pixels, one.before_shadows.pixels);
            EXPECT_EQ(frame.shadow_mask, one.shadow_mask);
            EXPECT_EQ(frame.scene.pixels, one.scene.pixels);
            EXPECT_EQ(frame.image.pixels, one.image.pixels);
        }
    }
}

TEST(RenderThreads, WorldScenesKeepTheirFramesAndCounts) {
    for (const testing::WorldSceneSpec& spec : testing::world_scene_specs()) {
        if (spec.target != 0 && spec.target != 3) continue;
        SCOPED_TRACE(spec.name);
        auto fixture = testing::load_world_scene_fixture(testing::world_scene_dir() / spec.fixture);
        ASSERT_TRUE(fixture) << fixture.error();
        auto draw = [&](std::size_t threads) {
            return testing::draw_world_scene(
                *fixture, spec.target, Environment::from_map({{"ZORV_RENDER_THREADS", std::to_string(threads)}}));
        };
        const testing::WorldSceneImage one = draw(1);
        ASSERT_FALSE(one.error) << *one.error;
        for (std::size_t threads : scene_thread_counts) {
            SCOPED_TRACE(threads);
            const testing::WorldSceneImage image = draw(threads);
            EXPECT_EQ(image.scene.pixels, one.scene.pixels);
            EXPECT_EQ(image.image.pixels, one.image.pixels);
            EXPECT_EQ(image.log, one.log);
            EXPECT_EQ(render_stats_counters(image.stats), render_stats_counters(one.stats));
        }
    }
}

}  // namespace
}  // namespace zorv_client::view3d
