// A scripted 10,000-tick session with several aircraft: spawns on a runway
// pad and in the air, manoeuvres, gunfire and hits, bombs, a head-on
// collision, structures, crashes and respawns. The hash of every event and of
// the full state must never change: it pins the arithmetic bit for bit, in
// every build.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "tests/zorv_core/scenario.hpp"
#include "zorv_core/state.hpp"

namespace zorv_core {
namespace {

using C = CoreCommand;

WorldTerrain rolling_terrain() {
    WorldTerrain t;
    t.width = 48;
    t.height = 48;
    t.cell_size_mm = 25'000;
    t.world_x_bias_mm = 600'000;
    t.world_y_bias_mm = 600'000;
    t.height_samples.resize(static_cast<std::size_t>(t.width) * t.height);
    t.diagonal_selector.resize(t.height_samples.size());
    for (std::uint32_t j = 0; j < t.height; ++j) {
        for (std::uint32_t i = 0; i < t.width; ++i) {
            const std::size_t k = static_cast<std::size_t>(j) * t.width + i;
            t.height_samples[k] = static_cast<std::int32_t>((i * 7'919 + j * 104'729) % 997) * 2 - 1'000;
            t.diagonal_selector[k] = (i + j) % 3 == 0 ? 1 : 0;
        }
    }
    // The airfield.
    t.flattening_pads.push_back({0, 0, 0, 0, 600'000, 40'000, 30'000});
    return t;
}

void add_structures(WorldTerrain& t) {
    StaticCollisionVolume hangar;
    hangar.centre = {20'000, 30'000, t.height_mm_at(20'000, 30'000) + 4'000};
    hangar.axis_a = {cos_mdeg(30'000), sin_mdeg(30'000), 0};
    hangar.axis_b = {-sin_mdeg(30'000), cos_mdeg(30'000), 0};
    hangar.half_extent_a = 8'000;
    hangar.half_extent_b = 6'000;
    hangar.half_extent_c = 4'000;
    StaticCollisionVolume tower;
    tower.centre = {300'000, -300'000, t.height_mm_at(300'000, -300'000) + 60'000};
    tower.half_extent_a = 3'000;
    tower.half_extent_b = 3'000;
    tower.half_extent_c = 200'000;
    t.static_volumes = {hangar, tower};
}

CoreCommand control(std::uint64_t id, int pitch, int roll, int yaw, int throttle, bool fire = false) {
    return C::Control{id, static_cast<std::int16_t>(pitch), static_cast<std::int16_t>(roll),
                      static_cast<std::int16_t>(yaw), static_cast<std::uint16_t>(throttle), fire, false, false};
}

// A smooth stick input in -50 .. 50 from the tick and a phase.
int stick(std::size_t tick, std::int32_t period_ticks, std::int32_t phase_mdeg) {
    const auto angle = static_cast<std::int32_t>(static_cast<std::int64_t>(tick % period_ticks) * 360'000 / period_ticks);
    return sin_mdeg(angle + phase_mdeg) / 20'000;
}

scenario::Script session_script(const WorldTerrain& terrain) {
    scenario::Script s;
    auto spawn_air = [&s](std::size_t at, std::uint8_t type, std::uint64_t id, Vec3 p, std::int32_t yaw, Vec3 v) {
        s.at(at, C::SpawnAtWithType{type, {p, {0, 0, yaw}, v}, id, id});
    };
    const std::int32_t field = terrain.height_mm_at(0, 0);
    // 1: takes off from the pad with three bombs.
    s.at(0, C::SpawnAtWithType{0, {{-500'000, 0, field}, {0, 0, 0}, {}}, 1, 1});
    // 2: a fighter in the air; 3 and 4 head for each other; 5 parked by the hangar.
    spawn_air(0, 1, 2, {40'000, 60'000, 150'000}, 0, {120'000, 0, 0});
    spawn_air(0, 2, 3, {-200'000, 5'000, 150'000}, 0, {100'000, 0, 0});
    spawn_air(0, 2, 4, {200'000, 5'000, 150'000}, 180'000, {-100'000, 0, 0});
    s.at(0, C::SpawnAtWithType{1, {{20'000, 30'000, terrain.height_mm_at(20'000, 30'000)}, {0, 0, 90'000}, {}}, 5, 5});
    for (std::uint64_t id = 1; id <= 5; ++id) s.at(1, C::ToggleIgnition{id});
    for (int i = 0; i < 3; ++i) s.at(2, C::LoadBomb{1});
    s.at(3, C::SetSide{3, 34});
    s.at(3, C::SetSide{4, 34});
    s.at(3, C::SetSide{5, std::nullopt});

    for (std::size_t t = 4; t < 10'000; ++t) {
        // The bomber rolls down the runway, climbs and turns.
        s.at(t, control(1, t < 2'000 ? 0 : stick(t, 900, 0) / 3, t < 2'000 ? 0 : stick(t, 700, 45'000) / 4, 0, 255));
        // The fighter weaves and keeps firing.
        const bool firing = t % 3 == 0 && t > 100 && t < 3'000;
        s.at(t, control(2, stick(t, 240, 0), stick(t, 330, 90'000), stick(t, 500, 0) / 5, 220, firing));
        if (firing) s.at(t, C::FirePrimary{2});
        // 3 and 4 fly straight at each other, then manoeuvre.
        s.at(t, control(3, t < 200 ? 0 : stick(t, 300, 30'000), 0, 0, 255));
        s.at(t, control(4, t < 200 ? 0 : stick(t, 410, 60'000), t < 200 ? 0 : stick(t, 600, 0) / 2, 0, 255));
        s.at(t, control(5, 0, 0, 0, t < 8'000 ? 0 : 255));
    }
    // The fighter shoots 3 down: rudder hits until fatal.
    for (std::size_t t = 500; t < 500 + 28 * 20; t += 20) s.at(t, C::QueueHit{2, 3, 1, (t / 20) % 2 == 0});
    // Stray hits on the parked aircraft.
    for (std::size_t t = 700; t < 900; t += 25) s.at(t, C::ApplyHit{4, 5, static_cast<std::uint8_t>(t % 9)});
    s.at(1'500, C::ReleaseBomb{1});
    s.at(1'530, C::ReleaseBomb{1});
    s.at(1'560, C::ReleaseBomb{1});
    s.at(6'000, C::Despawn{5});
    s.at(6'500, C::SpawnAutoWithType{2, 5, 5});
    s.at(6'501, C::ToggleIgnition{5});
    s.at(7'000, C::RemovePilot{4});
    s.at(7'200, C::SpawnAuto{6, 4});
    return s;
}

struct SessionResult {
    std::uint64_t hash = 0;
    std::map<std::size_t, int> event_counts;  // by variant index
    int collision_damage = 0;
};

SessionResult run_session(std::uint8_t flight_tuning_mode) {
    CoreState state(7);
    state.flight_tuning_mode = flight_tuning_mode;
    state.terrain = rolling_terrain();
    add_structures(state.terrain);
    const scenario::Script script = session_script(state.terrain);
    SessionResult result;
    scenario::Hasher hasher;
    for (std::size_t t = 0; t < 10'000; ++t) {
        const CoreTickReport report = state.advance_tick(t < script.ticks.size() ? script.ticks[t]
                                                                                  : std::vector<CoreCommand>{});
        hasher.add_u64(report.tick);
        hasher.add_u64(report.commands_given);
        hasher.add_u64(report.active_aircraft);
        for (const CoreEvent& e : report.events) {
            hasher.add(e);
            ++result.event_counts[e.value.index()];
            if (const auto* d = e.get_if<CoreEvent::DamageApplied>()) {
                if ((d->source_aircraft_id == 3 || d->source_aircraft_id == 4) &&
                    (d->target_aircraft_id == 3 || d->target_aircraft_id == 4)) {
                    ++result.collision_damage;
                }
            }
        }
        if (report.tick % 1'000 == 0) hasher.add_u64(scenario::state_hash(state));
    }
    hasher.add(state);
    result.hash = hasher.value();
    return result;
}

template <class T>
constexpr std::size_t index_of() {
    return CoreEvent::Variant(T{}).index();
}

TEST(Determinism, ScriptedSessionHashIsPinned) {
    struct Case {
        std::uint8_t mode;
        std::uint64_t expected;
    } cases[] = {{0, 0x9aced2d8d929e69bULL}, {1, 0x8782da8422b53670ULL}};
    for (const Case& c : cases) {
        SessionResult r = run_session(c.mode);
        std::printf("flight_tuning_mode=%u session_hash=0x%016llx\n", c.mode, static_cast<unsigned long long>(r.hash));
        EXPECT_EQ(r.hash, c.expected) << static_cast<int>(c.mode);
        // The session really exercises every part of the model.
        EXPECT_GT(r.event_counts[index_of<CoreEvent::WeaponFired>()], 0);
        EXPECT_GT(r.event_counts[index_of<CoreEvent::BombImpact>()], 0);
        EXPECT_GT(r.event_counts[index_of<CoreEvent::KillConfirmed>()], 0);
        EXPECT_GT(r.event_counts[index_of<CoreEvent::AircraftCrashed>()], 0);
        EXPECT_GT(r.event_counts[index_of<CoreEvent::AircraftDespawned>()], 0);
        EXPECT_GT(r.collision_damage, 0);
    }
}

}  // namespace
}  // namespace zorv_core
