/*
 * Checks how JSON text turns into combat, identity, lifecycle and session signals, and which
 * message bad input gives. The reading tests hand tables to expect_cases, where a row pairs a JSON
 * text with the value it must give or the error it must fail with. Between them the rows use
 * tagged signals as objects in either key order and as two-element arrays, and records as objects
 * and as positional arrays. Rows that set a path tie the result to one way of reading, since index
 * tags are accepted only from buffered JSON. No test changes anything another one reads.
 */
#include "zorv_protocol/signals.hpp"

#include <gtest/gtest.h>

#include "tests/zorv_protocol/record_cases.hpp"

namespace {

using namespace zorv_protocol;
using namespace zorv_test::records;

// An array fills the fields in declared order, so optional fields can be left off only at the end.
// In ["a1","primary",null,"expired"] the null takes the place of client_shot_id, "expired" is the
// outcome and impact_point stays empty. With three elements the required outcome has no value, and
// the read fails with length 3.
TEST(CombatSignal, Reads) {
    // Three rows share this value: optional fields that are absent, null or cut off the end of an
    // array must all read as nullopt, whichever of type and payload comes first.
    const CombatSignal resolved{ProjectileResolvedSignal{"a1", CombatWeaponKind::primary, std::nullopt,
                                                         ProjectileOutcomeKind::expired, std::nullopt}};
    // A static target hit ends with its required impact point, so an object may drop the four
    // optional fields before it, but an array must hold their places with null, and seven elements
    // are refused. Slot index 65535 is the largest u16, and 65536 fails. On the buffered path tag
    // 0 means weapon_fired and 7 is one past the last variant, yet the weapon inside the payload
    // may not be given as an index.
    expect_cases<CombatSignal>({
        {.name = "weapon fired", .json = R"({"type":"weapon_fired","payload":{"aircraft_id":"a1","weapon":"secondary"}})",
         .value = CombatSignal{WeaponFiredSignal{"a1", CombatWeaponKind::secondary}}},
        {.name = "projectile resolved without the optional fields",
         .json = R"({"type":"projectile_resolved","payload":{"aircraft_id":"a1","weapon":"primary","outcome":"expired"}})",
         .value = resolved},
        {.name = "projectile resolved payload first with nulls",
         .json = R"({"payload":{"aircraft_id":"a1","weapon":"primary","outcome":"expired","client_shot_id":null,)"
                 R"("impact_point":null},"type":"projectile_resolved"})",
         .value = resolved},
        {.name = "projectile resolved array of 4", .json = R"(["projectile_resolved",["a1","primary",null,"expired"]])",
         .value = resolved},
        {.name = "projectile resolved array of 5",
         .json = R"(["projectile_resolved",["a1","secondary",4294967295,"terrain_impact",[1,2,3]]])",
         .value = CombatSignal{ProjectileResolvedSignal{"a1", CombatWeaponKind::secondary, 4294967295u,
                                                        ProjectileOutcomeKind::terrain_impact, FixedVec3{1, 2, 3}}}},
        {.name = "static target hit without the optional fields",
         .json = R"(["static_target_hit",{"aircraft_id":"a1","target_id":"t1","target_kind":"hangar",)"
                 R"("impact_point":{"x":1,"y":2,"z":3}}])",
         .value = CombatSignal{StaticTargetHitSignal{"a1", "t1", "hangar", {}, {}, {}, {}, {1, 2, 3}}}},
        {.name = "static target hit array of 8",
         .json = R"(["static_target_hit",["a1","t1","slot","f1","s1",65535,7,[1,2,3]]])",
         .value = CombatSignal{StaticTargetHitSignal{"a1", "t1", "slot", "f1", "s1", 65535, 7, {1, 2, 3}}}},
        {.name = "kill confirmed", .json = R"(["kill_confirmed",{"attacker_aircraft_id":"a1","victim_aircraft_id":"a2"}])",
         .value = CombatSignal{KillConfirmedEvent{"a1", std::nullopt, "a2", std::nullopt}}},
        {.name = "index tag read buffered", .json = R"([0,["a1","primary"]])",
         .value = CombatSignal{WeaponFiredSignal{"a1", CombatWeaponKind::primary}}, .path = Path::buffered},
        {.name = "index 7 read buffered", .json = R"([7,["a1","primary"]])",
         .error = "invalid value: integer `7`, expected variant index 0 <= i < 7", .path = Path::buffered},
        {.name = "weapon in another case", .json = R"(["weapon_fired",{"aircraft_id":"a1","weapon":"Secondary"}])",
         .error = "unknown variant `Secondary`, expected `primary` or `secondary`"},
        {.name = "weapon as an index read buffered", .json = R"(["weapon_fired",["a1",1]])",
         .error = "invalid type: integer `1`, expected string or map", .path = Path::buffered},
        {.name = "projectile resolved array of 3", .json = R"(["projectile_resolved",["a1","primary",null]])",
         .error = "invalid length 3, expected struct ProjectileResolvedSignal with 5 elements"},
        {.name = "static target hit without impact point",
         .json = R"(["static_target_hit",{"aircraft_id":"a1","target_id":"t1","target_kind":"hangar"}])",
         .error = "missing field `impact_point`"},
        {.name = "static target hit array of 7", .json = R"(["static_target_hit",["a1","t1","k",null,null,null,null]])",
         .error = "invalid length 7, expected struct StaticTargetHitSignal with 8 elements"},
        {.name = "service slot index 65536",
         .json = R"(["static_target_hit",["a1","t1","k",null,null,65536,null,[0,0,0]]])",
         .error = "invalid value: integer `65536`, expected u16"},
        {.name = "weapon fired array of 1", .json = R"(["weapon_fired",["a1"]])",
         .error = "invalid length 1, expected struct WeaponFiredSignal with 2 elements"},
        {.name = "unknown outcome", .json = R"(["projectile_resolved",["a1","primary",null,"missed"]])",
         .error = "unknown variant `missed`, expected one of `aircraft_impact`, `static_impact`, `terrain_impact`, "
                  "`expired`, `denied`"},
        {.name = "tag without payload", .json = R"({"type":"weapon_fired"})", .error = "missing field `payload`"},
    });
}

// These strings are not the words used in JSON. The table above reads `secondary` and refuses
// `Secondary`, so a display name cannot be put into a message as the weapon.
TEST(CombatWeaponKind, DisplayNames) {
    EXPECT_EQ(display_name(CombatWeaponKind::primary), "Primary");
    EXPECT_EQ(display_name(CombatWeaponKind::secondary), "Secondary");
}

// Spliced into larger texts as a payload, so it must stay a complete object by itself. Its null
// aircraft_id and the optional fields it leaves out all read as nullopt. Because it is a plain
// pointer, a std::string has to stand to its left before + can join the pieces.
const char* member_json = R"({"player_id":"p1","callsign":"Viper","aircraft_id":null})";

// The index tag, the position in the variant and the order of words in the unknown-variant message
// must agree: member_updated is 1, member_left is 2, and 3 is past the end.
TEST(IdentitySignal, Reads) {
    const SessionMemberSnapshot member{"p1", std::nullopt, "Viper", std::nullopt, std::nullopt, std::nullopt};
    IdentitySignal left;
    // Placed by index because both signals are built from the same member, so only the position, 2
    // here and 1 below, tells them apart.
    left.value.emplace<2>(member);
    IdentitySignal updated;
    updated.value.emplace<1>(member);
    // The callsign is required along with the player id, so a payload of the id alone fails. A tag
    // from another signal family fails on its word even though the member after it is valid.
    expect_cases<IdentitySignal>({
        {.name = "member left", .json = std::string(R"({"type":"member_left","payload":)") + member_json + "}",
         .value = left},
        {.name = "member updated payload first",
         .json = std::string(R"({"payload":)") + member_json + R"(,"type":"member_updated"})", .value = updated},
        {.name = "index tag read buffered", .json = std::string("[2,") + member_json + "]", .value = left,
         .path = Path::buffered},
        {.name = "index 3 read buffered", .json = std::string("[3,") + member_json + "]",
         .error = "invalid value: integer `3`, expected variant index 0 <= i < 3", .path = Path::buffered},
        {.name = "payload of the player id alone", .json = R"({"type":"member_left","payload":{"player_id":"p1"}})",
         .error = "missing field `callsign`"},
        {.name = "no payload", .json = R"({"type":"member_left"})", .error = "missing field `payload`"},
        {.name = "a lifecycle tag", .json = std::string(R"(["aircraft_spawned",)") + member_json + "]",
         .error = "unknown variant `aircraft_spawned`, expected one of `member_joined`, `member_updated`, "
                  "`member_left`"},
    });
    // Checks the accessors on the same value that the member_left rows expect: position 2 must
    // come back as member_left, and the member must come back unaltered.
    EXPECT_EQ(left.change(), IdentitySignal::Change::member_left);
    EXPECT_EQ(left.member(), member);
}

// The middle field of both events is optional. The fatality array holds its place with null, while
// the crash object simply leaves it out. The session_reset tag belongs to events and not to
// lifecycle signals, so it is refused.
TEST(LifecycleSignal, Reads) {
    expect_cases<LifecycleSignal>({
        {.name = "fatality array", .json = R"(["fatality_recorded",["p1",null,"shot down"]])",
         .value = LifecycleSignal{FatalityRecordedEvent{"p1", std::nullopt, "shot down"}}},
        {.name = "crash", .json = R"({"type":"aircraft_crashed","payload":{"aircraft_id":"a1","reason":"ground"}})",
         .value = LifecycleSignal{AircraftCrashedEvent{"a1", std::nullopt, "ground"}}},
        {.name = "index tag read buffered", .json = R"([2,["p1",null,"x"]])",
         .value = LifecycleSignal{FatalityRecordedEvent{"p1", std::nullopt, "x"}}, .path = Path::buffered},
        {.name = "index 4 read buffered", .json = R"([4,["p1",null,"x"]])",
         .error = "invalid value: integer `4`, expected variant index 0 <= i < 4", .path = Path::buffered},
        {.name = "an event-only tag", .json = R"(["session_reset",["s","r"]])",
         .error = "unknown variant `session_reset`, expected one of `aircraft_spawned`, `aircraft_despawned`, "
                  "`fatality_recorded`, `aircraft_crashed`"},
    });
    // Pins the position itself: the word fatality_recorded must land on alternative 2, the same
    // number the index tag row uses, so reordering the variant breaks this check. The assert comes
    // first because read is dereferenced right after it.
    auto read = json::read_text<LifecycleSignal>(R"(["fatality_recorded",["p1",null,"x"]])");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->value.index(), 2u);
}

TEST(SessionSignalSnapshot, Reads) {
    const SessionSignalSnapshot empty;
    // The text [["p1"]] is a list with one entry that gives only the player id, so both counts
    // must fall back to 0.
    const SessionSignalSnapshot with_stats{{}, {}, {}, {{"p1", 0, 0}}};
    // The three signal lists are required even when empty, and a missing one is named in the
    // error. Only member_stats may be absent, and absent is not the same as null, which is
    // refused. Unknown keys are skipped along with whatever they hold, but a known key given twice
    // is an error.
    expect_cases<SessionSignalSnapshot>({
        {.name = "three empty lists", .json = R"({"identity":[],"lifecycle":[],"combat":[]})", .value = empty},
        {.name = "another order and an unknown key", .json = R"({"combat":[],"x":{"a":[1]},"identity":[],"lifecycle":[]})",
         .value = empty},
        {.name = "array of 3", .json = "[[],[],[]]", .value = empty},
        {.name = "array of 4 fills member_stats", .json = R"([[],[],[],[["p1"]]])", .value = with_stats},
        {.name = "empty object", .json = "{}", .error = "missing field `identity`"},
        {.name = "without combat", .json = R"({"identity":[],"lifecycle":[]})", .error = "missing field `combat`"},
        {.name = "array of 2", .json = "[[],[]]",
         .error = "invalid length 2, expected struct SessionSignalSnapshot with 4 elements"},
        {.name = "null member_stats", .json = R"({"identity":[],"lifecycle":[],"combat":[],"member_stats":null})",
         .error = "invalid type: null, expected a sequence"},
        {.name = "identity twice", .json = R"({"identity":[],"identity":[],"lifecycle":[],"combat":[]})",
         .error = "duplicate field `identity`"},
        {.name = "a number", .json = "1", .error = "invalid type: integer `1`, expected struct SessionSignalSnapshot"},
    });
}

// The fourth array element is the feed here but member_stats in SessionSignalSnapshot, so the same
// positional text means different things to the two types. Three elements are enough, although the
// length error names all 5.
TEST(SessionSignalUpdate, Reads) {
    const SessionSignalUpdate empty;
    SessionSignalUpdate with_feed;
    // The audience is a tagged value without a payload, so the one-element array ["global"] is
    // enough to give Global{}.
    with_feed.feed.push_back({"f1", FeedClass::game, FeedAudience{FeedAudience::Global{}}, "Hi", "t"});
    // With six elements the five fields are filled first and the sixth is left over, which
    // straight reading reports as trailing characters. Errors from nested records come up
    // unchanged: the bad `crew` lists the audience's own three words and does not mention the feed
    // line or the update around it.
    expect_cases<SessionSignalUpdate>({
        {.name = "three empty lists", .json = R"({"lifecycle":[],"combat":[],"identity":[]})", .value = empty},
        {.name = "array of 3", .json = "[[],[],[]]", .value = empty},
        {.name = "array of 4 fills feed", .json = R"([[],[],[],[["f1","game",["global"],"Hi","t"]]])",
         .value = with_feed},
        {.name = "empty object", .json = "{}", .error = "missing field `identity`"},
        {.name = "array of 2", .json = "[[],[]]",
         .error = "invalid length 2, expected struct SessionSignalUpdate with 5 elements"},
        {.name = "array of 6 read straight", .json = "[[],[],[],[],[],[]]", .error = "trailing characters",
         .path = Path::straight},
        {.name = "null feed", .json = R"({"identity":[],"lifecycle":[],"combat":[],"feed":null})",
         .error = "invalid type: null, expected a sequence"},
        {.name = "an unknown lifecycle word",
         .json = R"({"identity":[],"lifecycle":[["aircraft_landed",{}]],"combat":[]})",
         .error = "unknown variant `aircraft_landed`, expected one of `aircraft_spawned`, `aircraft_despawned`, "
                  "`fatality_recorded`, `aircraft_crashed`"},
        {.name = "a failing feed audience",
         .json = R"({"identity":[],"lifecycle":[],"combat":[],"feed":[["f1","game",{"kind":"crew"},"Hi","t"]]})",
         .error = "unknown variant `crew`, expected one of `global`, `side`, `personal`"},
    });
}

}  // namespace
