// The presentation model: histories fed by full and partial observations,
// the remote aircraft sampled each frame, the trace, and the reports.
#include "zorv_client/state/presentation/presentation_model.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zorv_client::presentation {
namespace {

using namespace std::chrono_literals;
using zorv_protocol::AircraftSnapshot;

// Only x varies between records. Fields not set here keep the AircraftSnapshot defaults, and a
// later test relies on that when it expects the profile "aircraft/type_a".
AircraftSnapshot record(std::string id, std::int32_t x = 0) {
    AircraftSnapshot a;
    a.aircraft_id = std::move(id);
    a.is_spawned = true;
    a.position = {x, 0, 100'000};
    return a;
}

// Each record is stored under its own id, so the map key and aircraft_id agree. All of them sit at
// x = 0, which suits tests that look at counters and names, not at motion.
AircraftMap map_of(std::initializer_list<std::string> ids) {
    AircraftMap m;
    for (const auto& id : ids) m[id] = record(id);
    return m;
}

const std::optional<std::string> kLocal = "me";

// Feeds `id` a sample at every tick of `ticks` through movement updates.
void feed(PresentationModel& model, const std::string& id, std::initializer_list<std::uint32_t> ticks) {
    for (std::uint32_t t : ticks) {
        // x is 100 times the tick, so the expected position at a tick inside the history follows
        // directly: tick 12 gives 1'200. The record is a named local because the span takes its
        // address.
        const AircraftSnapshot r = record(id, static_cast<std::int32_t>(t) * 100);
        model.observe_partial_aircraft_delta(t, kLocal, std::span(&r, 1));
    }
}

// A full state is the complete set of aircraft: whatever it omits loses its history at once,
// however recent the last sample was. The four calls share one model, so each expectation depends
// on the histories left by the call before.
TEST(PresentationModel, FullStatesReplaceTheSetOfHistories) {
    PresentationModel m;
    PresentationUpdateReport r = m.observe_authoritative_aircraft(10, kLocal, map_of({"a", "b", "me"}));
    EXPECT_TRUE(r.full_aircraft_state);
    EXPECT_EQ(r.movement_aircraft_in_frame, 3u);
    EXPECT_EQ(r.inserted_samples, 3u);
    EXPECT_EQ(r.histories, 3u);
    // The local aircraft has a history like the others but is left out of the remote count, hence
    // 2 of 3.
    EXPECT_EQ(r.remote_histories, 2u);
    // A correction compares two samples of the local aircraft, and this is its first.
    EXPECT_FALSE(r.local_correction);

    // The same tick again: every sample rejected, nothing removed.
    r = m.observe_authoritative_aircraft(10, kLocal, map_of({"a", "b", "me"}));
    EXPECT_EQ(r.dropped_stale_samples, 3u);
    EXPECT_EQ(r.inserted_samples, 0u);
    EXPECT_EQ(r.expired_histories, 0u);
    ASSERT_TRUE(r.local_correction);  // even for a rejected sample
    // Both compared samples are from tick 10, so the gap is 10 - 10 = 0.
    EXPECT_EQ(r.local_correction->tick_gap, 0u);

    // "a" was last seen one tick ago, far from any timeout, so its removal can only come from its
    // absence in this full state. The removal shows up in the total and in both counters for this
    // cause.
    r = m.observe_authoritative_aircraft(11, kLocal, map_of({"b", "me"}));
    EXPECT_EQ(r.expired_histories, 1u);
    EXPECT_EQ(r.histories_expired_full_replacement, 1u);
    EXPECT_EQ(r.history_removed_unknown, 1u);
    EXPECT_FALSE(m.histories.contains("a"));

    // An empty full state is taken literally. It removes both "b" and the local aircraft, which
    // has no exemption here.
    r = m.observe_authoritative_aircraft(12, kLocal, {});
    EXPECT_EQ(r.expired_histories, 2u);
    EXPECT_TRUE(m.histories.empty());
}

// A movement update may omit aircraft without meaning that they are gone, so an omitted one is
// dropped by age alone. At 60 ticks per second the 30 seconds are 1'800 ticks: an age of exactly
// 1'800 is kept and 1'801 is removed.
TEST(PresentationModel, MovementUpdatesKeepOmittedAircraftUntil30SecondsStale) {
    PresentationModel m;
    m.observe_authoritative_aircraft(100, kLocal, map_of({"a", "b", "c", "d", "e"}));
    feed(m, "a", {1'900});
    feed(m, "b", {1'901});
    // At tick 1901: c, d, e are 1801 ticks old; a was updated at 1900.
    EXPECT_EQ(m.histories.size(), 2u);

    // The second model reaches the same two ticks, this time checking the counters on either side
    // of the limit. At tick 1'900 the omitted c, d and e are 1'900 - 100 = 1'800 ticks old and are
    // still retained.
    PresentationModel n;
    n.observe_authoritative_aircraft(100, kLocal, map_of({"a", "b", "c", "d", "e"}));
    const std::vector<AircraftSnapshot> two{record("a"), record("b")};
    PresentationUpdateReport r = n.observe_partial_aircraft_delta(1'900, kLocal, two);
    EXPECT_FALSE(r.full_aircraft_state);
    EXPECT_EQ(r.expired_histories, 0u);
    EXPECT_EQ(r.movement_omitted_aircraft_retained, 3u);
    EXPECT_EQ(r.history_retained_due_to_lod_omission, 3u);
    EXPECT_EQ(n.histories.size(), 5u);
    // The span covers only the first element, so just "a" is updated. c, d and e are now 1'801
    // ticks old and expire, while "b" is omitted too but only one tick old.
    r = n.observe_partial_aircraft_delta(1'901, kLocal, std::span(two.data(), 1));
    EXPECT_EQ(r.expired_histories, 3u);
    EXPECT_EQ(r.histories_expired_stale_timeout, 3u);
    EXPECT_EQ(r.history_removed_stale_timeout, 3u);
    // The causes are counted apart: a timeout must not show up as a full replacement or as an
    // unknown aircraft.
    EXPECT_EQ(r.histories_expired_full_replacement, 0u);
    EXPECT_EQ(r.history_removed_unknown, 0u);
    EXPECT_EQ(r.movement_omitted_aircraft_retained, 1u);  // b
    EXPECT_EQ(n.histories.size(), 2u);
}

TEST(PresentationModel, StaticIdentityIsCorrectedInEverySample) {
    PresentationModel m;
    feed(m, "a", {1, 2, 3});
    AircraftSnapshot identity = record("a");
    identity.pilot_id = "p9";
    identity.aircraft_type = zorv_protocol::AircraftType::family_c;
    identity.aircraft_profile_id = "aircraft/type_b";
    // The fed samples have x = 100, 200 and 300, so this position matches none of them. If
    // reconciling copied more than the identity, the position check in the loop would fail.
    identity.position = {7, 7, 7};
    m.reconcile_aircraft_static_identity(identity);
    const AircraftHistory& h = m.histories["a"];
    ASSERT_EQ(h.samples.size(), 3u);
    for (std::size_t k = 0; k < h.samples.size(); ++k) {
        const AircraftSnapshot s = h.record_at(k);
        EXPECT_EQ(s.pilot_id, "p9");
        EXPECT_EQ(s.aircraft_type, zorv_protocol::AircraftType::family_c);
        EXPECT_EQ(s.aircraft_profile_id, "aircraft/type_b");
        EXPECT_NE(s.position, identity.position);
    }
    // Reconciling an aircraft without a history is ignored and must not create an empty one.
    m.reconcile_aircraft_static_identity(record("unknown"));
    EXPECT_FALSE(m.histories.contains("unknown"));
}

TEST(PresentationModel, APresentedRecordNamesThePilotItsSampleCameWith) {
    // A server renames an aircraft between two full states: drawn a tick
    // behind, it keeps the older name until the presentation reaches the
    // newer sample, and a reconciled identity names every sample.
    PresentationModel m;
    RemoteAircraftPresentationConfig fixed;
    // With dynamic level of detail off, the delay comes from delay_ms alone and not from the
    // observed update interval. That makes the target exactly one tick behind the tick passed in:
    // 11 shows sample 10, and 12 shows sample 11.
    fixed.dynamic_lod = false;
    fixed.delay_ms = 17;  // one tick
    AircraftMap first = map_of({"a"});
    first["a"].pilot_id = "p1";
    m.observe_authoritative_aircraft(10, kLocal, first);
    AircraftMap second = map_of({"a"});
    second["a"].pilot_id = "p2";
    second["a"].aircraft_profile_id = "aircraft/type_b";
    m.observe_authoritative_aircraft(11, kLocal, second);
    AircraftMap shown = m.sample_remote_aircraft(11, kLocal, 16ms, fixed);
    EXPECT_EQ(shown.at("a").pilot_id, "p1");
    // The first record never set a profile, so this is the default. It shows that the profile,
    // like the name, comes from the older sample and not from the newest one.
    EXPECT_EQ(shown.at("a").aircraft_profile_id, "aircraft/type_a");
    EXPECT_EQ(m.sample_aircraft_at_tick("a", 10)->pilot_id, "p1");
    shown = m.sample_remote_aircraft(12, kLocal, 16ms, fixed);
    EXPECT_EQ(shown.at("a").pilot_id, "p2");
    EXPECT_EQ(shown.at("a").aircraft_profile_id, "aircraft/type_b");

    AircraftSnapshot identity = record("a");
    identity.pilot_id = "p3";
    m.reconcile_aircraft_static_identity(identity);
    // The two samples held "p1" and "p2" before. Both now give "p3", whether read through the
    // delayed presentation or directly by tick.
    EXPECT_EQ(m.sample_remote_aircraft(11, kLocal, 16ms, fixed).at("a").pilot_id, "p3");
    EXPECT_EQ(m.sample_aircraft_at_tick("a", 11)->pilot_id, "p3");
}

TEST(PresentationModel, SamplingAtATickNeverExtrapolates) {
    PresentationModel m;
    feed(m, "a", {10, 14});
    // Tick 12 is halfway between the samples at 10 and 14, so x is halfway between 1'000 and
    // 1'400. A tick equal to the newest sample still counts as inside the history.
    EXPECT_EQ(m.sample_aircraft_at_tick("a", 12)->position.x, 1'200);
    EXPECT_EQ(m.sample_aircraft_at_tick("a", 14)->position.x, 1'400);
    // One tick past the newest sample, one tick before the oldest, and an aircraft without a
    // history all give an empty result, not a held or guessed position.
    EXPECT_FALSE(m.sample_aircraft_at_tick("a", 15));
    EXPECT_FALSE(m.sample_aircraft_at_tick("a", 9));
    EXPECT_FALSE(m.sample_aircraft_at_tick("b", 12));
    EXPECT_TRUE(m.remove_aircraft_history("a"));
    // The return value tells whether there was a history to remove, so repeating the call is
    // harmless and gives false.
    EXPECT_FALSE(m.remove_aircraft_history("a"));
}

TEST(PresentationModel, TheLocalAircraftIsNeverPresentedOrAutoTraced) {
    PresentationModel m;
    m.trace_target.value = PresentationTraceTarget::Auto{};
    // Ten consecutive samples around the default target, 10 - 5 = tick 5, would be ample for a
    // remote aircraft. The empty result is therefore due to the local id and not to a lack of
    // data.
    feed(m, "me", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    AircraftMap shown = m.sample_remote_aircraft(10, kLocal, 16ms, m.config);
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(m.trace_report);
    // Sampling skips the local history before recording a presented target in it.
    EXPECT_FALSE(m.histories["me"].presented_target_tick);
    // Named explicitly, it is traced but still not presented.
    m.trace_target.value = std::string("me");
    shown = m.sample_remote_aircraft(10, kLocal, 16ms, m.config);
    EXPECT_TRUE(shown.empty());
    ASSERT_TRUE(m.trace_report);
    EXPECT_EQ(m.trace_report->aircraft_id, "me");
    EXPECT_FALSE(m.trace_report->position);
}

TEST(PresentationModel, AutomaticTraceFollowsTheMostFrequentlyUpdated) {
    PresentationModel m;
    m.trace_target.value = PresentationTraceTarget::Auto{};
    // Both aircraft have four samples and end at tick 30, so only the update interval differs: 10
    // ticks against 1.
    feed(m, "slow", {0, 10, 20, 30});
    feed(m, "fast", {27, 28, 29, 30});
    m.sample_remote_aircraft(30, kLocal, 16ms, m.config);
    ASSERT_TRUE(m.trace_report);
    EXPECT_EQ(m.trace_report->aircraft_id, "fast");
    // The automatic choice is stored in the model and carried over to later frames, which keeps
    // the trace from jumping between aircraft.
    EXPECT_EQ(m.trace_resolved_aircraft_id, "fast");
    // It stays on it while its history lives, then picks the other.
    feed(m, "slow", {31});
    m.sample_remote_aircraft(31, kLocal, 16ms, m.config);
    EXPECT_EQ(m.trace_report->aircraft_id, "fast");
    m.remove_aircraft_history("fast");
    m.sample_remote_aircraft(31, kLocal, 16ms, m.config);
    EXPECT_EQ(m.trace_report->aircraft_id, "slow");

    // An explicit target without a history clears the report of the previous frame, so stale trace
    // data does not linger.
    m.trace_target.value = std::string("ghost");
    m.sample_remote_aircraft(31, kLocal, 16ms, m.config);
    EXPECT_FALSE(m.trace_report);

    m.trace_target.value = PresentationTraceTarget::Off{};
    // The step before left no report, so one is planted here. Otherwise a call that cleared it
    // could not be told from one that left it alone.
    m.trace_report = RemotePresentationTraceReport{};
    m.sample_remote_aircraft(31, kLocal, 16ms, m.config);
    EXPECT_EQ(m.trace_report, RemotePresentationTraceReport{});  // left as it is
}

TEST(PresentationModel, TraceReportModes) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> ticks;
        std::uint32_t latest;
        bool dynamic_lod;
        PresentationTraceMode mode;
        std::optional<std::uint32_t> target;
    };
    // At latest tick 100 the delay of 5 ticks puts the target at 95. Samples up to 96 enclose it;
    // a newest sample of 93 is 2 ticks short and is extrapolated; 91 is 4 ticks short, past the
    // limit, and is held. In the stale case the newest sample is 700 - 91 = 609 ticks old, no
    // delay is applied, and the target is the latest tick itself.
    const Case cases[] = {
        {"interpolating", {90, 91, 92, 93, 94, 95, 96}, 100, true, PresentationTraceMode::interpolating, 95},
        {"extrapolating", {90, 91, 92, 93}, 100, true, PresentationTraceMode::extrapolating, 95},
        {"holding past the limit", {90, 91}, 100, true, PresentationTraceMode::holding, 95},
        {"holding before the oldest", {97, 98}, 100, true, PresentationTraceMode::holding, 95},
        {"single sample", {95}, 100, true, PresentationTraceMode::holding, 95},
        {"stale", {90, 91}, 700, true, PresentationTraceMode::stale_hidden, 700},
        {"fixed delay", {90, 91, 92, 93, 94, 95, 96}, 100, false, PresentationTraceMode::interpolating, 95},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PresentationModel m;
        m.trace_target.value = std::string("a");
        for (std::uint32_t t : c.ticks) feed(m, "a", {t});
        // The reset lies before every sample, so the expected age is simply the latest tick minus
        // 80: 20 ticks, or 620 in the stale case.
        m.histories["a"].semantic_reset_tick = 80;
        RemoteAircraftPresentationConfig settings;
        settings.dynamic_lod = c.dynamic_lod;
        const AircraftMap shown = m.sample_remote_aircraft(c.latest, kLocal, 16ms, settings);
        ASSERT_TRUE(m.trace_report);
        const RemotePresentationTraceReport& t = *m.trace_report;
        EXPECT_EQ(t.mode, c.mode);
        EXPECT_EQ(t.target_tick, c.target);
        EXPECT_EQ(t.latest_tick, c.latest);
        // The length is checked in the stale case as well: hiding an aircraft leaves its history
        // in place.
        EXPECT_EQ(t.history_len, c.ticks.size());
        EXPECT_EQ(t.oldest_sample_tick, c.ticks.front());
        EXPECT_EQ(t.newest_sample_tick, c.ticks.back());
        EXPECT_EQ(t.global_delay_ms, 83u);
        // 83 ms at about 16.67 ms per tick is 4.98, which becomes 5 ticks.
        EXPECT_EQ(t.raw_delay_ticks, 5u);
        EXPECT_EQ(t.presented_delay_ticks, c.mode == PresentationTraceMode::stale_hidden ? std::nullopt
                                                                                          : std::optional<std::uint32_t>(5));
        EXPECT_EQ(t.semantic_reset_age_ticks, c.latest - 80);
        // The trace must agree with what is drawn: it has a position exactly when the aircraft is
        // in the returned map.
        EXPECT_EQ(t.position.has_value(), shown.contains("a"));
    }
}

}  // namespace
}  // namespace zorv_client::presentation
