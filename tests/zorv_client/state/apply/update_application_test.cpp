// An update frame applied a slice at a time leaves the session model exactly
// as applying it whole: over generated streams of tick updates, movement
// updates and snapshots holding every signal and event kind, each frame cut
// into slices at drawn points. And between two slices the model is that of
// the frame applied up to there.
#include "zorv_client/state/apply/update_application.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/zorv_client/state/same_state.hpp"
#include "tests/zorv_client/state/state_fixtures.hpp"

namespace zorv_client::state {
namespace {

using namespace testing;
namespace proto = zorv_protocol;

// How many records a drawn list gets: mostly a few, now and then many.
std::uint32_t list_length(Draw& draw, std::uint32_t few) {
    return draw.chance(10) ? 20 + draw.below(40) : draw.below(few + 1);
}

// Eight aircraft a0..a7 flown by players p0..p7; the player is p1 in a1.
std::string aircraft_id(Draw& draw) { return "a" + std::to_string(draw.below(8)); }
std::string player_id(Draw& draw) { return "p" + std::to_string(draw.below(8)); }
std::optional<std::uint64_t> account(Draw& draw) {
    return draw.chance(50) ? std::optional<std::uint64_t>(1000 + draw.below(8)) : std::nullopt;
}
proto::FixedVec3 point(Draw& draw) {
    return {static_cast<std::int32_t>(draw.below(40'000)) - 20'000, static_cast<std::int32_t>(draw.below(40'000)),
            static_cast<std::int32_t>(draw.below(3'000))};
}

proto::SessionMemberSnapshot drawn_member(Draw& draw) {
    const std::uint32_t n = draw.below(8);
    std::optional<std::string> flies;
    if (!draw.chance(20)) flies = "a" + std::to_string(draw.chance(80) ? n : draw.below(8));
    const char* sides[] = {"side_a", "side_b", "side_c"};
    return member("p" + std::to_string(n), draw.chance(10) ? " " : "CS" + std::to_string(n), flies,
                  draw.chance(15) ? std::nullopt : std::optional<std::string>(sides[draw.below(3)]));
}

proto::AircraftSnapshot drawn_aircraft(Draw& draw, const std::string& id) {
    auto a = aircraft(id, point(draw));
    a.status.crashed = draw.chance(5);
    a.status.fatal = draw.chance(5);
    a.status.smoke_present = draw.chance(30);
    a.status.damage_present = draw.chance(20);
    a.ground_contact_probe_mask = static_cast<std::uint8_t>(draw.chance(30) ? draw.below(4) : 0);
    a.primary_fire_count = draw.below(40);
    a.secondary_release_count = draw.below(3);
    a.ignition_on = draw.chance(50);
    return a;
}

proto::DamageAppliedEvent drawn_damage(Draw& draw) {
    return damage(draw.chance(70) ? std::optional<std::string>(aircraft_id(draw)) : std::nullopt, aircraft_id(draw),
                  draw.below(300));
}

proto::StructuralStrikeEvent drawn_strike(Draw& draw) {
    proto::StructuralStrikeEvent s;
    s.aircraft_id = aircraft_id(draw);
    s.kind = static_cast<proto::StructuralStrikeKind>(draw.below(3));
    s.fatal = draw.chance(20);
    if (draw.chance(50)) s.other_aircraft_id = aircraft_id(draw);
    if (draw.chance(30)) s.object_id = "object" + std::to_string(draw.below(3));
    if (draw.chance(50)) s.impact_point = point(draw);
    return s;
}

proto::AuthoritativeEvent drawn_event(Draw& draw) {
    switch (draw.below(10)) {
        case 0:
            return {proto::ControlInputAppliedEvent{player_id(draw), account(draw), aircraft_id(draw), draw.below(50)}};
        case 1: return {proto::AircraftSpawnedEvent{aircraft_id(draw), player_id(draw), account(draw)}};
        case 2: return {proto::AircraftDespawnedEvent{aircraft_id(draw), account(draw), "drawn"}};
        case 3: return {drawn_strike(draw)};
        case 4: return {drawn_damage(draw)};
        case 5: return {proto::KillConfirmedEvent{aircraft_id(draw), account(draw), aircraft_id(draw), account(draw)}};
        case 6: return {proto::AssistCreditedEvent{aircraft_id(draw), account(draw), aircraft_id(draw), account(draw)}};
        case 7: return {proto::FatalityRecordedEvent{player_id(draw), account(draw), "drawn"}};
        case 8: return {proto::AircraftCrashedEvent{aircraft_id(draw), account(draw), "drawn"}};
        default:
            // A reset empties most of the model: rarely.
            if (draw.chance(25)) return {proto::SessionResetEvent{"s1", "drawn"}};
            return {proto::AircraftDespawnedEvent{aircraft_id(draw), account(draw), "drawn"}};
    }
}

proto::CombatSignal drawn_combat(Draw& draw) {
    const auto weapon = draw.chance(60) ? proto::CombatWeaponKind::primary : proto::CombatWeaponKind::secondary;
    switch (draw.below(7)) {
        case 0: return {proto::WeaponFiredSignal{aircraft_id(draw), weapon}};
        case 1: {
            proto::ProjectileResolvedSignal s;
            s.aircraft_id = aircraft_id(draw);
            s.weapon = weapon;
            if (draw.chance(60)) s.client_shot_id = 1 + draw.below(6);
            s.outcome = static_cast<proto::ProjectileOutcomeKind>(draw.below(5));
            if (draw.chance(70)) s.impact_point = point(draw);
            return {s};
        }
        case 2: {
            proto::StaticTargetHitSignal s;
            s.aircraft_id = aircraft_id(draw);
            s.target_id = "t" + std::to_string(draw.below(3));
            s.target_kind = "hangar";
            s.impact_point = point(draw);
            return {s};
        }
        case 3: return {drawn_strike(draw)};
        case 4: return {drawn_damage(draw)};
        case 5: return {proto::KillConfirmedEvent{aircraft_id(draw), account(draw), aircraft_id(draw), account(draw)}};
        default:
            return {proto::AssistCreditedEvent{aircraft_id(draw), account(draw), aircraft_id(draw), account(draw)}};
    }
}

proto::LifecycleSignal drawn_lifecycle(Draw& draw) {
    switch (draw.below(4)) {
        case 0: return {proto::AircraftSpawnedEvent{aircraft_id(draw), player_id(draw), account(draw)}};
        case 1: return {proto::AircraftDespawnedEvent{aircraft_id(draw), account(draw), "drawn"}};
        case 2: return {proto::FatalityRecordedEvent{player_id(draw), account(draw), "drawn"}};
        default: return {proto::AircraftCrashedEvent{aircraft_id(draw), account(draw), "drawn"}};
    }
}

proto::IdentitySignal drawn_identity(Draw& draw) {
    switch (draw.below(3)) {
        case 0: return identity_signal<0>(drawn_member(draw));
        case 1: return identity_signal<1>(drawn_member(draw));
        default: return identity_signal<2>(drawn_member(draw));
    }
}

proto::UpdateDownlinkFrame drawn_tick(Draw& draw, std::uint32_t tick) {
    auto u = tick_update(tick);
    if (draw.chance(40))
        for (std::uint32_t i = 0; i < 8; ++i)
            if (draw.chance(80)) u.aircraft.push_back(drawn_aircraft(draw, "a" + std::to_string(i)));
    auto& s = u.signaling;
    if (draw.chance(30)) {
        for (std::uint32_t n = list_length(draw, 3); n > 0; --n) {
            proto::FeedMessage line;
            line.feed_id = "f" + std::to_string(draw.below(200));
            line.text = "line " + std::to_string(draw.below(1000));
            s.feed.push_back(line);
        }
    }
    for (std::uint32_t n = list_length(draw, 4); n > 0; --n) s.identity.push_back(drawn_identity(draw));
    for (std::uint32_t n = list_length(draw, 3); n > 0; --n)
        s.member_stats.push_back({player_id(draw), draw.below(9), draw.below(9)});
    for (std::uint32_t n = list_length(draw, 4); n > 0; --n) s.lifecycle.push_back(drawn_lifecycle(draw));
    for (std::uint32_t n = list_length(draw, 6); n > 0; --n) s.combat.push_back(drawn_combat(draw));
    for (std::uint32_t n = list_length(draw, 4); n > 0; --n) u.events.push_back(drawn_event(draw));
    return {std::move(u)};
}

proto::UpdateDownlinkFrame drawn_movement_update(Draw& draw, std::uint32_t tick) {
    std::vector<proto::AircraftMovementSnapshot> carried;
    for (std::uint32_t n = list_length(draw, 6); n > 0; --n) {
        auto m = movement(draw.chance(5) ? "n" + std::to_string(draw.below(4)) : aircraft_id(draw),
                          {static_cast<std::int32_t>(draw.below(5000)), static_cast<std::int32_t>(draw.below(5000)),
                           static_cast<std::int32_t>(draw.below(4000))});
        m.status = static_cast<std::uint8_t>(draw.below(32));
        m.primary_fire_count = draw.below(60);
        m.ground_contact_probe_mask = static_cast<std::uint8_t>(draw.below(4));
        carried.push_back(m);
    }
    std::vector<proto::AuthoritativeEvent> events;
    for (std::uint32_t n = list_length(draw, 3); n > 0; --n) events.push_back(drawn_event(draw));
    // Now and then an older tick, whose entries are stale.
    return {movement_update(draw.chance(10) ? tick - 2 : tick, std::move(carried), std::move(events))};
}

proto::UpdateDownlinkFrame drawn_snapshot(Draw& draw, std::uint32_t tick) {
    std::vector<proto::SessionMemberSnapshot> members;
    for (std::uint32_t n = list_length(draw, 8); n > 0; --n) members.push_back(drawn_member(draw));
    members.push_back(member("p1", "PILOT", std::string("a1"), "side_a"));
    std::vector<proto::AircraftSnapshot> fleet;
    for (std::uint32_t i = 0; i < 8; ++i)
        if (draw.chance(70)) fleet.push_back(drawn_aircraft(draw, "a" + std::to_string(i)));
    auto s = snapshot(tick, std::move(members), std::move(fleet));
    for (std::uint32_t n = list_length(draw, 3); n > 0; --n)
        s.signaling.member_stats.push_back({player_id(draw), draw.below(9), draw.below(9)});
    return {std::move(s)};
}

// A projectile of each aircraft in flight, so that verdicts find some.
std::vector<LocalProjectile> in_flight(Draw& draw) {
    std::vector<LocalProjectile> out;
    for (std::uint32_t i = 0; i < 8; ++i) {
        LocalProjectile p;
        p.owner_aircraft_id = "a" + std::to_string(i);
        p.weapon = draw.chance(50) ? proto::CombatWeaponKind::primary : proto::CombatWeaponKind::secondary;
        p.client_shot_id = 1 + draw.below(6);
        p.position = point(draw);
        out.push_back(p);
    }
    return out;
}

TEST(UpdateApplication, SlicesAtAnyPointsLeaveTheStateAsTheWholeFrame) {
    for (const std::uint32_t seed : {3u, 11u, 58u, 2024u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Draw draw(seed);
        CapturedDiagnostics trace_whole, trace_sliced;
        trace_whole.environment = trace_sliced.environment = {{"ZORV_ATTRIBUTION_TRACE", "1"}};
        ClientState whole = make_state(trace_whole), sliced = make_state(trace_sliced);
        std::uint32_t tick = 100;
        std::size_t slices = 0, frames = 0;
        const auto first = std::get<proto::SessionSnapshot>(drawn_snapshot(draw, tick).value);
        const auto armed = in_flight(draw);
        for (ClientState* s : {&whole, &sliced}) {
            s->local_player_id = "p1";
            s->apply_snapshot(first);
            s->local_projectiles = armed;
        }

        for (int step = 0; step < 300; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const std::uint32_t action = draw.below(100);
            if (action < 4) {
                std::optional<RemoteAircraftPresentationConfig> config;
                if (draw.chance(60)) config = RemoteAircraftPresentationConfig{};
                for (ClientState* s : {&whole, &sliced}) s->set_remote_aircraft_presentation_config(config);
                continue;
            }
            if (action < 8) {
                const auto more = in_flight(draw);
                for (ClientState* s : {&whole, &sliced})
                    s->local_projectiles.insert(s->local_projectiles.end(), more.begin(), more.end());
                continue;
            }
            tick += 1;
            const proto::UpdateDownlinkFrame frame = action < 60   ? drawn_tick(draw, tick)
                                                     : action < 96 ? drawn_movement_update(draw, tick)
                                                                   : drawn_snapshot(draw, tick);
            const bool live = !draw.chance(10);
            UpdateApplication at_once(whole, frame, live);
            ASSERT_TRUE(at_once.advance(SIZE_MAX));

            UpdateApplication in_slices(sliced, frame, live);
            // Slices one after another within a pass, or paused between
            // passes.
            while (!in_slices.advance(1 + draw.below(draw.chance(50) ? 3 : 12))) {
                ++slices;
                if (draw.chance(50)) in_slices.pause();
            }
            ++frames;
            EXPECT_EQ(in_slices.frame_report(), at_once.frame_report());
            expect_same_state(sliced, whole);
            // The frame loop plays the cues of each frame.
            for (ClientState* s : {&whole, &sliced}) s->combat_feedback_cues.clear();
            if (::testing::Test::HasFailure()) return;
        }
        EXPECT_EQ(*trace_sliced.lines, *trace_whole.lines);
        // The streams cut frames into many slices, and did exercise the
        // parts of the model they compare.
        EXPECT_GT(slices, 2 * frames);
        EXPECT_FALSE(trace_whole.lines->empty());
    }
}

// A frame copied in from records the application does not own, a slice at
// a time, leaves the model as the frame it makes applied whole: a tick (all
// of it, or only its roster and scores, as a replay's seek takes it; or
// naming the state's own world and aircraft, as a replay's events frame
// does), and a snapshot. The records it copies from are left as they were.
TEST(UpdateApplication, ABorrowedFrameCopiedInSlicesIsTheFrameItMakes) {
    Draw draw(77);
    ClientState whole = make_state(), sliced = make_state();
    const auto first = std::get<proto::SessionSnapshot>(drawn_snapshot(draw, 100).value);
    const auto armed = in_flight(draw);
    for (ClientState* s : {&whole, &sliced}) {
        s->local_player_id = "p1";
        s->apply_snapshot(first);
        s->local_projectiles = armed;
        s->set_remote_aircraft_presentation_config(RemoteAircraftPresentationConfig{});
    }
    std::uint32_t tick = 100;
    for (int step = 0; step < 120; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        ++tick;
        const std::uint32_t kind = draw.below(4);
        const bool live = !draw.chance(20);
        if (kind == 3) {
            const auto snapshot = std::get<proto::SessionSnapshot>(drawn_snapshot(draw, tick).value);
            const auto kept = snapshot;
            whole.apply_snapshot(snapshot);
            UpdateApplication copied(sliced, snapshot);
            while (!copied.advance(1 + draw.below(8)))
                if (draw.chance(50)) copied.pause();
            EXPECT_EQ(snapshot, kept);
        } else {
            const auto update = std::get<proto::SessionReplicatedUpdate>(drawn_tick(draw, tick).value);
            const auto kept = update;
            BorrowedTick borrowed{update.session_id, update.tick, &update.world, &update.aircraft, false,
                                  &update.events, &update.signaling, true};
            proto::SessionReplicatedUpdate made;
            made.session_id = update.session_id;
            made.tick = update.tick;
            if (kind == 0) {
                // The whole update.
                made = update;
            } else if (kind == 1) {
                // A seek's: the aircraft, the world, the roster and scores.
                borrowed.signals_played = false;
                made.aircraft = update.aircraft;
                made.world = update.world;
                made.signaling.identity = update.signaling.identity;
                made.signaling.member_stats = update.signaling.member_stats;
            } else {
                // An events frame's: the state's world and, played, its
                // aircraft with the events.
                borrowed = {update.session_id, update.tick, nullptr, nullptr, live, live ? &update.events : nullptr,
                            nullptr, true};
                made.world = whole.world;
                if (live) {
                    made.events = update.events;
                    for (const auto& [id, record] : whole.aircraft) made.aircraft.push_back(record);
                }
            }
            UpdateApplication at_once(whole, {made}, live);
            ASSERT_TRUE(at_once.advance(SIZE_MAX));
            UpdateApplication copied(sliced, borrowed, live);
            bool copied_in_slices = false;
            while (!copied.advance(1 + draw.below(8))) {
                copied_in_slices = copied_in_slices || copied.copying();
                if (draw.chance(50)) copied.pause();
            }
            EXPECT_EQ(copied.frame_report(), at_once.frame_report());
            EXPECT_EQ(update, kept);
        }
        expect_same_state(sliced, whole);
        for (ClientState* s : {&whole, &sliced}) s->combat_feedback_cues.clear();
        if (::testing::Test::HasFailure()) return;
    }
}

// A borrowed frame is copied in once, whatever its slices: an events frame
// played over the state's own aircraft, copied in a few units at a time,
// takes the units it takes in one slice and leaves the same model. (The
// walk over the state's aircraft starts again from the first once it has
// reached the end: a copy that went on with the events in later slices
// must not take it again.)
TEST(UpdateApplication, ABorrowedFrameIsCopiedInOnceWhateverItsSlices) {
    std::vector<proto::AuthoritativeEvent> events;
    for (int i = 0; i < 200; ++i)
        events.push_back({proto::ControlInputAppliedEvent{"p9", std::nullopt, "a9", static_cast<std::uint32_t>(i)}});
    const BorrowedTick tick{"s1", 7, nullptr, nullptr, /*aircraft_of_state*/ true, &events, nullptr, true};
    for (const std::size_t units : {1u, 5u, 16u, 64u}) {
        SCOPED_TRACE(std::to_string(units) + " units a slice");
        ClientState whole = make_state(), sliced = make_state();
        for (ClientState* s : {&whole, &sliced}) {
            join_and_fly(*s);
            for (int i = 0; i < 8; ++i) s->aircraft.emplace("b" + std::to_string(i), aircraft("b" + std::to_string(i)));
        }
        UpdateApplication at_once(whole, tick, true);
        ASSERT_TRUE(at_once.advance(SIZE_MAX));
        UpdateApplication in_slices(sliced, tick, true);
        for (std::size_t slices = 0; !in_slices.advance(units) && slices < 10'000; ++slices) {
        }
        ASSERT_TRUE(in_slices.done());
        EXPECT_EQ(in_slices.units_taken(), at_once.units_taken());
        EXPECT_EQ(in_slices.frame_report(), at_once.frame_report());
        expect_same_state(sliced, whole);
    }
}

// Applies the frame a unit at a time, calling `look(units)` after each unit
// with the units taken so far; the units it took in all.
template <class Look>
std::size_t unit_by_unit(UpdateApplication& application, Look&& look) {
    std::size_t units = 0;
    while (!application.advance(1)) look(++units);
    look(++units);
    return units;
}

// The numbers of the feed lines "line N" the state holds, in order.
std::vector<int> line_numbers(const ClientState& state) {
    std::vector<int> numbers;
    for (const auto& entry : state.feed.entries())
        if (entry.text.starts_with("line ")) numbers.push_back(std::stoi(entry.text.substr(5)));
    return numbers;
}

// A frame of many records applied a unit at a time: after each unit the
// model holds the records up to some point of the frame and none after it,
// and that point moves on by a record at a time.
TEST(UpdateApplication, BetweenSlicesTheStateIsTheFrameUpToTheCut) {
    ClientState state = make_state();
    join_and_fly(state);
    auto u = tick_update(7, {aircraft("a1")});
    for (int i = 0; i < 200; ++i) {
        proto::FeedMessage line;
        line.feed_id = "f" + std::to_string(i);
        line.text = "line " + std::to_string(i);
        u.signaling.feed.push_back(line);
    }
    for (int i = 0; i < 50; ++i)
        u.signaling.identity.push_back(identity_signal<0>(member("m" + std::to_string(i), "M" + std::to_string(i))));
    UpdateApplication application(state, {std::move(u)});

    int newest = -1;  // the newest line held
    std::size_t joined = 0;
    const auto members_joined = [&] {
        std::size_t n = 0;
        while (n < 50 && state.members.contains("m" + std::to_string(n))) ++n;
        for (std::size_t i = n; i < 50; ++i) EXPECT_FALSE(state.members.contains("m" + std::to_string(i))) << i;
        return n;
    };
    unit_by_unit(application, [&](std::size_t units) {
        // The feed holds the newest lines pushed so far, in order (it keeps
        // 96), one more at most than a unit before; the roster's signals
        // follow the lines.
        const std::vector<int> numbers = line_numbers(state);
        for (std::size_t i = 1; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << units;
        const int now_newest = numbers.empty() ? -1 : numbers.back();
        ASSERT_TRUE(now_newest == newest || now_newest == newest + 1) << units;
        const std::size_t now_joined = members_joined();
        ASSERT_LE(now_joined, joined + 1) << units;
        if (now_joined > 0) {
            EXPECT_EQ(now_newest, 199) << units;
        }
        if (now_newest >= 0) {
            EXPECT_EQ(state.tick, 7u) << units;
        }
        newest = now_newest;
        joined = now_joined;
    });
    EXPECT_EQ(newest, 199);
    EXPECT_EQ(joined, 50u);
    EXPECT_TRUE(application.done());
    EXPECT_EQ(application.report().server_tick, 7u);
    // Nothing more is applied once it is done.
    EXPECT_TRUE(application.advance(1));
}

// The collections a frame replaces are seen whole between any two units: the
// aircraft of a tick that carries them (with their update ticks) and the
// roster, scores and aircraft of a snapshot are the ones before the frame or
// the frame's, never a part of either.
TEST(UpdateApplication, WhatAFrameReplacesIsSeenWholeBetweenAnyTwoUnits) {
    const auto ids_of = [](const auto& map) {
        std::vector<std::string> ids;
        for (const auto& [id, value] : map) ids.push_back(id);
        return ids;
    };
    const auto fleet = [](int first, int count) {
        std::vector<proto::AircraftSnapshot> out;
        for (int i = first; i < first + count; ++i) out.push_back(aircraft("f" + std::to_string(i)));
        return out;
    };
    ClientState state = make_state();
    join_and_fly(state);
    state.apply_tick(tick_update(5, fleet(0, 40)), true);
    const std::vector<std::string> before = ids_of(state.aircraft);

    // A tick installing another fleet, with a roster's worth of signals
    // before the aircraft go in and effects over them after.
    auto u = tick_update(7, fleet(30, 60));
    for (int i = 0; i < 30; ++i)
        u.signaling.identity.push_back(identity_signal<0>(member("m" + std::to_string(i), "M" + std::to_string(i))));
    UpdateApplication tick(state, {std::move(u)});
    std::vector<std::string> after;
    for (const auto& record : fleet(30, 60)) after.push_back(record.aircraft_id);
    std::ranges::sort(after);
    bool saw_before_mid_frame = false;
    unit_by_unit(tick, [&](std::size_t units) {
        const std::vector<std::string> now = ids_of(state.aircraft);
        ASSERT_TRUE(now == before || now == after) << units << ": " << now.size() << " aircraft";
        EXPECT_EQ(ids_of(state.aircraft_update_ticks), now) << units;
        saw_before_mid_frame = saw_before_mid_frame || (now == before && state.tick == 7);
    });
    EXPECT_EQ(ids_of(state.aircraft), after);
    EXPECT_TRUE(saw_before_mid_frame);

    // A snapshot of another roster, scores and fleet.
    std::vector<proto::SessionMemberSnapshot> roster;
    for (int i = 0; i < 40; ++i) roster.push_back(member("r" + std::to_string(i), "R", std::nullopt));
    roster.push_back(member("p1", "PILOT", std::string("a1"), "side_a"));
    auto s = snapshot(9, std::move(roster), fleet(100, 50));
    for (int i = 0; i < 40; ++i) s.signaling.member_stats.push_back({"r" + std::to_string(i), 1, 2});
    const std::vector<std::string> members_before = ids_of(state.members);
    const std::vector<std::string> stats_before = ids_of(state.member_stats);
    const std::vector<std::string> aircraft_before = ids_of(state.aircraft);
    UpdateApplication whole_snapshot(state, {std::move(s)});
    unit_by_unit(whole_snapshot, [&](std::size_t units) {
        const auto members = ids_of(state.members), stats = ids_of(state.member_stats),
                   craft = ids_of(state.aircraft);
        EXPECT_TRUE(members == members_before || members.size() == 41u) << units << ": " << members.size();
        EXPECT_TRUE(stats == stats_before || stats.size() == 40u) << units << ": " << stats.size();
        EXPECT_TRUE(craft == aircraft_before || craft.size() == 50u) << units << ": " << craft.size();
        EXPECT_EQ(ids_of(state.aircraft_update_ticks), craft) << units;
    });
    EXPECT_EQ(state.members.size(), 41u);
    EXPECT_EQ(state.aircraft.size(), 50u);
}

// What an application puts off to the end of its look-ups (the queued
// remote spawns and events of the aircraft it removes) is done at the end
// of each slice, before the rest of the frame loop reads the queues: seen
// from the unit that takes the aircraft out on.
TEST(UpdateApplication, ASliceEndsWithTheQueuesOfTheAircraftItRemovedEmptied) {
    ClientState state = make_state();
    join_and_fly(state);
    state.set_remote_aircraft_presentation_config(RemoteAircraftPresentationConfig{});
    state.aircraft["b2"] = aircraft("b2");
    state.pending_remote_projectile_spawns.push_back({"b2", 7, 1, 0, proto::CombatWeaponKind::primary});
    state.pending_remote_projectile_spawns.push_back({"a1", 7, 1, 0, proto::CombatWeaponKind::primary});
    state.pending_remote_presentation_events.push_back({PendingRemotePresentationEvent::Crash{"b2", 7}});

    auto u = tick_update(7);
    u.signaling.lifecycle.push_back({proto::AircraftDespawnedEvent{"b2", std::nullopt, "left"}});
    for (int i = 0; i < 100; ++i) u.signaling.combat.push_back({proto::WeaponFiredSignal{"a1", {}}});
    UpdateApplication application(state, {std::move(u)});
    bool removed_mid_frame = false;
    unit_by_unit(application, [&](std::size_t units) {
        if (state.aircraft.contains("b2")) return;
        removed_mid_frame = removed_mid_frame || !application.done();
        ASSERT_EQ(state.pending_remote_projectile_spawns.size(), 1u) << units;
        EXPECT_EQ(state.pending_remote_projectile_spawns[0].aircraft_id, "a1") << units;
        EXPECT_TRUE(state.pending_remote_presentation_events.empty()) << units;
    });
    EXPECT_TRUE(removed_mid_frame);
}

}  // namespace
}  // namespace zorv_client::state
