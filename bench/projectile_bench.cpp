// The projectile step and the frame in the placements once dearest, each
// against the 60 Hz frame:
//     projectile_step 4096 projectiles, 4096 aircraft at one point: ...
//     projectile_frame_after_stall 4096 projectiles, 4096 aircraft at one
//     point: ... (six steps sharing one hit-test budget)
//     crowd_frame 4096 aircraft at one point, cockpit, 1920x1440, 1 render
//     thread on 1 of 8 cores, ..., median / 99th percentile / longest: ...
//
// The projectiles a session holds at their limit (4,096), as a fire storm
// (hostile_replay_bundles' fleet: aircraft 2 km up on a square grid 250 m
// apart) leaves them, each aircraft firing five rounds and five bombs a
// tick for a second, the oldest retired as the newest come. Two costs a
// frame meets, each against the 60 Hz frame:
//
// - the step that flies them (every tracer tested against the aircraft near
//   it), among 100, 1,000 and 4,096 aircraft (the most a session keeps);
//   a live frame takes up to six steps after a stall, a replay pass one per
//   tick it plays:
//     projectile_step 4096 projectiles among 1000 aircraft: 0.41 ms, 2.46%
//     of the 60 Hz frame of 16.7 ms
// - a frame of the 3D view holding them, in the chase camera behind an
//   aircraft that has the most projectiles ahead of it, at 640x480 and
//   1920x1440, on one render thread and on the default count, with the
//   projectile pass's own share:
//     storm_frame 1920x1440, 1 render thread on 1 of 8 cores, median: ...
//     storm_frame_projectile_pass 1920x1440, ...
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/console_reporter.hpp"
#include "bench/machine_cores.hpp"
#include "bench/null_canvas.hpp"
#include "bench/percentile.hpp"
#include "bench/ratio_wording.hpp"
#include "tools/hostile_replay_bundles/hostile_bundles.hpp"
#include "zorv_assets/bundle_locator.hpp"
#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/common/render_target.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/view3d/context/camera_pose.hpp"
#include "zorv_client/view3d/context/render_context.hpp"
#include "zorv_client/view3d/context/render_threads.hpp"
#include "zorv_client/view3d/context/software_presenter.hpp"
#include "zorv_client/view3d/frame/world_frame.hpp"
#include "zorv_client/view3d/raster/render_lane.hpp"

namespace {

namespace proto = zorv_protocol;
namespace view3d = zorv_client::view3d;
using zorv_client::state::ClientState;

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr std::chrono::nanoseconds kFrameDelta{16'666'667};
constexpr std::uint32_t kStormTicks = 60;

const zorv_client::assets::ClientRenderAssets& bundle_assets() {
    static const zorv_client::assets::ClientRenderAssets loaded = [] {
        auto assets = zorv_client::assets::load_render_assets(
            zorv_assets::AssetBundleLocator(std::filesystem::path(ZORV_SOURCE_DIR) / "bundles" / "runtime"), nullptr);
        if (!assets) {
            std::fprintf(stderr, "bench_projectiles: %s\n", assets.error().message().c_str());
            std::exit(1);
        }
        return std::move(*assets);
    }();
    return loaded;
}

proto::SessionReplicatedUpdate tick_of(std::uint32_t tick, std::vector<proto::AircraftSnapshot> aircraft) {
    proto::SessionReplicatedUpdate u;
    u.session_id = "s1";
    u.tick = tick;
    u.aircraft = std::move(aircraft);
    return u;
}

// The aircraft with the most projectiles ahead of it: within 3 km and
// 40 degrees of where it points, where the chase camera behind it sees them.
std::string busiest_view(const ClientState& state) {
    std::string busiest;
    std::size_t most = 0;
    for (const auto& [id, a] : state.aircraft) {
        const proto::FixedVec3 forward = a.forward_vector();
        std::size_t ahead = 0;
        for (const auto& p : state.local_projectiles) {
            const double dx = p.position.x - a.position.x, dy = p.position.y - a.position.y,
                         dz = p.position.z - a.position.z;
            const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
            const double along = (dx * forward.x + dy * forward.y + dz * forward.z) / 1e6;
            ahead += distance < 3e6 && along > 0.766 * distance;
        }
        if (ahead > most) {
            most = ahead;
            busiest = id;
        }
    }
    return busiest;
}

// The state a second of the storm leaves, following the aircraft that sees
// the most of it.
std::unique_ptr<ClientState> storm(std::size_t aircraft) {
    auto state = std::make_unique<ClientState>(
        "viewer", "bench", "/b",
        zorv_client::state::StateDiagnostics{zorv_client::Environment::from_map({}), [](std::string_view) {}});
    const hostile_replay_bundles::FireStorm storm{.aircraft = aircraft, .ticks = kStormTicks};
    state->apply_tick(tick_of(1, hostile_replay_bundles::fire_storm_grid(storm, 0)), true);
    for (std::uint32_t tick = 2; tick <= 1 + kStormTicks; ++tick) {
        state->apply_tick(tick_of(tick, hostile_replay_bundles::fire_storm_grid(storm, tick - 1)), true);
        state->advance_local_projectiles_for_replay_ticks(1, bundle_assets());
        state->combat_feedback_cues.clear();
    }
    state->replay_focus_aircraft_id = busiest_view(*state);
    return state;
}

// What the last run measured, for the lines after it (the library reports
// each benchmark right after its last run).
struct Measured {
    double seconds = 0;       // per iteration (the step) or the median frame
    double p99_seconds = 0;   // frames only
    double pass_seconds = 0;  // frames only: the projectile pass's median
    std::string label;
};
Measured g_last;

void BM_ProjectileStep(benchmark::State& bench) {
    const auto aircraft = static_cast<std::size_t>(bench.range(0));
    const std::unique_ptr<ClientState> state = storm(aircraft);
    const std::vector<zorv_client::state::LocalProjectile> held = state->local_projectiles;
    for (auto _ : bench) {
        bench.PauseTiming();
        state->local_projectiles = held;
        bench.ResumeTiming();
        benchmark::DoNotOptimize(state->advance_local_projectiles_for_replay_ticks(1, bundle_assets()));
    }
    bench.counters["projectiles"] = static_cast<double>(held.size());
    g_last.label =
        "projectile_step " + std::to_string(held.size()) + " projectiles among " + std::to_string(aircraft) + " aircraft";
}
BENCHMARK(BM_ProjectileStep)->Arg(100)->Arg(1'000)->Arg(4'096)->Unit(benchmark::kMillisecond);

// The hit tests of one step without the index: each tracer of the storm
// tested against every other live aircraft (the cheap screen first), as the
// step did before the aircraft were indexed by where they lie. The tracers
// fly their step as the real one flies it; only the aircraft tests differ.
void BM_WalkOfEveryAircraft(benchmark::State& bench) {
    const auto aircraft = static_cast<std::size_t>(bench.range(0));
    const std::unique_ptr<ClientState> state = storm(aircraft);
    std::vector<std::pair<proto::FixedVec3, proto::FixedVec3>> steps;
    for (const auto& p : state->local_projectiles) {
        if (p.impact || p.weapon != proto::CombatWeaponKind::primary) continue;
        const proto::FixedVec3 v{p.velocity.x, p.velocity.y, p.velocity.z - 200};
        steps.push_back({p.position, {p.position.x + v.x / 60, p.position.y + v.y / 60, p.position.z + v.z / 60}});
    }
    for (auto _ : bench) {
        // The aircraft listed once a step, as the step lists them.
        std::vector<std::pair<const proto::AircraftSnapshot*, zorv_client::state::HitCandidate>> listed;
        for (const auto& [id, a] : state->aircraft)
            if (a.is_spawned && !a.status.crashed) listed.emplace_back(&a, zorv_client::state::HitCandidate::of(id, a));
        std::size_t hits = 0;
        for (const auto& [from, to] : steps) {
            const auto box = zorv_client::state::TracerBox::of(from, to);
            for (const auto& [a, candidate] : listed)
                if (!box.passes_clear_of(candidate))
                    hits += zorv_client::state::aircraft_impact_point(from, to, *a).has_value();
        }
        benchmark::DoNotOptimize(hits);
    }
    g_last.label = "walk_of_every_aircraft " + std::to_string(steps.size()) + " tracers among " +
                   std::to_string(aircraft) + " aircraft";
}
BENCHMARK(BM_WalkOfEveryAircraft)->Arg(100)->Arg(1'000)->Arg(4'096)->Unit(benchmark::kMillisecond);

double seconds_of(view3d::StatDuration d) {
    return static_cast<double>(d.seconds) + static_cast<double>(d.nanoseconds) / 1e9;
}

using zorv_bench::percentile;

// The 3D view of a state at a render target, drawn frame after frame as the
// benchmark asks, each frame's time kept.
class FrameDriver {
public:
    FrameDriver(const ClientState& state, std::uint8_t target_index, std::int64_t threads_arg,
                const view3d::WorldRenderFlags& flags)
        : state_(state),
          target_(zorv_client::render_target::RenderTarget::from_index(target_index)),
          viewport_{0, 0, target_.logical_width(), target_.logical_height()},
          flags_(flags),
          layout_{target_index},
          canvas_(viewport_.width, viewport_.height) {
        threads_ = threads_arg == 0 ? view3d::render_thread_count(zorv_client::Environment::from_map({}))
                                    : static_cast<std::size_t>(threads_arg);
        presenter_.render.environment = zorv_client::Environment::from_map({});
        presenter_.render.render_threads = threads_;
        view_.reticle_cue_log = view3d::ReticleCueLog(zorv_client::Environment::from_map({}));
        // The first frames make what the view keeps between frames.
        for (int i = 0; i < 3; ++i) (void)draw();
    }

    // One frame, timed; false (the benchmark told) when it failed.
    bool timed_frame(benchmark::State& bench) {
        const auto start = std::chrono::steady_clock::now();
        auto drawn = draw();
        frames.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!drawn) bench.SkipWithError(drawn.error().c_str());
        return drawn.has_value();
    }

    view3d::RenderStats stats() const { return view3d::render_stats_snapshot(presenter_.render); }
    // "WxH, N render threads on ..., P projectiles".
    std::string label() const {
        return std::to_string(viewport_.width) + "x" + std::to_string(viewport_.height) + ", " +
               zorv_bench::threads_on_cores(threads_, "render thread", zorv_bench::MachineCores::of_this_process()) +
               ", " + std::to_string(state_.local_projectiles.size()) + " projectiles";
    }

    std::vector<double> frames;

private:
    view3d::DrawResult draw() {
        return view3d::render_world(presenter_, canvas_, layout_, state_, bundle_assets(), viewport_, flags_, view_,
                                    kFrameDelta);
    }

    const ClientState& state_;
    zorv_client::render_target::RenderTarget target_;
    view3d::ViewportRect viewport_;
    view3d::WorldRenderFlags flags_;
    zorv_client::layout::LayoutContext layout_;
    zorv_bench::NullCanvas canvas_;
    std::size_t threads_ = 1;
    view3d::SoftwarePresenter presenter_;
    view3d::WorldViewState view_;
};

// args: render target index, render threads (0: the default count).
void BM_StormFrame(benchmark::State& bench) {
    static const std::unique_ptr<ClientState> state = storm(1'000);
    view3d::WorldRenderFlags flags{};
    flags.camera_mode = view3d::camera_mode_chase;
    FrameDriver driver(*state, static_cast<std::uint8_t>(bench.range(0)), bench.range(1), flags);
    std::vector<double> passes;
    for (auto _ : bench) {
        if (!driver.timed_frame(bench)) return;
        passes.push_back(seconds_of(driver.stats().phase_time[view3d::lane_index(view3d::RenderLane::Projectile)]));
    }
    Measured& m = g_last;
    m.seconds = percentile(driver.frames, 50);
    m.p99_seconds = percentile(driver.frames, 99);
    m.pass_seconds = percentile(passes, 50);
    m.label = driver.label();
}
BENCHMARK(BM_StormFrame)
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({3, 1})
    ->Args({3, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.5);

// ------------------------------------------------------------ worst placements

// A fleet placed as the hostile bundles place it, its first `shooters`
// having fired once (guns, or bombs with `bombs`): the projectiles at their
// limit where the fleet holds that many.
std::unique_ptr<ClientState> placed(std::vector<proto::AircraftSnapshot> fleet, std::size_t shooters, bool bombs) {
    auto state = std::make_unique<ClientState>(
        "viewer", "bench", "/b",
        zorv_client::state::StateDiagnostics{zorv_client::Environment::from_map({}), [](std::string_view) {}});
    state->apply_tick(tick_of(1, fleet), true);
    for (std::size_t i = 0; i < shooters && i < fleet.size(); ++i) {
        if (bombs) fleet[i].secondary_release_count += hostile_replay_bundles::kFireGrowth;
        else fleet[i].primary_fire_count += hostile_replay_bundles::kFireGrowth;
    }
    state->apply_tick(tick_of(2, std::move(fleet)), true);
    state->combat_feedback_cues.clear();
    state->replay_focus_aircraft_id = "f0";
    return state;
}

// The placements whose steps once tested every round against every
// aircraft: 4,096 aircraft at one point (one cell of the index, every round
// near every aircraft: the hit-test budget stops the step); 820 shooters
// 1,100 km out, five rounds each, among 3,276 aircraft at the origin (past
// the reach the index once vouched for); rounds from 4,096 aircraft flying
// at 20 km/s (steps of 330 m).
enum class Placement { one_cell, far_shooters, fast_rounds };
std::unique_ptr<ClientState> placement(Placement which) {
    namespace hostile = hostile_replay_bundles;
    switch (which) {
        case Placement::one_cell: return placed(hostile::fleet_at_one_point(4096), 4096, false);
        case Placement::far_shooters: return placed(hostile::far_shooters_and_crowd(820, 3276), 820, false);
        case Placement::fast_rounds: return placed(hostile::fast_grid(4096, 20'000'000), 4096, false);
    }
    return nullptr;
}
const char* placement_name(Placement which) {
    switch (which) {
        case Placement::one_cell: return "4096 aircraft at one point";
        case Placement::far_shooters: return "shooters 1,100 km out among 3276 aircraft";
        case Placement::fast_rounds: return "4096 aircraft at 20 km/s";
    }
    return "";
}

// arg 0: the placement; arg 1: 1 for a live frame after a stall (six steps
// sharing one hit-test budget), 0 for one step.
void BM_ProjectileStepPlacement(benchmark::State& bench) {
    const auto which = static_cast<Placement>(bench.range(0));
    const bool live = bench.range(1) != 0;
    const std::unique_ptr<ClientState> state = placement(which);
    const std::vector<zorv_client::state::LocalProjectile> held = state->local_projectiles;
    for (auto _ : bench) {
        bench.PauseTiming();
        state->local_projectiles = held;
        state->local_projectile_step_accumulator = {};
        bench.ResumeTiming();
        if (live) state->advance_local_projectiles_for_frame(std::chrono::milliseconds(100), bundle_assets());
        else benchmark::DoNotOptimize(state->advance_local_projectiles_for_replay_ticks(1, bundle_assets()));
    }
    g_last.label = std::string(live ? "projectile_frame_after_stall " : "projectile_step ") +
                   std::to_string(held.size()) + " projectiles, " + placement_name(which);
}
BENCHMARK(BM_ProjectileStepPlacement)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond);

// args: the crowd (0: 4,096 aircraft at one point firing; 1: 1,000 at one
// point; 2: 1,000 bombers in a block beside the followed aircraft), render
// threads (0: the default count). The cockpit camera of the aircraft the
// replay follows, at 1920x1440.
void BM_CrowdFrame(benchmark::State& bench) {
    namespace hostile = hostile_replay_bundles;
    const auto which = bench.range(0);
    const std::unique_ptr<ClientState> state =
        which == 0   ? placed(hostile::fleet_at_one_point(4096), 4096, false)
        : which == 1 ? placed(hostile::fleet_at_one_point(1000), 1000, false)
                     : placed(hostile::block_beside_the_first(1000), 1000, true);
    // Their rounds a few steps out, as the first frames after a volley see
    // them.
    state->advance_local_projectiles_for_replay_ticks(2, bundle_assets());
    view3d::WorldRenderFlags flags{};
    flags.camera_mode = view3d::camera_mode_pov;
    flags.view_preset = view3d::look_preset_forward;
    FrameDriver driver(*state, 3, bench.range(1), flags);
    for (auto _ : bench)
        if (!driver.timed_frame(bench)) return;
    Measured& m = g_last;
    m.seconds = percentile(driver.frames, 50);
    m.p99_seconds = percentile(driver.frames, 99);
    m.pass_seconds = percentile(driver.frames, 100);
    const char* crowd = which == 0 ? "4096 aircraft at one point" : which == 1 ? "1000 aircraft at one point"
                                                                              : "1000 bombers beside the camera";
    m.label = std::string(crowd) + ", cockpit, " + driver.label();
}
BENCHMARK(BM_CrowdFrame)
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({2, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// After each run, its figures against the 60 Hz frame.
class ProjectileFigures final : public zorv_bench::FigureReporter {
public:
    using FigureReporter::FigureReporter;

protected:
    void print_figures(const Run& run) override {
        const Measured& m = g_last;
        const auto line = [](const std::string& label, double seconds) {
            std::puts(zorv_bench::share_line(label, zorv_bench::Unit::seconds, seconds, "the 60 Hz frame",
                                             kFrameSeconds)
                          .c_str());
        };
        if (run.benchmark_name().starts_with("BM_ProjectileStepPlacement") ||
            run.benchmark_name().starts_with("BM_WalkOfEveryAircraft")) {
            line(m.label, seconds_per_iteration(run));
        } else if (run.benchmark_name().starts_with("BM_ProjectileStep")) {
            const double step = seconds_per_iteration(run);
            line(m.label, step);
            line(m.label + ", six steps (a live frame after a stall)", 6 * step);
        } else if (run.benchmark_name().starts_with("BM_CrowdFrame")) {
            line("crowd_frame " + m.label + ", median", m.seconds);
            line("crowd_frame " + m.label + ", 99th percentile", m.p99_seconds);
            line("crowd_frame " + m.label + ", longest", m.pass_seconds);
        } else {
            line("storm_frame " + m.label + ", median", m.seconds);
            line("storm_frame " + m.label + ", 99th percentile", m.p99_seconds);
            line("storm_frame_projectile_pass " + m.label + ", median", m.pass_seconds);
        }
    }
};

}  // namespace

int main(int argc, char** argv) { return zorv_bench::run_with_console_reporter<ProjectileFigures>(argc, argv); }
