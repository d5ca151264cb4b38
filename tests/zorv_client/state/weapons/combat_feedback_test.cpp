/*
 * Checks how combat signals, structural strikes and ground contact turn into cues, damage
 * readouts, notices and feed lines. Most tests build a duel state, wrap signals into a tick update
 * that keeps both aircraft, and pass it to apply_tick. The ground contact tests set fields of the
 * aircraft and call process_local_ground_contact_audio directly. Several rules depend on what
 * earlier ticks left behind, such as the summing window, the kill window and the contact latches,
 * so the order of updates within a test matters. Distances are in millimetres from the player's
 * aircraft.
 */
#include "zorv_client/state/weapons/combat_feedback.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/zorv_client/state/state_fixtures.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::state {
namespace {

using namespace zorv_protocol;
using namespace testing;
using Cue = CombatFeedbackCueKind;

// The player flies a1 at the origin; b1 of "p2" is 5 m away.
ClientState duel_state() {
    // The offsets 3000 and 4000 form a right triangle with a hypotenuse of 5000, the value that
    // cues from b1 are expected to carry.
    ClientState state = make_state();
    join_and_fly(state);
    state.members["p2"] = member("p2", "Bee", "b1", "side_b");
    state.aircraft["b1"] = aircraft("b1", {3000, 4000, 0});
    state.tick = 1000;
    return state;
}

// One tick update at `tick` keeping both aircraft, with these combat signals.
SessionReplicatedUpdate combat_tick(const ClientState& state, std::uint32_t tick, std::vector<CombatSignal> combat) {
    // The present aircraft are copied in because an update with signals but a partial list would
    // drop the aircraft left out. The records follow the map's order, which the test of the damage
    // flag relies on when it changes the first one.
    auto u = tick_update(tick);
    for (const auto& [id, a] : state.aircraft) u.aircraft.push_back(a);
    u.signaling.combat = std::move(combat);
    return u;
}

// The last two parameters are optional because they belong to different kinds: an aircraft strike
// names the other aircraft, a static one the object. Leaving out the one that fits the kind is
// allowed and has its own expected results below.
StructuralStrikeEvent strike(std::string aircraft_id, StructuralStrikeKind kind,
                             std::optional<std::string> other = std::nullopt,
                             std::optional<std::string> object = std::nullopt) {
    StructuralStrikeEvent s;
    s.aircraft_id = std::move(aircraft_id);
    s.kind = kind;
    s.other_aircraft_id = std::move(other);
    s.object_id = std::move(object);
    return s;
}

// ------------------------------------------------------------ damage

TEST(DamageFeedback, SummingWindowIsThirtyTicks) {
    // The window includes its end. With a gap of 30 ticks the second hit is added, 10 + 5 = 15;
    // with 31 the sum starts afresh at 5.
    for (const auto& [gap, total] : {std::pair{30u, 15u}, std::pair{31u, 5u}}) {
        ClientState state = duel_state();
        state.apply_tick(combat_tick(state, 1000, {{damage("b1", "a1", 10)}}), true);
        state.apply_tick(combat_tick(state, 1000 + gap, {{damage("b1", "a1", 5)}}), true);
        ASSERT_TRUE(state.incoming_damage_feedback);
        EXPECT_EQ(state.incoming_damage_feedback->damage_total, total) << gap;
        EXPECT_EQ(state.incoming_damage_feedback->last_tick, 1000 + gap);
        EXPECT_EQ(state.incoming_damage_feedback->direction, DamageFeedbackDirection::Incoming);
    }
}

TEST(DamageFeedback, WhoDamagedWhom) {
    struct Case {
        const char* name;
        DamageAppliedEvent event;
        std::string notice;
        std::vector<Cue> cues;
        // An empty value means that no readout may exist at all, which is different from a readout
        // with a total of 0.
        std::optional<std::uint32_t> incoming;
        std::optional<std::uint32_t> outgoing;
        std::uint32_t flash;
    };
    // The effects are independent of one another. A hit of 0 from an aircraft sounds and flashes
    // but opens no readout; damage from the world opens a readout and flashes but makes no hit
    // cue. Damage between others changes just the notice, and a scored hit never flashes the
    // player's own screen.
    const Case cases[] = {
        {"hit taken", damage("b1", "a1", 7), "b1 damaged a1", {Cue::Hit}, 7, std::nullopt, 12},
        {"zero from an aircraft", damage("b1", "a1", 0), "b1 damaged a1", {Cue::Hit}, std::nullopt, std::nullopt, 12},
        {"world", damage(std::nullopt, "a1", 9), "world damaged a1", {}, 9, std::nullopt, 12},
        {"hit scored", damage("a1", "b1", 4), "a1 damaged b1", {Cue::Hit}, std::nullopt, 4, 0},
        {"others", damage("b1", "c1", 4), "b1 damaged c1", {}, std::nullopt, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        // A new state per case keeps the readouts and the flash of one case from leaking into the
        // next.
        ClientState state = duel_state();
        state.apply_tick(combat_tick(state, 1000, {{c.event}}), true);
        EXPECT_EQ(state.notice, c.notice) << c.name;
        EXPECT_EQ(cue_kinds(state), c.cues) << c.name;
        EXPECT_EQ(state.incoming_damage_feedback ? std::optional(state.incoming_damage_feedback->damage_total)
                                                 : std::nullopt,
                  c.incoming)
            << c.name;
        EXPECT_EQ(state.outgoing_damage_feedback ? std::optional(state.outgoing_damage_feedback->damage_total)
                                                 : std::nullopt,
                  c.outgoing)
            << c.name;
        // The flash counts down by one in the next update.
        EXPECT_EQ(state.damage_flash_ticks, c.flash) << c.name;
    }
}

TEST(DamageFeedback, OneHitCuePerTickForEachDirection) {
    ClientState state = duel_state();
    state.apply_tick(combat_tick(state, 1000,
                                 {{damage("b1", "a1", 1)}, {damage("b1", "a1", 1)}, {damage("a1", "b1", 1)},
                                  {damage("a1", "b1", 1)}}),
                     true);
    // Four hits, two in each direction, give two cues: further hits in a direction already sounded
    // this tick stay silent.
    EXPECT_EQ(cue_kinds(state), (std::vector<Cue>{Cue::Hit, Cue::Hit}));
}

TEST(DamageFeedback, NoReadoutWithoutAnAircraftOfOurOwn) {
    // This state has no roster and no aircraft, so "a1" in the signal is just an id and not the
    // player's. The notice is still written because it needs nothing but the ids.
    ClientState state = make_state();
    state.tick = 5;
    auto u = tick_update(5);
    u.signaling.combat.push_back({damage("b1", "a1", 3)});
    state.apply_tick(u, true);
    EXPECT_EQ(state.notice, "b1 damaged a1");
    EXPECT_FALSE(state.incoming_damage_feedback);
    EXPECT_TRUE(state.combat_feedback_cues.empty());
}

TEST(DamageFeedback, KillWindowHoldsTheReadouts) {
    // A kill at 1000 opens the window: damage 60 ticks later is held 120.
    ClientState state = duel_state();
    // The victim c1 is in neither the roster nor the map; the kill counts for the player because
    // the killer is a1.
    state.apply_tick(combat_tick(state, 1000, {{KillConfirmedEvent{"a1", std::nullopt, "c1", std::nullopt}}}), true);
    EXPECT_EQ(state.damage_feedback_tick, 1000u);
    EXPECT_EQ(cue_kinds(state), (std::vector<Cue>{Cue::KillScored}));
    state.apply_tick(combat_tick(state, 1060, {{damage("b1", "a1", 5)}}), true);
    // The hold is what remains of the 180-tick kill window: 180 - (1060 - 1000) = 120. At 1180 the
    // window has just run out, so the outgoing readout gets 0.
    EXPECT_EQ(state.incoming_damage_feedback->hold_ticks, 120u);
    state.apply_tick(combat_tick(state, 1180, {{damage("a1", "b1", 5)}}), true);
    EXPECT_EQ(state.outgoing_damage_feedback->hold_ticks, 0u);

    // A second kill 50 ticks after the previous extends each visible
    // readout by 50; the first kill of a fresh state by 180.
    state.damage_feedback_tick = 1150;
    // The previous kill tick is set to 1150 by hand so that the extension differs from the full
    // 180. The gap of 50 is added to what each readout holds: 120 + 50 = 170 and 0 + 50 = 50. Both
    // are still visible at 1200, which the extension requires.
    state.apply_tick(combat_tick(state, 1200, {{KillConfirmedEvent{"a1", std::nullopt, "c2", std::nullopt}}}), true);
    EXPECT_EQ(state.incoming_damage_feedback->hold_ticks, 170u);
    EXPECT_EQ(state.outgoing_damage_feedback->hold_ticks, 50u);
    EXPECT_EQ(state.damage_feedback_tick, 1200u);

    ClientState fresh = duel_state();
    // The readout is 10 ticks old at the kill and so still visible. With no earlier kill to
    // measure from, it gets the whole window of 180.
    fresh.outgoing_damage_feedback = DamageFeedback{5, 990, 0, DamageFeedbackDirection::Outgoing};
    fresh.apply_tick(combat_tick(fresh, 1000, {{KillConfirmedEvent{"a1", std::nullopt, "b1", std::nullopt}}}), true);
    EXPECT_EQ(fresh.outgoing_damage_feedback->hold_ticks, 180u);
}

TEST(DamageFeedback, VisibilityWindow) {
    // A readout lasts 180 ticks plus its hold: 100 + 180 + 20 = 300 is the last visible tick.
    const DamageFeedback f{10, 100, 20, DamageFeedbackDirection::Incoming};
    EXPECT_TRUE(damage_feedback_visible(f, 300));
    EXPECT_FALSE(damage_feedback_visible(f, 301));
    EXPECT_TRUE(damage_feedback_visible(f, 50));  // an older tick counts as age 0
}

TEST(DamageFeedback, EndOfTheDamageFlagClearsTheReadouts) {
    ClientState state = duel_state();
    state.aircraft["a1"].status.damage_present = true;
    state.incoming_damage_feedback = DamageFeedback{3, 999, 0, DamageFeedbackDirection::Incoming};
    state.damage_feedback_tick = 990;
    // The flag is still set in this update because combat_tick copies the records. This step shows
    // that an update alone does not clear the readout; the change of the flag from set to unset at
    // 1002 does.
    state.apply_tick(combat_tick(state, 1001, {}), true);
    EXPECT_TRUE(state.incoming_damage_feedback);
    auto ended = combat_tick(state, 1002, {});
    // Index 0 is a1 because the list was filled in the map's order. Clearing the flag in the
    // update rather than in the state leaves the stored record set, so that apply_tick sees the
    // flag end.
    ended.aircraft[0].status.damage_present = false;  // a1
    state.apply_tick(ended, true);
    EXPECT_FALSE(state.incoming_damage_feedback);
    EXPECT_FALSE(state.damage_feedback_tick);
}

TEST(KillFeed, OwnAircraftKilledDropsThePrompt) {
    ClientState state = duel_state();
    state.ignition_prompt_aircraft_id = "a1";
    state.apply_tick(combat_tick(state, 1000, {{KillConfirmedEvent{"b1", std::nullopt, "a1", std::nullopt}}}), true);
    EXPECT_EQ(cue_kinds(state), (std::vector<Cue>{Cue::OwnAircraftKilled}));
    EXPECT_FALSE(state.ignition_prompt_aircraft_id);
    // The notice names aircraft ids while the feed line names the pilots' callsigns, for the same
    // kill.
    EXPECT_EQ(state.notice, "b1 downed a1");
    EXPECT_EQ(feed_texts(state), (std::vector<std::string>{"Bee downed PILOT"}));
}

// ------------------------------------------------------------ structural contacts

TEST(StructuralContact, Keys) {
    using K = StructuralStrikeKind;
    // A key identifies a contact across ticks. The two ids of an aircraft pair are put in order,
    // so a report from either side gives "aircraft:a:b". A static strike without an object falls
    // back to "unknown", whereas terrain and an aircraft strike without a partner have no key at
    // all.
    const std::pair<StructuralStrikeEvent, std::optional<std::string>> cases[] = {
        {strike("a", K::terrain), std::nullopt},
        {strike("a", K::static_object, std::nullopt, "tower"), "static:a:tower"},
        {strike("a", K::static_object), "static:a:unknown"},
        {strike("b", K::aircraft, "a"), "aircraft:a:b"},
        {strike("a", K::aircraft, "b"), "aircraft:a:b"},
        {strike("a", K::aircraft, "a"), "aircraft:a:a"},
        {strike("a", K::aircraft), std::nullopt},
    };
    for (const auto& [s, key] : cases) EXPECT_EQ(structural_collision_contact_key(s), key);
}

TEST(StructuralContact, ASustainedContactSoundsOnce) {
    ClientState state = duel_state();
    const auto collide = [&](std::uint32_t tick, std::vector<CombatSignal> signals) {
        // Cues pile up in the state until someone removes them, so the list is cleared first and
        // the returned kinds belong to this tick alone.
        state.combat_feedback_cues.clear();
        state.apply_tick(combat_tick(state, tick, std::move(signals)), true);
        return cue_kinds(state);
    };
    const CombatSignal ours{strike("a1", StructuralStrikeKind::aircraft, "b1")};
    const CombatSignal theirs{strike("b1", StructuralStrikeKind::aircraft, "a1")};
    // Both sides report the same collision, yet their keys are equal and one cue results. The
    // notice comes from the signal applied last, theirs.
    EXPECT_EQ(collide(1001, {ours, theirs}), (std::vector<Cue>{Cue::StructuralCollision}));
    EXPECT_EQ(state.damage_flash_ticks, 12u);
    EXPECT_EQ(state.notice, "b1 structural strike Aircraft");
    // One report from either side per tick keeps the contact alive and silent. The empty tick 1004
    // ends it, so the same report sounds again at 1005.
    EXPECT_EQ(collide(1002, {theirs}), (std::vector<Cue>{}));
    EXPECT_EQ(collide(1003, {ours}), (std::vector<Cue>{}));
    EXPECT_EQ(collide(1004, {}), (std::vector<Cue>{}));
    EXPECT_EQ(collide(1005, {theirs}), (std::vector<Cue>{Cue::StructuralCollision}));
    EXPECT_EQ(state.combat_feedback_cues[0].value, 5000u);  // another aircraft: its distance
}

TEST(StructuralContact, RulesForTheStrikes) {
    using K = StructuralStrikeKind;
    struct Case {
        const char* name;
        StructuralStrikeEvent strike;
        bool crash_in_tick;
        bool remote_smoothing;
        std::vector<CombatFeedbackCue> cues;
        std::size_t deferred;
        std::uint32_t flash;
    };
    auto at_point = strike("b1", K::static_object, std::nullopt, "hangar");
    // The impact point lies 10000 mm from a1, while b1 itself is 5000 away. The differing values
    // show that the point is used for the distance when the signal has one.
    at_point.impact_point = FixedVec3{0, 0, 10'000};
    // The flash follows the player's own strikes, crash or not. The cue is more selective: terrain
    // strikes stay silent, and so does a strike of an aircraft that also crashes in the tick. With
    // remote presentation configured, a remote strike is queued instead of sounding.
    const Case cases[] = {
        {"own terrain strike only flashes", strike("a1", K::terrain), false, false, {}, 0, 12},
        {"own static strike", strike("a1", K::static_object), false, false, {{Cue::StructuralCollision, 0}}, 0, 12},
        {"own strike while crashing", strike("a1", K::static_object), true, false, {}, 0, 12},
        {"remote terrain strike", strike("b1", K::terrain), false, false, {}, 0, 0},
        {"remote strike at the aircraft", strike("b1", K::static_object), false, false,
         {{Cue::StructuralCollision, 5000}}, 0, 0},
        {"remote strike at its point", at_point, false, false, {{Cue::StructuralCollision, 10000}}, 0, 0},
        {"remote strike while crashing", strike("b1", K::static_object), true, false, {}, 0, 0},
        {"remote strike deferred", strike("b1", K::static_object), false, true, {}, 1, 0},
    };
    for (const Case& c : cases) {
        ClientState state = duel_state();
        if (c.remote_smoothing) state.remote_presentation_config = RemoteAircraftPresentationConfig{};
        auto u = combat_tick(state, 1001, {{c.strike}});
        // The crash is sent for the striking aircraft itself, in the lifecycle list of the same
        // update, so the strike has to take account of a signal from another list.
        if (c.crash_in_tick) u.signaling.lifecycle.push_back({AircraftCrashedEvent{c.strike.aircraft_id, {}, "x"}});
        state.apply_tick(u, true);
        // The crash makes a cue of its own. It is removed here so that the comparison covers the
        // strike's cue alone.
        std::erase_if(state.combat_feedback_cues, [](const CombatFeedbackCue& cue) {
            return cue.kind == Cue::OwnAircraftCrashed || cue.kind == Cue::AircraftCrashed;
        });
        EXPECT_EQ(state.combat_feedback_cues, c.cues) << c.name;
        // The queue can hold other kinds of events as well, so entries are counted by their type
        // instead of by the queue's size.
        const auto deferred = std::ranges::count_if(state.pending_remote_presentation_events, [](const auto& e) {
            return std::holds_alternative<PendingRemotePresentationEvent::StructuralStrike>(e.value);
        });
        EXPECT_EQ(static_cast<std::size_t>(deferred), c.deferred) << c.name;
        EXPECT_EQ(state.damage_flash_ticks, c.flash) << c.name;
    }
}

TEST(StructuralContact, WithoutAnAircraftOfOurOwnTheDistanceIsZero) {
    ClientState state = duel_state();
    // Without the roster entry no aircraft belongs to the player, and there is no place to measure
    // from. The strike still sounds, with distance 0, unlike a damage signal, which makes no cue
    // in that situation.
    state.members.erase("p1");
    state.apply_tick(combat_tick(state, 1001, {{strike("b1", StructuralStrikeKind::static_object)}}), true);
    EXPECT_EQ(state.combat_feedback_cues,
              (std::vector<CombatFeedbackCue>{{Cue::StructuralCollision, 0}}));
}

// ------------------------------------------------------------ other signals

TEST(CombatSignals, NoticesAndHitCues) {
    StaticTargetHitSignal target_hit;
    target_hit.aircraft_id = "a1";
    target_hit.target_kind = "fuel_depot";
    const auto resolved = [](std::string id, CombatWeaponKind weapon, ProjectileOutcomeKind outcome) {
        return ProjectileResolvedSignal{std::move(id), weapon, 3, outcome, std::nullopt};
    };
    using O = ProjectileOutcomeKind;
    using W = CombatWeaponKind;
    struct Case {
        CombatSignal signal;
        std::string notice;
        std::vector<Cue> cues;
    };
    // A projectile of the player's sounds a hit when it ends at an aircraft or a static object;
    // terrain, expiry and denial are silent, as is an impact by b1. None of the projectile
    // outcomes touches the notice, which reads "connecting" in all those cases.
    const Case cases[] = {
        {{WeaponFiredSignal{"b1", W::secondary}}, "b1 fired Secondary", {}},
        {{target_hit}, "a1 hit fuel_depot", {Cue::Hit}},
        {{AssistCreditedEvent{"a1", std::nullopt, "b1", std::nullopt}}, "a1 assisted on b1", {}},
        {{resolved("a1", W::primary, O::aircraft_impact)}, "connecting", {Cue::Hit}},
        {{resolved("a1", W::primary, O::static_impact)}, "connecting", {Cue::Hit}},
        {{resolved("a1", W::primary, O::terrain_impact)}, "connecting", {}},
        {{resolved("a1", W::primary, O::expired)}, "connecting", {}},
        {{resolved("a1", W::primary, O::denied)}, "connecting", {}},
        {{resolved("b1", W::primary, O::aircraft_impact)}, "connecting", {}},
    };
    for (const Case& c : cases) {
        ClientState state = duel_state();
        state.apply_tick(combat_tick(state, 1000, {c.signal}), true);
        EXPECT_EQ(state.notice, c.notice);
        EXPECT_EQ(cue_kinds(state), c.cues) << c.notice;
    }
}

TEST(CombatSignals, ABombResolutionTakesTheHitCueOfTheTick) {
    ClientState state = duel_state();
    // The secondary weapon's resolution comes first and uses up the tick's hit cue without
    // sounding, so the damage after it is silent too. The same damage signal alone gives a hit
    // cue, as the case "hit scored" shows. The readout still counts the 3.
    state.apply_tick(combat_tick(state, 1000,
                                 {{ProjectileResolvedSignal{"a1", CombatWeaponKind::secondary, std::nullopt,
                                                            ProjectileOutcomeKind::terrain_impact, std::nullopt}},
                                  {damage("a1", "b1", 3)}}),
                     true);
    EXPECT_TRUE(state.combat_feedback_cues.empty());
    EXPECT_EQ(state.outgoing_damage_feedback->damage_total, 3u);
}

TEST(CombatSignals, RemoteResolutionsWaitForThePresentation) {
    ClientState state = duel_state();
    state.remote_presentation_config = RemoteAircraftPresentationConfig{};
    const ProjectileResolvedSignal theirs{"b1", CombatWeaponKind::primary, 1, ProjectileOutcomeKind::expired, {}};
    const ProjectileResolvedSignal ours{"a1", CombatWeaponKind::primary, 2, ProjectileOutcomeKind::aircraft_impact, {}};
    // Both resolutions arrive in one tick, but the one from b1 waits in the queue with its tick,
    // while the player's own takes effect at once, even with remote presentation configured.
    state.apply_tick(combat_tick(state, 1000, {{theirs}, {ours}}), true);
    ASSERT_EQ(state.pending_remote_presentation_events.size(), 1u);
    EXPECT_EQ(state.pending_remote_presentation_events[0].aircraft_id(), "b1");
    EXPECT_EQ(state.pending_remote_presentation_events[0].tick(), 1000u);
    EXPECT_EQ(cue_kinds(state), (std::vector<Cue>{Cue::Hit}));
}

// ------------------------------------------------------------ ground contact

TEST(GroundContact, ANewForwardProbeContactSoundsOnceUntilClear) {
    // The mask holds one bit per probe: 1 and 2 count as forward, 4 as rear. The height decides
    // whether the latch may be released.
    struct Step {
        std::uint8_t mask;
        std::int32_t height;
        bool cue;
    };
    // After a cue the latch blocks further ones, even if a new forward bit appears, as in 1 to 3.
    // It is released at mask 0 and a height of at least 5000 mm: 4999 keeps it, 5000 lets the next
    // contact sound.
    const std::vector<std::vector<Step>> sequences = {
        {{1, 100, true}, {3, 100, false}},              // latched after the first
        {{0, 100, false}, {4, 100, false}},             // rear probe only
        {{3, 100, true}, {1, 100, false}},              // no new forward bit
        {{1, 100, true}, {0, 4999, false}, {1, 100, false}},  // not clear yet
        {{1, 100, true}, {0, 5000, false}, {1, 100, true}},   // climbed clear
    };
    // A new state for each sequence starts it with an open latch and an empty previous mask. The
    // local tick merely labels a failure; the method is called once per step and the state's own
    // tick stays put.
    for (const auto& steps : sequences) {
        ClientState state = duel_state();
        std::uint32_t tick = 1000;
        for (const Step& s : steps) {
            state.aircraft["a1"].ground_contact_probe_mask = s.mask;
            state.aircraft["a1"].height_above_ground_mm = s.height;
            state.combat_feedback_cues.clear();
            state.process_local_ground_contact_audio();
            EXPECT_EQ(state.combat_feedback_cues.size(), s.cue ? 1u : 0u) << unsigned{s.mask} << " at " << tick;
            ++tick;
        }
    }
    // 1 -> 3 after a clear latch.
    ClientState state = duel_state();
    // The latch is open but the previous mask is already 1, so the cue can only come from the
    // newly added bit 2. This separates the rule about new bits from the latch.
    state.ground_contact_audio["a1"] = {false, 1};
    state.aircraft["a1"].ground_contact_probe_mask = 3;
    state.process_local_ground_contact_audio();
    EXPECT_EQ(cue_kinds(state), (std::vector<Cue>{Cue::GroundContact}));
}

TEST(GroundContact, MemoryFollowsTheAircraftMap) {
    ClientState state = duel_state();
    state.aircraft["b1"].ground_contact_probe_mask = 1;
    state.process_local_ground_contact_audio();
    EXPECT_TRUE(state.combat_feedback_cues.empty());  // only the player's aircraft sounds
    // The mask is remembered for b1 too, although it makes no sound; the entry is dropped once the
    // aircraft has left the map, so the memory cannot outgrow it.
    EXPECT_EQ(state.ground_contact_audio.at("b1").previous_mask, 1);
    state.aircraft.erase("b1");
    state.process_local_ground_contact_audio();
    EXPECT_FALSE(state.ground_contact_audio.contains("b1"));
}

TEST(GroundContact, TraceLineWhenSwitchedOn) {
    CapturedDiagnostics diag;
    // The switch has to be in the table before make_state runs, because that is where the sink is
    // built from it.
    diag.environment["ZORV_GROUND_CONTACT_AUDIO_TRACE"] = "1";
    ClientState state = make_state(diag);
    join_and_fly(state);
    state.tick = 7;
    auto& a = state.aircraft["a1"];
    a.ground_contact_probe_mask = 3;
    a.height_above_ground_mm = 40;
    // The expected 2D speed is 5, from the first two components: 9 + 16 = 25. The third is printed
    // in velocity_mmps but left out of the speed.
    a.linear_velocity = {3, -4, 1};
    a.engine_spool_power_milli = 250;
    a.controls.throttle = 90;
    state.process_local_ground_contact_audio();
    // The whole line is compared, including field order and the final newline. With no previous
    // mask, both bits of 3 are new, the cue is queued and the latch goes from 0 to 1; at 40 mm
    // there is no reset.
    EXPECT_EQ(*diag.lines,
              (std::vector<std::string>{
                  "ground_contact_audio_trace tick=7 aircraft=a1 prev_mask=0 current_mask=3 newly_active_forward=3 "
                  "latched_before=0 reset_latch=0 latched_after_reset=0 queued=1 latched_after=1 agl_mm=40 "
                  "velocity_mmps=3,-4,1 speed_2d_mmps=5 engine_spool_milli=250 ignition=0 throttle=90\n"}));
}

TEST(EventDistance, RoundedEuclideanDistance) {
    ClientState state = duel_state();
    EXPECT_EQ(state.audio_distance_from_local_aircraft_to_aircraft("b1"), 5000u);
    state.aircraft["b1"].position = {1, 1, 0};  // 1.414 mm
    EXPECT_EQ(state.audio_distance_from_local_aircraft_to_aircraft("b1"), 1u);
    // Each axis differs by 4294967295, too much for a signed 32-bit subtraction, and the true
    // distance of about 7.4 thousand million does not fit the result either. It is held at the
    // largest unsigned 32-bit value instead of wrapping to a small one.
    state.aircraft["b1"].position = {INT32_MIN, INT32_MIN, INT32_MIN};
    state.aircraft["a1"].position = {INT32_MAX, INT32_MAX, INT32_MAX};
    EXPECT_EQ(state.audio_distance_from_local_aircraft_to_aircraft("b1"), 4294967295u);
    // No distance is returned, rather than 0, when the other aircraft is unknown or, after the
    // roster is cleared, when the player has none.
    EXPECT_FALSE(state.audio_distance_from_local_aircraft_to_aircraft("zz"));
    state.members.clear();
    EXPECT_FALSE(state.audio_distance_from_local_aircraft_to_aircraft("b1"));
}

}  // namespace
}  // namespace zorv_client::state
