// Whole 3D frames through render_world: the scene files of the full-frame
// tests (fallback view, level views at 2 m and 360 m, the 30 degree roll,
// effects) at every render target, 300 frames each after a warm-up, with
// the frame time's mean, p50, p95, p99 and maximum, the time per render
// lane, the scene upload, the ring-1 block builds and the allocations per
// frame. Then the goals, as ratios measured in this run:
//   - the level views at 1920x1440 within 8 ms per frame on one core
//     (half of a 60 Hz frame; the HUD and the simulation share the rest);
//   - the fixed cost of a frame (clear, depth reset, upload) within 1.5x of
//     what this machine's memory allows for the same bytes;
//   - each scene's frame and its horizon lane at 1024x768 within the time
//     of the same at 1280x960, which has more pixels;
//   - a heavy frame of the development world (the demo sortie at 1920x1440,
//     chase view, the moment of it with the most triangles) drawn by us on
//     one render thread and on four, and its triangles (terrain, aircraft,
//     structures and their shadows) drawn by Mesa's llvmpipe through OSMesa
//     (flat colour, GL_LESS depth test, timed to glFinish and glReadPixels)
//     with one thread (LP_NUM_THREADS=0) and four: our one-thread frame at
//     most 0.8x llvmpipe's one-thread time, our four-thread frame at most
//     0.5x its four-thread time. llvmpipe runs in a child process of this
//     program per thread setting, since it reads LP_NUM_THREADS once. The
//     lines name the cores this process had: four threads on one core are
//     no faster than one.
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "bench/machine_cores.hpp"
#include "bench/null_canvas.hpp"
#include "bench/percentile.hpp"
#include "bench/ratio_reporter.hpp"
#include "bench/ratio_wording.hpp"
#include "tests/zorv_client/view3d/frame/world_scenes.hpp"
#include "zorv_assets/bundle_locator.hpp"
#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/assets/terrain_visual.hpp"
#include "zorv_client/common/canvas.hpp"
#include "zorv_client/common/render_target.hpp"
#include "zorv_client/replay/playback.hpp"
#include "zorv_client/view3d/aircraft/aircraft_geometry.hpp"
#include "zorv_client/view3d/aircraft/ground_shadows.hpp"
#include "zorv_client/view3d/context/camera_pose.hpp"
#include "zorv_client/view3d/context/render_threads.hpp"
#include "zorv_client/view3d/context/software_presenter.hpp"
#include "zorv_client/view3d/frame/world_frame.hpp"
#include "zorv_client/view3d/raster/render_lane.hpp"
#include "zorv_client/view3d/structures_effects/world_structures.hpp"

// ---- Allocation count: every operator new of this program ----

namespace {
std::uint64_t g_allocations = 0;

void* counted_alloc(std::size_t size, std::size_t alignment) {
    ++g_allocations;
    if (size == 0) size = 1;
    void* p = alignment <= alignof(std::max_align_t) ? std::malloc(size)
                                                      : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
}  // namespace

void* operator new(std::size_t size) { return counted_alloc(size, 0); }
void* operator new[](std::size_t size) { return counted_alloc(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return counted_alloc(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return counted_alloc(size, static_cast<std::size_t>(a)); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

using namespace zorv_client;
using namespace zorv_client::view3d;
using namespace zorv_client::view3d::testing;

constexpr int kWarmupFrames = 30;
constexpr int kFrames = 300;
constexpr int kLlvmpipeFrames = 30;
constexpr std::chrono::nanoseconds kFrameDelta{16'666'667};

struct SceneKind {
    const char* name;
    const char* fixture;
};
constexpr SceneKind kScenes[] = {
    {"s1_fallback", "s1_fallback.json"},
    {"s2_level_2m", "s2_level_2m.json"},
    {"s2_level_360m", "s2_level_360m.json"},
    {"s3_rolled_360m", "s3_rolled_360m.json"},
    {"s4_effects", "s4_effects.json"},
};

// A canvas whose streaming texture is plain memory: the upload is the copy
// a window library makes into a locked streaming texture. Everything else
// draws nothing.
class MemoryCanvas final : public zorv_bench::NullCanvas {
public:
    using NullCanvas::NullCanvas;
    std::expected<canvas::TextureId, std::string> create_texture(canvas::TextureAccess, std::uint32_t width,
                                                                 std::uint32_t height) override {
        textures_.emplace_back(std::size_t{width} * height, 0);
        return canvas::TextureId{static_cast<std::uint32_t>(textures_.size())};
    }
    canvas::Result update_texture(canvas::TextureId id, std::optional<canvas::Rect>,
                                  std::span<const std::uint32_t> pixels, std::size_t) override {
        auto& texture = textures_.at(id.value - 1);
        std::memcpy(texture.data(), pixels.data(), std::min(pixels.size(), texture.size()) * 4);
        return {};
    }
    canvas::Result copy_texture(canvas::TextureId id, std::optional<canvas::Rect>, std::optional<canvas::Rect>) override {
        benchmark::DoNotOptimize(textures_.at(id.value - 1).data());
        return {};
    }

private:
    std::vector<std::vector<std::uint32_t>> textures_;
};

double ms(StatDuration d) { return static_cast<double>(d.seconds) * 1e3 + static_cast<double>(d.nanoseconds) / 1e6; }

struct SceneResult {
    std::vector<double> frame_ms;
    std::array<double, render_lane_count> lane_ms{};
    double scene_finish_ms = 0;
    double ring1_build_ms = 0;
    std::uint64_t ring1_block_builds = 0;
    std::uint64_t allocations = 0;
    std::size_t triangles = 0;  // drawn by the last frame
};
// In the order the scenes ran.
std::vector<std::pair<std::string, SceneResult>> g_results;

const SceneResult* result_of(const std::string& key) {
    for (const auto& [name, result] : g_results)
        if (name == key) return &result;
    return nullptr;
}

std::string scene_key(const SceneKind& scene, std::uint8_t target) {
    const auto rt = render_target::RenderTarget::from_index(target);
    return std::string(scene.name) + "_" + std::to_string(rt.logical_width()) + "x" +
           std::to_string(rt.logical_height());
}

std::size_t frame_triangles(const WorldViewState& view) {
    return view.terrain.triangles.size() + view.terrain.distant.size() + view.aircraft.pass_scratch.triangles.size();
}

void scene_bench(benchmark::State& state, SceneKind scene, std::uint8_t target) {
    auto fixture = load_world_scene_fixture(world_scene_dir() / scene.fixture);
    if (!fixture) {
        state.SkipWithError(fixture.error().c_str());
        return;
    }
    WorldSceneRunner runner(*fixture, target, Environment::from_map({}));
    MemoryCanvas canvas(runner.width(), runner.height());
    for (int i = 0; i < kWarmupFrames; ++i) {
        if (auto r = runner.frame(canvas, kFrameDelta); !r) {
            state.SkipWithError(r.error().c_str());
            return;
        }
    }
    SceneResult result;
    result.frame_ms.reserve(kFrames);
    const RenderStats& stats = runner.presenter().render.stats;
    const std::uint64_t allocations_before = g_allocations;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto r = runner.frame(canvas, kFrameDelta);
        const auto end = std::chrono::steady_clock::now();
        if (!r) {
            state.SkipWithError(r.error().c_str());
            return;
        }
        result.frame_ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        for (std::size_t lane = 0; lane < render_lane_count; ++lane) result.lane_ms[lane] += ms(stats.phase_time[lane]);
        result.scene_finish_ms += ms(stats.scene_finish_time);
        result.ring1_build_ms += ms(stats.terrain_ring1_build_time);
        result.ring1_block_builds += stats.ring1_block_builds;
    }
    // The frame times' vector was reserved beforehand: what remains is the
    // frames' own.
    result.allocations = g_allocations - allocations_before;
    result.triangles = frame_triangles(runner.view());
    g_results.emplace_back(scene_key(scene, target), std::move(result));
}

// ---- The fixed cost of a frame against the memory limit ----

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1440;
constexpr std::size_t kPixels = std::size_t{kWidth} * kHeight;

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

void BM_FrameFixedCost(benchmark::State& state) {
    MemoryCanvas canvas(kWidth, kHeight);
    SoftwarePresenter presenter;
    const ViewportRect viewport{0, 0, kWidth, kHeight};
    // The buffers as a running client has them: reserved and touched by an
    // earlier frame, so that the first timed frame does not pay their page
    // faults (the floor's buffers are touched before its loop too).
    auto frame = [&] {
        reset_render_stats(presenter.render);
        prepare_scene_framebuffer(presenter.render, kWidth, kHeight);
        presenter.render.scene_framebuffer_active = true;
        reset_frame_depth(presenter.render, kPixels);
        auto finished = finish_scene_framebuffer(presenter, canvas, viewport);
        benchmark::DoNotOptimize(finished);
    };
    frame();
    for (auto _ : state) frame();
}
BENCHMARK(BM_LimitFrameFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameFixedCost)->Unit(benchmark::kMillisecond);

// ---- llvmpipe ----

// One vertex as llvmpipe takes it: screen x and y, window depth (0 near,
// 1 at infinity) and the flat colour as RGBA bytes.
struct GlVertex {
    float x, y, z;
    std::uint32_t rgba;
};
static_assert(sizeof(GlVertex) == 16);

void add_gl_vertices(std::vector<GlVertex>& out, const std::vector<ProjectedTriangle>& list) {
    for (const ProjectedTriangle& t : list) {
        for (int i = 0; i < 3; ++i) {
            const float depth = std::max(t.depths[i], 1000.001f);
            out.push_back({t.screen[i].x, t.screen[i].y, 1.0f - 1000.0f / depth, t.color | 0xFF000000u});
        }
    }
}

// The child: draws the vertex file `frames` times after a warm-up and
// prints "llvmpipe_ms=X".
int llvmpipe_child(const char* path, int width, int height, int frames) {
    std::ifstream in(path, std::ios::binary);
    std::vector<GlVertex> vertices;
    GlVertex v;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v)) vertices.push_back(v);

    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    if (context == nullptr) {
        std::fprintf(stderr, "OSMesaCreateContextExt failed\n");
        return 1;
    }
    std::vector<std::uint32_t> buffer(std::size_t(width) * height), read(std::size_t(width) * height);
    if (!OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, width, height)) {
        std::fprintf(stderr, "OSMesaMakeCurrent failed\n");
        return 1;
    }
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Screen pixels, y down; window depth z in [0, 1] becomes eye z 1 - 2z.
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glShadeModel(GL_FLAT);
    glDisable(GL_DITHER);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // The projection maps eye z to normalised depth -z.
    std::vector<GlVertex> ndc = vertices;
    for (GlVertex& p : ndc) p.z = 1.0f - 2.0f * p.z;
    glVertexPointer(3, GL_FLOAT, sizeof(GlVertex), &ndc[0].x);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(GlVertex), &ndc[0].rgba);
    auto frame = [&] {
        glClearColor(0.3f, 0.5f, 0.8f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (!ndc.empty()) glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(ndc.size()));
        glFinish();
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    };
    for (int i = 0; i < 3; ++i) frame();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) frame();
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(read.data());
    std::printf("llvmpipe_ms=%.4f\n", std::chrono::duration<double, std::milli>(end - start).count() / frames);
    OSMesaDestroyContext(context);
    return 0;
}

std::string self_path() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

// Runs the child with LP_NUM_THREADS set to `threads` (unset when empty);
// its time per frame, or a negative value when it failed.
double run_llvmpipe(const std::filesystem::path& vertices, const std::string& threads) {
    const std::string env = threads.empty() ? "env -u LP_NUM_THREADS" : "env LP_NUM_THREADS=" + threads;
    const std::string command = env + " GALLIUM_DRIVER=llvmpipe '" + self_path() + "' --llvmpipe '" +
                                vertices.string() + "' " + std::to_string(kWidth) + " " + std::to_string(kHeight) +
                                " " + std::to_string(kLlvmpipeFrames);
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    double result = -1;
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) std::sscanf(line, "llvmpipe_ms=%lf", &result);
    if (pclose(pipe) != 0) return -1;
    return result;
}

double mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

using zorv_bench::percentile;

void print_scene_table() {
    const std::size_t threads = render_thread_count(Environment::from_map({}));
    std::printf(
        "\nscenes drawn on %s\n",
        zorv_bench::threads_on_cores(threads, "render thread", zorv_bench::MachineCores::of_this_process()).c_str());
    std::printf(
        "scene                     frames  mean_ms   p50_ms   p95_ms   p99_ms   max_ms  allocs/frame  triangles"
        "  ring1_build_ms  ring1_blocks  scene_finish_ms\n");
    for (const auto& [name, r] : g_results) {
        const double n = static_cast<double>(std::max<std::size_t>(r.frame_ms.size(), 1));
        std::printf("%-24s %7zu %8.3f %8.3f %8.3f %8.3f %8.3f %13.2f %10zu %15.4f %13.2f %16.3f\n", name.c_str(),
                    r.frame_ms.size(), mean(r.frame_ms), percentile(r.frame_ms, 50), percentile(r.frame_ms, 95),
                    percentile(r.frame_ms, 99), *std::max_element(r.frame_ms.begin(), r.frame_ms.end()),
                    static_cast<double>(r.allocations) / n, r.triangles, r.ring1_build_ms / n,
                    static_cast<double>(r.ring1_block_builds) / n, r.scene_finish_ms / n);
    }
    std::printf("\nmean time per render lane (ms):\n%-24s", "scene");
    for (auto lane : render_lane_names) std::printf(" %10.*s", static_cast<int>(lane.size()), lane.data());
    std::printf("\n");
    for (const auto& [name, r] : g_results) {
        const double n = static_cast<double>(std::max<std::size_t>(r.frame_ms.size(), 1));
        std::printf("%-24s", name.c_str());
        for (double lane : r.lane_ms) std::printf(" %10.3f", lane / n);
        std::printf("\n");
    }
}

// The demo sortie on the development world, at 1920x1440 in the chase
// view, at the moment of it (of a few) whose frame has the most triangles.
struct HeavyFrame {
    std::optional<assets::ClientRenderAssets> assets;
    std::unique_ptr<state::ClientState> client;
    std::optional<replay::ReplayPlayback> playback;
    ViewportRect viewport{0, 0, kWidth, kHeight};
    WorldRenderFlags flags;
    std::size_t triangles = 0;
};

// Draws one frame of the sortie's current moment; the presenter and view
// are kept between frames, as the frame loop keeps them.
struct HeavyFrameDrawer {
    SoftwarePresenter presenter;
    WorldViewState view;
    MemoryCanvas canvas{kWidth, kHeight};

    explicit HeavyFrameDrawer(std::size_t threads) {
        presenter.render.environment = Environment::from_map({});
        presenter.render.render_threads = threads;
        view.reticle_cue_log = ReticleCueLog(Environment::from_map({}));
    }
    bool draw(const HeavyFrame& frame) {
        const layout::LayoutContext layout{3};
        return render_world(presenter, canvas, layout, *frame.client, *frame.assets, frame.viewport, frame.flags, view,
                            kFrameDelta)
            .has_value();
    }
    // The triangles the last frame drew: the terrain's (near and distant),
    // the aircraft's, the structures' and the shadows'.
    std::vector<GlVertex> triangles(const HeavyFrame& frame) {
        RenderContext& r = presenter.render;
        std::vector<GlVertex> out;
        add_gl_vertices(out, view.terrain.triangles);
        add_gl_vertices(out, view.terrain.distant);
        const WorldFrameSetup setup = prepare_world_frame(r, *frame.client, *frame.assets, frame.viewport, frame.flags,
                                                          nullptr, kFrameDelta);
        const Camera& camera = setup.camera;
        const auto* world = setup.world.world;
        const float height_scale = terrain_visual::terrain_visual_height_scale(r.environment);
        RenderStats scratch;
        collect_scene_aircraft_geometry(r, view.aircraft, *frame.assets, camera, view.aircraft_list, frame.client->my_aircraft_id(),
                                        camera.camera_mode, false);
        add_gl_vertices(out, view.aircraft.pass_scratch.triangles);
        WorldInstanceGeometry structures;
        build_world_instance_geometry(structures, scratch, *frame.client, world, height_scale, *frame.assets, camera,
                                      frame.viewport);
        add_gl_vertices(out, structures.triangles);
        std::vector<ProjectedTriangle> shadows;
        std::vector<WorldSegment> outlines;
        StructureShadowScratch structure_lists;
        push_structure_shadow_triangles(shadows, structure_lists, scratch, *frame.client, *frame.assets, world, height_scale, camera,
                                        frame.viewport);
        push_aircraft_shadows(shadows, outlines, scratch, *frame.assets, world, height_scale, camera, frame.viewport,
                              view.aircraft_list);
        add_gl_vertices(out, shadows);
        return out;
    }
};

std::optional<HeavyFrame> heavy_frame() {
    const std::filesystem::path root(ZORV_SOURCE_DIR);
    HeavyFrame frame;
    auto loaded = assets::load_render_assets(zorv_assets::AssetBundleLocator(root / "bundles" / "runtime"), nullptr);
    if (!loaded) return std::nullopt;
    frame.assets = std::move(*loaded);
    auto playback = replay::ReplayPlayback::load((root / "bundles" / "demo_replay" / "manifest.json").string(),
                                                 zorv_assets::AssetBundleLocator(root / "bundles" / "runtime"),
                                                 Environment::from_map({}));
    if (!playback) return std::nullopt;
    frame.playback.emplace(std::move(*playback));
    frame.flags.camera_mode = camera_mode_chase;
    frame.client = std::make_unique<state::ClientState>("viewer", "demo", (root / "bundles" / "runtime").string());
    frame.playback->activate(*frame.client);
    // The seconds (relative seeks) of the moments tried.
    int best = 0;
    std::size_t most = 0;
    int at = 0;
    for (int seconds : {0, 10, 15, 25, 40, 55}) {
        frame.playback->scrub_seconds(seconds - at, *frame.client);
        at = seconds;
        HeavyFrameDrawer drawer(1);
        for (int i = 0; i < 3; ++i) drawer.draw(frame);
        const std::size_t count = drawer.triangles(frame).size() / 3;
        if (count > most) {
            most = count;
            best = seconds;
        }
    }
    frame.playback->scrub_seconds(best - at, *frame.client);
    frame.triangles = most;
    std::printf("heavy frame: the demo sortie %d s in, chase view, %zu triangles\n", best, most);
    return frame;
}

// Our time per frame (ms) on `threads` render threads.
double our_frame_ms(const HeavyFrame& frame, std::size_t threads) {
    HeavyFrameDrawer drawer(threads);
    for (int i = 0; i < kWarmupFrames; ++i) drawer.draw(frame);
    std::vector<double> times;
    for (int i = 0; i < kFrames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        drawer.draw(frame);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return percentile(times, 50);
}

// "heavy_frame_1920x1440, median of 4 render threads on 1 of 8 cores:
// 5.20 ms, 1.40x the time of llvmpipe with 4 threads of 3.71 ms (goal ...)";
// llvmpipe's time is not positive when its child failed. Both sides had the
// same cores.
void print_against_llvmpipe(std::size_t threads, double ours_ms, std::size_t llvmpipe_threads, double theirs_ms,
                            double goal) {
    const zorv_bench::MachineCores cores = zorv_bench::MachineCores::of_this_process();
    const std::string label =
        "heavy_frame_1920x1440, median of " + zorv_bench::threads_on_cores(threads, "render thread", cores);
    const std::string llvmpipe = llvmpipe_threads == 0
                                     ? std::string("llvmpipe without threads")
                                     : "llvmpipe with " + std::to_string(llvmpipe_threads) + " threads";
    std::puts(zorv_bench::time_line(label, zorv_bench::Unit::seconds, ours_ms / 1e3, llvmpipe, theirs_ms / 1e3, goal)
                  .c_str());
}

void compare_with_llvmpipe() {
    std::printf("\nllvmpipe (OSMesa, %ux%u, flat colour, GL_LESS, to glFinish and glReadPixels, %d frames):\n", kWidth,
                kHeight, kLlvmpipeFrames);
    const std::optional<HeavyFrame> frame = heavy_frame();
    if (!frame) {
        std::printf("the development world or the demo sortie did not load\n");
        return;
    }
    HeavyFrameDrawer drawer(1);
    for (int i = 0; i < 3; ++i) drawer.draw(*frame);
    const std::vector<GlVertex> vertices = drawer.triangles(*frame);
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("render_bench_" + std::to_string(getpid()) + "_heavy.bin");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(vertices.data()), static_cast<std::streamsize>(vertices.size() * sizeof(GlVertex)));
    const double theirs_one = run_llvmpipe(file, "0");
    const double theirs_four = run_llvmpipe(file, "4");
    std::filesystem::remove(file);
    const double ours_one = our_frame_ms(*frame, 1);
    const double ours_four = our_frame_ms(*frame, 4);
    print_against_llvmpipe(1, ours_one, 0, theirs_one, 0.8);
    print_against_llvmpipe(4, ours_four, 4, theirs_four, 0.5);
}

// A render target of fewer pixels should cost no more: each scene's frame
// and its horizon lane (the backdrop, drawn over every pixel) at 1024x768
// against 1280x960.
void compare_render_targets() {
    for (const SceneKind& scene : kScenes) {
        const std::string name = scene.name;
        const SceneResult* small = result_of(name + "_1024x768");
        const SceneResult* large = result_of(name + "_1280x960");
        if (small == nullptr || large == nullptr) continue;
        const auto frames = [](const SceneResult& r) {
            return static_cast<double>(std::max<std::size_t>(r.frame_ms.size(), 1));
        };
        const auto horizon = [&](const SceneResult& r) {
            return r.lane_ms[lane_index(RenderLane::Horizon)] / frames(r) / 1e3;
        };
        std::puts(zorv_bench::time_line(name + "_1024x768, mean frame", zorv_bench::Unit::seconds,
                                        mean(small->frame_ms) / 1e3, "the 1280x960 frame", mean(large->frame_ms) / 1e3,
                                        1.0)
                      .c_str());
        std::puts(zorv_bench::time_line(name + "_1024x768, horizon lane", zorv_bench::Unit::seconds, horizon(*small),
                                        "the 1280x960 lane", horizon(*large), 1.0)
                      .c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--llvmpipe") == 0)
        return llvmpipe_child(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));

    for (std::uint8_t target = 0; target < render_target::RenderTarget::count; ++target) {
        for (const SceneKind& scene : kScenes) {
            benchmark::RegisterBenchmark(("BM_RenderWorld/" + scene_key(scene, target)).c_str(),
                                         [scene, target](benchmark::State& state) { scene_bench(state, scene, target); })
                ->Iterations(kFrames)
                ->Unit(benchmark::kMillisecond);
        }
    }
    const int status = zorv_bench::run_and_compare(
        argc, argv,
        {
            {"BM_FrameFixedCost", "BM_LimitFrameFloor",
             zorv_bench::timed_line("scene_fixed_cost_1920x1440, scene layer clear, depth reset and upload",
                                   "the same passes as bare memsets and a memcpy", 1.5)},
        });
    print_scene_table();
    for (const char* scene : {"s2_level_2m_1920x1440", "s2_level_360m_1920x1440"}) {
        const SceneResult* result = result_of(scene);
        if (result == nullptr) continue;
        std::puts(zorv_bench::share_line(std::string(scene) + ", mean frame", zorv_bench::Unit::seconds,
                                         mean(result->frame_ms) / 1e3, "the budget", 8e-3, 100)
                      .c_str());
    }
    compare_render_targets();
    compare_with_llvmpipe();
    return status;
}
