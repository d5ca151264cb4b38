/*
 * Checks how a client state turns into a spawn choice: the neighbouring side or field for a step
 * direction, the field in effect, whether that field is full, and whether a chat text is the debug
 * combat command. Two builders supply the states, one with three sides and no fields of its own,
 * one with four fields that differ in side, readiness and slots. Tests then change single members
 * of a built state, so each expectation hangs on that change. Case tables carry a trace, so a
 * failing row can be told from its neighbours.
 */
#include "zorv_client/shell/spawn_selection.hpp"

#include <gtest/gtest.h>

#include "tests/zorv_client/state/state_fixtures.hpp"

namespace zorv_client {
namespace {

using state::ClientState;
using namespace state::testing;
using zorv_protocol::WorldRuntimeFieldSnapshot;
using Id = std::optional<std::string>;

ClientState with_sides(Id member_side) {
    ClientState s = make_state();
    s.local_player_id = "p1";
    s.members["p1"] = member("p1", "PILOT", std::nullopt, member_side);
    // Order matters: the wrap expectations take A as the first side and C as the last.
    for (const char* id : {"A", "B", "C"}) {
        s.world.sides.emplace_back();
        s.world.sides.back().side_id = id;
    }
    return s;
}

// `slots` sizes the slot list, while `capacity` and `available` are set independently of it. Left
// at 0, the two counts describe a field that does not count as full.
WorldRuntimeFieldSnapshot field(std::string id, Id side, bool operational, std::size_t slots,
                                std::uint32_t capacity = 0, std::uint32_t available = 0) {
    WorldRuntimeFieldSnapshot f;
    f.field_id = std::move(id);
    f.side_id = std::move(side);
    f.is_operational = operational;
    f.spawn_slots.resize(slots);
    f.spawn_slot_capacity = capacity;
    f.available_spawn_slot_count = available;
    return f;
}

// Member on side A; F1 (A, 2 slots) and F4 (no side, 1 slot) are the
// candidates, F2 is down, F3 belongs to B.
ClientState with_fields(Id selected, Id world_default) {
    ClientState s = make_state();
    s.local_player_id = "p1";
    s.members["p1"] = member("p1", "PILOT", std::nullopt, "A");
    s.members["p1"].selected_spawn_field_id = selected;
    s.world.default_spawn_field_id = world_default;
    s.world.fields = {field("F1", "A", true, 2), field("F2", std::nullopt, false, 1), field("F3", "B", true, 1),
                      field("F4", std::nullopt, true, 1)};
    return s;
}

TEST(SpawnSelection, SidesStepAndWrap) {
    struct Case {
        Id member_side;
        int direction;
        Id want;
    };
    // A step from C forward wraps to A, and from A backward to C. A member with no side, or with
    // the unlisted Z, enters at an end instead: forward gives A, backward gives C, and -5 from Z
    // still gives C, just as -1 does with no side.
    const Case cases[] = {
        {"B", 1, "C"},  {"B", -1, "A"}, {"C", 1, "A"},          {"A", -1, "C"},
        {std::nullopt, 1, "A"}, {std::nullopt, -1, "C"},          {"Z", 1, "A"},  {"Z", -5, "C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.member_side.value_or("none") << " " << c.direction);
        EXPECT_EQ(adjacent_side_id(with_sides(c.member_side), c.direction), c.want);
    }

    // The member entry p1 still says B, which would give C. The answer A shows that the side is
    // looked up through the local player id.
    ClientState no_player = with_sides("B");
    no_player.local_player_id.reset();
    EXPECT_EQ(adjacent_side_id(no_player, 1), "A");

    ClientState no_sides = with_sides("B");
    no_sides.world.sides.clear();
    EXPECT_EQ(adjacent_side_id(no_sides, 1), std::nullopt);

    ClientState flying = with_sides("B");
    join_and_fly(flying);
    // With side B set and the sides listed, a step would give C were the pilot not flying.
    flying.members["p1"].side_id = "B";
    EXPECT_EQ(adjacent_side_id(flying, 1), std::nullopt);
    // One usable field would be its own neighbour, as the lonely case below shows, so the empty
    // result comes from flying.
    flying.world.fields = {field("F1", std::nullopt, true, 1)};
    EXPECT_EQ(adjacent_spawn_field_id(flying, 1), std::nullopt);
}

TEST(SpawnSelection, CandidatesAreOperationalFieldsWithSlotsOfTheMembersSideOrNone) {
    ClientState s = with_fields(std::nullopt, std::nullopt);
    auto ids = [](const auto& candidates) {
        std::vector<std::string> out;
        for (const auto* f : candidates) out.push_back(f->field_id);
        return out;
    };
    EXPECT_EQ(ids(spawn_field_candidates(s.world.fields, "A")), (std::vector<std::string>{"F1", "F4"}));
    EXPECT_EQ(ids(spawn_field_candidates(s.world.fields, std::nullopt)), (std::vector<std::string>{"F4"}));
    // Index 3 is F4, the one candidate for a member without a side; being operational is not
    // enough once its slots are gone.
    s.world.fields[3].spawn_slots.clear();
    EXPECT_TRUE(spawn_field_candidates(s.world.fields, std::nullopt).empty());
}

TEST(SpawnSelection, FieldsStepFromTheSelectionOrTheDefault) {
    struct Case {
        const char* name;
        Id selected;
        Id world_default;
        int direction;
        Id want;
    };
    // The candidates are F1 at 0 and F4 at 1. Without a usable reference the step counts from
    // index 0, so forward gives F4, not F1; sides differ here, entering at the first. Selected F3
    // is no candidate and is not replaced by the default: stepping from default F4 would have
    // given F1.
    const Case cases[] = {
        {"selected F4 wraps forward", "F4", std::nullopt, 1, "F1"},
        {"selected F4 backward", "F4", std::nullopt, -1, "F1"},
        {"selected F1 forward", "F1", "F4", 1, "F4"},
        {"default no candidate: index 0", std::nullopt, "F9", 1, "F4"},
        {"no reference backward gives the last", std::nullopt, std::nullopt, -1, "F4"},
        {"default F4 forward", std::nullopt, "F4", 1, "F1"},
        {"selection beats default", "F1", "F4", -1, "F4"},
        {"selection not a candidate", "F3", "F4", 1, "F4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(adjacent_spawn_field_id(with_fields(c.selected, c.world_default), c.direction), c.want);
    }
    // With a single candidate the step wraps onto itself, and with none there is no answer.
    ClientState lonely = with_fields(std::nullopt, std::nullopt);
    lonely.world.fields = {field("F4", std::nullopt, true, 1)};
    EXPECT_EQ(adjacent_spawn_field_id(lonely, 1), "F4");
    lonely.world.fields.clear();
    EXPECT_EQ(adjacent_spawn_field_id(lonely, 1), std::nullopt);
}

TEST(SpawnSelection, SelectedFieldAndWhetherItIsFull) {
    struct Case {
        const char* name;
        Id selected;
        Id world_default;
        Id want;
    };
    // Here the lookup covers the whole field list, so F3 is found although the member is on side
    // A. The selection is tried before the default: with F4 selected and F1 as default, a single
    // pass taking whichever came first would wrongly return F1.
    const Case cases[] = {
        {"selection, even another side's", "F3", "F4", "F3"},
        {"unknown selection: default", "F9", "F4", "F4"},
        {"unknown default: first", std::nullopt, "F9", "F1"},
        {"nothing: first", std::nullopt, std::nullopt, "F1"},
        {"selection after the default", "F4", "F1", "F4"},
        {"unknown selection, default later", "F9", "F3", "F3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ClientState s = with_fields(c.selected, c.world_default);
        const auto* f = selected_or_default_field(s);
        // Must stop the test on null, since the next line dereferences the pointer.
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->field_id, c.want);
    }
    ClientState empty = with_fields("F1", std::nullopt);
    empty.world.fields.clear();
    EXPECT_EQ(selected_or_default_field(empty), nullptr);
    EXPECT_FALSE(selected_spawn_field_is_full(empty));

    struct Full {
        bool operational;
        std::uint32_t capacity;
        std::uint32_t available;
        bool want;
    };
    // Zero available means full only when the capacity is above zero and the field is operational:
    // 0 of 4 is full, 0 of 0 is not.
    for (const Full& f : {Full{true, 0, 0, false}, Full{true, 4, 0, true}, Full{true, 4, 1, false},
                          Full{false, 4, 0, false}}) {
        ClientState s = with_fields("F1", std::nullopt);
        s.world.fields[0].is_operational = f.operational;
        s.world.fields[0].spawn_slot_capacity = f.capacity;
        s.world.fields[0].available_spawn_slot_count = f.available;
        EXPECT_EQ(selected_spawn_field_is_full(s), f.want) << f.capacity << " " << f.available;
    }
}

TEST(SpawnSelection, DebugCombatCommandIsTheFirstWord) {
    struct Case {
        bool allowed;
        const char* text;
        bool want;
    };
    // Leading blanks and letter case do not matter, but the word must end at a separator or the
    // end of the text, so a trailing "s" or "_x" fails. The last row has matching text and fails
    // on the permission alone.
    const Case cases[] = {
        {true, "  DEBUG_COMBAT_EVENT kill", true},
        {true, "debug_combat_event", true},
        {true, "\tdebug_Combat_event\u00a0x", true},  // a no-break space separates too
        {true, "debug_combat_events", false},
        {true, "debug_combat_event_x y", false},
        {true, "say debug_combat_event", false},
        {true, "", false},
        {false, "debug_combat_event kill", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(chat_submission_is_debug_combat_command(c.allowed, c.text), c.want);
    }
}

}  // namespace
}  // namespace zorv_client
