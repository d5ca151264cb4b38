// Speed of the 3D view's software rasteriser against what the memory of this
// machine allows. First the limits: single-thread memset and memcpy of one
// 1920x1440 layer (11 MB), and a scalar 12 bytes/pixel read-compare-write
// loop (depth read, depth write, colour write) in cache and far beyond it.
// Then, each against the matching limit (how many times its time, or how
// many times faster): the fixed cost of a 1920x1440 frame (clear, depth
// reset, upload; goal at most 1.5x the time of the limit), the backdrop,
// full-screen flat fills on the terrain fast path and over drawn depth,
// per-vertex colour and alpha 128, in ns/pixel; 100k small triangles of 16
// and 64 pixels (triangles/s), filled alone and through the whole push,
// sort and fill path; 10k 100-pixel lines at the widest brush.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "bench/null_canvas.hpp"
#include "bench/ratio_reporter.hpp"
#include "bench/ratio_wording.hpp"
#include "zorv_assets/canonical_world.hpp"
#include "zorv_client/common/canvas.hpp"
#include "zorv_client/view3d/backdrop/horizon_prepass.hpp"
#include "zorv_client/view3d/context/render_context.hpp"
#include "zorv_client/view3d/context/software_presenter.hpp"
#include "zorv_client/view3d/raster/screen_geometry.hpp"
#include "zorv_client/view3d/context/triangle_batches.hpp"
#include "zorv_client/view3d/raster/triangle_fill.hpp"

namespace {

using namespace zorv_client;
using namespace zorv_client::view3d;

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1440;
constexpr std::size_t kPixels = std::size_t{kWidth} * kHeight;
constexpr std::size_t kInCachePixels = 4096;  // 48 KB touched per pass
constexpr std::size_t kTriangles = 100'000;

// A canvas whose streaming texture is plain memory: the upload is the copy a
// window library makes into a locked streaming texture.
class MemoryCanvas final : public zorv_bench::NullCanvas {
public:
    MemoryCanvas() : NullCanvas(kWidth, kHeight) {}
    std::expected<canvas::TextureId, std::string> create_texture(canvas::TextureAccess, std::uint32_t width,
                                                                 std::uint32_t height) override {
        texture_.assign(std::size_t{width} * height, 0);
        return canvas::TextureId{++next_};
    }
    canvas::Result update_texture(canvas::TextureId, std::optional<canvas::Rect>, std::span<const std::uint32_t> pixels,
                                  std::size_t) override {
        std::memcpy(texture_.data(), pixels.data(), std::min(pixels.size(), texture_.size()) * 4);
        return {};
    }
    canvas::Result copy_texture(canvas::TextureId, std::optional<canvas::Rect>, std::optional<canvas::Rect>) override {
        benchmark::DoNotOptimize(texture_.data());
        return {};
    }

private:
    std::vector<std::uint32_t> texture_;
    std::uint32_t next_ = 0;
};

// ---- The limits of this machine ----

void BM_LimitMemset(benchmark::State& state) {
    std::vector<std::uint32_t> layer(kPixels, 1);
    for (auto _ : state) {
        std::memset(layer.data(), 0, kPixels * 4);
        benchmark::ClobberMemory();
    }
}

void BM_LimitMemcpy(benchmark::State& state) {
    std::vector<std::uint32_t> from(kPixels, 1), to(kPixels, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kPixels * 4);
        benchmark::ClobberMemory();
    }
}

// Depth read, compare, depth write, colour write: 12 bytes per pixel.
void depth_loop(benchmark::State& state, std::size_t pixels) {
    std::vector<float> depth(pixels, std::numeric_limits<float>::infinity());
    std::vector<std::uint32_t> colour(pixels, 0);
    float d = 1e9f;
    for (auto _ : state) {
        d -= 1.0f;  // always nearer than last time: every pixel passes
        float* dp = depth.data();
        std::uint32_t* cp = colour.data();
        for (std::size_t i = 0; i < pixels; ++i) {
            if (d < dp[i]) {
                dp[i] = d;
                cp[i] = 0xFF336699u;
            }
        }
        benchmark::ClobberMemory();
    }
}
void BM_LimitDepthLoopInCache(benchmark::State& state) { depth_loop(state, kInCachePixels); }
void BM_LimitDepthLoopLayer(benchmark::State& state) { depth_loop(state, kPixels); }

// The floor of a frame's fixed cost: clear, depth reset and upload as two
// memsets and a memcpy of the layer.
void BM_LimitFrameFloor(benchmark::State& state) {
    std::vector<std::uint32_t> layer(kPixels, 1), texture(kPixels, 0);
    std::vector<float> depth(kPixels, 0);
    for (auto _ : state) {
        std::memset(layer.data(), 0, kPixels * 4);
        std::memset(depth.data(), 0x7F, kPixels * 4);
        std::memcpy(texture.data(), layer.data(), kPixels * 4);
        benchmark::ClobberMemory();
    }
}

// ---- The renderer ----

void BM_FrameFixedCost(benchmark::State& state) {
    MemoryCanvas canvas;
    SoftwarePresenter presenter;
    const ViewportRect viewport{0, 0, kWidth, kHeight};
    // The buffers as a running client has them: reserved and touched by an
    // earlier frame, so that the first timed frame does not pay their page
    // faults (the floor's buffers are touched before its loop too).
    auto frame = [&] {
        reset_render_stats(presenter.render);
        prepare_scene_framebuffer(presenter.render, kWidth, kHeight);
        reset_frame_depth(presenter.render, kPixels);
        auto finished = finish_scene_framebuffer(presenter, canvas, viewport);
        benchmark::DoNotOptimize(finished);
    };
    frame();
    for (auto _ : state) frame();
}

struct Screen {
    SoftFramebuffer layer;
    std::vector<float> depth;
    ViewportRect viewport{0, 0, kWidth, kHeight};
    Screen() : depth(kPixels, std::numeric_limits<float>::infinity()) { layer.resize(kWidth, kHeight); }
    FillStats fill(const std::array<ScreenPoint2, 3>& p, const std::array<float, 3>& d, const TriangleColors& c,
                   const FillOptions& options = {}) {
        return fill_triangle_with_depth_shaded(layer, viewport, p, d, c, DepthTarget{depth, kWidth}, options);
    }
};

constexpr std::array<ScreenPoint2, 3> kUpperLeft = {{{0, 0}, {kWidth, 0}, {0, kHeight}}};
constexpr std::array<ScreenPoint2, 3> kLowerRight = {{{kWidth, 0}, {kWidth, kHeight}, {0, kHeight}}};
constexpr std::array<float, 3> kDepths = {3000, 5000, 4000};

// Two triangles covering the whole screen, with the depth buffer set to
// `stored` (outside the timing) before each run.
void full_screen(benchmark::State& state, float stored, const TriangleColors& colours, const FillOptions& options) {
    Screen screen;
    for (auto _ : state) {
        state.PauseTiming();
        std::fill(screen.depth.begin(), screen.depth.end(), stored);
        state.ResumeTiming();
        benchmark::DoNotOptimize(screen.fill(kUpperLeft, kDepths, colours, options));
        benchmark::DoNotOptimize(screen.fill(kLowerRight, kDepths, colours, options));
    }
}

const float kEmpty = std::numeric_limits<float>::infinity();
const float kFar = 1e9f;

void BM_FullScreenFastPath(benchmark::State& state) {
    full_screen(state, kEmpty, TriangleColors::flat(0xFF3399CCu), FillOptions{.terrain_fast_fill = true});
}
void BM_FullScreenOverDrawnDepth(benchmark::State& state) {
    full_screen(state, kFar, TriangleColors::flat(0xFF3399CCu), FillOptions{});
}
void BM_FullScreenPerVertexColour(benchmark::State& state) {
    full_screen(state, kFar, TriangleColors::vertex(0xFF3399CCu, 0xFFCC9933u, 0xFF99CC33u), FillOptions{});
}
void BM_FullScreenAlpha128(benchmark::State& state) {
    Screen screen;
    std::fill(screen.layer.pixels.begin(), screen.layer.pixels.end(), 0xFF204060u);
    for (auto _ : state) {
        state.PauseTiming();
        std::fill(screen.depth.begin(), screen.depth.end(), kFar);
        state.ResumeTiming();
        benchmark::DoNotOptimize(screen.fill(kUpperLeft, kDepths, TriangleColors::flat(0x803399CCu)));
        benchmark::DoNotOptimize(screen.fill(kLowerRight, kDepths, TriangleColors::flat(0x803399CCu)));
    }
}

// 100k right triangles of about `area` pixels at random places and depths.
void small_triangles(benchmark::State& state, float area) {
    std::mt19937 random(27);
    const float leg = std::sqrt(2.0f * area);
    std::uniform_real_distribution<float> x(0, kWidth - leg), y(0, kHeight - leg), z(2000, 90000);
    struct Triangle {
        std::array<ScreenPoint2, 3> p;
        std::array<float, 3> d;
    };
    std::vector<Triangle> triangles(kTriangles);
    for (auto& t : triangles) {
        float x0 = x(random), y0 = y(random), d = z(random);
        t.p = {{{x0, y0}, {x0 + leg, y0}, {x0, y0 + leg}}};
        t.d = {d, d + 100, d + 200};
    }
    Screen screen;
    std::uint64_t written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::fill(screen.depth.begin(), screen.depth.end(), kEmpty);
        state.ResumeTiming();
        for (const auto& t : triangles) written += screen.fill(t.p, t.d, TriangleColors::flat(0xFF3399CCu)).depth_pixel_tests;
    }
    state.counters["pixels_per_triangle"] =
        static_cast<double>(written) / static_cast<double>(state.iterations() * kTriangles);
}
void BM_Triangles16px(benchmark::State& state) { small_triangles(state, 16); }
void BM_Triangles64px(benchmark::State& state) { small_triangles(state, 64); }

// The same 100k triangles as world geometry through the whole path: pushed
// (projection, frustum test), sorted far to near and filled in one batch.
Camera bench_camera() {
    Camera camera;
    camera.viewport_width = kWidth;
    camera.viewport_height = kHeight;
    camera.right = {1, 0, 0};
    camera.up = {0, 1, 0};
    camera.forward = {0, 0, 1};
    camera.focal_x = 1440;
    camera.focal_y = 1440;
    return camera;
}

void pushed_triangles(benchmark::State& state, float area) {
    std::mt19937 random(28);
    const Camera camera = bench_camera();
    const float leg = std::sqrt(2.0f * area);
    std::uniform_real_distribution<float> sx(0, kWidth - leg), sy(leg, kHeight), z(2000, 90000);
    std::vector<std::array<Vec3, 3>> world(kTriangles);
    for (auto& t : world) {
        // Screen position (x, y) at depth d, legs of `leg` pixels.
        const float d = z(random), x = sx(random), y = sy(random);
        auto at = [&](float px, float py) { return Vec3{(px - kWidth / 2.0f) * d / 1440, (kHeight / 2.0f - py) * d / 1440, d}; };
        t = {at(x, y), at(x + leg, y), at(x, y - leg)};
    }
    MemoryCanvas canvas;
    SoftwarePresenter presenter;
    const ViewportRect viewport{0, 0, kWidth, kHeight};
    std::vector<ProjectedTriangle> list;
    list.reserve(kTriangles);
    for (auto _ : state) {
        state.PauseTiming();
        prepare_scene_framebuffer(presenter.render, kWidth, kHeight);
        reset_frame_depth(presenter.render, kPixels);
        presenter.render.scene_framebuffer_active = true;
        state.ResumeTiming();
        for (std::size_t i = 0; i < world.size(); ++i) {
            push_projected_triangle_with_sort_id_and_depth_bias_and_projection(
                list, presenter.render.stats, camera, viewport, world[i], 0xFF3399CCu, i, true, false);
        }
        auto drawn = draw_projected_triangles_depth_tested(presenter, canvas, viewport, list);
        benchmark::DoNotOptimize(drawn);
    }
}
void BM_PushSortFill16px(benchmark::State& state) { pushed_triangles(state, 16); }
void BM_PushSortFill64px(benchmark::State& state) { pushed_triangles(state, 64); }

// 10k depth-tested lines of 100 pixels at the 1920x1440 line width (3).
constexpr std::size_t kLines = 10'000;
void BM_Lines100pxBrush3(benchmark::State& state) {
    std::mt19937 random(29);
    std::uniform_real_distribution<float> angle(0, 6.2831853f);
    std::uniform_int_distribution<int> x(100, kWidth - 101), y(100, kHeight - 101);
    std::vector<ScreenSegment> lines(kLines);
    for (auto& l : lines) {
        const float a = angle(random);
        l.x0 = x(random);
        l.y0 = y(random);
        l.x1 = l.x0 + static_cast<std::int32_t>(std::lround(100 * std::cos(a)));
        l.y1 = l.y0 + static_cast<std::int32_t>(std::lround(100 * std::sin(a)));
        l.depth0 = 3000;
        l.depth1 = 8000;
        l.colour = 0xFF3399CCu;
    }
    Screen screen;
    for (auto _ : state) {
        for (const auto& l : lines)
            raster_depth_tested_segment(screen.layer, screen.viewport, l.x0, l.y0, l.x1, l.y1, l.colour, screen.depth,
                                        l.depth0, l.depth1, 3);
        benchmark::ClobberMemory();
    }
}

// The whole backdrop of a rolled 1920x1440 view with a world (banded sky,
// ground spans, band), as the first pass of every frame draws it, on one
// thread like the limit it is held against. In a batched frame the pass
// only works the backdrop out and leaves its painting to the strips of the
// next pass: each frame here settles the strips, so that the painting is
// timed too.
void BM_HorizonPrepass(benchmark::State& state) {
    MemoryCanvas canvas;
    SoftwarePresenter presenter;
    presenter.render.environment = Environment::from_map({});
    presenter.render.render_threads = 1;
    zorv_assets::CanonicalWorld world;
    Camera camera = bench_camera();
    const float roll = 0.35f;
    camera.right = {std::cos(roll), 0, -std::sin(roll)};
    camera.up = {std::sin(roll), 0, std::cos(roll)};
    camera.forward = {0, 1, 0.1f};
    prepare_scene_framebuffer(presenter.render, kWidth, kHeight);
    presenter.render.scene_framebuffer_active = true;
    BackdropState backdrop;
    for (auto _ : state) {
        auto drawn = draw_horizon_prepass(presenter, backdrop, canvas, &world, camera, {0, 0, kWidth, kHeight});
        settle_pending_strips(presenter.render);
        benchmark::DoNotOptimize(drawn);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_LimitMemset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LimitMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LimitDepthLoopInCache)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LimitDepthLoopLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LimitFrameFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameFixedCost)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullScreenFastPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullScreenOverDrawnDepth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullScreenPerVertexColour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullScreenAlpha128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Triangles16px)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Triangles64px)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PushSortFill16px)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PushSortFill64px)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lines100pxBrush3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HorizonPrepass)->Unit(benchmark::kMillisecond);

// "name: 0.321 ns/pixel, 1.09x the time of the limit of 0.294 ns/pixel"
void print_per_pixel(const char* label, double ns, double limit_ns) {
    std::puts(zorv_bench::time_line(label, zorv_bench::Unit::ns_per_pixel, ns, "the limit", limit_ns).c_str());
}

zorv_bench::Comparison per_pixel(const char* label, const char* ours, const char* limit, double pixels,
                                 double limit_pixels) {
    return {ours, limit, [=](double ours_s, double limit_s) {
                print_per_pixel(label, ours_s * 1e9 / pixels, limit_s * 1e9 / limit_pixels);
            }};
}

}  // namespace

int main(int argc, char** argv) {
    const double layer = static_cast<double>(kPixels);
    const double in_cache = static_cast<double>(kInCachePixels);
    return zorv_bench::run_and_compare(
        argc, argv,
        {
            {"BM_LimitDepthLoopLayer", "BM_LimitDepthLoopInCache",
             [=](double layer_s, double cache_s) {
                 std::puts(zorv_bench::time_line("limit_depth_loop over the 1920x1440 layer",
                                                 zorv_bench::Unit::ns_per_pixel, layer_s * 1e9 / layer,
                                                 "the loop in cache", cache_s * 1e9 / in_cache)
                               .c_str());
             }},
            {"BM_LimitMemcpy", "BM_LimitMemset",
             zorv_bench::timed_line("limit_layer memcpy of the 1920x1440 layer", "its memset")},
            {"BM_FrameFixedCost", "BM_LimitFrameFloor",
             zorv_bench::timed_line("raster_fixed_cost_1920x1440, layer clear, depth reset and upload",
                                   "the same passes as bare memsets and a memcpy", 1.5)},
            per_pixel("horizon_prepass_1920x1440", "BM_HorizonPrepass", "BM_LimitMemset", layer, layer),
            per_pixel("full_screen_fast_path", "BM_FullScreenFastPath", "BM_LimitDepthLoopLayer", layer, layer),
            per_pixel("full_screen_over_drawn_depth", "BM_FullScreenOverDrawnDepth", "BM_LimitDepthLoopLayer", layer,
                      layer),
            per_pixel("full_screen_per_vertex_colour", "BM_FullScreenPerVertexColour", "BM_LimitDepthLoopLayer", layer,
                      layer),
            per_pixel("full_screen_alpha_128", "BM_FullScreenAlpha128", "BM_LimitDepthLoopLayer", layer / 2 + layer / 2,
                      layer),
            {"BM_Triangles16px", "BM_Triangles64px",
             [](double t16, double t64) {
                 std::printf("fill_only_16px: %.2f M triangles/s; fill_only_64px: %.2f M triangles/s\n",
                             kTriangles / t16 / 1e6, kTriangles / t64 / 1e6);
             }},
            {"BM_PushSortFill16px", "BM_PushSortFill64px",
             [](double t16, double t64) {
                 std::printf("push_sort_fill_16px: %.2f M triangles/s; push_sort_fill_64px: %.2f M triangles/s\n",
                             kTriangles / t16 / 1e6, kTriangles / t64 / 1e6);
             }},
            {"BM_Lines100pxBrush3", "BM_LimitDepthLoopLayer",
             [=](double lines, double limit) {
                 // Each line stamps about 100 squares of 3 x 3 soft-tested pixels.
                 const double pixels = static_cast<double>(kLines) * 101 * 9;
                 std::printf("lines_100px_brush3: %.2f M lines/s\n", kLines / lines / 1e6);
                 print_per_pixel("lines_100px_brush3 per stamped pixel", lines * 1e9 / pixels, limit * 1e9 / layer);
             }},
        });
}
