// A frame past the session model's bounds is decoded holding only what the
// model keeps of its lists (json::KeptList). Applied, it leaves the model
// exactly as the same frame built whole in code does, and as the model's
// keep rules applied to the whole lists (`kept_roster`, `installed_aircraft`
// below: the rules as the model applied them to whole lists) make of it:
// the player's own member and aircraft wherever they stand in the list as
// sent, before, at or past the bound, replaced past it, their last record
// fitting or not.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tests/zorv_client/state/same_state.hpp"
#include "tests/zorv_client/state/state_fixtures.hpp"
#include "zorv_client/state/apply/update_application.hpp"
#include "zorv_client/state/bounds/session_bounds.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_json/codec.hpp"
#include "zorv_protocol/reliable_downlink.hpp"

namespace zorv_client::state {
namespace {

using namespace zorv_protocol;
using namespace testing;

const std::string kLongId(kMaxIdBytes + 1, 'x');

// Member i flies aircraft "f<i>" on one side or the other.
SessionMemberSnapshot other(std::size_t i, std::string callsign = "M") {
    return member(numbered_id("m", i), std::move(callsign), numbered_id("f", i), i % 2 == 0 ? "side_a" : "side_b");
}
SessionMemberSnapshot own(std::string callsign = "PILOT", std::string aircraft_id = "a1") {
    return member("p1", std::move(callsign), std::move(aircraft_id), "side_a");
}
// An aircraft told apart from another record of its id by `marker`.
AircraftSnapshot plane(std::string id, std::int32_t marker = 0) { return aircraft(std::move(id), {marker, 0, 0}); }

std::vector<SessionMemberSnapshot> others(std::size_t count) {
    std::vector<SessionMemberSnapshot> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(other(i));
    return out;
}
std::vector<AircraftSnapshot> planes(std::size_t count) {
    std::vector<AircraftSnapshot> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(plane(numbered_id("f", i)));
    return out;
}

template <class T>
std::vector<T> with(std::vector<T> list, std::size_t at, T item) {
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    return list;
}

// ------------------------------------------------------------ the rules on whole lists

IdMap<SessionMemberSnapshot> kept_roster(const std::vector<SessionMemberSnapshot>& whole,
                                         const std::optional<std::string>& local_player_id) {
    IdMap<SessionMemberSnapshot> roster;
    for (const auto& m : whole) keep_member(roster, m, local_player_id);
    return roster;
}

// The aircraft installed, by id, with the marker of the record kept: the own
// aircraft's last record first (when its ids fit), then each other record
// in order, up to the bound.
std::map<std::string, std::int32_t> installed_aircraft(const std::vector<AircraftSnapshot>& whole,
                                                       const std::optional<std::string>& own_id) {
    std::map<std::string, std::int32_t> installed;
    const auto put = [&](const AircraftSnapshot& r) {
        if (!ids_fit(r)) return;
        if (installed.contains(r.aircraft_id) || installed.size() < kMaxSessionAircraft)
            installed[r.aircraft_id] = r.position.x;
    };
    const auto is_own = [&](const AircraftSnapshot& r) { return own_id && r.aircraft_id == *own_id; };
    for (auto r = whole.rbegin(); r != whole.rend(); ++r) {
        if (is_own(*r)) {
            put(*r);
            break;
        }
    }
    for (const auto& r : whole)
        if (!is_own(r)) put(r);
    return installed;
}

std::map<std::string, std::int32_t> markers(const AircraftMap& aircraft) {
    std::map<std::string, std::int32_t> out;
    for (const auto& [id, record] : aircraft) out[id] = record.position.x;
    return out;
}

// ------------------------------------------------------------ whole and decoded

template <class Frame>
Frame decoded(const Frame& whole) {
    std::string text;
    EXPECT_TRUE(json::write(whole, text));
    auto read = json::read_text<Frame>(text);
    EXPECT_TRUE(read) << read.error().message();
    return read ? std::move(*read) : Frame{};
}

// Applies the frame decoded, borrowed as a replay lends its records (copied
// in a few at a time, then applied).
void apply_borrowed(ClientState& state, const UpdateDownlinkFrame& frame) {
    if (const auto* s = std::get_if<SessionSnapshot>(&frame.value)) {
        UpdateApplication borrowed(state, *s);
        while (!borrowed.advance(7)) {
        }
    } else if (const auto* u = std::get_if<SessionReplicatedUpdate>(&frame.value)) {
        UpdateApplication borrowed(
            state,
            BorrowedTick{u->session_id, u->tick, &u->world, &u->aircraft, false, &u->events, &u->signaling, true},
            true);
        while (!borrowed.advance(7)) {
        }
    }
}

// Applies the frame built whole to one state and the frame decoded to
// others, owned and borrowed, all made by `prepare`; they must end alike.
// The state of the decoded frame is given back.
ClientState apply_both(const UpdateDownlinkFrame& whole, const std::function<void(ClientState&)>& prepare) {
    ClientState by_whole = make_state(), by_decoded = make_state(), by_borrowed = make_state();
    prepare(by_whole);
    prepare(by_decoded);
    prepare(by_borrowed);
    by_whole.apply_update_frame_with_terrain(whole);
    const UpdateDownlinkFrame read = decoded(whole);
    by_decoded.apply_update_frame_with_terrain(read);
    expect_same_state(by_decoded, by_whole);
    {
        SCOPED_TRACE("borrowed");
        apply_borrowed(by_borrowed, read);
        expect_same_state(by_borrowed, by_whole);
    }
    return by_decoded;
}

void join(ClientState& state) { join_and_fly(state); }
void player_only(ClientState& state) { state.local_player_id = "p1"; }
void nobody(ClientState&) {}

struct MemberCase {
    const char* what;
    std::vector<SessionMemberSnapshot> members;
    void (*prepare)(ClientState&) = player_only;
};

TEST(KeptLists, ASnapshotsMembersPastTheBoundApplyAsTheWholeList) {
    const std::size_t n = kMaxSessionMembers + 500;
    std::vector<SessionMemberSnapshot> replaced = others(n);
    replaced.push_back(other(5, "RENAMED"));
    SessionMemberSnapshot unfit_six = other(6, "UNFIT");
    unfit_six.side_id = kLongId;
    replaced.push_back(unfit_six);
    replaced.push_back(other(n + 5));  // past the bound, once
    std::vector<SessionMemberSnapshot> interleaved;
    for (std::size_t i = 0; i < n; ++i) {
        SessionMemberSnapshot m = other(i);
        if (i % 5 == 0) m.player_id = kLongId + std::to_string(i);
        interleaved.push_back(m);
    }
    SessionMemberSnapshot own_unfit = own("UNFIT", kLongId);
    const std::vector<MemberCase> cases = {
        {"the player's member before the bound", with(others(n), 10, own())},
        {"the player's member in the last place kept", with(others(n), kMaxSessionMembers - 1, own())},
        {"the player's member just past the bound", with(others(n), kMaxSessionMembers, own())},
        {"the player's member before the bound and again past it", with(with(others(n), 10, own()), n, own("LATE"))},
        {"the player's member past the bound, its last record not fitting",
         with(with(others(n), 4'200, own("FITS")), 4'300, own_unfit)},
        {"the player's member before the bound, its last record past it not fitting",
         with(with(others(n), 10, own("FITS")), 4'300, own_unfit)},
        {"the player's member far past the bound among others replaced", with(replaced, replaced.size() - 1, own())},
        {"members whose ids do not fit among them", with(interleaved, 4'500, own())},
        {"no player known", others(n), nobody},
        {"the player not among them", others(n)},
    };
    for (const MemberCase& c : cases) {
        SCOPED_TRACE(c.what);
        const SessionSnapshot whole = snapshot(5, c.members, {plane("a1", 1)});
        // The list as decoded holds no more than the model keeps.
        const SessionSnapshot read = decoded(whole);
        EXPECT_EQ(read.members.sent(), c.members.size());
        EXPECT_LE(read.members.size(), kMaxSessionMembers);

        const ClientState state = apply_both({whole}, c.prepare);
        EXPECT_EQ(state.members, kept_roster(c.members, state.local_player_id));
        ASSERT_LE(state.members.size(), kMaxSessionMembers);
    }
}

TEST(KeptLists, TheAircraftOfASnapshotOrATickPastTheBoundApplyAsTheWholeList) {
    const std::size_t n = kMaxSessionAircraft + 500;
    std::vector<AircraftSnapshot> replaced = planes(n);
    replaced.push_back(plane(numbered_id("f", 5), 55));
    AircraftSnapshot unfit_six = plane(numbered_id("f", 6), 66);
    unfit_six.pilot_id = kLongId;
    replaced.push_back(unfit_six);
    std::vector<AircraftSnapshot> interleaved;
    for (std::size_t i = 0; i < n; ++i) {
        AircraftSnapshot a = plane(numbered_id("f", i));
        if (i % 7 == 0) a.aircraft_id = kLongId + std::to_string(i);
        interleaved.push_back(a);
    }
    AircraftSnapshot own_unfit = plane("a1", 9);
    own_unfit.pilot_id = kLongId;
    AircraftSnapshot own_unfit_profile = plane("a1", 9);
    own_unfit_profile.aircraft_profile_id = kLongId;
    struct Case {
        const char* what;
        std::vector<AircraftSnapshot> aircraft;
    };
    const std::vector<Case> cases = {
        {"the player's aircraft before the bound", with(planes(n), 10, plane("a1", 1))},
        {"the player's aircraft in the last place the model keeps",
         with(planes(n), kMaxSessionAircraft - 1, plane("a1", 1))},
        {"the player's aircraft in the last place the list keeps",
         with(planes(n), kMaxSessionAircraft, plane("a1", 1))},
        {"the player's aircraft just past the list's bound", with(planes(n), kMaxSessionAircraft + 1, plane("a1", 1))},
        {"the player's aircraft before the bound and again past it",
         with(with(planes(n), 10, plane("a1", 1)), n, plane("a1", 2))},
        {"the player's aircraft before the bound, its last record past it not fitting",
         with(with(planes(n), 10, plane("a1", 1)), 4'300, own_unfit)},
        {"the player's aircraft past the bound, its last record not fitting",
         with(with(planes(n), 4'200, plane("a1", 1)), 4'300, own_unfit)},
        {"the player's aircraft's only record not fitting", with(planes(n), 20, own_unfit_profile)},
        {"others replaced past the bound", with(replaced, 3, plane("a1", 1))},
        {"records whose ids do not fit among them", with(interleaved, 4'150, plane("a1", 1))},
        {"the player's aircraft not among them", planes(n)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SessionSnapshot whole_snapshot = snapshot(5, {own()}, c.aircraft);
        const SessionSnapshot read = decoded(whole_snapshot);
        EXPECT_EQ(read.aircraft.sent(), c.aircraft.size());
        EXPECT_LE(read.aircraft.size(), kMaxSessionAircraft + 1);
        {
            SCOPED_TRACE("snapshot");
            const ClientState state = apply_both({whole_snapshot}, player_only);
            EXPECT_EQ(markers(state.aircraft), installed_aircraft(c.aircraft, "a1"));
        }
        {
            SCOPED_TRACE("tick update");
            const ClientState state = apply_both({tick_update(5, c.aircraft)}, join);
            EXPECT_EQ(markers(state.aircraft), installed_aircraft(c.aircraft, "a1"));
        }
    }
}

WorldRuntimeSnapshot world_past_bounds() {
    WorldRuntimeSnapshot world;
    world.world_id = "w";
    world.sides.push_back({kLongId, "too long"});
    for (std::size_t i = 0; i < kMaxWorldSides + 5; ++i) world.sides.push_back({numbered_id("side", i), "S"});
    WorldRuntimeFieldSnapshot too_long;
    too_long.field_id = "f";
    too_long.side_id = kLongId;
    world.fields.push_back(too_long);
    for (std::size_t i = 0; i < kMaxWorldFields + 5; ++i) {
        WorldRuntimeFieldSnapshot field;
        field.field_id = numbered_id("field", i);
        if (i == 0 || i == kMaxWorldFields + 2) {
            field.spawn_slots.push_back({kLongId});
            field.service_slots.push_back({kLongId, std::nullopt});
            for (std::size_t j = 0; j < kMaxFieldSpawnSlots + 5; ++j)
                field.spawn_slots.push_back({numbered_id("spawn", j)});
            for (std::size_t j = 0; j < kMaxFieldServiceSlots + 5; ++j)
                field.service_slots.push_back({numbered_id("service", j), std::nullopt});
        }
        world.fields.push_back(std::move(field));
    }
    return world;
}

TEST(KeptLists, AWorldPastItsBoundsAppliesAsTheWholeWorld) {
    SessionSnapshot s = snapshot(5, {own()}, {plane("a1")});
    s.world = world_past_bounds();
    const ClientState by_snapshot = apply_both({s}, player_only);
    EXPECT_EQ(by_snapshot.world.sides.size(), kMaxWorldSides);

    SessionReplicatedUpdate u = tick_update(5);
    u.world = world_past_bounds();
    const ClientState by_tick = apply_both({u}, join);
    EXPECT_EQ(by_tick.world, by_snapshot.world);
}

TEST(KeptLists, ListsSentWholeButKeepingNothingStillReplaceWhatTheyName) {
    // A tick whose aircraft all have ids too long replaces the aircraft:
    // the model then holds none.
    AircraftSnapshot long_pilot = plane("b1");
    long_pilot.pilot_id = kLongId;
    const ClientState emptied = apply_both({tick_update(5, {plane(kLongId), long_pilot})}, join);
    EXPECT_TRUE(emptied.aircraft.empty());

    // A tick whose world's sides and fields all have ids too long replaces
    // the world: the model then holds none of them.
    SessionReplicatedUpdate u = tick_update(6, {plane("a1")});
    u.world.sides.push_back({kLongId, "S"});
    WorldRuntimeFieldSnapshot field;
    field.field_id = kLongId;
    u.world.fields.push_back(field);
    const ClientState replaced = apply_both({u}, [](ClientState& state) {
        join_and_fly(state);
        state.world.sides.push_back({"side_a", "A"});
    });
    EXPECT_TRUE(replaced.world.sides.empty());
    EXPECT_TRUE(replaced.world.fields.empty());
}

TEST(KeptLists, ALeaderboardPastItsBoundAppliesAsTheWholeBoardAndCountsEveryRow) {
    LeaderboardSnapshot board;
    for (std::uint32_t i = 0; i < kMaxLeaderboardRows + 76; ++i) board.rows.push_back({i + 1, i, "P", i, 0});
    const ServerReliableMessage whole{board};
    const ServerReliableMessage read = decoded(whole);
    EXPECT_EQ(std::get<LeaderboardSnapshot>(read.value).rows.size(), kMaxLeaderboardRows);

    ClientState by_whole = make_state(), by_decoded = make_state();
    by_whole.apply_reliable_frame(whole);
    by_decoded.apply_reliable_frame(read);
    expect_same_state(by_decoded, by_whole);
    EXPECT_EQ(by_decoded.notice, "leaderboard updated: 1100 rows");
}

}  // namespace
}  // namespace zorv_client::state
