// Cost of applying one movement update, against how many aircraft the
// session holds: an update naming 100 aircraft, the player's among them,
// into sessions of 128 to 4,000 aircraft, with remote presentation on. The
// cost follows what the update carries, not the size of the session (but
// for a map look-up per entry; smoking aircraft, which puff on every update
// whether carried or not, are left out).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zorv_client/state/model/client_state.hpp"

namespace {

using zorv_client::state::ClientState;

constexpr std::size_t kCarried = 100;

zorv_protocol::AircraftMovementSnapshot moving(std::size_t i, std::uint32_t tick) {
    zorv_protocol::AircraftMovementSnapshot m;
    m.aircraft_id = "f" + std::to_string(i);
    m.position = {static_cast<std::int32_t>(i * 1'000 + tick * 100), static_cast<std::int32_t>(i * 3'000), 500'000};
    m.linear_velocity = {60'000, 0, 0};
    m.height_above_ground_mm = 500'000;
    m.fuel_remaining_milli = 100'000;
    m.primary_fire_count = tick / 8;
    return m;
}

void BM_MovementUpdateApply(benchmark::State& bench) {
    const auto session_aircraft = static_cast<std::size_t>(bench.range(0));
    ClientState s("PILOT", "bundled", "/b",
                  zorv_client::state::StateDiagnostics{zorv_client::Environment::from_map({}), [](std::string_view) {}});
    s.local_player_id = "p1";
    zorv_protocol::SessionMemberSnapshot member;
    member.player_id = "p1";
    member.callsign = "PILOT";
    member.aircraft_id = "f0";
    member.side_id = "side_a";
    s.members["p1"] = member;
    s.set_remote_aircraft_presentation_config(zorv_client::state::RemoteAircraftPresentationConfig{});
    s.presentation.summarise_histories = false;
    std::uint32_t tick = 1;
    // Every aircraft of the session once.
    zorv_protocol::SessionMovementUpdate all{"s1", tick, {}, {}};
    for (std::size_t i = 0; i < session_aircraft; ++i) all.aircraft.push_back(moving(i, tick));
    s.apply_movement_update(all, true);

    std::size_t next = 0;
    std::vector<zorv_protocol::SessionMovementUpdate> updates;
    for (int k = 0; k < 64; ++k) {
        zorv_protocol::SessionMovementUpdate u{"s1", 0, {}, {}};
        u.aircraft.push_back(moving(0, 0));
        for (std::size_t n = 1; n < kCarried; ++n, next = (next + 1) % session_aircraft)
            u.aircraft.push_back(moving(next == 0 ? 1 : next, 0));
        updates.push_back(std::move(u));
    }
    std::size_t k = 0;
    for (auto _ : bench) {
        zorv_protocol::SessionMovementUpdate u = updates[k++ % updates.size()];
        u.tick = ++tick;
        benchmark::DoNotOptimize(s.apply_movement_update(std::move(u), true));
        // What the frames in between take away.
        s.combat_feedback_cues.clear();
        s.pending_remote_presentation_events.clear();
        s.pending_remote_projectile_spawns.clear();
    }
    bench.counters["entries_per_s"] = benchmark::Counter(static_cast<double>(bench.iterations() * kCarried),
                                                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MovementUpdateApply)->Arg(128)->Arg(1'024)->Arg(4'000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
