// Loading and seeking in a thirty-minute replay recorded at 60 Hz: two
// aircraft in every tick, a keyframe every ten seconds, an events frame
// every five, one chunk file per minute. The bundle is generated once into
// a temporary folder.
//
// Figures, each printed on a line of its own after its run:
// - load: the time of a whole load, and the memory it takes as a multiple
//   of the chunks' uncompressed JSON (goal: at most 1x), both at its peak
//   and what stays held afterwards, counted by this program's allocator;
// - seek: the slowest seek (to the tick just before a keyframe, the most
//   frames to apply) and seeks to ticks spread over the whole replay, each
//   as a share of one frame of 16.667 ms (goal: at most the whole frame);
// - pass: the longest pass of the playback over a frame as long as the
//   loader takes (tools/hostile_replay_bundles' full frames), played at
//   one frame's time a pass until it is applied and let go of, against the
//   pass's time budget (goal: at most twice it), on the system clock and
//   bounded by the work alone (a clock that stands still), e.g.
//     replay_pass 220750 aircraft_crashed signals by work alone, longest
//     pass: 9.20 ms, 36.8% of the pass budget of 25.0 ms (goal at most
//     200%: met)
//     replay_frame 220750 aircraft_crashed signals by work alone: 43
//     passes, 0.104 s in all
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
#include <string>

#include "bench/console_reporter.hpp"
#include "bench/ratio_wording.hpp"
#include "zorv_assets/bundle_locator.hpp"
#include "zorv_assets/sha256.hpp"
#include "zorv_client/replay/playback.hpp"
#include "tools/hostile_replay_bundles/hostile_bundles.hpp"
#include "zorv_replay/bundle_writer.hpp"
#include "zorv_replay/gzip.hpp"

// ------------------------------------------------------------ allocation count

namespace {
std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_peak{0};

void count(void* p) {
    if (p == nullptr) return;
    const auto now = g_live.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p))) +
                     static_cast<std::int64_t>(malloc_usable_size(p));
    auto peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}
void uncount(void* p) {
    if (p != nullptr) g_live.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
}
}  // namespace

// The replaced operators hand malloc's memory out and back.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    count(p);
    return p;
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept {
    uncount(p);
    std::free(p);
}
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }

namespace {

namespace fs = std::filesystem;
namespace proto = zorv_protocol;
using namespace zorv_client;
using namespace zorv_replay;

constexpr std::uint32_t kTickRate = 60;
constexpr std::uint32_t kTicks = 30 * 60 * kTickRate;
constexpr std::uint32_t kKeyframeEvery = 10 * kTickRate;
constexpr std::uint32_t kEventsEvery = 5 * kTickRate;
constexpr std::uint32_t kChunkTicks = 60 * kTickRate;
constexpr double kFrameBudgetMs = 1000.0 / 60.0;

proto::AircraftSnapshot flying(const char* id, std::uint32_t tick, std::int32_t lane) {
    proto::AircraftSnapshot a;
    a.aircraft_id = id;
    a.pilot_id = std::string("pilot-") + id;
    a.aircraft_profile_id = "aircraft/type_a";
    a.is_spawned = true;
    const auto t = static_cast<std::int32_t>(tick);
    a.position = {t * 1'000 + lane, lane * 5'000, 300'000 + (t % 600) * 10};
    a.orientation = proto::AircraftOrientationBasis{{1'000'000, 0, 0}, {0, 1'000'000, 0}, {0, 0, 1'000'000}};
    a.attitude = {1'000 + t % 50, -2'000, (t * 7) % 360'000};
    a.linear_velocity = {60'000, 1'200, -300};
    a.angular_velocity = {10, -20, 30};
    a.controls = {100, -200, 0, 200};
    a.height_above_ground_mm = 250'000 + t % 1000;
    a.primary_fire_count = tick / 30;
    a.primary_ammo_remaining = static_cast<std::uint16_t>(1000 - tick % 1000);
    a.fuel_remaining_milli = 900'000 - t;
    a.bombs_remaining = 2;
    a.ignition_on = true;
    a.engine_spool_power_milli = 95'000;
    a.applied_input_seq = tick;
    return a;
}

ReplayFrame frame_at(std::uint32_t tick) {
    std::vector<proto::AircraftSnapshot> aircraft{flying("a1", tick, 0), flying("a2", tick, 40'000)};
    if (tick % kKeyframeEvery == 0) {
        proto::SessionSnapshot s;
        s.session_id = "bench-session";
        s.tick = tick;
        s.aircraft = std::move(aircraft);
        return ReplayFrame{std::move(s)};
    }
    proto::SessionReplicatedUpdate u;
    u.session_id = "bench-session";
    u.tick = tick;
    u.aircraft = std::move(aircraft);
    if (tick % 30 == 0) u.signaling.combat.push_back({proto::WeaponFiredSignal{"a1", proto::CombatWeaponKind::primary}});
    return ReplayFrame{std::move(u)};
}

struct GeneratedReplay {
    fs::path folder;
    fs::path manifest_path;
    std::size_t json_bytes = 0;
    std::size_t stored_bytes = 0;
    zorv_assets::AssetBundleLocator content;
};

std::string write_content_bundle(const fs::path& root) {
    fs::create_directories(root);
    std::FILE* f = std::fopen((root / "manifest.json").c_str(), "wb");
    const std::string manifest =
        R"({"schema_version":"1","bundle_id":"bench_content","bundle_version":"1.0.0",)"
        R"("generated_at_utc":"2024-01-01T00:00:00Z","asset_root":"assets","notes":[],"assets":[],"profiles":{}})";
    std::fwrite(manifest.data(), 1, manifest.size(), f);
    std::fclose(f);
    return "bench_content";
}

fs::path g_folder;  // removed at exit once made

const GeneratedReplay& generated() {
    static const GeneratedReplay replay = [] {
        GeneratedReplay g;
        char pattern[] = "/tmp/zorv_replay_bench.XXXXXX";
        g.folder = mkdtemp(pattern);
        g_folder = g.folder;
        const std::string bundle_id = write_content_bundle(g.folder / "content");
        g.content = zorv_assets::AssetBundleLocator(g.folder / "content");

        ReplayManifest m;
        m.format_version = 1;
        m.protocol_schema_version = 10;
        m.tick_rate_hz = kTickRate;
        m.codec = "json-gzip";
        m.session_id = "bench-session";
        m.capture_id = "bench-capture";
        m.label = "Thirty minutes";
        m.participants = {{"p1", 1, "Wren", "a1", "side_a"}, {"p2", 2, "Kite", "a2", "side_b"}};
        m.world.flight_tuning_mode = "standard";
        m.world.content_bundle_id = bundle_id;
        std::vector<PackedChunk> packed;
        for (std::uint32_t first = 0, index = 0; first < kTicks; first += kChunkTicks, ++index) {
            ReplayChunk chunk;
            chunk.format_version = 1;
            chunk.capture_id = m.capture_id;
            chunk.session_id = m.session_id;
            chunk.chunk_index = index;
            chunk.start_tick = first;
            chunk.end_tick = first + kChunkTicks - 1;
            for (std::uint32_t tick = first; tick <= chunk.end_tick; ++tick) {
                chunk.frames.push_back(frame_at(tick));
                if (tick % kEventsEvery == 0)
                    chunk.frames.push_back(ReplayFrame{ReplayEventFrame{m.session_id, tick, {}}});
            }
            const std::string path = "chunks/" + std::to_string(index) + ".json.gz";
            const std::string text = to_json(chunk).value();
            g.json_bytes += text.size();
            PackedChunk p;
            p.bytes = gzip(text, 1);
            p.record = {path, chunk.start_tick, chunk.end_tick, p.bytes.size(), zorv_assets::sha256_hex(p.bytes),
                        static_cast<std::uint32_t>(chunk.frames.size()),
                        static_cast<std::uint32_t>(chunk.keyframe_count()), false};
            g.stored_bytes += p.bytes.size();
            m.chunks.push_back(p.record);
            m.keyframes.push_back({first, path, 0, 0});
            packed.push_back(std::move(p));
        }
        write_bundle(g.folder, "manifest.json", m, packed).value();
        g.manifest_path = g.folder / "manifest.json";
        return g;
    }();
    return replay;
}

void BM_LoadThirtyMinutes(benchmark::State& bench) {
    const auto& g = generated();
    double peak_ratio = 0, held_ratio = 0;
    std::size_t frames = 0;
    for (auto _ : bench) {
        const auto before = g_live.load();
        g_peak.store(before);
        auto loaded = replay::LoadedReplayBundle::load(g.manifest_path, g.content);
        if (!loaded) {
            bench.SkipWithError(loaded.error().message().c_str());
            return;
        }
        frames = loaded->frames.size();
        peak_ratio = static_cast<double>(g_peak.load() - before) / static_cast<double>(g.json_bytes);
        held_ratio = static_cast<double>(g_live.load() - before) / static_cast<double>(g.json_bytes);
        benchmark::DoNotOptimize(loaded);
    }
    bench.counters["frames"] = static_cast<double>(frames);
    bench.counters["json_MB"] = static_cast<double>(g.json_bytes) / 1e6;
    bench.counters["stored_MB"] = static_cast<double>(g.stored_bytes) / 1e6;
    bench.counters["peak_x_json"] = peak_ratio;
    bench.counters["held_x_json"] = held_ratio;
}
BENCHMARK(BM_LoadThirtyMinutes)->Unit(benchmark::kMillisecond)->Iterations(2);

struct SeekRig {
    SeekRig() : playback(load()) { playback.activate(state); }
    static replay::ReplayPlayback load() {
        const auto& g = generated();
        return replay::ReplayPlayback(replay::LoadedReplayBundle::load(g.manifest_path, g.content).value(), true);
    }
    // The number of frames the seek applied.
    std::size_t seek(std::uint32_t target) {
        const auto delta = static_cast<std::int64_t>(target) - static_cast<std::int64_t>(playback.current_tick());
        return playback.step_ticks(static_cast<std::int32_t>(delta), state).size();
    }
    replay::ReplayPlayback playback;
    state::ClientState state{"bench", "bench", "/nonexistent"};
};

SeekRig& rig() {
    static SeekRig r;
    return r;
}

// The tick just before a keyframe: every frame since the previous keyframe
// is applied.
void BM_SeekBeforeKeyframe(benchmark::State& bench) {
    auto& r = rig();
    std::uint32_t keyframe = kKeyframeEvery;
    std::size_t applied = 0;
    for (auto _ : bench) {
        applied += r.seek(keyframe + kKeyframeEvery - 1);
        keyframe = (keyframe + 7 * kKeyframeEvery) % (kTicks - kKeyframeEvery);
    }
    bench.counters["frames_per_seek"] = benchmark::Counter(static_cast<double>(applied), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SeekBeforeKeyframe)->Unit(benchmark::kMillisecond);

void BM_SeekAnywhere(benchmark::State& bench) {
    auto& r = rig();
    std::mt19937 random(7);
    std::uniform_int_distribution<std::uint32_t> tick(0, kTicks - 1);
    std::size_t applied = 0;
    for (auto _ : bench) applied += r.seek(tick(random));
    bench.counters["frames_per_seek"] = benchmark::Counter(static_cast<double>(applied), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SeekAnywhere)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------ passes

namespace hostile = hostile_replay_bundles;
constexpr hostile::FullFrame kFullFrames[] = {hostile::FullFrame::crashes, hostile::FullFrame::kills,
                                              hostile::FullFrame::resets, hostile::FullFrame::members};

// The bundle of each full frame, written once into the generated folder.
const fs::path& full_frame_bundle(hostile::FullFrame load) {
    static std::array<fs::path, std::size(kFullFrames)> written;
    fs::path& path = written[static_cast<std::size_t>(load)];
    if (path.empty()) {
        const fs::path folder = generated().folder / ("full-" + std::to_string(static_cast<int>(load)));
        fs::create_directories(folder);
        path = hostile::write_full_frame(folder, load).value();
    }
    return path;
}

struct PassFigures {
    std::string label;
    bool by_work = false;
    double longest = 0;
    double whole = 0;
    std::size_t passes = 0;
};
PassFigures g_pass;

// The playback over a full frame's bundle, a frame's time a pass, from its
// activation until the full frame (and the keyframe before it) is applied
// and let go of: the longest pass.
void BM_PassWithAFullFrame(benchmark::State& bench) {
    const hostile::FullFrame load = kFullFrames[bench.range(0)];
    const bool by_work = bench.range(1) != 0;
    const auto& g = generated();
    const auto bundle = replay::LoadedReplayBundle::load(full_frame_bundle(load), g.content);
    if (!bundle) {
        bench.SkipWithError(bundle.error().message().c_str());
        return;
    }
    PassFigures figures{std::to_string(hostile::full_frame_text(load).records) + " " +
                            std::string(hostile::full_frame_records(load)),
                        by_work};
    const assets::ClientRenderAssets terrain;
    // Each iteration's time is its longest pass.
    for (auto _ : bench) {
        replay::ReplayPlayback playback(*bundle, false, replay::kMaxReplayPassWork,
                                        by_work ? replay::PassClock(replay::standing_clock)
                                                : replay::PassClock(std::chrono::steady_clock::now));
        state::ClientState state("bench", "bench", "/nonexistent");
        double longest = 0, whole = 0;
        std::size_t passes = 0;
        const auto timed = [&](auto&& pass) {
            const auto began = std::chrono::steady_clock::now();
            pass();
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            longest = std::max(longest, took);
            whole += took;
            ++passes;
        };
        timed([&] { playback.activate(state); });
        while (playback.cursor() < 2 || playback.frame_under_way() || playback.frames_releasing() > 0)
            timed([&] { playback.advance_for_frame(std::chrono::nanoseconds{16'666'667}, state, terrain); });
        bench.SetIterationTime(longest);
        figures.longest = std::max(figures.longest, longest);
        figures.whole = whole;
        figures.passes = passes;
    }
    g_pass = figures;
}
BENCHMARK(BM_PassWithAFullFrame)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

class ReplayFigures final : public zorv_bench::FigureReporter {
public:
    using FigureReporter::FigureReporter;

protected:
    void print_figures(const Run& run) override {
        using zorv_bench::Unit;
        const double ms = seconds_per_iteration(run) * 1e3;
        const std::string name = run.benchmark_name();
        if (name.starts_with("BM_PassWithAFullFrame")) {
            const PassFigures& p = g_pass;
            const double budget = std::chrono::duration<double>(replay::kMaxReplayPassTime).count();
            std::puts(zorv_bench::share_line("replay_pass " + p.label + (p.by_work ? " by work alone" : "") +
                                                 ", longest pass",
                                             Unit::seconds, p.longest, "the pass budget", budget, 200)
                          .c_str());
            std::printf("replay_frame %s%s: %zu passes, %.3g s in all\n", p.label.c_str(),
                        p.by_work ? " by work alone" : "", p.passes, p.whole);
        } else if (name.starts_with("BM_Load")) {
            const double json = run.counters.at("json_MB").value * 1e6;
            std::printf("replay_load %u ticks: %s\n", kTicks, zorv_bench::figure(ms / 1e3, Unit::seconds).c_str());
            std::puts(zorv_bench::size_line("replay_load peak heap", Unit::bytes,
                                            run.counters.at("peak_x_json").value * json, "the chunks' JSON", json,
                                            1)
                          .c_str());
            std::puts(zorv_bench::size_line("replay_load heap held after", Unit::bytes,
                                            run.counters.at("held_x_json").value * json, "the chunks' JSON", json,
                                            1)
                          .c_str());
        } else {
            char label[96];
            std::snprintf(label, sizeof label, "replay_seek %s (%.0f frames applied)", name.c_str() + 3,
                          run.counters.at("frames_per_seek").value);
            std::puts(
                zorv_bench::share_line(label, Unit::seconds, ms / 1e3, "the 60 Hz frame", kFrameBudgetMs / 1e3, 100)
                    .c_str());
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int status = zorv_bench::run_with_console_reporter<ReplayFigures>(argc, argv);
    std::error_code ignored;
    if (!g_folder.empty()) fs::remove_all(g_folder, ignored);
    return status;
}
