// The bounds of the session model (state_limits.hpp): each collection the
// server's frames fill is built past its bound, and must stay within it and
// keep the right entries; each text the server sends is built longer than
// its limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/zorv_client/state/state_fixtures.hpp"
#include "zorv_client/common/text_util.hpp"
#include "zorv_client/state/bounds/session_bounds.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::state {
namespace {

using namespace zorv_protocol;
using namespace testing;

// `count` copies of the euro sign, three bytes each in UTF-8.
std::string euros(std::size_t count) {
    std::string text;
    // The literal is three bytes written as escapes, so euros(n) is 3 * n bytes long whatever the
    // encoding of the source: euros(4) has 12 bytes.
    for (std::size_t i = 0; i < count; ++i) text += "\xE2\x82\xAC";
    return text;
}

// Rebuilds the text from its length and compares. A cut inside a character leaves one or two stray
// bytes, so either the length is not a multiple of three or the bytes differ. An empty text passes
// too, which is why the callers check the size or the content as well.
bool whole_euros(std::string_view text) { return text.size() % 3 == 0 && text == euros(text.size() / 3); }

// ------------------------------------------------------------ texts

TEST(StateBounds, NoticesAndFeedLinesAreKeptCutToWhatAScreenShows) {
    ClientState state = make_state();
    const std::string long_text = euros(kMaxShownTextBytes);  // three times the limit
    state.apply_reliable_frame({ServerNotice{long_text}});
    // The integer division rounds the limit down to whole characters: with a limit of 256 bytes
    // the kept text would be 85 characters, 255 bytes. A cut at the bare limit would split a
    // character unless the limit divides by three.
    EXPECT_EQ(state.notice.size(), kMaxShownTextBytes / 3 * 3);
    EXPECT_TRUE(whole_euros(state.notice));
    ASSERT_FALSE(state.feed.entries().empty());
    // The notice and its feed line are two copies of one text, and both must be cut at the same
    // place.
    EXPECT_EQ(state.feed.entries().back().text, state.notice);

    // Short texts stay whole.
    state.apply_reliable_frame({ServerNotice{"short"}});
    EXPECT_EQ(state.notice, "short");
    EXPECT_EQ(state.feed.entries().back().text, "short");
}

TEST(StateBounds, FeedKeysAreComparedAsKeptCutToTheirLimit) {
    MessageFeed feed;
    // A key of exactly the limit, so that whatever follows it falls past the cut.
    const std::string head(kMaxFeedKeyBytes, 'k');
    ASSERT_TRUE(feed.push(head + std::string(1 << 20, 'a'), 4, kNonChatChannel, "first", 1));
    EXPECT_EQ(feed.entries().back().key, head);
    // A key that differs only past the limit names the line held.
    EXPECT_TRUE(feed.holds_key(head + std::string(1 << 20, 'b')));
    // Cut to the limit, this key equals the head already held, so the push is refused as a
    // duplicate although its text is new.
    EXPECT_FALSE(feed.push(head + "b", 4, kNonChatChannel, "second", 1));
    // Shorter keys are compared whole.
    EXPECT_TRUE(feed.push(head.substr(1), 4, kNonChatChannel, "third", 1));
    // The key pushed before this one was the held key less one byte. It is a prefix of the held
    // key and still counted as new, so the comparison covers the length and not just the common
    // bytes.
    EXPECT_TRUE(feed.push("x", 4, kNonChatChannel, "fourth", 1));
    EXPECT_TRUE(feed.holds_key("x"));
    EXPECT_FALSE(feed.holds_key("y"));
    // Three of the four pushes were kept: the refused duplicate must not have left a line behind.
    EXPECT_EQ(feed.entries().size(), 3u);
}

TEST(StateBounds, TheTitleIsBuiltFromTextsCutToWhatTheWindowShows) {
    ClientState state = make_state();
    // Both fields are written straight into the state, past the cuts that the frame handlers make,
    // so status_title has to do its own cutting. The session id comes to 786,432 bytes here.
    state.session_id = euros(1 << 18);
    state.world.world_id = std::string(1 << 20, 'w');
    const std::string title = state.status_title();
    // The window shows its first 1,024 bytes, the same as from the whole texts.
    const std::string whole = "zorv_client | callsign=PILOT player=pending aircraft=ready state=joining session=" +
                              *state.session_id;
    // The session id is the last field that reaches into the first 1,024 bytes. If the field limit
    // were so small that the cut showed there, the title would go on with the next field where the
    // whole text still has euro signs.
    EXPECT_EQ(title.substr(0, 1024), whole.substr(0, 1024));
    // Two fields are over-long, and each may take up to one limit. The other two limits leave room
    // for the fixed words and the short fields.
    EXPECT_LT(title.size(), 4 * kMaxTitleFieldBytes);
    // The words before and after the run of letters pin both its ends, so the world id must be cut
    // to exactly the limit, neither shorter nor longer.
    EXPECT_NE(title.find(" world=" + std::string(kMaxTitleFieldBytes, 'w') + " terrain="), std::string::npos);
}

// ------------------------------------------------------------ roster

// A tick update carrying the signals.
SessionReplicatedUpdate roster_update(std::uint32_t tick, std::vector<IdentitySignal> identity,
                                      std::vector<SessionMemberStatsSnapshot> stats = {}) {
    // Starts from the plain tick update of the fixtures and fills just the two roster lists, so a
    // test sees the effect of the signals alone.
    SessionReplicatedUpdate u = tick_update(tick);
    u.signaling.identity = std::move(identity);
    u.signaling.member_stats = std::move(stats);
    return u;
}

// The last value of the record stays zero; the tests tell scores apart by the kills.
SessionMemberStatsSnapshot stats_of(std::string player_id, std::uint32_t kills) {
    return {std::move(player_id), kills, 0};
}

TEST(StateBounds, JoinsPastTheMemberBoundAreNotKeptButKeptMembersStillChange) {
    ClientState state = make_state();
    join_and_fly(state);
    std::vector<IdentitySignal> joins;
    // The player's score leads the list so that it takes the first place, as the player's member
    // has done by joining earlier.
    std::vector<SessionMemberStatsSnapshot> stats{stats_of("p1", 1)};
    for (std::size_t i = 0; i < kMaxSessionMembers + 10; ++i) {
        // The template argument picks the kind of identity signal: in these tests 0 is a join, 1
        // an update and 2 a leave.
        joins.push_back(identity_signal<0>(member(numbered_id("m", i), "M")));
        stats.push_back(stats_of(numbered_id("m", i), 2));
    }
    state.apply_tick(roster_update(1, std::move(joins), std::move(stats)), true);
    // Members and scores are separate maps with the same bound, so both are checked. Checked with
    // ASSERT, since the lookups below say little once the sizes are wrong.
    ASSERT_EQ(state.members.size(), kMaxSessionMembers);
    ASSERT_EQ(state.member_stats.size(), kMaxSessionMembers);
    // The player and the first joins in the frame's order.
    EXPECT_TRUE(state.members.contains("p1"));
    // The player holds one place, which leaves the bound less one for the joins. With a bound of
    // 4, the members kept would be p1, m0, m1 and m2, and m3 would be the first refused.
    EXPECT_TRUE(state.members.contains(numbered_id("m", kMaxSessionMembers - 2)));
    EXPECT_FALSE(state.members.contains(numbered_id("m", kMaxSessionMembers - 1)));
    EXPECT_TRUE(state.member_stats.contains("p1"));
    EXPECT_FALSE(state.member_stats.contains(numbered_id("m", kMaxSessionMembers - 1)));
    // The crowd must not disturb the player's own binding to its aircraft, which is looked up
    // through the player's member.
    EXPECT_EQ(state.my_aircraft_id() ? *state.my_aircraft_id() : "", "a1");

    // Updates of kept members and scores apply; newcomers are still refused.
    state.apply_tick(roster_update(2,
                                   {identity_signal<1>(member(numbered_id("m", 3), "RENAMED")),
                                    identity_signal<1>(member(numbered_id("m", kMaxSessionMembers + 3), "LATE")),
                                    identity_signal<0>(member("zz", "LATE"))},
                                   {stats_of(numbered_id("m", 3), 7), stats_of("zz", 7)}),
                     true);
    // The second signal is an update of a member that was refused before. It must not bring that
    // member in by the back door, so the count stays at the bound.
    EXPECT_EQ(state.members.size(), kMaxSessionMembers);
    EXPECT_EQ(state.members.at(numbered_id("m", 3)).callsign, "RENAMED");
    EXPECT_FALSE(state.members.contains("zz"));
    // A score that is already kept changes from 2 to 7 while the map is full: the bound stops new
    // entries, not changes to old ones.
    EXPECT_EQ(state.member_stats.at(numbered_id("m", 3)).kills, 7u);
    EXPECT_FALSE(state.member_stats.contains("zz"));

    // A leaver makes room for one.
    state.apply_tick(roster_update(3, {identity_signal<2>(member(numbered_id("m", 0), "M")),
                                       identity_signal<0>(member("zz", "LATE")),
                                       identity_signal<0>(member("zzz", "LATER"))}),
                     true);
    // The signals take effect in the order of the frame. The leave of m0 frees one place, zz takes
    // it, and zzz finds the roster full again. Had the joins come first, both would have been
    // refused.
    EXPECT_EQ(state.members.size(), kMaxSessionMembers);
    EXPECT_TRUE(state.members.contains("zz"));
    EXPECT_FALSE(state.members.contains("zzz"));
}

TEST(StateBounds, ThePlayersOwnMemberAlwaysFindsItsPlace) {
    // The player's id is known before its member joins: the others fill all
    // places but one, which the player's join takes.
    ClientState state = make_state();
    // Set by hand, without a member to go with it: this is the state in which a place has to be
    // held back.
    state.local_player_id = "p1";
    std::vector<IdentitySignal> joins;
    for (std::size_t i = 0; i < kMaxSessionMembers + 10; ++i) joins.push_back(identity_signal<0>(member(numbered_id("m", i), "M")));
    // The player's join comes last, behind more joins than there are places, so taking the first
    // members in order would lose it.
    joins.push_back(identity_signal<0>(member("p1", "PILOT", "a1", "side_a")));
    state.apply_tick(roster_update(1, std::move(joins)), false);
    ASSERT_EQ(state.members.size(), kMaxSessionMembers);
    EXPECT_TRUE(state.members.contains("p1"));
    // With a bound of 4, m0, m1 and m2 get in and m3 is refused although one place is still free
    // when its turn comes, because that place is p1's.
    EXPECT_FALSE(state.members.contains(numbered_id("m", kMaxSessionMembers - 1)));
}

TEST(StateBounds, ASnapshotKeepsTheFirstMembersAndThePlayerWhereverItStands) {
    ClientState state = make_state();
    state.local_player_id = "p1";
    std::vector<SessionMemberSnapshot> members;
    for (std::size_t i = 0; i < kMaxSessionMembers + 10; ++i) members.push_back(member(numbered_id("m", i), "M"));
    // The player stands at the end of the list, past the bound, so a plain cut of the list to its
    // first members would drop it.
    members.push_back(member("p1", "PILOT", "a1", "side_a"));
    SessionSnapshot s = snapshot(5, std::move(members), {aircraft("a1")});
    // The scores hold no entry for the player, so the place kept for it stays empty and shows in
    // the count below.
    for (std::size_t i = 0; i < kMaxSessionMembers + 10; ++i) s.signaling.member_stats.push_back(stats_of(numbered_id("m", i), 1));
    state.apply_snapshot(std::move(s));
    ASSERT_EQ(state.members.size(), kMaxSessionMembers);
    EXPECT_TRUE(state.members.contains("p1"));
    EXPECT_TRUE(state.members.contains(numbered_id("m", kMaxSessionMembers - 2)));
    EXPECT_FALSE(state.members.contains(numbered_id("m", kMaxSessionMembers - 1)));
    EXPECT_EQ(state.member_stats.size(), kMaxSessionMembers - 1);  // one place kept for the player's
    // The aircraft is found through the player's member, so this fails if the member was dropped
    // or lost its binding to a1.
    ASSERT_NE(state.my_aircraft(), nullptr);
}

TEST(StateBounds, MembersWithOverLongIdsAreNotKeptAndCallsignsAreCut) {
    // One byte over the limit and exactly at it: the two sides of the rule that an id of the full
    // length is still kept.
    const std::string long_id(kMaxIdBytes + 1, 'x');
    const std::string fitting(kMaxIdBytes, 'y');
    ClientState state = make_state();
    join_and_fly(state);
    state.apply_tick(roster_update(1,
                                   {identity_signal<0>(member(long_id, "A")),
                                    identity_signal<0>(member("p2", "B", long_id)),
                                    identity_signal<0>(member("p3", "C", "b3", long_id)),
                                    identity_signal<0>(member(fitting, euros(kMaxNameBytes), fitting, "side_b")),
                                    // An update to an over-long binding leaves the member as it was.
                                    identity_signal<1>(member("p1", "PILOT", long_id, "side_a"))},
                                   {stats_of(long_id, 1)}),
                     true);
    // What remains is the player and the member whose ids just fit. The other three were refused
    // for one over-long id each: their own, their aircraft's or their side's. A too long id is not
    // cut, but a callsign is.
    EXPECT_EQ(state.members.size(), 2u);
    ASSERT_TRUE(state.members.contains(fitting));
    EXPECT_EQ(state.members.at(fitting).callsign.size(), kMaxNameBytes / 3 * 3);
    EXPECT_TRUE(whole_euros(state.members.at(fitting).callsign));
    // The update is refused as a whole, so the player goes on flying a1 and is not left bound to
    // an id that names no aircraft.
    EXPECT_EQ(state.members.at("p1").aircraft_id, "a1");
    // The one score sent named an over-long id, and the scores follow the same rule as the
    // members.
    EXPECT_TRUE(state.member_stats.empty());
}

// ------------------------------------------------------------ aircraft

TEST(StateBounds, SnapshotsAndTickUpdatesInstallTheOwnAircraftThenTheFirstOthers) {
    // Builds a list that tests order and repetition at once: an early record of the player's
    // aircraft, more others than fit, an over-long id, and the player's record again at the very
    // end.
    const auto many = [] {
        std::vector<AircraftSnapshot> records;
        AircraftSnapshot early_own = aircraft("a1", {1, 0, 0});
        records.push_back(early_own);  // replaced by the later record of a1
        for (std::size_t i = 0; i < kMaxSessionAircraft + 10; ++i) records.push_back(aircraft(numbered_id("f", i)));
        records.push_back(aircraft(std::string(kMaxIdBytes + 1, 'x')));
        // Behind more records than the bound allows, this one is still to be installed, since it
        // is the player's own aircraft and the newest word on it.
        records.push_back(aircraft("a1", {2, 0, 0}));
        return records;
    };
    // Snapshots and tick updates are two ways in for the same list, and both must keep the same
    // records, so one set of checks runs for each.
    for (const bool by_snapshot : {true, false}) {
        SCOPED_TRACE(by_snapshot ? "snapshot" : "tick update");
        ClientState state = make_state();
        join_and_fly(state);
        if (by_snapshot) {
            state.apply_snapshot(snapshot(5, {member("p1", "PILOT", "a1", "side_a")}, many()));
        } else {
            state.apply_tick(tick_update(5, many()), true);
        }
        ASSERT_EQ(state.aircraft.size(), kMaxSessionAircraft);
        ASSERT_NE(state.my_aircraft(), nullptr);
        // An x of 2 comes from the last record of a1. An x of 1 would mean that the first record
        // won or that the last was cut off with the surplus.
        EXPECT_EQ(state.my_aircraft()->position.x, 2);
        // The player's aircraft takes one place however often it is listed. With a bound of 4, the
        // aircraft kept would be a1, f0, f1 and f2.
        EXPECT_TRUE(state.aircraft.contains(numbered_id("f", kMaxSessionAircraft - 2)));
        EXPECT_FALSE(state.aircraft.contains(numbered_id("f", kMaxSessionAircraft - 1)));
        // The ticks of the last updates are held in a map of their own, which must not grow with
        // the records that were refused.
        EXPECT_EQ(state.aircraft_update_ticks.size(), kMaxSessionAircraft);
    }
}

TEST(StateBounds, RecordsWithOverLongIdsAreNotKept) {
    const std::string long_id(kMaxIdBytes + 1, 'x');
    ClientState state = make_state();
    join_and_fly(state);
    AircraftSnapshot long_pilot = aircraft("b1");
    long_pilot.pilot_id = long_id;
    AircraftSnapshot long_profile = aircraft("b2");
    long_profile.aircraft_profile_id = long_id;
    // The first record is the state's own a1 sent back. The other three have one over-long id
    // each: the pilot's, the profile's and the aircraft's.
    state.apply_tick(tick_update(5, {state.aircraft.at("a1"), long_pilot, long_profile, aircraft(long_id)}), true);
    EXPECT_EQ(state.aircraft.size(), 1u);

    // A movement update can also bring in an aircraft that the state does not hold yet, as b3
    // here, so it needs the same check of the id.
    const auto report = state.apply_movement_update(movement_update(6, {movement(long_id), movement("b3")}), true);
    EXPECT_FALSE(state.aircraft.contains(long_id));
    EXPECT_TRUE(state.aircraft.contains("b3"));
    // The refused movement is counted in the report along with the stale samples, so the caller
    // can see that it was dropped.
    EXPECT_EQ(report.dropped_stale_samples, 1u);
}

// ------------------------------------------------------------ world

WorldRuntimeSnapshot crowded_world() {
    WorldRuntimeSnapshot world;
    world.world_id = "w";
    // The entry to be refused stands first, so that it would take a place if it were counted
    // before its id is checked. With a bound of 4, the sides kept must be numbers 0 to 3, not 0 to
    // 2.
    world.sides.push_back({std::string(kMaxIdBytes + 1, 's'), "too long"});
    for (std::size_t i = 0; i < kMaxWorldSides + 5; ++i) world.sides.push_back({numbered_id("side", i), euros(kMaxNameBytes)});
    WorldRuntimeFieldSnapshot too_long;
    too_long.field_id = std::string(kMaxIdBytes + 1, 'f');
    world.fields.push_back(too_long);
    for (std::size_t i = 0; i < kMaxWorldFields + 5; ++i) {
        WorldRuntimeFieldSnapshot field;
        field.field_id = numbered_id("field", i);
        field.display_name = euros(kMaxNameBytes);
        // The first field alone gets slots, as the tests look at the slots of the front field. Its
        // two slot lists start with an over-long id for the same reason as the list of sides.
        if (i == 0) {
            field.spawn_slots.push_back({std::string(kMaxIdBytes + 1, 'p')});
            field.service_slots.push_back({std::string(kMaxIdBytes + 1, 'v'), std::nullopt});
            for (std::size_t j = 0; j < kMaxFieldSpawnSlots + 5; ++j) field.spawn_slots.push_back({numbered_id("spawn", j)});
            for (std::size_t j = 0; j < kMaxFieldServiceSlots + 5; ++j)
                field.service_slots.push_back({numbered_id("service", j), std::nullopt});
        }
        world.fields.push_back(std::move(field));
    }
    return world;
}

TEST(StateBounds, AnInstalledWorldKeepsItsFirstSidesFieldsAndSlots) {
    for (const bool by_snapshot : {true, false}) {
        SCOPED_TRACE(by_snapshot ? "snapshot" : "tick update");
        ClientState state = make_state();
        if (by_snapshot) {
            SessionSnapshot s = snapshot(5, {}, {});
            s.world = crowded_world();
            state.apply_snapshot(std::move(s));
        } else {
            SessionReplicatedUpdate u = tick_update(5);
            // The same world goes through the tick update here and through the snapshot above, as
            // each has its own way of being applied.
            u.world = crowded_world();
            state.apply_tick(std::move(u), true);
        }
        const WorldRuntimeSnapshot& world = state.world;
        ASSERT_EQ(world.sides.size(), kMaxWorldSides);
        EXPECT_EQ(world.sides.front().side_id, numbered_id("side", 0));
        // The last side kept has the number of the bound less one. It would be one lower if the
        // over-long side at the front had used up a place.
        EXPECT_EQ(world.sides.back().side_id, numbered_id("side", kMaxWorldSides - 1));
        EXPECT_TRUE(whole_euros(world.sides.front().display_name));
        EXPECT_EQ(world.sides.front().display_name.size(), kMaxNameBytes / 3 * 3);
        ASSERT_EQ(world.fields.size(), kMaxWorldFields);
        EXPECT_EQ(world.fields.front().field_id, numbered_id("field", 0));
        EXPECT_EQ(world.fields.back().field_id, numbered_id("field", kMaxWorldFields - 1));
        EXPECT_EQ(world.fields.back().display_name.size(), kMaxNameBytes / 3 * 3);
        const auto& slots = world.fields.front();
        // Each slot list has its own bound, checked inside a field that is itself kept within the
        // bound of the fields.
        ASSERT_EQ(slots.spawn_slots.size(), kMaxFieldSpawnSlots);
        EXPECT_EQ(slots.spawn_slots.front().slot_id, numbered_id("spawn", 0));
        EXPECT_EQ(slots.spawn_slots.back().slot_id, numbered_id("spawn", kMaxFieldSpawnSlots - 1));
        ASSERT_EQ(slots.service_slots.size(), kMaxFieldServiceSlots);
        EXPECT_EQ(slots.service_slots.front().slot_id, numbered_id("service", 0));
        EXPECT_EQ(slots.service_slots.back().slot_id, numbered_id("service", kMaxFieldServiceSlots - 1));
        // The lists hold no room for what they left out.
        EXPECT_LE(world.sides.capacity(), kMaxWorldSides);
        // Shrinking a vector by erase or resize leaves its capacity as it was, so a list could
        // have the right size and still hold the memory of the surplus.
        EXPECT_LE(world.fields.capacity(), kMaxWorldFields);
        EXPECT_LE(slots.spawn_slots.capacity(), kMaxFieldSpawnSlots);
        EXPECT_LE(slots.service_slots.capacity(), kMaxFieldServiceSlots);
    }
}

TEST(StateBounds, WorldIdsLongerThanAnIdAreNotKept) {
    ClientState state = make_state();
    SessionSnapshot s = snapshot(5, {}, {});
    s.world = crowded_world();
    s.world.world_id = std::string(kMaxIdBytes + 1, 'w');
    s.world.default_spawn_field_id = std::string(kMaxIdBytes + 1, 'f');
    state.apply_snapshot(std::move(s));
    // An over-long world id leaves the field empty. It is not cut, unlike the session id, which
    // the table of texts below finds kept in part.
    EXPECT_FALSE(state.world.world_id);
    EXPECT_FALSE(state.world.default_spawn_field_id);

    SessionReplicatedUpdate u = tick_update(6);
    u.world = crowded_world();
    // An id of exactly the limit is still kept, and the second world fills the fields that the
    // first one left empty.
    u.world.world_id = std::string(kMaxIdBytes, 'w');
    u.world.default_spawn_field_id = numbered_id("field", 1);
    state.apply_tick(std::move(u), true);
    EXPECT_EQ(state.world.world_id, std::string(kMaxIdBytes, 'w'));
    EXPECT_EQ(state.world.default_spawn_field_id, numbered_id("field", 1));
}

// ------------------------------------------------------------ what a kept text holds

// A text as long as a sixteenth of the largest frame.
std::string mebibyte_text(char c) { return std::string(std::size_t{1} << 20, c); }

// The feed id is what the feed keeps as the key of the entry, so a test can make either the key or
// the text long.
FeedMessage feed_line(std::string key, std::string text) {
    FeedMessage m;
    m.feed_id = std::move(key);
    m.text = std::move(text);
    return m;
}

ServerChatMessage chat_line(std::string id, std::string callsign, std::string text) {
    ServerChatMessage m;
    m.message_id = std::move(id);
    m.callsign = std::move(callsign);
    m.text = std::move(text);
    return m;
}

// Each text the server sends, a mebibyte long, is kept as at most its limit
// in heap as well as in length: a cut text gives back the buffer it was
// read into.
TEST(StateBounds, EveryTextKeptFromTheServerHoldsAtMostItsLimit) {
    using Keep = std::function<const std::string&(ClientState&, std::string)>;
    // One way for a text to reach the state: a name for the failure message, the limit that holds
    // for it, and a function that sends the text and gives back where it was kept.
    struct Case {
        const char* what;
        std::size_t limit;
        // Returns a reference into the state and not a copy, because a copied string gets a buffer
        // of its own and would hide the capacity of the kept one. The lambdas name their return
        // type for the same reason: without it they would return by value.
        Keep keep;
    };
    // Takes both names so that a case can make one of them long and keep the other short, which
    // leaves no doubt about which text was measured.
    const auto world_with = [](std::string side_name, std::string field_name) {
        WorldRuntimeSnapshot world;
        world.world_id = "w";
        world.sides.push_back({"side_a", std::move(side_name)});
        WorldRuntimeFieldSnapshot field;
        field.field_id = "f1";
        field.display_name = std::move(field_name);
        world.fields.push_back(std::move(field));
        return world;
    };
    const Case cases[] = {
        {"a joining member's callsign", kMaxNameBytes,
         [](ClientState& state, std::string text) -> const std::string& {
             state.apply_tick(roster_update(1, {identity_signal<0>(member("m1", std::move(text)))}), true);
             return state.members.at("m1").callsign;
         }},
        {"an updated member's callsign", kMaxNameBytes,
         [](ClientState& state, std::string text) -> const std::string& {
             // The player p1 is already a member after join_and_fly, so this goes through the
             // update of a kept member and not through a join.
             state.apply_tick(roster_update(1, {identity_signal<1>(member("p1", std::move(text), "a1", "side_a"))}),
                              true);
             return state.members.at("p1").callsign;
         }},
        {"a snapshot member's callsign", kMaxNameBytes,
         [](ClientState& state, std::string text) -> const std::string& {
             state.apply_snapshot(snapshot(1, {member("m1", std::move(text))}, {}));
             return state.members.at("m1").callsign;
         }},
        {"a member's join line", kMaxShownTextBytes,
         [](ClientState& state, std::string text) -> const std::string& {
             state.apply_tick(roster_update(1, {identity_signal<0>(member("m1", std::move(text)))}), true);
             // A join also adds a line to the feed, which falls under the limit of a shown text
             // and not under that of a name.
             return state.feed.entries().back().text;
         }},
        {"a side's name", kMaxNameBytes,
         [&](ClientState& state, std::string text) -> const std::string& {
             SessionReplicatedUpdate u = tick_update(1);
             u.world = world_with(std::move(text), "F");
             state.apply_tick(std::move(u), true);
             return state.world.sides.front().display_name;
         }},
        {"an airfield's name", kMaxNameBytes,
         [&](ClientState& state, std::string text) -> const std::string& {
             SessionSnapshot s = snapshot(1, {}, {});
             s.world = world_with("S", std::move(text));
             state.apply_snapshot(std::move(s));
             return state.world.fields.front().display_name;
         }},
        {"a feed line of the server", kMaxShownTextBytes,
         [](ClientState& state, std::string text) -> const std::string& {
             SessionReplicatedUpdate u = tick_update(1);
             u.signaling.feed.push_back(feed_line("f1", std::move(text)));
             state.apply_tick(std::move(u), true);
             return state.feed.entries().back().text;
         }},
        {"a feed line's key", kMaxFeedKeyBytes,
         [](ClientState& state, std::string text) -> const std::string& {
             SessionReplicatedUpdate u = tick_update(1);
             // The key is the long part here and the text is short, the reverse of the case
             // before.
             u.signaling.feed.push_back(feed_line(std::move(text), "line"));
             state.apply_tick(std::move(u), true);
             return state.feed.entries().back().key;
         }},
        {"a notice", kMaxShownTextBytes,
         [](ClientState& state, std::string text) -> const std::string& {
             state.apply_reliable_frame({ServerNotice{std::move(text)}});
             return state.notice;
         }},
        {"a notice's feed line", kMaxShownTextBytes,
         [](ClientState& state, std::string text) -> const std::string& {
             state.apply_reliable_frame({ServerNotice{std::move(text)}});
             // The same frame as in the case before, but this looks at the copy in the feed, which
             // has a buffer of its own.
             return state.feed.entries().back().text;
         }},
        {"a chat line", kMaxShownTextBytes,
         [](ClientState& state, std::string text) -> const std::string& {
             state.apply_reliable_frame({chat_line("c1", "Bee", std::move(text))});
             return state.feed.entries().back().text;
         }},
        {"a chat line's sender", kMaxShownTextBytes,
         [](ClientState& state, std::string text) -> const std::string& {
             // The sender's name becomes part of the text of the line, so a long name with a short
             // message must meet the limit of the whole line.
             state.apply_reliable_frame({chat_line("c1", std::move(text), "hi")});
             return state.feed.entries().back().text;
         }},
        {"the player's display name", kMaxNameBytes,
         [](ClientState& state, std::string text) -> const std::string& {
             ServerAuthenticationAck ack;
             ack.handle_display = std::move(text);
             state.apply_reliable_frame({ack});
             return *state.server_display_name;
         }},
        {"a leaderboard callsign", kMaxNameBytes,
         [](ClientState& state, std::string text) -> const std::string& {
             LeaderboardSnapshot board;
             // The row gives its rank first and the callsign third; the numbers around them do not
             // matter for this case.
             board.rows.push_back({1, 7, std::move(text), 3, 1});
             state.apply_reliable_frame({board});
             return state.leaderboard.front().callsign;
         }},
        {"the session id of a snapshot", kMaxIdBytes,
         [](ClientState& state, std::string text) -> const std::string& {
             SessionSnapshot s = snapshot(1, {}, {});
             s.session_id = std::move(text);
             state.apply_snapshot(std::move(s));
             return *state.session_id;
         }},
        {"the session id of a tick update", kMaxIdBytes,
         [](ClientState& state, std::string text) -> const std::string& {
             SessionReplicatedUpdate u = tick_update(1);
             u.session_id = std::move(text);
             state.apply_tick(std::move(u), true);
             return *state.session_id;
         }},
        {"the session id of a movement update", kMaxIdBytes,
         [](ClientState& state, std::string text) -> const std::string& {
             SessionMovementUpdate u = movement_update(1, {});
             u.session_id = std::move(text);
             state.apply_movement_update(std::move(u), true);
             return *state.session_id;
         }},
        {"the session id of a lifecycle notice", kMaxIdBytes,
         [](ClientState& state, std::string text) -> const std::string& {
             // A notice of leaving also sets the session id, so this path needs the cut as much as
             // the updates do.
             state.apply_reliable_frame({SessionLifecycleNotice{std::move(text), SessionLifecycleState::left, "bye"}});
             return *state.session_id;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh state for each case, so that no case finds the entries, keys or ticks that
        // another one left behind. Several cases reuse the same tick and the same ids.
        ClientState state = make_state();
        join_and_fly(state);
        const std::string& kept = c.keep(state, mebibyte_text('n'));
        // Rules out that the text was dropped or left empty, which would meet both limits below
        // without showing that a cut took place.
        EXPECT_GT(kept.size(), 0u);
        EXPECT_LE(kept.size(), c.limit);
        // Cutting a std::string with resize keeps its buffer, so a name of a few bytes could go on
        // holding a mebibyte. The size alone would not show it.
        EXPECT_LE(kept.capacity(), c.limit);
    }
}

TEST(StateBounds, ShownTextsWithinTheirLimitsAreKeptAsSent) {
    ClientState state = make_state();
    const std::string name(kMaxNameBytes, 'n');
    const std::string id(kMaxIdBytes, 'i');
    ServerAuthenticationAck ack;
    // The space replaces the first letter, so the name still has exactly the limit in bytes. A
    // trim would make it one byte shorter.
    ack.handle_display = " " + name.substr(1);
    state.apply_reliable_frame({ack});
    EXPECT_EQ(state.server_display_name, ack.handle_display);  // untrimmed
    state.apply_reliable_frame({SessionLifecycleNotice{id, SessionLifecycleState::joined, "p7"}});
    // The id is as long as the limit allows, which shows that the session id is cut past the limit
    // and not at it.
    EXPECT_EQ(state.session_id, id);
    EXPECT_EQ(state.local_player_id, "p7");
}

TEST(StateBounds, APlayerIdLongerThanAnIdIsNotKept) {
    ClientState state = make_state();
    state.apply_reliable_frame(
        {SessionLifecycleNotice{"s1", SessionLifecycleState::joined, std::string(kMaxIdBytes + 1, 'p')}});
    EXPECT_FALSE(state.local_player_id);
    // With the id refused, the player still counts as joining, just as if the server had not yet
    // named it.
    EXPECT_EQ(state.player_state_label(), "joining");
    state.apply_reliable_frame(
        {SessionLifecycleNotice{"s1", SessionLifecycleState::joined, std::string(kMaxIdBytes, 'p')}});
    EXPECT_EQ(state.local_player_id, std::string(kMaxIdBytes, 'p'));
}

// ------------------------------------------------------------ leaderboard

TEST(StateBounds, TheLeaderboardKeepsItsFirstRowsAndCountsEverySentRow) {
    ClientState state = make_state();
    LeaderboardSnapshot board;
    // Ranks start at 1, so the rank of a row is its place in the list plus one and shows below
    // which rows were kept.
    for (std::uint32_t i = 0; i < kMaxLeaderboardRows + 10; ++i) board.rows.push_back({i + 1, i, euros(kMaxNameBytes), i, 0});
    state.apply_reliable_frame({board});
    ASSERT_EQ(state.leaderboard.size(), kMaxLeaderboardRows);
    EXPECT_LE(state.leaderboard.capacity(), kMaxLeaderboardRows);
    EXPECT_EQ(state.leaderboard.front().rank, 1u);
    // Rows 1 up to the bound are kept, so the last rank equals the bound. Keeping the last rows
    // instead would give a rank higher by ten.
    EXPECT_EQ(state.leaderboard.back().rank, kMaxLeaderboardRows);
    EXPECT_EQ(state.leaderboard.back().callsign.size(), kMaxNameBytes / 3 * 3);
    EXPECT_TRUE(whole_euros(state.leaderboard.back().callsign));
    // The notice tells how many rows the server sent, ten more than are kept, so the count must be
    // taken from the frame and not from the trimmed list.
    EXPECT_EQ(state.notice, "leaderboard updated: " + std::to_string(kMaxLeaderboardRows + 10) + " rows");

    // A board within the bounds is kept as sent.
    LeaderboardSnapshot small;
    small.rows = {{1, 9, "Ace", 12, 1}, {2, 4, std::string(kMaxNameBytes, 'b'), 3, 5}};
    state.apply_reliable_frame({small});
    // Compares whole rows, so neither a number nor the callsign of exactly the limit may have
    // changed. It also shows that a new board replaces the old one and is not added to it.
    EXPECT_EQ(state.leaderboard, small.rows);
    EXPECT_EQ(state.notice, "leaderboard updated: 2 rows");
}

// ------------------------------------------------------------ combat

LifecycleSignal crashed(std::string id) { return {AircraftCrashedEvent{std::move(id), std::nullopt, "ground"}}; }
LifecycleSignal despawned(std::string id) { return {AircraftDespawnedEvent{std::move(id), std::nullopt, "left"}}; }

// Fills in just what a contact of two aircraft needs; the sections stay empty unless a test sets
// them.
StructuralStrikeEvent collision(std::string aircraft_id, std::string other_id) {
    StructuralStrikeEvent s;
    s.aircraft_id = std::move(aircraft_id);
    s.kind = StructuralStrikeKind::aircraft;
    s.other_aircraft_id = std::move(other_id);
    return s;
}

// A tick update keeping the state's aircraft, with these combat signals.
SessionReplicatedUpdate combat_update(const ClientState& state, std::uint32_t tick, std::vector<CombatSignal> combat) {
    SessionReplicatedUpdate u = tick_update(tick);
    for (const auto& [id, record] : state.aircraft) u.aircraft.push_back(record);
    u.signaling.combat = std::move(combat);
    return u;
}

TEST(StateBounds, ATickRemembersAtMostItsBoundOfStructuralContacts) {
    ClientState state = make_state();
    join_and_fly(state);
    std::vector<CombatSignal> strikes;
    strikes.push_back({collision("x", std::string(kMaxIdBytes + 1, 'y'))});  // a key of ids the state keeps none of
    for (std::size_t i = 0; i < kMaxStructuralContactKeys + 10; ++i)
        strikes.push_back({collision(numbered_id("x", i), std::string(kMaxIdBytes, 'y'))});
    state.apply_tick(combat_update(state, 1, strikes), true);
    // The strike sent first, with the over-long id, takes no place, so the numbered strikes from 0
    // up to the bound less one fill the set.
    ASSERT_EQ(state.structural_contact_keys.size(), kMaxStructuralContactKeys);
    // The key is the kind of contact and the two ids, joined by colons. The second id has the full
    // length allowed, so these keys are about as long as keys get.
    EXPECT_TRUE(state.structural_contact_keys.contains("aircraft:" + numbered_id("x", 0) + ":" + std::string(kMaxIdBytes, 'y')));
    EXPECT_FALSE(state.structural_contact_keys.contains(
        "aircraft:" + numbered_id("x", kMaxStructuralContactKeys) + ":" + std::string(kMaxIdBytes, 'y')));
    for (const std::string& key : state.structural_contact_keys) EXPECT_LE(key.size(), kMaxContactKeyBytes);

    // The player's own contact below the bound still sounds once.
    state.combat_feedback_cues.clear();
    state.apply_tick(combat_update(state, 2, {{collision("a1", "b1")}}), true);
    EXPECT_EQ(cue_kinds(state), (std::vector<CombatFeedbackCueKind>{CombatFeedbackCueKind::StructuralCollision}));
    state.combat_feedback_cues.clear();
    state.apply_tick(combat_update(state, 3, {{collision("a1", "b1")}}), true);
    // The same contact in the following tick makes no new cue, so tick 2 must have remembered it.
    // The set was full after tick 1, which means that a tick starts its contacts anew and the
    // bound does not build up over time.
    EXPECT_TRUE(state.combat_feedback_cues.empty());
}

TEST(StateBounds, RemoteEventsNamingOverLongIdsAreNotQueuedAndStrikesKeepFewSections) {
    ClientState state = make_state();
    join_and_fly(state);
    state.aircraft["b1"] = aircraft("b1");
    // With a presentation config in place, events of other aircraft wait in a queue until the
    // presentation reaches their tick, and that queue is what this test looks at.
    state.remote_presentation_config = RemoteAircraftPresentationConfig{};
    const std::string long_id(kMaxIdBytes + 1, 'z');

    StructuralStrikeEvent many_sections = collision("b1", "b2");
    // One strike can carry a long list of its own, so a bound on the number of queued events would
    // not be enough to limit what the queue holds.
    many_sections.sections.assign(100'000, StructuralSection::front);
    ProjectileResolvedSignal verdict{long_id, CombatWeaponKind::secondary, std::nullopt,
                                     ProjectileOutcomeKind::terrain_impact, FixedVec3{1, 2, 3}};
    SessionReplicatedUpdate u = combat_update(state, 1,
                                              {{many_sections},
                                               {collision("b1", long_id)},
                                               {collision(long_id, "b3")},
                                               {verdict}});
    // One of the two crashes has an id that fits. The aircraft c1 is not in the state, which does
    // not keep its crash out of the queue.
    u.signaling.lifecycle = {crashed(long_id), crashed("c1")};
    state.apply_tick(std::move(u), true);

    const auto& queue = state.pending_remote_presentation_events;
    // Six events were sent and two are left: the crash of c1 and the strike with many sections.
    // The other four name an over-long id, be it as the aircraft, as the other aircraft or as the
    // owner of the projectile.
    ASSERT_EQ(queue.size(), 2u);
    // The crash stands first since the lifecycle signals of an update are queued ahead of its
    // combat signals.
    EXPECT_EQ(queue[0].aircraft_id(), "c1");  // the crash
    const auto* strike = std::get_if<PendingRemotePresentationEvent::StructuralStrike>(&queue[1].value);
    ASSERT_NE(strike, nullptr);
    EXPECT_EQ(strike->strike.sections.size(), kMaxQueuedStrikeSections);
    // The capacity is checked too, as a list of 100,000 sections cut down in place would keep its
    // memory for as long as the event waits.
    EXPECT_LE(strike->strike.sections.capacity(), kMaxQueuedStrikeSections);
}

TEST(StateBounds, AVerdictOnAnOverLongAircraftIdMakesNoProjectile) {
    for (const bool fits : {false, true}) {
        SCOPED_TRACE(fits ? "an id that fits" : "an over-long id");
        ClientState state = make_state();
        join_and_fly(state);
        // The two runs differ by one byte in the length of the id, so nothing but the limit can
        // explain the difference in the result.
        const std::string owner(fits ? kMaxIdBytes : kMaxIdBytes + 1, 'z');
        ProjectileResolvedSignal verdict{owner, CombatWeaponKind::secondary, std::nullopt,
                                         ProjectileOutcomeKind::terrain_impact, FixedVec3{1, 2, 3}};
        state.apply_tick(combat_update(state, 1, {{verdict}}), true);
        // A verdict on a shot that the state knows nothing about still makes a projectile if the
        // id fits, even though no such aircraft is held here.
        EXPECT_EQ(state.local_projectiles.size(), fits ? 1u : 0u);
    }
}

// ------------------------------------------------------------ effects and queues

TEST(StateBounds, CrashPlumesPastTheirBoundPushOutTheOldest) {
    ClientState state = make_state();
    for (std::size_t i = 0; i < kMaxCrashPlumes + 5; ++i) state.spawn_crash_plume_at(numbered_id("c", i), {});
    ASSERT_EQ(state.crash_plumes.size(), kMaxCrashPlumes);
    // Five more plumes than fit were made, so numbers 0 to 4 are gone and number 5 is now the
    // oldest.
    EXPECT_EQ(state.crash_plumes.front().owner_aircraft_id, numbered_id("c", 5));
    EXPECT_EQ(state.crash_plumes.back().owner_aircraft_id, numbered_id("c", kMaxCrashPlumes + 4));
    // The plumes have also made enough smoke to fill the store of puffs, which stays at its own
    // capacity.
    EXPECT_EQ(state.smoke_puffs.size(), kSmokePuffCapacity);
}


TEST(StateBounds, RemoteEventsPastTheirBoundAreNotQueuedAndRemovalsStillFindTheirOwn) {
    // A server that holds its tick still: the events wait for the remote
    // presentation. The queue is full when an update takes "y" out (its
    // queued event is to go) and then would queue five more, "y"'s among
    // them: they are the ones not queued, and the place "y"'s removal counts
    // holds. Once the presentation has fired what fell due, new events are
    // queued again.
    ClientState state = make_state();
    join_and_fly(state);
    state.tick = 100;
    state.remote_presentation_config = RemoteAircraftPresentationConfig{};
    using Event = PendingRemotePresentationEvent;
    // A reference to the state's queue, so the checks below see it as it is after each call.
    auto& queue = state.pending_remote_presentation_events;
    // Five events of z and one of y are for tick 95 and the rest for tick 100, so that a later
    // step of the presentation can fire the first ones and leave the others waiting.
    for (int i = 0; i < 5; ++i) queue.push_back({Event::Crash{"z", 95}});
    queue.push_back({Event::Crash{"y", 95}});
    while (queue.size() < kMaxPendingRemoteEvents) queue.push_back({Event::Crash{"w", 100}});

    SessionReplicatedUpdate u = tick_update(100);
    // The removal of y comes first and would free a place. The five crashes after it must not use
    // that place, and the new crash of y must not come in after its removal either.
    u.signaling.lifecycle = {despawned("y"), crashed("n1"), crashed("n2"), crashed("y"), crashed("n3"), crashed("n4")};
    state.apply_tick(std::move(u), true);
    // A full queue less the one event removed. If the freed place were filled again at once, the
    // size would be back at the bound and one of the new crashes would stand at the end.
    ASSERT_EQ(queue.size(), kMaxPendingRemoteEvents - 1);  // the first of "y" out by the removal
    EXPECT_EQ(queue.front().aircraft_id(), "z");
    EXPECT_EQ(queue.back().aircraft_id(), "w");
    // Neither the old event of y nor the one sent after its removal may be left, or the crash of
    // an aircraft already taken out would still be shown.
    EXPECT_EQ(std::ranges::count_if(queue, [](const Event& e) { return e.aircraft_id() == "y"; }), 0);

    // The presentation reaches tick 95: the five of "z" are fired, and the
    // next crash is queued.
    state.tick = 102;
    state.update_remote_visual_aircraft_for_render(Duration{16'666'667}, *state.remote_presentation_config);
    ASSERT_LT(queue.size(), kMaxPendingRemoteEvents);
    // The events of z are gone and those of w, for tick 100, still wait, so the queue has room
    // again without having lost an event that is not due.
    EXPECT_EQ(queue.front().aircraft_id(), "w");
    SessionReplicatedUpdate next = tick_update(102);
    next.signaling.lifecycle = {crashed("n5")};
    state.apply_tick(std::move(next), true);
    EXPECT_EQ(queue.back().aircraft_id(), "n5");
}

TEST(StateBounds, RemoteSpawnsPastTheirBoundAreNotQueuedAndTheDueOnesStay) {
    // The queue is full of spawns of the six ticks before: b1's new spawn is
    // the one not queued, so that those the presentation releases next stay.
    ClientState state = make_state();
    join_and_fly(state);
    state.remote_presentation_config = RemoteAircraftPresentationConfig{};
    state.apply_tick(tick_update(100, {state.aircraft.at("a1"), aircraft("b1")}), true);  // b1's baseline
    auto& queue = state.pending_remote_projectile_spawns;
    for (std::size_t i = 0; i < kMaxPendingRemoteSpawns; ++i) {
        // Spreads the spawns evenly over ticks 95 to 100 in rising order. With a bound of 12,
        // numbers 0 and 1 get tick 95, numbers 2 and 3 get 96, and 10 and 11 get 100.
        const auto tick = static_cast<std::uint32_t>(95 + i * 6 / kMaxPendingRemoteSpawns);
        queue.push_back({numbered_id("s", i), tick, 1, 0, CombatWeaponKind::primary});
    }
    // A copy, unlike the reference above, to compare with after the update.
    const auto full = queue;
    AircraftSnapshot firing = aircraft("b1");
    // The count rises from the baseline set at tick 100, which is what makes the state see new
    // shots of b1.
    firing.primary_fire_count = 3;
    state.apply_tick(tick_update(101, {state.aircraft.at("a1"), firing}), true);
    // Compares the whole queue and not just its size, so an old spawn pushed out to make room for
    // the new one would show.
    EXPECT_EQ(queue, full);

    // The presentation reaches tick 96 and releases the spawns up to it:
    // the next shots are queued again.
    state.update_remote_visual_aircraft_for_render(Duration{16'666'667}, *state.remote_presentation_config);
    ASSERT_LT(queue.size(), kMaxPendingRemoteSpawns);
    // The spawns of ticks 95 and 96 are released, a third of the queue, and the first of tick 97
    // now leads.
    EXPECT_EQ(queue.front().tick, 97u);
    firing.primary_fire_count = 5;
    state.apply_tick(tick_update(102, {state.aircraft.at("a1"), firing}), true);
    // Two shots, counted from 3: the count went from 3 to 5. The three shots refused while the
    // queue was full are not made up for, since the state took note of the count even when it
    // queued nothing. Otherwise the entry would hold five shots counted from 0.
    EXPECT_EQ(queue.back(), (PendingRemoteProjectileSpawn{"b1", 102, 2, 3, CombatWeaponKind::primary}));
}

TEST(StateBounds, AFrameQueuesAtMostItsBoundOfCombatCues) {
    ClientState state = make_state();
    ServerAck ack;
    // The cue is drawn from the words of the acknowledgement, so the same frame can be sent over
    // and over for one cue each time.
    ack.detail = "bomb loaded (1)";
    for (std::size_t i = 0; i < kMaxCombatCuesPerFrame + 10; ++i) state.apply_reliable_frame({ack});
    EXPECT_EQ(state.combat_feedback_cues.size(), kMaxCombatCuesPerFrame);
    // The frame loop plays and clears them: the next frame queues again.
    state.combat_feedback_cues.clear();
    state.apply_reliable_frame({ack});
    // One cue after the clearing, so the bound goes by what the queue holds at the moment and not
    // by a count of the cues made so far.
    EXPECT_EQ(cue_kinds(state), (std::vector<CombatFeedbackCueKind>{CombatFeedbackCueKind::BombLoaded}));
}

TEST(StateBounds, BombsStrikingInOneStepQueueAtMostTheFramesBoundOfCues) {
    // 3,000 bombs reach flat ground in the same step: two cues each, the
    // first of them up to the bound.
    ClientState state = make_state();
    for (std::int32_t i = 0; i < 3'000; ++i) {
        LocalProjectile bomb;
        bomb.weapon = CombatWeaponKind::secondary;
        // The three positions start out equal, as for a bomb that has not moved yet. The bombs
        // stand side by side along x at the same height above the ground.
        bomb.origin = bomb.previous_position = bomb.position = {i * 1'000, 0, 1'000};
        // Straight down and fast enough to pass the starting height within one step, so the
        // impacts fall together.
        bomb.velocity = {0, 0, -600'000};
        state.local_projectiles.push_back(bomb);
    }
    state.advance_local_projectiles_for_replay_ticks(1, assets::ClientRenderAssets{});
    // The bound holds back cues and nothing else: the bombs whose cues found no room must still
    // have struck.
    ASSERT_TRUE(std::ranges::all_of(state.local_projectiles, [](const LocalProjectile& p) { return p.impact.has_value(); }));
    ASSERT_EQ(state.combat_feedback_cues.size(), kMaxCombatCuesPerFrame);
    EXPECT_EQ(state.combat_feedback_cues.front().kind, CombatFeedbackCueKind::BombImpact);
    // A bomb queues its impact and then its explosion, so a kept run that starts with an impact
    // and ends with an explosion is made of whole pairs. With a bound of 4, these would be the
    // cues of the first two bombs.
    EXPECT_EQ(state.combat_feedback_cues.back().kind, CombatFeedbackCueKind::BombExplosion);
}

}  // namespace
}  // namespace zorv_client::state
