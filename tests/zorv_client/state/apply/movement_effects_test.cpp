// A movement update looks only at the aircraft it carries when the effect
// memories are up to date with the others: over generated streams of
// movement, tick and snapshot frames, despawns, resets, seeks, changes of
// the player's aircraft and of the presentation settings, every memory and
// every effect is the same as when each update walks every aircraft. And a
// session keeps no more aircraft than its limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/zorv_client/state/state_fixtures.hpp"

namespace zorv_client::state {
namespace {

using namespace testing;

std::string aircraft_name(std::uint32_t i) { return (i < 10 ? "a0" : "a") + std::to_string(i); }

// A movement entry with drawn changes: position, speed, smoke, crash,
// damage, ground probes, height and fire counts.
// The fire counts of each aircraft so far: primary, secondary.
using FireCounts = std::map<std::string, std::pair<std::uint32_t, std::uint32_t>>;

zorv_protocol::AircraftMovementSnapshot drawn_movement(Draw& draw, const std::string& id, FireCounts& fired) {
    auto m = movement(id, {static_cast<std::int32_t>(draw.below(5000)), static_cast<std::int32_t>(draw.below(5000)),
                           static_cast<std::int32_t>(1000 + draw.below(9000))});
    m.linear_velocity = {static_cast<std::int32_t>(draw.below(400'000)) - 200'000, 0, 0};
    m.height_above_ground_mm = draw.chance(50) ? 0 : 8000;
    m.ground_contact_probe_mask = static_cast<std::uint8_t>(draw.chance(40) ? draw.below(4) : 0);
    std::uint8_t status = 0;
    if (draw.chance(10)) status |= 1;  // fatal
    if (draw.chance(5)) status |= 2;   // crashed
    if (draw.chance(35)) status |= 4;  // smoke
    if (draw.chance(10)) status |= 16; // damage
    m.status = status;
    auto& [primary, secondary] = fired[id];
    if (draw.chance(20)) primary += 1 + draw.below(8);
    if (draw.chance(5)) secondary += 1;
    m.primary_fire_count = primary;
    m.secondary_release_count = secondary;
    return m;
}

void expect_same_effects(const ClientState& a, const ClientState& b, int step) {
    SCOPED_TRACE("step " + std::to_string(step));
    EXPECT_EQ(a.aircraft, b.aircraft);
    EXPECT_EQ(a.aircraft_trails, b.aircraft_trails);
    EXPECT_EQ(a.ground_contact_audio, b.ground_contact_audio);
    EXPECT_EQ(a.remote_fire_counts, b.remote_fire_counts);
    EXPECT_EQ(a.smoke_emitters, b.smoke_emitters);
    EXPECT_EQ(a.smoke_puffs, b.smoke_puffs);
    EXPECT_EQ(a.crash_plumes, b.crash_plumes);
    EXPECT_EQ(a.pending_remote_presentation_events, b.pending_remote_presentation_events);
    EXPECT_EQ(a.pending_remote_projectile_spawns, b.pending_remote_projectile_spawns);
    EXPECT_EQ(a.local_projectiles, b.local_projectiles);
    EXPECT_EQ(a.combat_feedback_cues, b.combat_feedback_cues);
    EXPECT_EQ(a.presentation.histories, b.presentation.histories);
}

TEST(MovementEffects, OnlyTheCarriedAircraftAreLookedAtAndNothingChanges) {
    for (std::uint32_t seed : {1u, 7u, 42u, 1234u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Draw draw(seed);
        CapturedDiagnostics trace_a, trace_b;
        trace_a.environment = trace_b.environment = {{"ZORV_GROUND_CONTACT_AUDIO_TRACE", "1"}};
        ClientState a = make_state(trace_a), b = make_state(trace_b);
        FireCounts fired;
        std::uint32_t tick = 100;

        std::vector<zorv_protocol::AircraftSnapshot> fleet;
        for (std::uint32_t i = 0; i < 30; ++i) fleet.push_back(aircraft(aircraft_name(i)));
        const auto roster = [&](std::optional<std::string> own) {
            return std::vector{member("p1", "PILOT", std::move(own), "side_a"),
                               member("p2", "WING", std::string("a07"), "side_b")};
        };
        for (ClientState* s : {&a, &b}) {
            s->local_player_id = "p1";
            s->apply_snapshot(snapshot(tick, roster("a05"), fleet));
        }

        for (int step = 0; step < 400; ++step) {
            const std::uint32_t action = draw.below(100);
            // The full walk every time, for comparison.
            b.effects_sync.current = false;
            if (action < 75) {
                tick += 1 + draw.below(2);
                std::vector<zorv_protocol::AircraftMovementSnapshot> carried;
                const std::uint32_t count = draw.below(9);
                for (std::uint32_t k = 0; k < count; ++k) {
                    // Now and then an aircraft the state does not know yet.
                    const std::string id =
                        draw.chance(5) ? "n" + std::to_string(draw.below(6)) : aircraft_name(draw.below(30));
                    carried.push_back(drawn_movement(draw, id, fired));
                }
                std::vector<zorv_protocol::AuthoritativeEvent> events;
                if (draw.chance(5)) {
                    events.push_back(
                        {zorv_protocol::AircraftDespawnedEvent{aircraft_name(draw.below(30)), std::nullopt, "drawn"}});
                }
                if (draw.chance(1)) events.push_back({zorv_protocol::SessionResetEvent{"s1", "drawn"}});
                const bool live = !draw.chance(6);
                const auto update = movement_update(tick, carried, events);
                EXPECT_EQ(a.apply_movement_update(update, live), b.apply_movement_update(update, live));
            } else if (action < 82) {
                tick += 1;
                std::vector<zorv_protocol::AircraftSnapshot> listed;
                for (std::uint32_t i = 0; i < 30; ++i)
                    if (draw.chance(80)) listed.push_back(aircraft(aircraft_name(i)));
                const bool live = !draw.chance(30);
                EXPECT_EQ(a.apply_tick(tick_update(tick, listed), live), b.apply_tick(tick_update(tick, listed), live));
            } else if (action < 85) {
                for (ClientState* s : {&a, &b}) s->apply_snapshot(snapshot(tick, roster("a05"), fleet));
            } else if (action < 91) {
                // The player takes another aircraft, or none.
                std::optional<std::string> own;
                if (!draw.chance(20)) own = aircraft_name(draw.below(30));
                for (ClientState* s : {&a, &b}) s->members["p1"] = roster(own)[0];
            } else if (action < 95) {
                std::optional<RemoteAircraftPresentationConfig> config;
                if (draw.chance(50)) config = RemoteAircraftPresentationConfig{};
                for (ClientState* s : {&a, &b}) s->set_remote_aircraft_presentation_config(config);
            } else {
                for (ClientState* s : {&a, &b}) s->rebaseline_replay_transient_effects();
            }
            expect_same_effects(a, b, step);
            if (::testing::Test::HasFailure()) return;
        }
        EXPECT_EQ(*trace_a.lines, *trace_b.lines);
        // The streams did exercise what they compare.
        EXPECT_FALSE(trace_a.lines->empty());
    }
}

TEST(MovementEffects, ASessionKeepsAtMostItsLimitOfAircraft) {
    ClientState state = make_state();
    std::vector<zorv_protocol::AircraftMovementSnapshot> carried;
    for (std::size_t i = 0; i < kMaxSessionAircraft + 10; ++i) carried.push_back(movement("f" + std::to_string(i)));
    const auto report = state.apply_movement_update(movement_update(5, carried), true);
    EXPECT_EQ(state.aircraft.size(), kMaxSessionAircraft);
    EXPECT_EQ(report.dropped_stale_samples, 10u);
    // Aircraft it knows are still moved.
    const auto again = state.apply_movement_update(movement_update(6, {movement("f0", {1, 2, 3})}), true);
    EXPECT_EQ(again.dropped_stale_samples, 0u);
    EXPECT_EQ(state.aircraft.at("f0").position, (zorv_protocol::FixedVec3{1, 2, 3}));
}

}  // namespace
}  // namespace zorv_client::state
