// The look-up of the aircraft near a tracer's step: it never leaves out an
// aircraft the step might strike, wherever the aircraft and the tracer are
// and however long the step, so that a crowd is struck exactly as a walk of
// every aircraft would strike it; and the budget that bounds a step's hit
// tests in every placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/zorv_client/state/rules_hit_test.hpp"
#include "tests/zorv_client/state/state_fixtures.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/state/weapons/hit_candidates.hpp"
#include "zorv_core/weapons.hpp"

namespace zorv_client::state {
namespace {

using namespace zorv_protocol;
using namespace testing;

// Whether some point of the segment lies within the candidate's screen, in
// exact rational arithmetic.
bool meets_screen(const TracerBox& box, const HitCandidate& c) {
    if (c.screen < 0) return true;
    const std::int64_t p[3] = {c.position.x, c.position.y, c.position.z};
    // The fractions of the segment inside the screen: lo_n / lo_d .. hi_n / hi_d.
    __int128 lo_n = 0, lo_d = 1, hi_n = 1, hi_d = 1;
    for (std::size_t a = 0; a < 3; ++a) {
        const __int128 s = box.start[a], d = box.end[a] - box.start[a];
        const __int128 low = p[a] - c.screen, high = p[a] + c.screen;
        if (d == 0) {
            if (s < low || s > high) return false;
            continue;
        }
        __int128 in_n = low - s, out_n = high - s, den = d;
        if (den < 0) {
            std::swap(in_n, out_n);
            in_n = -in_n;
            out_n = -out_n;
            den = -den;
        }
        if (in_n * lo_d > lo_n * den) lo_n = in_n, lo_d = den;
        if (out_n * hi_d < hi_n * den) hi_n = out_n, hi_d = den;
    }
    return lo_n * hi_d <= hi_n * lo_d;
}

struct Crowd {
    std::mt19937 random{17};
    std::vector<AircraftSnapshot> aircraft;

    std::int32_t uniform(std::int64_t low, std::int64_t high) {
        return static_cast<std::int32_t>(std::uniform_int_distribution<std::int64_t>(low, high)(random));
    }
    AttitudeMdeg any_attitude() {
        return {uniform(-90'000, 90'000), uniform(-180'000, 180'000), uniform(-180'000, 180'000)};
    }
    FixedVec3 around(const FixedVec3& centre, std::int64_t spread) {
        return {clamp_i32(centre.x + __int128{uniform(-spread, spread)}),
                clamp_i32(centre.y + __int128{uniform(-spread, spread)}),
                clamp_i32(centre.z + __int128{uniform(-spread, spread)})};
    }
    // An aircraft within `spread` of `centre` on each axis, turned any way.
    AircraftSnapshot near(const FixedVec3& centre, std::int64_t spread) {
        AircraftSnapshot a = testing::aircraft("c" + std::to_string(aircraft.size()), around(centre, spread));
        a.attitude = any_attitude();
        return a;
    }
    // A step of at most `reach` on each axis from a point within `spread`
    // of `from`.
    std::pair<FixedVec3, FixedVec3> step(const FixedVec3& from, std::int64_t spread, std::int64_t reach) {
        const FixedVec3 start = around(from, spread);
        return {start, around(start, reach)};
    }
};

// The places where a crowd and its tracers are put: around the origin, far
// out on an axis, at the corners of the world where the offsets saturate,
// and shooters far from the crowd.
const FixedVec3 kNearOrigin{1'000'000, -2'000'000, 1'500'000};
const FixedVec3 kFarOut{1'100'000'000, 0, 2'000'000};
const FixedVec3 kCorner{2'147'000'000, -2'147'000'000, 2'147'000'000};

// Candidates in crowds 1 km across around the origin, far out and at a
// corner of the world, several at one point, some with axes the screen
// cannot vouch for; steps of every length up to the longest advance,
// starting by an aircraft, anywhere in a crowd or far from every crowd.
// Every candidate whose screen the step meets is near it, each once, in
// ascending order; and the look-up leaves most of the crowd out of most
// steps, however long they are.
TEST(HitCandidateIndex, EveryCandidateWhoseScreenAStepMeetsIsNearIt) {
    Crowd crowd;
    for (const FixedVec3& centre : {kNearOrigin, kFarOut, kCorner})
        for (int i = 0; i < 150; ++i) crowd.aircraft.push_back(crowd.near(centre, 500'000));
    for (int i = 0; i < 5; ++i) crowd.aircraft.push_back(crowd.aircraft[static_cast<std::size_t>(i)]);
    for (int i = 0; i < 5; ++i) {
        AircraftSnapshot skewed = crowd.near(kNearOrigin, 500'000);
        skewed.orientation = AircraftOrientationBasis{{1'000'000, 0, 0}, {999'000, 40'000, 0}, {0, 0, 1'000'000}};
        crowd.aircraft.push_back(skewed);
    }
    std::vector<HitCandidate> candidates;
    for (const auto& a : crowd.aircraft) candidates.push_back(HitCandidate::of(a.aircraft_id, a));
    ASSERT_TRUE(std::ranges::any_of(candidates, [](const HitCandidate& c) { return c.screen < 0; }));

    HitCandidateIndex index;
    index.build(candidates);
    std::size_t near_total = 0, lookups_total = 0;
    constexpr int kShots = 20'000;
    for (int shot = 0; shot < kShots; ++shot) {
        const AircraftSnapshot& by = crowd.aircraft[static_cast<std::size_t>(shot) % crowd.aircraft.size()];
        const FixedVec3 from = shot % 3 == 0 ? by.position : shot % 3 == 1 ? kNearOrigin : kFarOut;
        const std::int64_t reach = shot % 10 == 0   ? kScreenedStepMm - 1
                                   : shot % 10 == 1 ? 400'000
                                   : shot % 10 == 2 ? 150'000
                                                    : 20'000;
        const auto [start, end] = crowd.step(from, shot % 3 == 0 ? 30'000 : 600'000, reach);
        const TracerBox box = TracerBox::of(start, end);
        const auto near = index.near(box);
        ASSERT_TRUE(std::ranges::is_sorted(near)) << shot;
        ASSERT_EQ(std::ranges::adjacent_find(near), near.end()) << shot;
        for (std::uint32_t i = 0; i < candidates.size(); ++i) {
            if (meets_screen(box, candidates[i])) {
                ASSERT_TRUE(std::ranges::binary_search(near, i)) << "shot " << shot << " candidate " << i;
            }
        }
        near_total += near.size();
        lookups_total += index.last_lookups();
    }
    EXPECT_LT(near_total, kShots * candidates.size() / 10);
    // The longest steps cross some 550 cells; most cross one to eight.
    EXPECT_LT(lookups_total, std::size_t{kShots} * 200);
}

// The screen never clears a step that the hit test strikes, wherever the
// two are: the aircraft and the step around the origin, far out, at a
// corner of the world (where the offsets saturate), or each in a different
// place; steps of every length up to the longest advance, many of them
// through the aircraft.
TEST(HitCandidateIndex, TheScreenNeverClearsAStepTheHitTestStrikes) {
    Crowd crowd;
    const FixedVec3 places[] = {kNearOrigin, kFarOut, kCorner, {-2'147'483'000, 2'147'483'000, -2'147'483'000}};
    std::size_t struck = 0, cleared = 0;
    for (int trial = 0; trial < 200'000; ++trial) {
        const FixedVec3& home = places[static_cast<std::size_t>(trial) % std::size(places)];
        const AircraftSnapshot a = crowd.near(home, 10'000);
        const HitCandidate c = HitCandidate::of(a.aircraft_id, a);
        const FixedVec3& away = places[static_cast<std::size_t>(trial / 7) % std::size(places)];
        const std::int64_t reach = trial % 5 == 0 ? kScreenedStepMm - 1 : trial % 5 == 1 ? 300'000 : 30'000;
        const auto [start, end] = crowd.step(trial % 2 == 0 ? a.position : away, trial % 2 == 0 ? 20'000 : 0, reach);
        const TracerBox box = TracerBox::of(start, end);
        const bool hit = exact_impact(start, end, a).has_value();
        struck += hit;
        if (box.passes_clear_of(c)) {
            ++cleared;
            ASSERT_FALSE(hit) << "trial " << trial;
        }
    }
    EXPECT_GT(struck, 1'000u);
    EXPECT_GT(cleared, 100'000u);
}

// A state whose aircraft are `crowd`, with `tracers` in flight.
ClientState state_of(const std::vector<AircraftSnapshot>& crowd, std::vector<LocalProjectile> tracers) {
    ClientState state = make_state();
    for (const AircraftSnapshot& a : crowd) state.aircraft[a.aircraft_id] = a;
    state.local_projectiles = std::move(tracers);
    return state;
}

// Where each tracer of `state` ends its next step when it strikes nothing.
std::vector<FixedVec3> unstruck_ends(const ClientState& state) {
    ClientState empty_sky = state;
    empty_sky.aircraft.clear();
    empty_sky.advance_local_projectiles_for_replay_ticks(1, assets::ClientRenderAssets{});
    std::vector<FixedVec3> ends;
    for (const LocalProjectile& p : empty_sky.local_projectiles) ends.push_back(p.position);
    return ends;
}

// Each tracer of `before`, stepped into `after`, ends struck where the
// first of the nearest hits of a walk of every other live aircraft strikes
// it, or flies on; the tracers struck.
std::size_t expect_struck_as_a_walk_says(const ClientState& before, const ClientState& after,
                                         const std::vector<FixedVec3>& ends) {
    EXPECT_EQ(after.local_projectiles.size(), before.local_projectiles.size());
    std::size_t struck = 0;
    for (std::size_t i = 0; i < before.local_projectiles.size() && i < after.local_projectiles.size(); ++i) {
        const LocalProjectile& tracer = before.local_projectiles[i];
        const FixedVec3 start = tracer.position, end = ends[i];
        std::optional<std::pair<FixedVec3, std::int32_t>> first;
        for (const auto& [id, a] : before.aircraft) {
            if (!a.is_spawned || a.status.crashed || tracer.owner_aircraft_id == id) continue;
            const auto hit = exact_impact(start, end, a);
            if (hit && (!first || hit->second < first->second)) first = hit;
        }
        const LocalProjectile& p = after.local_projectiles[i];
        EXPECT_EQ(p.impact == ProjectileImpact::aircraft, first.has_value()) << i;
        EXPECT_EQ(p.position, first ? first->first : end) << i;
        struck += first.has_value();
    }
    return struck;
}

// Crowds and their tracers in the placements that once sent every tracer to
// every aircraft, each within the hit-test budget: each tracer ends its
// step struck where the first of the nearest hits of a walk of every other
// live aircraft, in the table's order, strikes it, or flies on.
TEST(ProjectileSteps, ACrowdIsStruckAsAWalkOfEveryAircraftSays) {
    struct Placement {
        const char* name;
        FixedVec3 crowd_centre;
        std::int64_t crowd_spread;
        FixedVec3 tracers_from;  // where the tracers that do not start by an aircraft start
        std::int32_t speed;      // of each tracer on each axis, at most
        std::size_t least_struck;
    };
    const Placement placements[] = {
        // 300 aircraft 40 m apart on average, 2 km up, and 1,500 tracers.
        {"a crowd 2 km up", {0, 0, 2'000'000}, 130'000, {0, 0, 2'000'000}, 900'000, 15},
        // Tracers from 1,100 km out, beyond where the hit test's body
        // coordinates used to be vouched for.
        {"shooters far out", {0, 0, 2'000'000}, 130'000, kFarOut, 900'000, 8},
        // Rounds from aircraft at 20 km/s, stepping 330 m.
        {"fast rounds", {0, 0, 2'000'000}, 130'000, {0, 0, 2'000'000}, 20'000'000, 5},
        // A crowd at a corner of the world, where offsets saturate.
        {"a crowd at a corner", {2'147'000'000, -2'147'000'000, 1'000'000}, 130'000,
         {2'147'000'000, -2'147'000'000, 1'000'000}, 900'000, 15},
    };
    for (const Placement& place : placements) {
        SCOPED_TRACE(place.name);
        Crowd crowd;
        for (int i = 0; i < 300; ++i) {
            AircraftSnapshot a = crowd.near(place.crowd_centre, place.crowd_spread);
            if (i % 50 == 7) a.status.crashed = true;
            if (i % 50 == 9) a.is_spawned = false;
            crowd.aircraft.push_back(a);
        }
        std::vector<LocalProjectile> tracers;
        for (int i = 0; i < 1'500; ++i) {
            LocalProjectile p;
            // Every other one starts within 8 m of an aircraft of the crowd,
            // which fired two of each three of them.
            const std::size_t close_to = static_cast<std::size_t>(i / 2 % 300);
            if (i % 3 != 0) p.owner_aircraft_id = crowd.aircraft[i % 2 == 0 ? close_to : i % 300].aircraft_id;
            const FixedVec3 from = i % 2 == 0 ? crowd.aircraft[close_to].position : place.tracers_from;
            p.origin = p.previous_position = p.position = crowd.around(from, i % 2 == 0 ? 8'000 : 150'000);
            p.velocity = {crowd.uniform(-place.speed, place.speed), crowd.uniform(-place.speed, place.speed),
                          crowd.uniform(-place.speed, place.speed)};
            tracers.push_back(p);
        }
        const ClientState before = state_of(crowd.aircraft, std::move(tracers));
        ClientState after = before;
        const std::size_t work = after.advance_local_projectiles_for_replay_ticks(1, assets::ClientRenderAssets{});
        EXPECT_LT(work, kHitTestBudget) << "the placement must stay within the budget to be compared";
        EXPECT_GE(expect_struck_as_a_walk_says(before, after, unstruck_ends(before)), place.least_struck);
    }
}

// 1,000 aircraft at one point, each with four rounds about to pass through
// the others: every round would be tested against every aircraft. The
// step's hit tests stop at the budget (give or take the last round's), the
// rounds tested before it are struck exactly as a walk says, and the rest
// fly on untested; the six steps of a live frame share one budget.
TEST(ProjectileSteps, TheHitTestsOfAStepStopAtTheBudget) {
    std::vector<AircraftSnapshot> crowd;
    for (int i = 0; i < 1'000; ++i) crowd.push_back(testing::aircraft("p" + std::to_string(i), {0, 0, 2'000'000}));
    std::vector<LocalProjectile> rounds;
    for (int i = 0; i < 4'000; ++i) {
        LocalProjectile p;
        p.owner_aircraft_id = crowd[static_cast<std::size_t>(i) % crowd.size()].aircraft_id;
        p.origin = p.previous_position = p.position = {-20'000, 0, 2'000'000};
        p.velocity = {1'500'000, 0, 0};
        rounds.push_back(p);
    }
    const ClientState before = state_of(crowd, rounds);
    const std::vector<FixedVec3> ends = unstruck_ends(before);

    ClientState after = before;
    const std::size_t work = after.advance_local_projectiles_for_replay_ticks(1, assets::ClientRenderAssets{});
    // Each round looks at every aircraft (a cell or two), and tests all but
    // its owner: the budget lets the first few through, the last of them
    // past it.
    const std::size_t per_round = crowd.size() + (crowd.size() - 1) * kExactHitTestWork;
    EXPECT_LE(work, kHitTestBudget + per_round + 8 + rounds.size() + crowd.size());
    std::size_t tested = 0;
    while (tested < rounds.size() && after.local_projectiles[tested].impact) ++tested;
    EXPECT_GE(tested, kHitTestBudget / (per_round + 8));
    EXPECT_LE(tested, kHitTestBudget / per_round + 1);
    for (std::size_t i = 0; i < rounds.size(); ++i) {
        const LocalProjectile& p = after.local_projectiles[i];
        if (i < tested) {
            const auto first = exact_impact(before.local_projectiles[i].position, ends[i], crowd[i == 0 ? 1 : 0]);
            ASSERT_TRUE(first);
            EXPECT_EQ(p.impact, ProjectileImpact::aircraft) << i;
            EXPECT_EQ(p.position, first->first) << i;
        } else {
            EXPECT_FALSE(p.impact) << i;
            EXPECT_EQ(p.position, ends[i]) << i;
        }
    }

    // Six steps of one live frame: the budget spent by the first leaves none
    // for the others, whose rounds fly on through the crowd. Those struck in
    // the first step have lingered a step and gone.
    ClientState live = before;
    live.advance_local_projectiles_for_frame(Duration{100'000'000}, assets::ClientRenderAssets{});
    EXPECT_EQ(live.local_projectiles.size(), rounds.size() - tested);
    EXPECT_TRUE(std::ranges::none_of(live.local_projectiles, [](const LocalProjectile& p) { return p.impact.has_value(); }));
}

// 100 aircraft at one point, in the middle of a cell along x, and six
// groups of 400 rounds flying at them 100 m a step, one group passing
// through the crowd in each step of a live frame while the others lie in
// cells the crowd's screens do not reach. Replay ticks, each with a budget
// of its own, strike rounds of every group; the six steps of a live frame
// share one budget, which the first group spends: the frame strikes no more
// rounds than one step with a budget of its own.
TEST(ProjectileSteps, TheStepsOfALiveFrameShareOneBudgetThoughEachReachesACrowd) {
    constexpr std::int32_t kCentre = 32'768, kAltitude = 2'000'000, kStep = 100'000;
    constexpr int kGroups = 6, kGroupRounds = 400;
    std::vector<AircraftSnapshot> crowd;
    for (int i = 0; i < 100; ++i) crowd.push_back(testing::aircraft("p" + std::to_string(i), {kCentre, 0, kAltitude}));
    const HitCandidate one = HitCandidate::of(crowd[0].aircraft_id, crowd[0]);
    ASSERT_GT(one.screen, 0);
    ASSERT_LT(one.screen, kCentre) << "the crowd's screens must lie in one cell along x";
    std::vector<LocalProjectile> rounds;
    for (int group = 0; group < kGroups; ++group) {
        for (int i = 0; i < kGroupRounds; ++i) {
            LocalProjectile p;
            // Group g crosses the crowd in step g + 1, from half a step before it.
            p.origin = p.previous_position = p.position = {kCentre - kStep / 2 - group * kStep, 0, kAltitude};
            p.velocity = {kStep * 60, 0, 0};
            rounds.push_back(p);
        }
    }
    const ClientState before = state_of(crowd, rounds);
    const auto struck = [&](const ClientState& after) {
        return rounds.size() - static_cast<std::size_t>(std::ranges::count_if(
                                   after.local_projectiles, [](const LocalProjectile& p) { return !p.impact; }));
    };

    ClientState one_step = before;
    one_step.advance_local_projectiles_for_replay_ticks(1, assets::ClientRenderAssets{});
    const std::size_t one_budget = struck(one_step);
    ASSERT_GT(one_budget, 0u);
    ASSERT_LT(one_budget, static_cast<std::size_t>(kGroupRounds)) << "one step must spend its whole budget";

    ClientState six_ticks = before;
    six_ticks.advance_local_projectiles_for_replay_ticks(kGroups, assets::ClientRenderAssets{});
    EXPECT_GT(struck(six_ticks), (kGroups - 1) * one_budget) << "each step must reach the crowd";

    ClientState live = before;
    live.advance_local_projectiles_for_frame(Duration{100'000'000}, assets::ClientRenderAssets{});
    ASSERT_EQ(live.local_projectiles.front().age_steps, static_cast<std::uint32_t>(kGroups));
    EXPECT_EQ(struck(live), one_budget);
}

// A candidate whose screen is the single point `at`: it is entered in the
// cell of that point alone, so that a query finds it exactly when the walk
// looks that cell up.
HitCandidate cell_probe(const std::string& id, const FixedVec3& at) { return {&id, at, {}, 0, 0}; }

// The point of the segment at `x` on its axis `a`, each other coordinate
// rounded down (exactly).
FixedVec3 point_at(const FixedVec3& start, const FixedVec3& end, std::size_t a, std::int64_t at) {
    const std::array<std::int64_t, 3> s{start.x, start.y, start.z}, e{end.x, end.y, end.z};
    std::array<std::int64_t, 3> p{};
    for (std::size_t k = 0; k < 3; ++k) {
        if (k == a) {
            p[k] = at;
            continue;
        }
        const __int128 num = static_cast<__int128>(at - s[a]) * (e[k] - s[k]);
        const __int128 den = e[a] - s[a];
        __int128 q = num / den;
        if ((num % den != 0) && ((num < 0) != (den < 0))) --q;
        p[k] = static_cast<std::int64_t>(s[k] + q);
    }
    return {static_cast<std::int32_t>(p[0]), static_cast<std::int32_t>(p[1]), static_cast<std::int32_t>(p[2])};
}

// Steps whose other coordinates cross a cell border a fraction of a
// millimetre from where the step crosses one along its longest axis: the
// walk looks up the cell of every point of the step, each coordinate
// rounded down, the points just either side of the border among them (one
// slice in 65,536 has such a point).
TEST(HitCandidateIndex, TheWalkLooksUpTheCellOfAPointAFractionOfAMillimetreFromABorder) {
    constexpr std::int64_t kCell = 65'536;
    constexpr std::int32_t kZ = 2'000'000, kX = 5'000'000;
    struct Case {
        const char* name;
        FixedVec3 start, end;
        std::size_t axis;  // the longest
    };
    const Case cases[] = {
        // At x = 65,536 the other coordinate is half a millimetre short of
        // its border (65,535.5).
        {"y rising to its border just after x's", {55'536, 65'532, kZ}, {75'536, 65'539, kZ}, 0},
        {"the same step backwards", {75'536, 65'539, kZ}, {55'536, 65'532, kZ}, 0},
        {"y falling from its border just before x's", {55'536, 65'539, kZ}, {75'536, 65'532, kZ}, 0},
        {"below zero", {-75'536, -65'540, kZ}, {-55'536, -65'533, kZ}, 0},
        {"z along y", {kX, 55'536, 131'068}, {kX, 75'536, 131'075}, 1},
        {"y and z at once", {55'536, 65'532, 131'068}, {75'536, 65'539, 131'075}, 0},
        // A thousandth of a millimetre short (65,535.999) one millimetre
        // after the border.
        {"a thousandth short", {65'535, 65'535, kZ}, {66'535, 66'534, kZ}, 0},
        {"along z", {kX, 65'532, 55'536}, {kX, 65'539, 75'536}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::array<std::int64_t, 3> s{c.start.x, c.start.y, c.start.z}, e{c.end.x, c.end.y, c.end.z};
        const std::int64_t low = std::min(s[c.axis], e[c.axis]), high = std::max(s[c.axis], e[c.axis]);
        // The points a millimetre or two either side of each border the step
        // crosses on its axis, and its ends.
        std::vector<FixedVec3> points{c.start, c.end};
        for (std::int64_t border = ((low >> 16) + 1) * kCell; border <= high; border += kCell)
            for (std::int64_t at = border - 2; at <= border + 1; ++at)
                if (at >= low && at <= high) points.push_back(point_at(c.start, c.end, c.axis, at));
        ASSERT_GT(points.size(), 2u);
        // Beyond the probes, candidates far away, so that the index is used.
        static const std::string id = "probe";
        std::vector<HitCandidate> candidates;
        for (const FixedVec3& p : points) candidates.push_back(cell_probe(id, p));
        for (std::int32_t i = 0; i < 20; ++i) candidates.push_back(cell_probe(id, {1'000'000'000, i * 1'000'000, kZ}));
        HitCandidateIndex index;
        index.build(candidates);
        const auto near = index.near(TracerBox::of(c.start, c.end));
        ASSERT_LT(near.size(), candidates.size()) << "the far candidates must be left out";
        for (std::uint32_t i = 0; i < points.size(); ++i) {
            EXPECT_TRUE(std::ranges::binary_search(near, i))
                << "(" << points[i].x << ", " << points[i].y << ", " << points[i].z << ")";
        }
    }
}

}  // namespace
}  // namespace zorv_client::state
