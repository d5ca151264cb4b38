// The presentation histories of a crowd: what they hold, what a full
// aircraft state costs to observe into them, and what one frame's remote
// presentation step costs to sample them. N aircraft (128 to the state's
// bound of 4,096), each with a history at capacity (32 samples), ids of the
// server's length (a prefixed UUID is 43 bytes) for the aircraft and their
// pilots. Each benchmark reports the heap the histories hold (glibc's
// malloc, measured as they are filled) as `history_bytes` a history, and
// the crowd's whole as `crowd_bytes`.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "zorv_client/state/presentation/presentation_history.hpp"
#include "zorv_client/state/presentation/presentation_model.hpp"

namespace {

using zorv_client::presentation::PresentationModel;
using zorv_client::state::AircraftMap;

constexpr std::size_t kIdBytes = 43;
const std::optional<std::string> kLocal = std::string("local");

std::size_t heap_in_use() {
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    return 0;
#endif
}

std::string id_of(const char* prefix, std::size_t n) {
    std::string id = prefix + std::to_string(n);
    id.resize(kIdBytes, '0');
    return id;
}

// The crowd's full state at `tick`: each aircraft flying on its own line,
// turning, a third of them firing.
AircraftMap crowd_at(std::size_t aircraft, std::uint32_t tick) {
    AircraftMap map;
    for (std::size_t i = 0; i < aircraft; ++i) {
        zorv_protocol::AircraftSnapshot a;
        a.aircraft_id = id_of("aircraft-", i);
        a.pilot_id = id_of("player-", i);
        a.is_spawned = true;
        const auto t = static_cast<std::int32_t>(tick);
        const auto n = static_cast<std::int32_t>(i);
        a.position = {n * 5'000 + t * 1'000, n * 3'000, 400'000 + t * 10};
        a.attitude = {1'000, -2'000, (n * 1'000 + t * 250) % 360'000};
        a.linear_velocity = {60'000, 0, 600};
        a.angular_velocity = {0, 0, 15'000};
        a.orientation = a.orientation_basis();
        a.height_above_ground_mm = 400'000;
        a.fuel_remaining_milli = 900'000 - t;
        a.engine_spool_power_milli = 80'000;
        a.ignition_on = true;
        a.primary_fire_count = i % 3 == 0 ? tick / 4 : 0;
        map.emplace(a.aircraft_id, std::move(a));
    }
    return map;
}

// A model whose every history is at capacity, its newest sample at `tick`.
PresentationModel full_crowd(std::size_t aircraft, std::uint32_t& tick, benchmark::State& bench) {
    PresentationModel model;
    model.summarise_histories = false;
    const std::size_t before = heap_in_use();
    for (std::size_t k = 0; k < zorv_client::presentation::kHistoryCapacity; ++k) {
        ++tick;
        model.observe_authoritative_aircraft(tick, kLocal, crowd_at(aircraft, tick));
    }
    const std::size_t held = heap_in_use() - before;
    bench.counters["crowd_bytes"] = static_cast<double>(held);
    bench.counters["history_bytes"] = static_cast<double>(held) / static_cast<double>(aircraft);
    return model;
}

void BM_ObserveCrowd(benchmark::State& bench) {
    const auto aircraft = static_cast<std::size_t>(bench.range(0));
    std::uint32_t tick = 0;
    PresentationModel model = full_crowd(aircraft, tick, bench);
    const AircraftMap next = crowd_at(aircraft, tick + 1);
    for (auto _ : bench) {
        benchmark::DoNotOptimize(model.observe_authoritative_aircraft(++tick, kLocal, next));
    }
    bench.counters["aircraft_per_s"] = benchmark::Counter(static_cast<double>(bench.iterations() * aircraft),
                                                          benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ObserveCrowd)->Arg(128)->Arg(1'024)->Arg(4'096)->Unit(benchmark::kMicrosecond);

void BM_PresentCrowd(benchmark::State& bench) {
    const auto aircraft = static_cast<std::size_t>(bench.range(0));
    std::uint32_t tick = 0;
    PresentationModel model = full_crowd(aircraft, tick, bench);
    const zorv_client::state::RemoteAircraftPresentationConfig config;
    // Each frame starts from half a tick short of six behind the newest
    // sample, so that it draws every aircraft between two samples.
    const double start = static_cast<double>(tick) - 6.5;
    for (auto _ : bench) {
        for (auto& [id, history] : model.histories) history.presented_target_tick = start;
        benchmark::DoNotOptimize(model.sample_remote_aircraft(tick, kLocal, std::chrono::nanoseconds{16'666'667}, config));
    }
    bench.counters["aircraft_per_s"] = benchmark::Counter(static_cast<double>(bench.iterations() * aircraft),
                                                          benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PresentCrowd)->Arg(128)->Arg(1'024)->Arg(4'096)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
