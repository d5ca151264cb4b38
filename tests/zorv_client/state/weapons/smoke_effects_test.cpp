// Smoke puffs drawn from their hash, their life, crash plumes, the smoke of
// damaged aircraft, position trails and the replay jump's rebaseline. The
// expected hash values were worked out apart from this code.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/zorv_client/state/state_fixtures.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::state {
namespace {

using namespace zorv_protocol;
using namespace testing;

// Zero comes out as zero because the finaliser consists of shifted xors and multiplications. A
// hash state of 0 therefore survives it, and that is the result smoke_puff_seed turns into 1.
TEST(SmokeHash, Fmix32IsTheMurmurFinaliser) {
    EXPECT_EQ(fmix32(0), 0u);
    EXPECT_EQ(fmix32(1), 0x514E28B7u);
    EXPECT_EQ(fmix32(0x12345678u), 0xE37CD1BCu);
}

// The first argument is the number of puffs already present. The first check is the baseline and
// each of the next three changes a single input, so an input that dropped out of the hash would
// show up as a repeated 979,380,351.
TEST(SmokeHash, SeedsFollowPositionTickKindAndCount) {
    const FixedVec3 p{1'000, 2'000, 3'000};
    EXPECT_EQ(smoke_puff_seed(0, 100, SmokePuffKind::aircraft_smoke, p), 979'380'351u);
    EXPECT_EQ(smoke_puff_seed(3, 100, SmokePuffKind::aircraft_smoke, p), 3'108'770'370u);
    EXPECT_NE(smoke_puff_seed(0, 101, SmokePuffKind::aircraft_smoke, p), 979'380'351u);
    EXPECT_NE(smoke_puff_seed(0, 100, SmokePuffKind::crash_plume, p), 979'380'351u);
    // This position hashes to 0 at tick 0, which becomes 1.
    EXPECT_EQ(smoke_puff_seed(0, 0, SmokePuffKind::aircraft_smoke, {5, 7, -313'858'998}), 1u);
}

TEST(SmokeHash, APuffDrawsItsValuesFromItsSeed) {
    const SmokePuff puff = make_smoke_puff(979'380'351u, {1, 2, 3}, SmokePuffKind::aircraft_smoke, 5'000);
    EXPECT_EQ(puff.initial_size_mm, 3'180u);
    // A new puff starts at its initial size; size_mm changes later through ageing, while
    // initial_size_mm stays the base of the growth curve.
    EXPECT_EQ(puff.size_mm, 3'180u);
    EXPECT_EQ(puff.lifetime_ticks, 891u);
    EXPECT_EQ(puff.palette_rate, 964u);
    // The rise rate comes from the height, not the seed: 5,500 - 5,000 x 3 / 16 = 4,562.5, cut to
    // 4,562.
    EXPECT_EQ(puff.rise_rate_mm_per_s, 4'562);
    EXPECT_EQ(puff.initial_palette_index, 22u);
    EXPECT_EQ(puff.seed, 979'380'351u);
    EXPECT_EQ(puff.position, (FixedVec3{1, 2, 3}));

    // Seed 5,700 draws r1 mod 100 = 0 and r2 mod 25 = 0: the smallest burst,
    // (180 x 25 / 10) x 30 = 13,500 mm across.
    const SmokePuff burst = make_smoke_puff(5'700, {}, SmokePuffKind::crash_burst, 0);
    // The initial size is half the burst's width: 13,500 / 2 = 6,750.
    EXPECT_EQ(burst.initial_size_mm, 6'750u);
    EXPECT_EQ(burst.initial_palette_index, 16u);
}

TEST(SmokeHash, LowSmokeClimbsFast) {
    struct Case {
        std::int32_t height;
        std::int32_t rise;
    };
    // The rate falls in a straight line from 5,500 at the ground to 1,000 at 24,000 mm, for
    // example 5,500 - 8,000 x 3 / 16 = 4,000. The outer rows hold the clamps: unclamped, -500
    // would give more than 5,500 and 30,000 would turn the rise into a sinking.
    const Case cases[] = {{-500, 5'500}, {0, 5'500}, {8'000, 4'000}, {24'000, 1'000}, {30'000, 1'000}};
    for (const Case& c : cases) {
        EXPECT_EQ(make_smoke_puff(2, {}, SmokePuffKind::crash_plume, c.height).rise_rate_mm_per_s, c.rise) << c.height;
    }
}

// The size is worked out from the initial size and the age, not from the previous size, so a puff
// can be set to an age directly without stepping it there.
TEST(SmokePuffs, GrowForFourSecondsThenShrink) {
    struct Case {
        std::uint32_t age_after;
        std::uint16_t size;
    };
    // Growth is 2,800 mm over 240 ticks, so one tick gives 2,700 + 11.67, cut to 2,711. After that
    // 10 mm go per tick: 5,500 - 360 x 10 = 1,900 at tick 600. At tick 790 the sum reaches 0, and
    // the size is held at 1 from there on.
    const Case cases[] = {{1, 2'711}, {239, 5'488}, {240, 5'500}, {600, 1'900}, {790, 1}, {900, 1}};
    for (const Case& c : cases) {
        SmokePuff puff;
        puff.initial_size_mm = 2'700;
        // Ageing raises the age first and then computes the size from the new age, hence one less
        // here.
        puff.age_ticks = c.age_after - 1;
        age_smoke_puff(puff);
        EXPECT_EQ(puff.size_mm, c.size) << c.age_after;
    }
}

// Positions are whole millimetres, so the part of the rise that doesn't divide by 60 is carried in
// rise_remainder. The first step gives 1,000 / 60 = 16 with 40 left, the second 1,040 / 60 = 17
// with 20 left. Without the carry, 60 steps would climb 960 mm instead of 1,000.
TEST(SmokePuffs, RiseInSixtiethsAndLighten) {
    SmokePuff puff;
    puff.rise_rate_mm_per_s = 1'000;
    puff.palette_rate = 972;
    puff.initial_palette_index = 22;
    age_smoke_puff(puff);
    EXPECT_EQ(puff.position.z, 16);
    EXPECT_EQ(puff.rise_remainder, 40);
    age_smoke_puff(puff);
    EXPECT_EQ(puff.position.z, 33);
    EXPECT_EQ(puff.rise_remainder, 20);
    for (int i = 0; i < 58; ++i) age_smoke_puff(puff);
    EXPECT_EQ(puff.position.z, 1'000);
    EXPECT_EQ(puff.rise_remainder, 0);
    EXPECT_EQ(puff.palette_index, 22u);  // 60 x 972 / 60,000 rounds down to 0
    // The palette index follows from the age alone, so jumping the age is enough; the next call
    // makes it 7,001.
    puff.age_ticks = 7'000;
    age_smoke_puff(puff);
    EXPECT_EQ(puff.palette_index, 135u);  // 22 + 7,001 x 972 / 60,000

    SmokePuff sinking;
    // Division truncates towards zero and the remainder keeps the sign: -90 / 60 is -1 with -30
    // left over.
    sinking.rise_rate_mm_per_s = -90;
    age_smoke_puff(sinking);
    EXPECT_EQ(sinking.position.z, -1);
    EXPECT_EQ(sinking.rise_remainder, -30);
}

TEST(SmokePuffs, TheNewest540Stay) {
    ClientState state = make_state();
    // The x coordinate numbers the puffs. The 541st exceeds the limit, and the puff dropped is the
    // oldest at the front, number 0.
    for (std::int32_t i = 0; i < 541; ++i) state.spawn_smoke_puff({i, 0, 0}, SmokePuffKind::aircraft_smoke, 0);
    ASSERT_EQ(state.smoke_puffs.size(), 540u);
    EXPECT_EQ(state.smoke_puffs.front().position.x, 1);
    EXPECT_EQ(state.smoke_puffs.back().position.x, 540);
}

TEST(SmokePuffs, DieAtTheirLifetime) {
    ClientState state = make_state();
    state.spawn_smoke_puff({}, SmokePuffKind::aircraft_smoke, 0);
    const std::uint32_t lifetime = state.smoke_puffs[0].lifetime_ticks;
    // This runs lifetime - 1 steps. The puff must still be there afterwards and go on the very
    // next step, which pins the limit to the exact tick.
    for (std::uint32_t t = 1; t < lifetime; ++t) state.step_smoke_effects();
    ASSERT_EQ(state.smoke_puffs.size(), 1u);
    state.step_smoke_effects();
    EXPECT_TRUE(state.smoke_puffs.empty());
}

TEST(CrashPlumes, BurstAtTheHashedPositions) {
    ClientState state = make_state();
    // The tick feeds the hash, so it has to be set before the plume is spawned; another tick would
    // scatter the bursts elsewhere.
    state.tick = 77;
    state.spawn_crash_plume_at("b1", {1'000, 2'000, 3'000});
    ASSERT_EQ(state.crash_plumes.size(), 1u);
    EXPECT_EQ(state.crash_plumes[0], (CrashPlume{"b1", {1'000, 2'000, 3'000}, 0, 60}));
    const std::vector<FixedVec3> expected{
        {1'983, 2'031, 3'275}, {466, 1'109, 4'728}, {1'119, 2'503, 3'880}, {589, 1'362, 3'340}, {1'270, 2'192, 4'386}};
    ASSERT_EQ(state.smoke_puffs.size(), 5u);
    for (std::size_t j = 0; j < 5; ++j) {
        // The order matters as well as the places, because each burst is appended before the next
        // one is seeded and so changes the count that goes into that seed.
        EXPECT_EQ(state.smoke_puffs[j].position, expected[j]) << j;
        EXPECT_EQ(state.smoke_puffs[j].kind, SmokePuffKind::crash_burst);
        // Each puff's own seed counts the puffs before it.
        EXPECT_EQ(state.smoke_puffs[j].seed,
                  smoke_puff_seed(static_cast<std::uint32_t>(j), 77, SmokePuffKind::crash_burst, expected[j]));
    }
}

// Whether a puff of this kind was born in the last step (puffs are aged
// before new ones are spawned).
bool puff_born(const ClientState& state, SmokePuffKind kind) {
    // Age 0 marks a newborn because older puffs have been aged at least once by the time the step
    // ends. Spawning before ageing would make this miss them.
    return std::ranges::any_of(state.smoke_puffs, [&](const SmokePuff& p) { return p.kind == kind && p.age_ticks == 0; });
}

// The ticks (1-based) at which a plume born at tick 0 puffs, in `ticks` steps.
std::vector<std::uint32_t> plume_puff_ticks(ClientState& state, std::uint32_t ticks) {
    // Ticks are counted from this call, and the state is left advanced by all the steps, so
    // callers can go on to check what remains of it.
    std::vector<std::uint32_t> out;
    for (std::uint32_t t = 1; t <= ticks; ++t) {
        state.step_smoke_effects();
        if (puff_born(state, SmokePuffKind::crash_plume)) out.push_back(t);
    }
    return out;
}

// A plume without a wreck ends at tick 600 before it can puff again, which is why the list stops
// at 540. With a crashed aircraft of the same id it outlives that limit: 720 / 60 = 12 puffs.
TEST(CrashPlumes, BurnSixHundredTicksOrWhileTheWreckLies) {
    ClientState state = make_state();
    state.crash_plumes.push_back({"gone", {0, 0, 0}, 0, 60});
    EXPECT_EQ(plume_puff_ticks(state, 700),
              (std::vector<std::uint32_t>{60, 120, 180, 240, 300, 360, 420, 480, 540}));
    EXPECT_TRUE(state.crash_plumes.empty());

    ClientState wreck = make_state();
    AircraftSnapshot b1 = aircraft("b1");
    b1.status.crashed = true;
    wreck.aircraft["b1"] = b1;
    wreck.crash_plumes.push_back({"b1", {0, 0, 0}, 0, 60});
    EXPECT_EQ(plume_puff_ticks(wreck, 720).size(), 12u);
    ASSERT_EQ(wreck.crash_plumes.size(), 1u);
    // The plume is already past 600 ticks, so losing the wreck ends it on the next step.
    wreck.aircraft.erase("b1");
    wreck.step_smoke_effects();
    EXPECT_TRUE(wreck.crash_plumes.empty());
}

// The ticks (1-based) at which a smoking aircraft puffs, in `ticks` steps.
std::vector<std::uint32_t> smoke_ticks(ClientState& state, std::uint32_t ticks) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t t = 1; t <= ticks; ++t) {
        state.step_smoke_effects();
        if (puff_born(state, SmokePuffKind::aircraft_smoke)) out.push_back(t);
    }
    return out;
}

// The speed is the sum of the absolute components, so 50,000 and -16,670 count as 66,670. The puff
// interval shrinks as k grows: 4 x 10 and 20 x 2 both come to 40, and 60 passes that in a single
// tick. A standing aircraft still has k = 4.
TEST(AircraftSmoke, FasterAircraftPuffMoreOften) {
    struct Case {
        FixedVec3 velocity;
        std::vector<std::uint32_t> puffs;
    };
    const Case cases[] = {
        {{0, 0, 0}, {10, 20, 30}},                  // k = 4: every 10 ticks
        {{50'000, -16'670, 0}, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}},  // k = 20: every 2 ticks
        {{150'000, 0, -50'000}, {}},                // 200,000 mm/s, k = 60: every tick
    };
    for (const Case& c : cases) {
        ClientState state = make_state();
        AircraftSnapshot b1 = aircraft("b1", {0, 0, 5'000});
        b1.status.smoke_present = true;
        b1.linear_velocity = c.velocity;
        state.aircraft["b1"] = b1;
        const auto ticks = smoke_ticks(state, 30);
        // An empty list stands for a puff on each of the 30 ticks, not for none.
        if (c.puffs.empty()) {
            EXPECT_EQ(ticks.size(), 30u);
        } else {
            EXPECT_EQ(ticks, c.puffs) << c.velocity.x;
        }
    }
}

TEST(AircraftSmoke, KindsPlacesAndStops) {
    ClientState state = make_state();
    join_and_fly(state);
    AircraftSnapshot& a1 = state.aircraft.at("a1");
    a1.position = {1, 2, 3};
    // Height above ground and position.z are set far apart on purpose: 30,000 gives a rise of
    // 1,000, whereas taking z = 3 would give nearly 5,500.
    a1.height_above_ground_mm = 30'000;
    a1.status.smoke_present = true;
    a1.status.fatal = true;
    AircraftSnapshot b1 = aircraft("b1", {7, 8, 9});
    b1.status.smoke_present = true;
    state.aircraft["b1"] = b1;
    // With this configuration set, a remote aircraft's puff becomes a pending event instead of
    // going straight into smoke_puffs, as it does in the test above.
    state.set_remote_aircraft_presentation_config(RemoteAircraftPresentationConfig{});
    state.tick = 400;
    for (int i = 0; i < 10; ++i) state.step_smoke_effects();

    // The own aircraft puffs at once; the remote one when its presentation
    // reaches the tick.
    ASSERT_EQ(state.smoke_puffs.size(), 1u);
    EXPECT_EQ(state.smoke_puffs[0].kind, SmokePuffKind::fatal_aircraft_smoke);
    EXPECT_EQ(state.smoke_puffs[0].position, (FixedVec3{1, 2, 3}));
    EXPECT_EQ(state.smoke_puffs[0].rise_rate_mm_per_s, 1'000);
    EXPECT_EQ(state.pending_remote_presentation_events,
              (std::deque<PendingRemotePresentationEvent>{{PendingRemotePresentationEvent::Smoke{"b1", 400, 0, 0}}}));

    // A crashed or no longer smoking aircraft loses its counter; one that
    // left the map too.
    state.aircraft.at("a1").status.crashed = true;
    // The own aircraft still has smoke_present set, so its counter goes because of the crash
    // alone.
    state.aircraft.at("b1").status.smoke_present = false;
    state.step_smoke_effects();
    EXPECT_TRUE(state.smoke_emitters.empty());
    state.smoke_emitters["gone"] = 3;
    state.step_smoke_effects();
    EXPECT_TRUE(state.smoke_emitters.empty());
}

TEST(Trails, TheLast18PositionsWithoutRepeats) {
    ClientState state = make_state();
    state.aircraft["b1"] = aircraft("b1", {0, 0, 0});
    state.aircraft_trails["gone"] = {{1, 1, 1}};
    state.refresh_trails_from_aircraft();
    state.refresh_trails_from_aircraft();  // standing still adds nothing
    EXPECT_FALSE(state.aircraft_trails.contains("gone"));
    EXPECT_EQ(state.aircraft_trails.at("b1"), (std::vector<FixedVec3>{{0, 0, 0}}));
    // With the starting point, 21 positions pass through the trail. The limit of 18 drops 0, 1 and
    // 2 from the front.
    for (std::int32_t x = 1; x <= 20; ++x) {
        state.aircraft.at("b1").position.x = x;
        state.refresh_trails_from_aircraft();
    }
    // Held by reference so that the address can be compared below: trail_for_aircraft hands out
    // the stored vector, not a copy.
    const auto& trail = state.aircraft_trails.at("b1");
    ASSERT_EQ(trail.size(), 18u);
    EXPECT_EQ(trail.front().x, 3);
    EXPECT_EQ(trail.back().x, 20);

    // The presented trail wins, even when shorter.
    EXPECT_EQ(state.trail_for_aircraft("b1"), &trail);
    state.presented_trails["b1"] = {{5, 5, 5}};
    ASSERT_NE(state.trail_for_aircraft("b1"), nullptr);
    EXPECT_EQ(state.trail_for_aircraft("b1")->size(), 1u);
    EXPECT_EQ(state.trail_for_aircraft("c1"), nullptr);
}

// Each transient container is filled first, so that finding it empty afterwards means the
// rebaseline cleared it.
TEST(ReplayJump, TransientEffectsAreRebaselined) {
    ClientState state = make_state();
    join_and_fly(state);
    AircraftSnapshot b1 = aircraft("b1");
    b1.primary_fire_count = 40;
    b1.ground_contact_probe_mask = 3;
    state.aircraft["b1"] = b1;
    state.local_projectiles.emplace_back();
    state.spawn_bomb_impact_decal({});
    state.unconfirmed_bomb_impacts.push_back({"a1", {}, 0});
    state.local_projectile_step_accumulator = Duration{5};
    state.pending_remote_projectile_spawns.push_back({"b1", 1, 1, 0, CombatWeaponKind::primary});
    state.pending_remote_presentation_events.push_back({PendingRemotePresentationEvent::Crash{"b1", 1}});
    state.combat_feedback_cues.push_back({CombatFeedbackCueKind::Hit, 0});
    state.spawn_smoke_puff({}, SmokePuffKind::aircraft_smoke, 0);
    state.aircraft_trails["b1"] = {{1, 2, 3}};

    state.rebaseline_replay_transient_effects();
    EXPECT_TRUE(state.local_projectiles.empty());
    EXPECT_TRUE(state.bomb_impact_decals.empty());
    EXPECT_TRUE(state.unconfirmed_bomb_impacts.empty());
    EXPECT_EQ(state.local_projectile_step_accumulator.count(), 0);
    EXPECT_TRUE(state.pending_remote_projectile_spawns.empty());
    EXPECT_TRUE(state.pending_remote_presentation_events.empty());
    EXPECT_TRUE(state.combat_feedback_cues.empty());
    // The remote aircraft's present count of 40 becomes the baseline, so rounds fired before the
    // jump don't count as new. The own aircraft gets no entry.
    EXPECT_EQ(state.remote_fire_counts, (IdMap<RemoteFireCounts>{{"b1", {40, 0}}}));
    EXPECT_EQ(state.ground_contact_audio.at("b1"), (GroundContactAudioState{true, 3}));
    // Smoke and trails are left to the snapshot the replay applies.
    EXPECT_EQ(state.smoke_puffs.size(), 1u);
    EXPECT_EQ(state.aircraft_trails.size(), 1u);
}

}  // namespace
}  // namespace zorv_client::state
