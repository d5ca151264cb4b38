// Speed of the flight and combat simulation: a tick of 1, 8 and 64 aircraft
// over a terrain grid (and its time per aircraft), and the cost of
// re-simulating 180 ticks of one aircraft, as the client's prediction does
// every frame, each as a share of the 16.667 ms frame (the re-simulation's
// goal: under 3%).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/console_reporter.hpp"
#include "bench/ratio_wording.hpp"
#include "zorv_core/state.hpp"

namespace {

using zorv_core::CoreCommand;
using zorv_core::CoreState;

// The same frame length that the header comment gives in milliseconds, here in seconds because the
// reporter turns each run's time into seconds before taking the share.
constexpr double kFrameBudgetSeconds = 0.016'667;
// Length of the command script and so of one flight: BM_AircraftTick starts over from a new state
// when the script is used up.
constexpr int kTicksPerFlight = 600;

// The bias of 3,200,000 mm is half of 128 cells of 50,000 mm, which puts the world's origin near
// the middle of the grid.
zorv_core::WorldTerrain hilly_grid() {
    zorv_core::WorldTerrain t;
    t.width = 128;
    t.height = 128;
    t.cell_size_mm = 50'000;
    t.world_x_bias_mm = 3'200'000;
    t.world_y_bias_mm = 3'200'000;
    t.height_samples.resize(static_cast<std::size_t>(t.width) * t.height);
    for (std::size_t k = 0; k < t.height_samples.size(); ++k) {
        // A fixed scramble instead of a random source, so every run has the same ground. Heights
        // run from 0 to 1,008 * 40 = 40,320 mm: sample 1 gives 7,919 % 1,009 = 856, or 34,240 mm,
        // and sample 2 gives 703, or 28,120 mm.
        t.height_samples[k] = static_cast<std::int32_t>((k * 7'919) % 1'009) * 40;
    }
    t.flattening_pads.push_back({0, 0, 0, 0, 600'000, 40'000, 30'000});
    return t;
}

// Places the aircraft in rows of eight, 60 m apart, at 900,000 mm, well above the highest grid
// sample. Ids start at 1, and controls_for counts them the same way, so both must be given the
// same number of aircraft. With 64 aircraft the last one stands at x = y = 180,000.
CoreState flying_state(int aircraft_count) {
    CoreState s(0);
    s.flight_tuning_mode = 1;
    s.terrain = hilly_grid();
    std::vector<CoreCommand> spawn;
    for (int i = 0; i < aircraft_count; ++i) {
        const auto id = static_cast<std::uint64_t>(i + 1);
        const std::int32_t x = (i % 8) * 60'000 - 240'000;
        const std::int32_t y = (i / 8) * 60'000 - 240'000;
        spawn.push_back(CoreCommand::SpawnAtWithType{static_cast<std::uint8_t>(i % 3),
                                                     {{x, y, 900'000}, {0, 0, i * 45'000}, {110'000, 0, 0}},
                                                     id,
                                                     id});
        // Queued right after the spawn that introduces this id, since the toggle names the
        // aircraft by it.
        spawn.push_back(CoreCommand::ToggleIgnition{id});
    }
    s.apply_commands(spawn);
    return s;
}

// Depends on nothing but the count and the tick, so a flight can be replayed exactly.
std::vector<CoreCommand> controls_for(int aircraft_count, std::int64_t tick) {
    std::vector<CoreCommand> commands;
    commands.reserve(static_cast<std::size_t>(aircraft_count));
    for (int i = 0; i < aircraft_count; ++i) {
        // The phase advances 1,500 a tick, a full turn in 240 ticks, and each aircraft is 20,000
        // ahead of the one before, so they don't steer alike. Aircraft 1 at tick 239 has 358,500 +
        // 20,000 = 378,500, which wraps to 18,500.
        const auto phase = static_cast<std::int32_t>((tick * 1'500 + i * 20'000) % 360'000);
        commands.push_back(CoreCommand::Control{static_cast<std::uint64_t>(i + 1),
                                                static_cast<std::int16_t>(zorv_core::sin_mdeg(phase) / 40'000),
                                                static_cast<std::int16_t>(zorv_core::cos_mdeg(phase) / 50'000), 0,
                                                230, false, false, false});
    }
    return commands;
}

void BM_AircraftTick(benchmark::State& bench) {
    const int n = static_cast<int>(bench.range(0));
    // Built before the timed loop so that making the commands isn't counted as simulation time.
    std::vector<std::vector<CoreCommand>> script;
    for (int t = 0; t < kTicksPerFlight; ++t) script.push_back(controls_for(n, t));
    CoreState state = flying_state(n);
    int tick = 0;
    for (auto _ : bench) {
        // Past this tick the index below would run off the script. The rebuild, terrain included,
        // happens with the timer stopped.
        if (tick == kTicksPerFlight) {
            bench.PauseTiming();
            state = flying_state(n);
            tick = 0;
            bench.ResumeTiming();
        }
        benchmark::DoNotOptimize(state.advance_tick(script[static_cast<std::size_t>(tick++)]));
    }
    // Counts one item per aircraft and tick, so the items per second can be compared between the
    // runs of 1, 8 and 64.
    bench.SetItemsProcessed(bench.iterations() * n);
}
BENCHMARK(BM_AircraftTick)->Arg(1)->Arg(8)->Arg(64);

// One prediction run: a fresh state, the aircraft spawned and overwritten from
// a snapshot, then 180 ticks of control input.
void BM_Resimulate180Ticks(benchmark::State& bench) {
    std::vector<std::vector<CoreCommand>> inputs;
    for (int t = 0; t < 180; ++t) inputs.push_back(controls_for(1, t));
    // The id is 1 because controls_for(1, t) addresses its commands to aircraft 1.
    std::vector<CoreCommand> spawn{
        CoreCommand::SpawnAtWithType{1, {{0, 0, 400'000}, {2'000, 0, 30'000}, {95'000, 0, 0}}, 1, 1}};
    for (auto _ : bench) {
        // Construction and spawning are inside the timed loop on purpose, as part of the run's
        // cost. Unlike flying_state, no terrain grid is set here.
        CoreState state(0);
        state.flight_tuning_mode = 1;
        state.apply_commands(spawn);
        // Needs the spawn above to have put an aircraft in the list. The fields are then written
        // directly, without commands.
        zorv_core::CoreAircraftState& a = state.aircraft.front();
        a.ignition_on = true;
        a.engine_power = 80'000;
        a.throttle_command = 80'000;
        a.angular_velocity = {1'500, -800, 300};
        for (const auto& tick_inputs : inputs) benchmark::DoNotOptimize(state.advance_tick(tick_inputs));
        benchmark::DoNotOptimize(state.aircraft.front().position);
    }
}
BENCHMARK(BM_Resimulate180Ticks);

// Prints the usual table, then a line per figure.
class SimFigures final : public zorv_bench::FigureReporter {
public:
    using FigureReporter::FigureReporter;

protected:
    void print_figures(const Run& run) override {
        // The adjusted time is per iteration and in the run's own unit, so dividing by the units
        // per second gives seconds: 250,000 ns / 1e9 = 0.00025 s.
        const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        const std::string name = run.benchmark_name();
        using zorv_bench::Unit;
        // Searching backwards from position 0 can match at the start alone, which makes this a
        // prefix test.
        if (name.rfind("BM_AircraftTick/", 0) == 0) {
            // The prefix with its slash is 16 characters long, so "BM_AircraftTick/64" leaves
            // "64". Renaming the benchmark means changing this number too.
            const int n = std::stoi(name.substr(16));
            const std::string label = "sim_tick " + std::to_string(n) + " aircraft (" +
                                      zorv_bench::figure(seconds / n, Unit::seconds) + " an aircraft)";
            std::puts(zorv_bench::share_line(label, Unit::seconds, seconds, "the 60 Hz frame", kFrameBudgetSeconds)
                          .c_str());
        } else if (name == "BM_Resimulate180Ticks") {
            // The last argument is the goal in percent: 3% of the frame is about 0.5 ms. The tick
            // lines above pass none.
            std::puts(zorv_bench::share_line("sim_resimulate 180 ticks", Unit::seconds, seconds, "the 60 Hz frame",
                                             kFrameBudgetSeconds, 3)
                          .c_str());
        }
    }
};

}  // namespace

int main(int argc, char** argv) { return zorv_bench::run_with_console_reporter<SimFigures>(argc, argv); }
