// The presentation update report: the local correction, the candidate delay
// readiness, the level-of-detail tiers and the sample ages.
#include "zorv_client/state/presentation/presentation_report.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "zorv_client/state/presentation/presentation_model.hpp"

namespace zorv_client::presentation {
namespace {

using zorv_protocol::AircraftSnapshot;
using zorv_protocol::FixedVec3;

// Positions are in millimetres and velocities in millimetres per second. At 60 ticks per second,
// 60'000 therefore means 1'000 mm per tick, which the expected errors below build on.
AircraftSnapshot own_record(FixedVec3 position, FixedVec3 velocity = {}) {
    AircraftSnapshot a;
    a.aircraft_id = "me";
    a.is_spawned = true;
    a.position = position;
    a.linear_velocity = velocity;
    return a;
}

// The samples differ only in their ticks, since readiness, tiers and ages depend on timing. Every
// record carries the id "me" even when the history is stored under another name; the map key
// decides which aircraft it belongs to.
AircraftHistory own_history_of(std::initializer_list<std::uint32_t> ticks) {
    AircraftHistory h;
    for (std::uint32_t t : ticks) h.push(own_record({}), t);
    return h;
}

// The angle is in millidegrees and depends on direction only, so the lengths differ on purpose. A
// zero vector has no direction and gives 0 instead of an invalid number.
TEST(PresentationReport, VectorAngle) {
    EXPECT_EQ(vector_angle_delta_mdeg({1, 0, 0}, {1, 0, 0}), 0);
    EXPECT_EQ(vector_angle_delta_mdeg({0, 1'000'000, 0}, {0, -5, 0}), 180'000);
    EXPECT_EQ(vector_angle_delta_mdeg({3, 0, 0}, {0, 0, 7}), 90'000);
    EXPECT_EQ(vector_angle_delta_mdeg({0, 0, 0}, {0, 0, 7}), 0);
    EXPECT_EQ(vector_angle_delta_mdeg({1, 1, 0}, {1, 0, 0}), 45'000);
}

TEST(PresentationReport, LocalCorrection) {
    AircraftSnapshot prev_record = own_record({0, 0, 1'000}, {60'000, 0, 0});
    // The heading goes from 359 to 2 degrees, across the wrap. The shorter way is 3'000
    // millidegrees, while a plain subtraction would give 357'000.
    prev_record.attitude = {0, 0, 359'000};
    AircraftSnapshot next_record = own_record({3'000, 400, 1'000}, {60'000, 3'000, -4'000});
    next_record.attitude = {0, 0, 2'000};
    // Only the newer record gets an explicit orientation, so the two samples cover both ways of
    // obtaining a basis.
    next_record.orientation = next_record.orientation_basis();
    const auto prev = AircraftPresentationSample::from_record(prev_record, 10);
    const auto next = AircraftPresentationSample::from_record(next_record, 13);
    const LocalCorrectionReport r = LocalCorrectionReport::from_samples("me", prev, next);
    EXPECT_EQ(r.aircraft_id, "me");
    EXPECT_EQ(r.previous_tick, 10u);
    EXPECT_EQ(r.current_tick, 13u);
    EXPECT_EQ(r.tick_gap, 3u);
    EXPECT_DOUBLE_EQ(r.raw_step_mm, std::sqrt(3'000.0 * 3'000.0 + 400.0 * 400.0));
    // Three ticks at 1'000 mm each predict x = 3'000, which the newer sample matches. Only the 400
    // mm in y remain as error, although the raw step is about 3'027 mm.
    EXPECT_DOUBLE_EQ(r.dead_reckon_error_mm, 400.0);
    // The velocities differ by (0, 3'000, -4'000), whose length is 5'000.
    EXPECT_DOUBLE_EQ(r.velocity_delta_mmps, 5'000.0);
    EXPECT_EQ(r.attitude_delta_mdeg, 3'000u);
    EXPECT_EQ(r.orientation_basis_delta_mdeg, 3'000u);
    EXPECT_FALSE(r.previous_basis_present);
    EXPECT_TRUE(r.current_basis_present);
    EXPECT_FALSE(r.semantic_reset);
    EXPECT_EQ(r.current.position, next.position);
    // The flag above says that no basis was sent, yet the sample still has one, derived from its
    // attitude. This is why the basis delta can be computed at all.
    EXPECT_EQ(r.previous.orientation_basis, prev_record.orientation_basis());
    // Out of order samples give a gap of 0.
    EXPECT_EQ(LocalCorrectionReport::from_samples("me", next, prev).tick_gap, 0u);
}

// Each remote history falls into one class per delay, so the last four numbers of a row add up to
// 5. A target after the newest sample is an underrun and one before the oldest is an overrun. The
// single sample shows the order of the checks: it underruns at target 76, is sparse at exactly 75
// and overruns at 74. The empty history is sparse throughout.
TEST(PresentationReport, CandidateDelays) {
    state::IdMap<AircraftHistory> histories;
    histories["ready"] = own_history_of({75, 80});   // targets 76, 75, 74 at 67, 83, 100 ms
    histories["late"] = own_history_of({70, 74});
    histories["early"] = own_history_of({77, 78});   // its oldest after every target
    histories["single"] = own_history_of({75});
    histories["empty"] = AircraftHistory{};
    histories["me"] = own_history_of({75, 80});      // the local aircraft: not counted
    const struct {
        std::uint32_t delay_ms;
        PresentationDelayReport want;
    } cases[] = {
        // delay, ticks, target, remote, ready, underrun, overrun, sparse
        {67, {67, 4, 76, 5, 1, 2, 1, 1}},
        {83, {83, 5, 75, 5, 1, 1, 1, 2}},
        {100, {100, 6, 74, 5, 1, 0, 3, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PresentationDelayReport::for_histories(80, c.delay_ms, std::string("me"), histories), c.want)
            << c.delay_ms;
    }
    // One tick after its newest sample a ready history underruns.
    state::IdMap<AircraftHistory> one;
    one["a"] = own_history_of({70, 75});
    // The target is 80 - 5 = 75, exactly the newest sample, and the bound is inclusive. At server
    // tick 81 it becomes 76. Without a local id the only history counts as remote.
    EXPECT_EQ(PresentationDelayReport::for_histories(80, 83, std::nullopt, one).ready, 1u);
    EXPECT_EQ(PresentationDelayReport::for_histories(81, 83, std::nullopt, one).underrun, 1u);
}

// The delay and tier entries exist even without histories, in a fixed order, so readers can index
// them. Percentiles of an empty set are 0.
TEST(PresentationReport, EmptyReport) {
    PresentationModel m;
    const PresentationUpdateReport r = m.report(50, false, 0, std::nullopt, 0, 0, 0, std::nullopt);
    EXPECT_EQ(r.histories, 0u);
    EXPECT_EQ(r.time_since_last_sample_p50_ms, 0.0);
    EXPECT_EQ(r.time_since_last_sample_p99_ms, 0.0);
    ASSERT_EQ(r.delay_reports.size(), 3u);
    EXPECT_EQ(r.delay_reports[1].delay_ms, 83u);
    EXPECT_EQ(r.delay_reports[1].remote, 0u);
    ASSERT_EQ(r.tier_reports.size(), 3u);
    EXPECT_EQ(r.tier_reports[2].tier, PresentationLodTier::far);
    EXPECT_EQ(r.tier_reports[0].delay_remote, 0u);
    EXPECT_EQ(r.tier_reports[0].observed_interval_p50_ms, 0.0);
}

// The tier follows from the observed interval between samples, and a slower tier gets a longer
// delay. Both slow aircraft are still held: mid misses its target by 91 - 84 = 7 ticks and far by
// 80 - 20 = 60, and neither is old enough to be hidden as stale.
TEST(PresentationReport, TiersAndAges) {
    PresentationModel m;
    m.histories["i1"] = own_history_of({97, 98, 99, 100});      // near, interval 1
    m.histories["i2"] = own_history_of({94, 96, 98});           // near, interval 2
    m.histories["i3"] = own_history_of({89, 92, 95});           // near, interval 3
    m.histories["mid"] = own_history_of({60, 66, 72, 78, 84});  // medium: delay 9, target 91 past the limit
    m.histories["far"] = own_history_of({0, 10, 20});           // far: delay 20, target 80 past the limit
    m.histories["lone"] = own_history_of({1});                  // no interval: near
    const PresentationUpdateReport near = m.report(100, true, 0, std::nullopt, 0, 0, 0, std::nullopt);
    const PresentationLodTierReport& n = near.tier_reports[0];
    EXPECT_EQ(n.tier, PresentationLodTier::near);
    EXPECT_EQ(n.delay_remote, 4u);
    // The near intervals of 1, 2 and 3 ticks have a median of 2 ticks, or 33.3 ms, and the upper
    // percentile picks 3 ticks, or 50 ms.
    EXPECT_DOUBLE_EQ(n.observed_interval_p50_ms, 33.333333333333336);
    EXPECT_EQ(n.observed_interval_p95_ms, 50.0);
    const PresentationLodTierReport& medium = near.tier_reports[1];
    EXPECT_EQ(medium.delay_remote, 1u);
    EXPECT_EQ(medium.held_frames, 1u);
    EXPECT_EQ(near.tier_reports[2].delay_remote, 1u);
    EXPECT_EQ(near.tier_reports[2].held_frames, 1u);
    // Ages of the newest samples: 0, 2, 5, 16, 80 and 99 ticks.
    EXPECT_DOUBLE_EQ(near.time_since_last_sample_p50_ms, 16.0 * kMillisecondsPerTick);
    EXPECT_DOUBLE_EQ(near.time_since_last_sample_p95_ms, 99.0 * kMillisecondsPerTick);
}

TEST(PresentationReport, TierClassification) {
    struct Case {
        const char* name;
        AircraftHistory h;
        std::uint32_t server_tick;
        bool extrapolation;
        std::uint32_t interpolating, extrapolated, held, stale;
    };
    // All but one case use server tick 100 and so target 95. A single sample is held even when the
    // target hits it exactly, because there is no pair to interpolate between. The stale case has
    // a newest sample 696 - 95 = 601 ticks old, and an empty history is counted as stale too.
    const Case cases[] = {
        {"interpolating", own_history_of({94, 95, 96}), 100, true, 1, 0, 0, 0},
        {"extrapolated", own_history_of({92, 93}), 100, true, 0, 1, 0, 0},
        {"extrapolation off", own_history_of({92, 93}), 100, false, 0, 0, 1, 0},
        {"past the limit", own_history_of({90, 91}), 100, true, 0, 0, 1, 0},
        {"before the oldest", own_history_of({96, 97}), 100, true, 0, 0, 1, 0},
        {"single sample", own_history_of({95}), 100, true, 0, 0, 1, 0},
        {"601 ticks old", own_history_of({94, 95}), 696, true, 0, 0, 0, 1},
        {"empty", AircraftHistory{}, 100, true, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PresentationModel m;
        m.config.extrapolation = c.extrapolation;
        m.histories["a"] = c.h;
        // The tier entry is copied because the report is a temporary; a reference into it would
        // dangle after this statement. Intervals of one tick, or none, put each of these histories
        // in the near tier, index 0.
        const PresentationLodTierReport t = m.report(c.server_tick, true, 0, std::nullopt, 0, 0, 0, std::nullopt).tier_reports[0];
        // Stale and empty histories still count as remote aircraft of their tier.
        EXPECT_EQ(t.delay_remote, 1u);
        EXPECT_EQ(t.interpolating, c.interpolating);
        EXPECT_EQ(t.delay_ready, c.interpolating);
        EXPECT_EQ(t.extrapolated_frames, c.extrapolated);
        EXPECT_EQ(t.held_frames, c.held);
        EXPECT_EQ(t.stale_hidden, c.stale);
    }
}

TEST(PresentationReport, CorrectionMagnitude) {
    PresentationModel m;
    AircraftHistory h;
    h.push(own_record({0, 0, 0}, {60'000, 0, 0}), 0);
    // This sample lies exactly where 1'000 mm per tick puts it after two ticks, so its error is 0.
    // The next one is predicted at (4'000, 0, 0) and misses by its y alone, which makes 300 the
    // maximum.
    h.push(own_record({2'000, 0, 0}, {60'000, 0, 0}), 2);
    h.push(own_record({4'000, 300, 0}, {60'000, 0, 0}), 4);  // 300 mm off the dead-reckoned point
    m.histories["a"] = h;
    const auto tiers = m.report(6, true, 0, std::nullopt, 0, 0, 0, std::nullopt).tier_reports;
    EXPECT_DOUBLE_EQ(tiers[0].correction_magnitude_max_mm, 300.0);
}

}  // namespace
}  // namespace zorv_client::presentation
