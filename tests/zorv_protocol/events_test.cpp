/*
 * Checks how gameplay events are read from JSON, using tables whose rows hold an input text and
 * either the value it must give or the exact error text. A row may name a `path`, because buffered
 * and straight reading can answer differently for the same text. Expected values are built by
 * position, so they depend on the field order of the event structs. The last parts check that a
 * copied event owns its strike data and that the event and signal unions stay small.
 */
#include "zorv_protocol/events.hpp"

#include <gtest/gtest.h>

#include "tests/zorv_protocol/record_cases.hpp"
#include "zorv_protocol/signals.hpp"

namespace {

using namespace zorv_protocol;
using namespace zorv_test::records;

// Expected by the rows below that spell this one event in different ways. Both fields are strings
// set by position, so swapping them in the struct would still compile and then fail against the
// object forms, which go by name.
const AuthoritativeEvent reset{SessionResetEvent{"s1", "restart"}};

// The tag sits under `type` and the body under `payload`, in either order, and an unknown key such
// as `x` is skipped. The array form is the pair of tag and payload, so a lone tag fails with
// length 1. Repeating a key is an error even when both copies agree, outside the payload as well
// as inside it.
TEST(AuthoritativeEvent, Reads) {
    // A number as tag is a position in the variant list, counted from 0 in the order of the
    // unknown tag error: `session_reset` is 9, and 10 is out of range. Straight reading refuses
    // the number by type. Adding or moving a variant therefore changes these rows. In payload
    // arrays, optional values missing at the end read as empty: three elements suffice for a
    // control input, but two stop before the required `aircraft_id` and fail.
    expect_cases<AuthoritativeEvent>({
        {.name = "type first", .json = R"({"type":"session_reset","payload":{"session_id":"s1","reason":"restart"}})",
         .value = reset},
        {.name = "payload first with a third key",
         .json = R"({"payload":{"session_id":"s1","reason":"restart"},"x":[1],"type":"session_reset"})",
         .value = reset},
        {.name = "array form", .json = R"(["session_reset",{"session_id":"s1","reason":"restart"}])", .value = reset},
        {.name = "tag as a one-key object", .json = R"({"type":{"session_reset":null},"payload":["s1","restart"]})",
         .value = reset},
        {.name = "index tag read buffered", .json = R"([9,["s1","restart"]])", .value = reset, .path = Path::buffered},
        {.name = "index tag read straight", .json = R"([9,["s1","restart"]])",
         .error = "invalid type: integer `9`, expected variant identifier", .path = Path::straight},
        {.name = "index 10 read buffered", .json = R"([10,["s1","restart"]])",
         .error = "invalid value: integer `10`, expected variant index 0 <= i < 10", .path = Path::buffered},
        {.name = "control input without sequence",
         .json = R"({"type":"control_input_applied","payload":{"player_id":"p1","aircraft_id":"a1"}})",
         .value = AuthoritativeEvent{ControlInputAppliedEvent{"p1", std::nullopt, "a1", std::nullopt}}},
        {.name = "control input array of 3", .json = R"(["control_input_applied",["p1",null,"a1"]])",
         .value = AuthoritativeEvent{ControlInputAppliedEvent{"p1", std::nullopt, "a1", std::nullopt}}},
        {.name = "control input array of 2", .json = R"(["control_input_applied",["p1",null]])",
         .error = "invalid length 2, expected struct ControlInputAppliedEvent with 4 elements"},
        {.name = "spawned array of 2", .json = R"(["aircraft_spawned",["a1","p1"]])",
         .value = AuthoritativeEvent{AircraftSpawnedEvent{"a1", "p1", std::nullopt}}},
        {.name = "despawned", .json = R"(["aircraft_despawned",{"aircraft_id":"a1","reason":"left"}])",
         .value = AuthoritativeEvent{AircraftDespawnedEvent{"a1", std::nullopt, "left"}}},
        {.name = "crashed stays its own variant", .json = R"(["aircraft_crashed",{"aircraft_id":"a1","reason":"left"}])",
         .value = AuthoritativeEvent{AircraftCrashedEvent{"a1", std::nullopt, "left"}}},
        {.name = "kill", .json = R"(["kill_confirmed",["a1",18446744073709551615,"a2"]])",
         .value = AuthoritativeEvent{KillConfirmedEvent{"a1", 18446744073709551615ull, "a2", std::nullopt}}},
        {.name = "assist", .json = R"(["assist_credited",{"assistant_aircraft_id":"a1","victim_aircraft_id":"a2"}])",
         .value = AuthoritativeEvent{AssistCreditedEvent{"a1", std::nullopt, "a2", std::nullopt}}},
        {.name = "fatality", .json = R"(["fatality_recorded",["p1",5,"shot down"]])",
         .value = AuthoritativeEvent{FatalityRecordedEvent{"p1", 5, "shot down"}}},
        {.name = "unknown tag", .json = R"({"type":"Session_reset","payload":{}})",
         .error = "unknown variant `Session_reset`, expected one of `control_input_applied`, `aircraft_spawned`, "
                  "`aircraft_despawned`, `structural_strike`, `damage_applied`, `kill_confirmed`, "
                  "`assist_credited`, `fatality_recorded`, `aircraft_crashed`, `session_reset`"},
        {.name = "tag without payload", .json = R"({"type":"session_reset"})", .error = "missing field `payload`"},
        {.name = "array of the tag alone", .json = R"(["session_reset"])",
         .error = "invalid length 1, expected adjacently tagged enum AuthoritativeEvent"},
        {.name = "payload a string", .json = R"(["session_reset","s1"])",
         .error = "invalid type: string \"s1\", expected struct SessionResetEvent"},
        {.name = "repeated payload field",
         .json = R"(["session_reset",{"session_id":"s1","reason":"a","session_id":"s1"}])",
         .error = "duplicate field `session_id`"},
        {.name = "repeated type", .json = R"({"type":"session_reset","payload":["s","r"],"type":"session_reset"})",
         .error = "duplicate field `type`"},
        {.name = "quoted account", .json = R"(["fatality_recorded",["p1","5","x"]])",
         .error = "invalid type: string \"5\", expected u64"},
    });
}

// An object may leave out the two accounts, but `amount` comes last and is required, so the array
// form needs five elements, with `null` holding the place of an absent account.
TEST(DamageAppliedEvent, Reads) {
    const DamageAppliedEvent world_damage{DamageSource{DamageSource::World{}}, std::nullopt, "a2", std::nullopt, 0};
    // `amount` is a 32-bit unsigned number: 4294967295 is the largest that reads, while 4294967296
    // and -1 are reported as invalid values. 1.5 is reported as an invalid type instead.
    expect_cases<DamageAppliedEvent>({
        {.name = "object without accounts",
         .json = R"({"source":{"type":"world"},"target_aircraft_id":"a2","amount":0})", .value = world_damage},
        {.name = "array of 5",
         .json = R"([["aircraft",{"aircraft_id":"a1"}],7,"a2",null,4294967295])",
         .value = DamageAppliedEvent{DamageSource{DamageSource::Aircraft{"a1"}}, 7, "a2", std::nullopt, 4294967295u}},
        {.name = "array of 4", .json = R"([["world",null],null,"a2",null])",
         .error = "invalid length 4, expected struct DamageAppliedEvent with 5 elements"},
        {.name = "amount -1", .json = R"({"source":["world",null],"target_aircraft_id":"a2","amount":-1})",
         .error = "invalid value: integer `-1`, expected u32"},
        {.name = "amount 1.5", .json = R"({"source":["world",null],"target_aircraft_id":"a2","amount":1.5})",
         .error = "invalid type: floating point `1.5`, expected u32"},
        {.name = "amount 4294967296", .json = R"({"source":["world",null],"target_aircraft_id":"a2","amount":4294967296})",
         .error = "invalid value: integer `4294967296`, expected u32"},
    });
}

// `world` carries no data, so its object form may omit `payload` or give null, yet an empty object
// is refused as a map. Its array form still needs the null. `aircraft` needs a payload, and that
// must be an object: unlike the event payloads above, it cannot be written as `["a1"]`.
TEST(DamageSource, Reads) {
    const DamageSource world{DamageSource::World{}};
    const DamageSource aircraft{DamageSource::Aircraft{"a1"}};
    // Index tags follow the order in the error text, `aircraft` then `world`, so 1 reads as
    // `world` and 2 is out of range.
    expect_cases<DamageSource>({
        {.name = "world without payload", .json = R"({"type":"world"})", .value = world},
        {.name = "world with null payload", .json = R"({"type":"world","payload":null})", .value = world},
        {.name = "world array", .json = R"(["world",null])", .value = world},
        {.name = "aircraft with a further key", .json = R"({"type":"aircraft","payload":{"aircraft_id":"a1","x":2}})",
         .value = aircraft},
        {.name = "aircraft payload first", .json = R"({"payload":{"aircraft_id":"a1"},"type":"aircraft"})",
         .value = aircraft},
        {.name = "index tag read buffered", .json = R"([1,null])", .value = world, .path = Path::buffered},
        {.name = "index 2 read buffered", .json = R"([2,null])",
         .error = "invalid value: integer `2`, expected variant index 0 <= i < 2", .path = Path::buffered},
        {.name = "world with an empty object", .json = R"({"type":"world","payload":{}})",
         .error = "invalid type: map, expected unit variant DamageSource::World"},
        {.name = "world array of 1", .json = R"(["world"])",
         .error = "invalid length 1, expected adjacently tagged enum DamageSource"},
        {.name = "empty array", .json = "[]", .error = "invalid length 0, expected adjacently tagged enum DamageSource"},
        {.name = "aircraft payload as an array", .json = R"({"type":"aircraft","payload":["a1"]})",
         .error = "invalid type: sequence, expected struct variant DamageSource::Aircraft"},
        {.name = "aircraft without payload", .json = R"({"type":"aircraft"})", .error = "missing field `payload`"},
        {.name = "aircraft with an empty payload", .json = R"({"type":"aircraft","payload":{}})",
         .error = "missing field `aircraft_id`"},
        {.name = "aircraft id twice", .json = R"({"type":"aircraft","payload":{"aircraft_id":"a","aircraft_id":"a"}})",
         .error = "duplicate field `aircraft_id`"},
        {.name = "capital tag", .json = R"({"type":"Aircraft","payload":{"aircraft_id":"a1"}})",
         .error = "unknown variant `Aircraft`, expected `aircraft` or `world`"},
    });
}

// The first four of the seven fields are required and the last three are optional, so an array may
// stop after the fifth element but not after the third. An empty section list is valid, while a
// missing one is an error. `fatal` takes a JSON boolean, not 1 or "true".
TEST(StructuralStrikeEvent, Reads) {
    // The first `{}` is an empty section list; the three after `false` are empty optionals.
    const StructuralStrikeEvent terrain{"a1", StructuralStrikeKind::terrain, {}, false, {}, {}, {}};
    const StructuralStrikeEvent collision{"a1", StructuralStrikeKind::aircraft,
                                          {StructuralSection::left_wing, StructuralSection::rudder},
                                          true, "a2", std::nullopt, std::nullopt};
    // Sections are kept as a list, not a set: `rudder` given twice reads as two entries.
    expect_cases<StructuralStrikeEvent>({
        {.name = "required keys alone",
         .json = R"({"aircraft_id":"a1","kind":"terrain","sections":[],"fatal":false})", .value = terrain},
        {.name = "array of 5", .json = R"(["a1","aircraft",["left_wing","rudder"],true,"a2"])", .value = collision},
        {.name = "null impact point and an object one",
         .json = R"({"aircraft_id":"a1","kind":"static_object","sections":["rudder","rudder"],"fatal":false,)"
                 R"("impact_point":{"x":1,"y":2,"z":3},"object_id":null})",
         .value = StructuralStrikeEvent{"a1", StructuralStrikeKind::static_object,
                                        {StructuralSection::rudder, StructuralSection::rudder},
                                        false, std::nullopt, std::nullopt, FixedVec3{1, 2, 3}}},
        {.name = "array cut after the sections", .json = R"(["a1","aircraft",["left_wing"]])",
         .error = "invalid length 3, expected struct StructuralStrikeEvent with 7 elements"},
        {.name = "without sections", .json = R"({"aircraft_id":"a1","kind":"terrain","fatal":false})",
         .error = "missing field `sections`"},
        {.name = "kind in display form", .json = R"(["a1","Terrain",[],false])",
         .error = "unknown variant `Terrain`, expected one of `terrain`, `static_object`, `aircraft`"},
        {.name = "kind with a hyphen", .json = R"(["a1","static-object",[],false])",
         .error = "unknown variant `static-object`, expected one of `terrain`, `static_object`, `aircraft`"},
        {.name = "fatal as a number", .json = R"(["a1","terrain",[],1])",
         .error = "invalid type: integer `1`, expected a boolean"},
        {.name = "fatal as a string", .json = R"(["a1","terrain",[],"true"])",
         .error = "invalid type: string \"true\", expected a boolean"},
        {.name = "unknown section", .json = R"(["a1","terrain",["tail"],false])",
         .error = "unknown variant `tail`, expected one of `front`, `catastrophic_front`, `lower_front`, "
                  "`forward_guns`, `right_wing`, `left_wing`, `rudder`, `elevator`"},
    });
}

// These names differ from the wire spelling and cannot be sent back as a kind: `Terrain` is
// refused in the table above, where `terrain` is accepted.
TEST(StructuralStrikeKind, DisplayNames) {
    EXPECT_EQ(display_name(StructuralStrikeKind::terrain), "Terrain");
    EXPECT_EQ(display_name(StructuralStrikeKind::static_object), "StaticObject");
    EXPECT_EQ(display_name(StructuralStrikeKind::aircraft), "Aircraft");
}

// The strike is held in a box, so copying the event has to copy what the box holds. If the copy
// shared it, a section added through the copy would show up in the source as well.
TEST(AuthoritativeEvent, CopiesAreIndependent) {
    AuthoritativeEvent source{StructuralStrikeEvent{"a1", StructuralStrikeKind::terrain, {StructuralSection::front},
                                                    false, {}, {}, {}}};
    AuthoritativeEvent copy = source;
    std::get<json::Boxed<StructuralStrikeEvent>>(copy.value)->sections.push_back(StructuralSection::rudder);
    // The source must still have its one section, while the copy now has `front` and `rudder`;
    // that difference also makes the two events unequal.
    EXPECT_EQ(std::get<json::Boxed<StructuralStrikeEvent>>(source.value)->sections.size(), 1u);
    EXPECT_NE(copy, source);
}

// An update of hundreds of thousands of events or combat signals holds each
// at the size of its union: the large strikes and hits are boxed, so that a
// new field of theirs does not make every event or signal larger (64-bit
// libstdc++ figures).
static_assert(sizeof(AuthoritativeEvent) <= 120);
// This is checked while compiling, so growth past 120 bytes stops the build before a test can run.
// The limit is an upper bound, and a smaller union passes.
static_assert(sizeof(CombatSignal) <= 120);

}  // namespace
