// The look-up of the aircraft near a tracer's step: it never leaves out an
// aircraft the step might strike, so that a crowd is struck exactly as a
// walk of every aircraft would strike it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "state_fixtures.hpp"
#include "zorv_client/state/client_state.hpp"
#include "zorv_client/state/hit_candidates.hpp"

namespace zorv_client::state {
namespace {

using namespace zorv_protocol;
using namespace testing;

struct Crowd {
    std::mt19937 random{17};
    std::vector<std::string> ids;
    std::vector<AircraftSnapshot> aircraft;

    std::int32_t uniform(std::int32_t low, std::int32_t high) {
        return std::uniform_int_distribution<std::int32_t>(low, high)(random);
    }
    AttitudeMdeg any_attitude() {
        return {uniform(-90'000, 90'000), uniform(-180'000, 180'000), uniform(-180'000, 180'000)};
    }
    // An aircraft within `spread` of `centre` on each axis, turned any way.
    AircraftSnapshot near(const FixedVec3& centre, std::int32_t spread) {
        AircraftSnapshot a = testing::aircraft(
            "c" + std::to_string(aircraft.size()),
            {centre.x + uniform(-spread, spread), centre.y + uniform(-spread, spread), centre.z + uniform(-spread, spread)});
        a.attitude = any_attitude();
        return a;
    }
};

// Candidates in a crowd 1 km across, with some far beyond any world (where
// the screen's reach does not hold), some with axes the screen cannot vouch
// for, and several at one point; steps of every length up to beyond what the
// screen is worked out for, starting near the crowd's aircraft or anywhere
// in it. Every candidate that the step does not pass clear of is near it,
// each once, in ascending order; and the look-up leaves most of the crowd
// out of most steps.
TEST(HitCandidateIndex, EveryCandidateAStepDoesNotPassClearOfIsNearIt) {
    Crowd crowd;
    const FixedVec3 centre{1'000'000, -2'000'000, 1'500'000};
    for (int i = 0; i < 400; ++i) crowd.aircraft.push_back(crowd.near(centre, 500'000));
    for (int i = 0; i < 5; ++i) crowd.aircraft.push_back(crowd.aircraft[static_cast<std::size_t>(i)]);
    for (int i = 0; i < 5; ++i) crowd.aircraft.push_back(crowd.near({2'100'000'000, 2'100'000'000, 0}, 50'000));
    for (int i = 0; i < 5; ++i) {
        AircraftSnapshot skewed = crowd.near(centre, 500'000);
        skewed.orientation = AircraftOrientationBasis{{1'000'000, 0, 0}, {999'000, 40'000, 0}, {0, 0, 1'000'000}};
        crowd.aircraft.push_back(skewed);
    }
    std::vector<HitCandidate> candidates;
    for (const auto& a : crowd.aircraft) candidates.push_back(HitCandidate::of(a.aircraft_id, a));
    ASSERT_TRUE(std::ranges::any_of(candidates, [](const HitCandidate& c) { return c.screen < 0; }));

    HitCandidateIndex index;
    index.build(candidates);
    std::size_t near_total = 0, steps = 0;
    for (int shot = 0; shot < 20'000; ++shot) {
        const FixedVec3 from = shot % 2 == 0
                                   ? crowd.aircraft[static_cast<std::size_t>(shot / 2) % crowd.aircraft.size()].position
                                   : FixedVec3{centre.x + crowd.uniform(-600'000, 600'000),
                                               centre.y + crowd.uniform(-600'000, 600'000),
                                               centre.z + crowd.uniform(-600'000, 600'000)};
        const std::int32_t reach = shot % 10 == 0 ? 150'000 : 20'000;
        const FixedVec3 start{from.x + crowd.uniform(-30'000, 30'000), from.y + crowd.uniform(-30'000, 30'000),
                              from.z + crowd.uniform(-30'000, 30'000)};
        const FixedVec3 end{start.x + crowd.uniform(-reach, reach), start.y + crowd.uniform(-reach, reach),
                            start.z + crowd.uniform(-reach, reach)};
        const TracerBox box = TracerBox::of(start, end);
        const auto near = index.near(box);
        ASSERT_TRUE(std::ranges::is_sorted(near)) << shot;
        ASSERT_EQ(std::ranges::adjacent_find(near), near.end()) << shot;
        for (std::uint32_t i = 0; i < candidates.size(); ++i) {
            if (!box.passes_clear_of(candidates[i])) {
                ASSERT_TRUE(std::ranges::binary_search(near, i)) << "shot " << shot << " candidate " << i;
            }
        }
        if (box.step <= kScreenedStepMm) {
            near_total += near.size();
            ++steps;
        }
    }
    EXPECT_LT(near_total, steps * candidates.size() / 10);
}

// 300 aircraft 40 m apart on average, 2 km up, and 3,000 tracers among
// them, half of them close to an aircraft, some fired by the aircraft of the
// crowd: each tracer ends its step struck where the first of the nearest
// hits of a walk of every other live aircraft, in the table's order,
// strikes it, or flies on.
TEST(ProjectileSteps, ACrowdIsStruckAsAWalkOfEveryAircraftSays) {
    Crowd crowd;
    ClientState state = make_state();
    const FixedVec3 centre{0, 0, 2'000'000};
    for (int i = 0; i < 300; ++i) {
        AircraftSnapshot a = crowd.near(centre, 130'000);
        if (i % 50 == 7) a.status.crashed = true;
        if (i % 50 == 9) a.is_spawned = false;
        crowd.aircraft.push_back(a);
        state.aircraft[a.aircraft_id] = a;
    }
    for (int i = 0; i < 3'000; ++i) {
        LocalProjectile p;
        // Every other one starts within 8 m of an aircraft of the crowd,
        // which fired two of each three of them.
        const std::string close_to = "c" + std::to_string(i / 2 % 300);
        if (i % 3 != 0) p.owner_aircraft_id = i % 2 == 0 ? close_to : "c" + std::to_string(i % 300);
        const FixedVec3 from = i % 2 == 0 ? state.aircraft.at(close_to).position : centre;
        const std::int32_t spread = i % 2 == 0 ? 8'000 : 150'000;
        p.origin = p.previous_position = p.position = {from.x + crowd.uniform(-spread, spread),
                                                       from.y + crowd.uniform(-spread, spread),
                                                       from.z + crowd.uniform(-spread, spread)};
        p.velocity = {crowd.uniform(-900'000, 900'000), crowd.uniform(-900'000, 900'000),
                      crowd.uniform(-900'000, 900'000)};
        state.local_projectiles.push_back(p);
    }
    // Where each tracer's step ends when it strikes nothing.
    ClientState empty_sky = state;
    empty_sky.aircraft.clear();
    const assets::ClientRenderAssets flat{};
    empty_sky.advance_local_projectiles_for_replay_ticks(1, flat);
    const std::vector<LocalProjectile> before = state.local_projectiles;
    state.advance_local_projectiles_for_replay_ticks(1, flat);
    ASSERT_EQ(state.local_projectiles.size(), before.size());

    std::size_t struck = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const FixedVec3 start = before[i].position, end = empty_sky.local_projectiles[i].position;
        std::optional<std::pair<FixedVec3, std::int32_t>> first;
        for (const auto& [id, a] : state.aircraft) {
            if (!a.is_spawned || a.status.crashed || before[i].owner_aircraft_id == id) continue;
            const auto hit = aircraft_impact_point(start, end, a);
            if (hit && (!first || hit->second < first->second)) first = hit;
        }
        const LocalProjectile& p = state.local_projectiles[i];
        ASSERT_EQ(p.impact == ProjectileImpact::aircraft, first.has_value()) << i;
        ASSERT_EQ(p.position, first ? first->first : end) << i;
        struck += first.has_value();
    }
    EXPECT_GT(struck, 30u);
}

}  // namespace
}  // namespace zorv_client::state
