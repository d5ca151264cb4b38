/*
 * Feeds JSON texts to four session and aircraft records and compares the outcome with an expected
 * value or error text. Each test hands a table to expect_cases, building a shared expected value
 * first where several texts must read alike. Together the tables pin which members may be left
 * out, which accept null, and how unknown keys, repeated keys and out-of-range numbers end.
 */
#include "zorv_protocol/members.hpp"

#include <gtest/gtest.h>

#include "tests/zorv_protocol/record_cases.hpp"

namespace {

using namespace zorv_protocol;
using namespace zorv_test::records;

// Leaving a member out works differently in the two forms. As an object both the account and the
// aircraft may be absent, but an array must hold the aircraft element, if only as null, so length
// 3 fails. The account does take its default when the array ends: with one element the reader
// steps past index 1, fails at the callsign at index 2 and reports length 2.
TEST(SessionMemberSnapshot, Reads) {
    const SessionMemberSnapshot bare{"p1", std::nullopt, "Viper", std::nullopt, std::nullopt, std::nullopt};
    expect_cases<SessionMemberSnapshot>({
        {.name = "player id and callsign alone", .json = R"({"player_id":"p1","callsign":"Viper"})", .value = bare},
        {.name = "null account and aircraft",
         .json = R"({"account_id":null,"callsign":"Viper","aircraft_id":null,"player_id":"p1","x":[{}]})",
         .value = bare},
        {.name = "array of 4", .json = R"(["p1",42,"Viper",null])",
         .value = SessionMemberSnapshot{"p1", 42, "Viper", std::nullopt, std::nullopt, std::nullopt}},
        {.name = "array of 6 with a null account", .json = R"(["p1",null,"Viper","a1","north","f1"])",
         .value = SessionMemberSnapshot{"p1", std::nullopt, "Viper", "a1", "north", "f1"}},
        {.name = "largest account", .json = R"({"player_id":"p1","callsign":"Viper","account_id":18446744073709551615})",
         .value = changed(bare, [](auto& m) { m.account_id = 18446744073709551615ull; })},
        {.name = "array of 3 needs the aircraft element", .json = R"(["p1",42,"Viper"])",
         .error = "invalid length 3, expected struct SessionMemberSnapshot with 6 elements"},
        {.name = "array of 1 skips the defaulted account", .json = R"(["p1"])",
         .error = "invalid length 2, expected struct SessionMemberSnapshot with 6 elements"},
        {.name = "missing callsign", .json = R"({"player_id":"p1"})", .error = "missing field `callsign`"},
        {.name = "repeated callsign", .json = R"({"player_id":"p1","callsign":"a","callsign":"a"})",
         .error = "duplicate field `callsign`"},
        {.name = "negative account", .json = R"({"player_id":"p1","callsign":"a","account_id":-1})",
         .error = "invalid value: integer `-1`, expected u64"},
    });
}

// Kills and deaths become 0 when absent, yet an explicit null for kills is refused, since the
// default stands in for a missing member and not for a null one. The counts are u32: 4294967295
// reads and 4294967296 does not.
TEST(SessionMemberStatsSnapshot, Reads) {
    expect_cases<SessionMemberStatsSnapshot>({
        {.name = "player id alone", .json = R"({"player_id":"p1"})", .value = SessionMemberStatsSnapshot{"p1", 0, 0}},
        {.name = "array of the player id", .json = R"(["p1"])", .value = SessionMemberStatsSnapshot{"p1", 0, 0}},
        {.name = "largest kills", .json = R"(["p1",4294967295,3])",
         .value = SessionMemberStatsSnapshot{"p1", 4294967295u, 3}},
        {.name = "kills alone", .json = R"({"kills":1})", .error = "missing field `player_id`"},
        {.name = "kills too large", .json = R"({"player_id":"p1","kills":4294967296})",
         .error = "invalid value: integer `4294967296`, expected u32"},
        {.name = "negative deaths", .json = R"({"player_id":"p1","deaths":-1})",
         .error = "invalid value: integer `-1`, expected u32"},
        {.name = "null kills", .json = R"({"player_id":"p1","kills":null})",
         .error = "invalid type: null, expected u32"},
        {.name = "empty array", .json = "[]",
         .error = "invalid length 0, expected struct SessionMemberStatsSnapshot with 3 elements"},
    });
}

// A missing trigger flag fails rather than reading as false. 12.5 is an invalid type, where a
// whole number out of range would be an invalid value.
TEST(AircraftCombatSnapshot, Reads) {
    const AircraftCombatSnapshot combat{"a1", "p1", 12, 1, true};
    expect_cases<AircraftCombatSnapshot>({
        {.name = "object",
         .json = R"({"trigger_active":true,"pilot_id":"p1","aircraft_id":"a1","primary_fire_count":12,)"
                 R"("secondary_release_count":1,"skip":{"x":null}})",
         .value = combat},
        {.name = "array of 5", .json = R"(["a1","p1",12,1,true])", .value = combat},
        {.name = "array of 4", .json = R"(["a1","p1",12,1])",
         .error = "invalid length 4, expected struct AircraftCombatSnapshot with 5 elements"},
        {.name = "fractional count", .json = R"(["a1","p1",12.5,1,true])",
         .error = "invalid type: floating point `12.5`, expected u32"},
    });
}

// The crashed flag has no default, so leaving it out is an error rather than false, and a null
// pilot is reported as a wrong type, not as a missing field.
TEST(AircraftLifecycleSnapshot, Reads) {
    const AircraftLifecycleSnapshot lifecycle{"a1", "p1", true, false, true};
    expect_cases<AircraftLifecycleSnapshot>({
        {.name = "object",
         .json = R"({"aircraft_id":"a1","pilot_id":"p1","is_spawned":true,"fatal":false,"crashed":true})",
         .value = lifecycle},
        {.name = "array of 5", .json = R"(["a1","p1",true,false,true])", .value = lifecycle},
        {.name = "without crashed", .json = R"({"aircraft_id":"a1","pilot_id":"p1","is_spawned":true,"fatal":false})",
         .error = "missing field `crashed`"},
        {.name = "null pilot", .json = R"(["a1",null,true,false,true])",
         .error = "invalid type: null, expected a string"},
    });
}

}  // namespace
