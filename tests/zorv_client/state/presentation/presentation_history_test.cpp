// The history of one aircraft: what it keeps, how often it is updated, and
// where it is drawn at a fractional tick and in one frame's presentation step.
#include "zorv_client/state/presentation/presentation_history.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zorv_client::presentation {
namespace {

using namespace std::chrono_literals;
using zorv_protocol::AircraftSnapshot;
using zorv_protocol::FixedVec3;

// Spawned by default, so that pushing plain records one after another isn't a change of life. It
// carries no explicit basis either.
AircraftSnapshot record(FixedVec3 position = {}, FixedVec3 velocity = {}) {
    AircraftSnapshot a;
    a.aircraft_id = "r1";
    a.is_spawned = true;
    a.position = position;
    a.linear_velocity = velocity;
    return a;
}

// The records are all alike. Only their ticks matter to the tests that use this.
AircraftHistory history_of(std::initializer_list<std::uint32_t> ticks) {
    AircraftHistory h;
    for (std::uint32_t t : ticks) h.push(record(), t);
    return h;
}

std::vector<std::uint32_t> ticks_of(const AircraftHistory& h) {
    std::vector<std::uint32_t> out;
    for (const auto& s : h.samples) out.push_back(s.tick);
    return out;
}

// The return value is true when a sample is refused. Equal or older ticks are refused, so the
// samples stay in strict tick order, which the search between two samples depends on. Past 32 the
// oldest goes: of ticks 1 to 40, 9 to 40 remain.
TEST(AircraftHistory, KeepsStrictlyNewerSamplesUpTo32) {
    AircraftHistory h;
    EXPECT_FALSE(h.push(record(), 10));
    EXPECT_FALSE(h.push(record(), 12));
    EXPECT_TRUE(h.push(record(), 12));
    EXPECT_TRUE(h.push(record(), 11));
    EXPECT_EQ(ticks_of(h), (std::vector<std::uint32_t>{10, 12}));

    AircraftHistory full;
    for (std::uint32_t t = 1; t <= 40; ++t) full.push(record(), t);
    ASSERT_EQ(full.samples.size(), 32u);
    EXPECT_EQ(full.samples.front().tick, 9u);
    EXPECT_EQ(full.samples.back().tick, 40u);
}

// The reset tick marks the latest change of spawned, fatal or crashed, in either direction. The
// first sample has nothing to differ from and sets none.
TEST(AircraftHistory, SemanticResets) {
    AircraftHistory h;
    h.push(record(), 1);
    AircraftSnapshot smoke = record();
    smoke.status.smoke_present = true;
    h.push(smoke, 2);
    EXPECT_FALSE(h.semantic_reset_tick);
    AircraftSnapshot gone = record();
    gone.is_spawned = false;
    h.push(gone, 3);
    EXPECT_EQ(h.semantic_reset_tick, 3u);
    h.push(record(), 4);  // back: another reset
    EXPECT_EQ(h.semantic_reset_tick, 4u);
    AircraftSnapshot dead = record();
    dead.status.fatal = true;
    h.push(dead, 5);
    EXPECT_EQ(h.semantic_reset_tick, 5u);
    // The record was fatal already. Gaining the crash is a further change and moves the mark
    // again.
    dead.status.crashed = true;
    h.push(dead, 6);
    EXPECT_EQ(h.semantic_reset_tick, 6u);
    // Like smoke, these flags change how the aircraft looks but not whether it is alive, so the
    // mark stays at 6.
    dead.status.trigger_active = dead.status.damage_present = true;
    h.push(dead, 7);
    EXPECT_EQ(h.semantic_reset_tick, 6u);
}

// A record with every field away from its default; `odd` ones leave out
// what may be left out and set every bit the others clear.
AircraftSnapshot full_record(bool odd) {
    // The sign flips every signed field, which shows a storage that would lose it. The unsigned
    // fields take values at or near the top of their range for the same reason.
    const std::int32_t k = odd ? -1 : 1;
    AircraftSnapshot a;
    a.aircraft_id = "aircraft-0123456789abcdef0123456789abcdef01";
    a.pilot_id = "player-0123456789abcdef0123456789abcdef0123";
    a.aircraft_type = zorv_protocol::AircraftType::family_c;
    a.aircraft_profile_id = "aircraft/type_b";
    a.is_spawned = !odd;
    a.position = {k * 1, k * 2, k * 3};
    // These rows are no unit vectors and don't match the attitude, so they only come back if the
    // basis is stored and not worked out again.
    if (!odd) a.orientation = zorv_protocol::AircraftOrientationBasis{{4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    a.attitude = {k * 13, k * 14, k * 15};
    a.linear_velocity = {k * 16, k * 17, k * 18};
    a.angular_velocity = {k * 19, k * 20, k * 21};
    a.controls = {static_cast<std::int16_t>(k * 22), static_cast<std::int16_t>(k * 23),
                  static_cast<std::int16_t>(k * 24), odd ? std::uint16_t{65'535} : std::uint16_t{300}};
    a.height_above_ground_mm = k * 26;
    a.ground_contact_probe_mask = odd ? 0xff : 0x0f;
    // The two records have opposite values in each flag, so two flags that were swapped or shared
    // would show.
    a.status = {odd, !odd, odd, !odd, odd};
    a.primary_fire_count = odd ? UINT32_MAX : 28;
    a.primary_ammo_remaining = odd ? 65'535 : 29;
    a.secondary_release_count = odd ? UINT32_MAX - 1 : 30;
    a.fuel_remaining_milli = k * 31;
    a.bombs_remaining = odd ? 255 : 32;
    a.ignition_on = odd;
    a.engine_spool_power_milli = k * 33;
    if (!odd) a.applied_input_seq = 0;  // a 0 that was sent is kept as sent
    return a;
}

// Samples are stored in their own form and turned back into records on demand. Any field missed on
// the way in or out would make these whole-record comparisons fail.
TEST(AircraftHistory, EveryFieldOfARecordComesBackAsReceived) {
    AircraftHistory h;
    const AircraftSnapshot a = full_record(false);
    const AircraftSnapshot b = full_record(true);
    h.push(a, 5);
    h.push(b, 9);
    EXPECT_EQ(h.record_at(0), a);
    EXPECT_EQ(h.record_at(1), b);
    EXPECT_EQ(h.sample_at_fractional_tick(3, 5.0), a);
    EXPECT_EQ(h.sample_at_fractional_tick(3, 9.0), b);
    EXPECT_EQ(h.samples[1].status(), b.status);
    EXPECT_EQ(h.samples[0].orientation_basis(), *a.orientation);
    // This record left out its basis, so the sample has to derive the same one from the attitude
    // as the record does.
    EXPECT_EQ(h.samples[1].orientation_basis(), b.orientation_basis());
    // Between two samples (of a life change) the older is shown whole; between
    // two alike, every field that is not blended is the older one's.
    EXPECT_EQ(h.sample_at_fractional_tick(3, 7.0), a);
    // The same life as the sample before it, so the two may be blended. It differs in one blended
    // field and in two that aren't.
    AircraftSnapshot alike = b;
    alike.position.x = 4'001;
    alike.fuel_remaining_milli = 0;
    alike.applied_input_seq = 7;
    h.push(alike, 13);
    AircraftSnapshot between = *h.sample_at_fractional_tick(3, 11.0);
    EXPECT_NE(between.position, b.position);
    // With the blended position put back, the rest must equal the older sample: its fuel and its
    // missing input sequence, not the newer values.
    between.position = b.position;
    EXPECT_EQ(between, b);
}

AircraftSnapshot flown_by(std::string pilot, std::string profile = "aircraft/type_a",
                          zorv_protocol::AircraftType type = zorv_protocol::AircraftType::launch) {
    AircraftSnapshot a = record();
    a.pilot_id = std::move(pilot);
    a.aircraft_profile_id = std::move(profile);
    a.aircraft_type = type;
    return a;
}

// Goes through record_at, because a sample's identity may be kept outside the sample.
std::vector<std::string> pilots_of(const AircraftHistory& h) {
    std::vector<std::string> out;
    for (std::size_t k = 0; k < h.samples.size(); ++k) out.push_back(h.record_at(k).pilot_id);
    return out;
}

// The history holds one current identity and a list of earlier ones, each stored once for a run of
// samples that share it. Every sample still has to answer with the identity it came with.
TEST(AircraftHistory, SamplesKeepTheIdentityTheyWereReceivedWith) {
    AircraftHistory h;
    h.push(flown_by("p1"), 10);
    h.push(flown_by("p1"), 11);
    EXPECT_TRUE(h.earlier_identities.empty());  // kept once
    h.push(flown_by("p1", "aircraft/type_b"), 12);
    h.push(flown_by("p2", "aircraft/type_b", zorv_protocol::AircraftType::family_b), 13);
    h.push(flown_by("p1"), 14);
    EXPECT_EQ(pilots_of(h), (std::vector<std::string>{"p1", "p1", "p1", "p2", "p1"}));
    EXPECT_EQ(h.record_at(2).aircraft_profile_id, "aircraft/type_b");
    EXPECT_EQ(h.record_at(3).aircraft_type, zorv_protocol::AircraftType::family_b);
    EXPECT_EQ(h.record_at(4).aircraft_profile_id, "aircraft/type_a");
    // The first pair, "p1" with type_b and "p2" with type_b. The return to the first pair at tick
    // 14 is a new current identity and isn't joined with the old entry.
    EXPECT_EQ(h.earlier_identities.size(), 3u);
    // Between two samples, and held or moved on at either end: the identity
    // of the sample the result is built from.
    EXPECT_EQ(h.sample_at_fractional_tick(3, 12.5)->aircraft_profile_id, "aircraft/type_b");
    EXPECT_EQ(h.sample_at_fractional_tick(3, 13.5)->pilot_id, "p2");
    EXPECT_EQ(h.sample_at_fractional_tick(3, 20.0)->pilot_id, "p1");
    EXPECT_EQ(h.sample_at_fractional_tick(3, 1.0)->pilot_id, "p1");

    // An identity goes with the last sample received with it.
    for (std::uint32_t t = 15; t < 15 + 29; ++t) h.push(flown_by("p1"), t);
    EXPECT_EQ(h.samples.front().tick, 12u);
    EXPECT_EQ(h.earlier_identities.size(), 2u);
    h.push(flown_by("p1"), 44);
    EXPECT_EQ(h.earlier_identities.size(), 1u);
    h.push(flown_by("p1"), 45);
    EXPECT_TRUE(h.earlier_identities.empty());
    EXPECT_EQ(pilots_of(h), std::vector<std::string>(32, "p1"));

    // Reconciling gives every sample the record's identity.
    h.push(flown_by("p2"), 46);
    h.reconcile_identity(flown_by("p3", "aircraft/type_b"));
    EXPECT_TRUE(h.earlier_identities.empty());
    EXPECT_EQ(pilots_of(h), std::vector<std::string>(32, "p3"));
    EXPECT_EQ(h.record_at(0).aircraft_profile_id, "aircraft/type_b");
    // A history without samples names nothing.
    AircraftHistory empty;
    // Must not store the given identity, as an empty history would then no longer equal a new one.
    empty.reconcile_identity(flown_by("p3"));
    EXPECT_EQ(empty, AircraftHistory{});
}

TEST(AircraftHistory, EveryIdentityDifferent) {
    // The most a history keeps: each sample received with a pilot and
    // profile of its own.
    AircraftHistory h;
    for (std::uint32_t t = 0; t < 40; ++t) h.push(flown_by("p" + std::to_string(t), "f" + std::to_string(t)), t);
    // The newest sample uses the current identity, so only the other 31 need an entry.
    EXPECT_EQ(h.earlier_identities.size(), kHistoryCapacity - 1);
    // The memory is bounded too: the list may not allocate beyond the number of samples.
    EXPECT_LE(h.earlier_identities.capacity(), kHistoryCapacity);
    for (std::size_t k = 0; k < h.samples.size(); ++k) {
        // 40 were pushed and 32 kept, so the first one left is number 8.
        EXPECT_EQ(h.record_at(k).pilot_id, "p" + std::to_string(k + 8));
        EXPECT_EQ(h.record_at(k).aircraft_profile_id, "f" + std::to_string(k + 8));
    }
}

// The interval is the median of the gaps between samples, so one long pause doesn't pass for a
// slow update rate. It takes two samples to have a gap. With an even number of gaps the larger
// middle one counts: 3, 1, 6, 2 sorted is 1, 2, 3, 6 and gives 3.
TEST(AircraftHistory, ObservedInterval) {
    const struct {
        AircraftHistory h;
        std::optional<std::uint32_t> interval;
    } cases[] = {
        {history_of({}), std::nullopt},
        {history_of({7}), std::nullopt},
        {history_of({10, 15}), 5},
        {history_of({0, 1, 2, 11}), 1},   // 1, 1, 9
        {history_of({0, 2, 8}), 6},       // 2, 6: the upper median
        {history_of({0, 3, 4, 10, 12}), 3},  // 3, 1, 6, 2
    };
    for (const auto& c : cases) EXPECT_EQ(c.h.observed_interval_ticks(), c.interval);
}

// Slower updates need a longer delay, so that a later sample is usually there to blend towards. Up
// to an interval of 3 the base delay is used. Medium gives one and a half intervals rounded up, 5
// to 8, with a limit of 18. Far gives two, 12 to 24, with a limit of 45. A longer base wins up to
// those limits, as in 4 with 7.
TEST(AircraftHistory, LevelOfDetailTiersAndDelays) {
    EXPECT_EQ(tier_for_interval(std::nullopt), PresentationLodTier::near);
    EXPECT_EQ(tier_for_interval(3), PresentationLodTier::near);
    EXPECT_EQ(tier_for_interval(4), PresentationLodTier::medium);
    EXPECT_EQ(tier_for_interval(8), PresentationLodTier::medium);
    EXPECT_EQ(tier_for_interval(9), PresentationLodTier::far);
    const struct {
        std::optional<std::uint32_t> interval;
        std::uint32_t base;
        std::uint32_t want;
    } cases[] = {
        {std::nullopt, 5, 5}, {2, 5, 5}, {5, 5, 8}, {4, 7, 7}, {6, 20, 18}, {8, 5, 12},
        {12, 5, 24},          {30, 5, 45}, {9, 50, 45}, {UINT32_MAX, 5, 45},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desired_delay_ticks(c.interval, c.base), c.want) << c.interval.value_or(0) << " " << c.base;
    }
    // A time limit is rounded up to whole ticks at exactly 60 a second: 50 ms is 3, and just over
    // one tick is already 2. The largest duration has to stop at UINT32_MAX and not overflow.
    EXPECT_EQ(max_extrapolation_ticks(50ms), 3u);
    EXPECT_EQ(max_extrapolation_ticks(0ms), 0u);
    EXPECT_EQ(max_extrapolation_ticks(16'666'667ns), 2u);
    EXPECT_EQ(max_extrapolation_ticks(Duration::max()), UINT32_MAX);
    // Delays are rounded to the nearest tick: 83 ms is 4.98 ticks and gives 5, 17 ms is 1.02 and
    // gives 1.
    EXPECT_EQ(delay_ms_to_ticks(83), 5u);
    EXPECT_EQ(delay_ms_to_ticks(17), 1u);
}

// On a sample's own tick the record is returned unchanged. Before the oldest it is the oldest as
// it stands, not moved back along its velocity, and an empty history gives nothing.
TEST(FractionalTickSampling, EndsAndExactTicks) {
    AircraftHistory h;
    AircraftSnapshot first = record({0, 0, 0}, {600, 0, 0});
    first.orientation = first.orientation_basis();
    h.push(first, 10);
    AircraftSnapshot second = record({6'000, 0, 0}, {60'000, 0, 0});
    second.orientation = second.orientation_basis();
    h.push(second, 16);
    EXPECT_FALSE(AircraftHistory{}.sample_at_fractional_tick(3, 10.0));
    EXPECT_EQ(h.sample_at_fractional_tick(3, 2.0), first);
    EXPECT_EQ(h.sample_at_fractional_tick(3, 10.0), first);
    EXPECT_EQ(h.sample_at_fractional_tick(3, 16.0), second);  // orientation included
    // Ten ticks past the newest with three allowed: moved exactly 3 ticks.
    const auto beyond = h.sample_at_fractional_tick(3, 26.0);
    ASSERT_TRUE(beyond);
    // Three ticks are 50 ms, and 60,000 mm/s over that is 3,000 mm.
    EXPECT_EQ(beyond->position.x, 6'000 + 3'000);
    // The stored basis would no longer fit a pose that has been moved on, so it is dropped.
    EXPECT_FALSE(beyond->orientation);
}

// Positions follow a curve through both samples that also uses their velocities, while the
// velocities themselves are blended in a straight line.
TEST(FractionalTickSampling, HermitePositionAndLinearVelocities) {
    AircraftHistory still;
    still.push(record({500, -500, 9'000}), 0);
    still.push(record({500, -500, 9'000}), 6);
    for (double t = 0.5; t < 6.0; t += 0.5) {
        EXPECT_EQ(still.sample_at_fractional_tick(3, t)->position, (FixedVec3{500, -500, 9'000})) << t;
    }

    // Constant velocity of 60 m/s: 1,000 mm a tick, drawn on the straight line.
    AircraftHistory cruising;
    cruising.push(record({0, 0, 0}, {60'000, 0, 0}), 0);
    cruising.push(record({4'000, 0, 0}, {60'000, 0, 0}), 4);
    // Quarter ticks are exact in binary, so the expected millimetres can be compared without a
    // tolerance.
    for (double t = 0.25; t < 4.0; t += 0.25) {
        const auto s = cruising.sample_at_fractional_tick(3, t);
        EXPECT_EQ(s->position.x, static_cast<std::int32_t>(t * 1'000)) << t;
        EXPECT_EQ(s->linear_velocity.x, 60'000);
    }

    // Velocities that disagree with the step overshoot no more than the step.
    AircraftHistory wild;
    // 6,000,000 mm/s asks for 100 m in one tick while the samples are 100 mm apart. Unlimited, the
    // curve would swing out by more than 9 m. It has to stay within one step of either end, from
    // -100 to 200.
    wild.push(record({0, 0, 0}, {6'000'000, 0, 0}), 0);
    wild.push(record({100, 0, 0}, {6'000'000, 0, 0}), 1);
    for (double t = 0.1; t < 1.0; t += 0.1) {
        const std::int32_t x = wild.sample_at_fractional_tick(3, t)->position.x;
        EXPECT_GE(x, -100) << t;
        EXPECT_LE(x, 200) << t;
    }

    AircraftHistory speeding;
    speeding.push(record({0, 0, 0}, {0, 10'000, 0}), 0);
    speeding.push(record({0, 0, 0}, {0, 20'000, -7}), 2);
    const auto half = speeding.sample_at_fractional_tick(3, 1.0);
    EXPECT_EQ(half->linear_velocity, (FixedVec3{0, 15'000, -3}));  // truncated toward zero
}

// From 359 degrees to 1 is taken as +2 degrees, so halfway is 360. The result is left at 360,000
// and not brought back to 0, so code that reads it must accept values outside one turn.
TEST(FractionalTickSampling, AttitudeTakesTheShortWayAndIsNotWrapped) {
    AircraftHistory h;
    AircraftSnapshot a = record();
    a.attitude = {0, 0, 359'000};
    AircraftSnapshot b = record();
    b.attitude = {0, -10'000, 1'000};
    h.push(a, 0);
    h.push(b, 2);
    const auto half = h.sample_at_fractional_tick(3, 1.0);
    EXPECT_EQ(half->attitude.yaw, 360'000);
    EXPECT_EQ(half->attitude.roll, -5'000);
}

// Blending from a dead aircraft to a living one would slide it across the gap. The older record is
// held whole up to the last instant, and the new one appears exactly on its own tick.
TEST(FractionalTickSampling, NoBlendAcrossALifeChange) {
    AircraftHistory h;
    AircraftSnapshot dead = record({0, 0, 0});
    dead.is_spawned = false;
    h.push(dead, 0);
    h.push(record({4'000, 0, 0}), 4);
    for (double t : {0.5, 2.0, 3.999}) EXPECT_EQ(h.sample_at_fractional_tick(3, t), dead) << t;
    EXPECT_EQ(h.sample_at_fractional_tick(3, 4.0)->position.x, 4'000);
}

// The vectors are blended component by component and not brought back to unit length: halfway
// between two headings 90 degrees apart each half is 500,000. If either sample lacks a basis the
// result has none.
TEST(FractionalTickSampling, OrientationOnlyBetweenTwoExplicitBases) {
    constexpr std::int32_t M = 1'000'000;
    const zorv_protocol::AircraftOrientationBasis a{{0, -M, 0}, {M, 0, 0}, {0, 0, M}};
    const zorv_protocol::AircraftOrientationBasis b{{M, 0, 0}, {0, M, 0}, {0, 0, M}};
    EXPECT_EQ(interpolate_orientation_basis(a, b, 0.5),
              (zorv_protocol::AircraftOrientationBasis{{M / 2, -M / 2, 0}, {M / 2, M / 2, 0}, {0, 0, M}}));
    EXPECT_EQ(interpolate_orientation_basis(a, b, 0.0), a);

    AircraftHistory both;
    AircraftSnapshot p = record();
    p.orientation = a;
    AircraftSnapshot n = record();
    n.orientation = b;
    both.push(p, 0);
    both.push(n, 2);
    EXPECT_EQ(both.sample_at_fractional_tick(3, 1.0)->orientation, interpolate_orientation_basis(a, b, 0.5));
    AircraftHistory one;
    one.push(p, 0);
    one.push(record(), 2);
    EXPECT_FALSE(one.sample_at_fractional_tick(3, 1.0)->orientation);
}

// A whole number of ticks moves the position by the exact tick length, while a fraction goes
// through whole microseconds and may end 1 mm short, as 499 at half a tick does. The yaw uses
// microseconds in both cases, hence 1,499 after one tick. Zero or negative ticks return the record
// unchanged.
TEST(Extrapolation, WholeAndFractionalTicks) {
    AircraftSnapshot s = record({0, 100, 0}, {60'000, -7, 0});
    s.angular_velocity = {0, 0, 90'000};
    s.orientation = s.orientation_basis();
    const struct {
        double ticks;
        std::int32_t x;
        std::int32_t y;
        std::int32_t yaw;
    } cases[] = {
        {0.0, 0, 100, 0},
        {-1.0, 0, 100, 0},
        {1.0, 1'000, 100, 1'499},     // µs = 16,666
        {3.0, 3'000, 100, 4'500},     // µs = 50,000
        {0.5, 499, 100, 749},         // 8,333,333 ns: 8,333 µs

        {2.5, 2'499, 100, 3'749},     // 41,666,667 ns: 41,666 µs
    };
    for (const auto& c : cases) {
        const AircraftSnapshot e = sample_with_extrapolation(s, c.ticks);
        EXPECT_EQ(e.position.x, c.x) << c.ticks;
        // At -7 mm/s the movement stays below one millimetre in every row and is truncated to
        // nothing.
        EXPECT_EQ(e.position.y, c.y) << c.ticks;
        EXPECT_EQ(e.attitude.yaw, c.yaw) << c.ticks;
        // The basis survives only where the pose wasn't moved.
        EXPECT_EQ(e.orientation.has_value(), c.ticks <= 0.0) << c.ticks;
        EXPECT_EQ(e.linear_velocity, s.linear_velocity);
    }
}

// ------------------------------------------------------- presentation step

RemoteAircraftPresentationConfig dynamic() { return {}; }

RemoteAircraftPresentationConfig fixed_delay() {
    RemoteAircraftPresentationConfig c;
    c.dynamic_lod = false;
    return c;
}

// The delay is approached by one tick a frame because jumping to it would show as a jerk. From 5
// it takes four frames to reach 9, one and a half times the interval of 6, and then it stays.
TEST(PresentRemoteHistory, PresentedDelayMovesOneTickAFrame) {
    AircraftHistory h;
    for (std::uint32_t t = 0; t <= 120; t += 6) h.push(record({static_cast<std::int32_t>(t) * 100, 0, 0}), t);
    h.presented_delay_ticks = 5;  // interval 6: medium, desired 9
    std::vector<std::uint32_t> delays;
    for (int frame = 0; frame < 6; ++frame) {
        present_remote_history(h, 120, 115, 16ms, dynamic());
        delays.push_back(*h.presented_delay_ticks);
    }
    EXPECT_EQ(delays, (std::vector<std::uint32_t>{6, 7, 8, 9, 9, 9}));
}

// 600 ticks without an update, ten seconds, is the last age still shown. One more hides the
// aircraft and also forgets its delay and target, so a later return doesn't resume from stale
// values. A fixed delay neither hides it nor keeps a target.
TEST(PresentRemoteHistory, StaleAircraftAreHiddenOnlyWithDynamicDetail) {
    for (const std::uint32_t age : {600u, 601u}) {
        AircraftHistory h = history_of({90, 100});
        const auto shown = present_remote_history(h, 100 + age, 95 + age, 16ms, dynamic());
        EXPECT_EQ(shown.has_value(), age == 600) << age;
        EXPECT_EQ(h.presented_delay_ticks.has_value(), age == 600) << age;
        EXPECT_EQ(h.presented_target_tick.has_value(), age == 600) << age;

        AircraftHistory fixed = history_of({90, 100});
        EXPECT_TRUE(present_remote_history(fixed, 100 + age, 95 + age, 16ms, fixed_delay())) << age;
        EXPECT_FALSE(fixed.presented_target_tick);
    }
}

// The drawn tick runs on with frame time and is steered towards the desired one by small changes
// of speed. Setting it directly would pass every irregular update on to the picture.
TEST(PresentRemoteHistory, TargetFollowsRealTimeAndCatchesUpGently) {
    AircraftHistory h;
    for (std::uint32_t t = 0; t <= 100; ++t) h.push(record({static_cast<std::int32_t>(t) * 1'000, 0, 0}), t);
    // No target is kept yet, so the first frame goes straight to the desired tick.
    present_remote_history(h, 100, 95, 16ms, dynamic());
    EXPECT_EQ(h.presented_target_tick, 95.0);
    // Ten ticks behind: advances by the frame time plus at most 5 %.
    h.presented_target_tick = 85.0;
    present_remote_history(h, 100, 95, 10ms, dynamic());
    // 10 ms is 0.6 ticks, run 5 % faster because the target is far behind.
    EXPECT_DOUBLE_EQ(*h.presented_target_tick, 85.0 + 0.6 * 1.05);
    // Ahead of the desired target: slows by at most 5 %.
    h.presented_target_tick = 96.0;
    present_remote_history(h, 100, 95, 10ms, dynamic());
    // One tick ahead slows the advance by 2 %. The target still moves forward, so the aircraft
    // never flies backwards here.
    EXPECT_DOUBLE_EQ(*h.presented_target_tick, 96.0 + 0.6 * 0.98);
    // Never more than 15 ticks in one frame.
    h.presented_target_tick = 70.0;
    present_remote_history(h, 100, 95, 1s, dynamic());
    // One second is 60 ticks, cut to 15 before the 5 % is added. At 25 ticks off the distance is
    // still below the limit for a jump.
    EXPECT_DOUBLE_EQ(*h.presented_target_tick, 70.0 + 15.0 * 1.05);
    // More than 30 ticks off: jumps.
    h.presented_target_tick = 60.0;
    // 60 is 35 ticks behind the desired 95.
    present_remote_history(h, 100, 95, 16ms, dynamic());
    EXPECT_EQ(h.presented_target_tick, 95.0);
    // Never past the newest tick + extrapolation + 2 while the desired
    // target lies before that.
    h.presented_target_tick = 104.0;
    // The newest sample is at 100, so the limit is 100 + 3 + 2 = 105. The 6 ticks of this frame
    // would have carried the target well beyond it.
    present_remote_history(h, 106, 101, 100ms, dynamic());
    EXPECT_EQ(h.presented_target_tick, 105.0);
}

// The target is five ticks behind the latest tick and the newest sample is at tick 1, so latest 8
// asks for 2 ticks beyond it: 1,000 + 2 x 1,000 mm. Past the limit the newest sample itself is
// drawn again, not the farthest extrapolated point.
TEST(PresentRemoteHistory, ExtrapolatesUpToItsLimitThenHolds) {
    AircraftHistory h;
    h.push(record({0, 0, 0}, {60'000, 0, 0}), 0);
    h.push(record({1'000, 0, 0}, {60'000, 0, 0}), 1);
    const struct {
        std::uint32_t latest;
        bool extrapolation;
        std::int32_t x;
    } cases[] = {
        {6, true, 1'000},   // target 1: the newest sample
        {8, true, 3'000},   // 2 ticks past
        {9, true, 4'000},   // 3 ticks past: the limit
        {10, true, 1'000},  // 4 ticks past: held
        {8, false, 1'000},
    };
    for (const auto& c : cases) {
        // A new copy for each row. A target kept from the row before would be steered gradually
        // and wouldn't land on the tick the row asks for.
        AircraftHistory fresh = h;
        RemoteAircraftPresentationConfig config;
        config.extrapolation = c.extrapolation;
        const auto shown = present_remote_history(fresh, c.latest, c.latest - 5, 16ms, config);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->position.x, c.x) << c.latest;
    }
}

}  // namespace
}  // namespace zorv_client::presentation
