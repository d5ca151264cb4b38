/*
 * Checks how the world snapshot and the records nested in it are read from JSON, as objects and as
 * positional arrays. Each case gives an input and either the expected value or the expected error
 * message; some also name a read path, because the same bad input is worded differently when read
 * straight or buffered. The sample world exists twice, as JSON members and as a C++ value, and the
 * two must be kept in step. Most of the cases deal with what may be absent, what may be null and
 * where the integer limits lie.
 */
#include "zorv_protocol/world_runtime.hpp"

#include <gtest/gtest.h>

#include "tests/zorv_protocol/record_cases.hpp"

namespace {

using namespace zorv_protocol;
using namespace zorv_test::records;

// Keys paired with raw JSON text. The order matters, because the same list also supplies the array
// form, where position alone decides which field a value lands in. The side is given as a
// two-element array, so its four counts must come from defaults.
const Members full_world_members = {
    {"flight_tuning_mode", R"("zorv-tuned-v1")"},
    {"world_id", R"("world/valley")"},
    {"terrain_enabled", "true"},
    {"terrain_cell_size_mm", "25000"},
    {"terrain_min_height_mm", "-2147483648"},
    {"terrain_max_height_mm", "2147483647"},
    {"terrain_bounds_min_mm", "[-100,-200]"},
    {"terrain_bounds_max_mm", "[100,200]"},
    {"default_spawn_field_id", R"("f1")"},
    {"sides", R"([["north","North"]])"},
    {"fields", R"([{"field_id":"f1","display_name":"One","center_mm":[5,6]}])"},
};

// Sets just the three members a field cannot be read without. Everything else keeps its default,
// which makes this the expected value for minimal inputs in both the world and the field tests.
WorldRuntimeFieldSnapshot bare_field() {
    WorldRuntimeFieldSnapshot f;
    f.field_id = "f1";
    f.display_name = "One";
    f.center_mm = {5, 6};
    return f;
}

// The value that full_world_members must read to; a change to one needs the same change in the
// other.
WorldRuntimeSnapshot full_world() {
    WorldRuntimeSnapshot w;
    w.flight_tuning_mode = FlightTuningMode::zorv_tuned_v1;
    w.world_id = "world/valley";
    w.terrain_enabled = true;
    w.terrain_cell_size_mm = 25000;
    // Written as a subtraction because 2147483648 does not fit a 32-bit int, so the lowest value
    // cannot be spelled as a plain negated int literal.
    w.terrain_min_height_mm = -2147483647 - 1;
    w.terrain_max_height_mm = 2147483647;
    w.terrain_bounds_min_mm = {-100, -200};
    w.terrain_bounds_max_mm = {100, 200};
    w.default_spawn_field_id = "f1";
    w.sides = {{"north", "North", 0, 0, 0, 0}};
    w.fields = {bare_field()};
    return w;
}

TEST(WorldRuntimeSnapshot, Reads) {
    const auto full = full_world_members;
    const auto elements = values_of(full);
    // A separate copy, since the list of 11 is still needed for the case that must succeed. The
    // extra element makes 12, one more than the record has.
    auto too_long = elements;
    too_long.push_back("0");
    // No member is required here, so {} and [] both give the default world, and an array may stop
    // early, as the one with the mode alone does. Null counts as absent for the two ids but is an
    // error for the bounds and the mode. An error in one nested field fails the whole world; the
    // first, valid field is not returned on its own.
    expect_cases<WorldRuntimeSnapshot>({
        {.name = "empty object is the default world", .json = "{}", .value = WorldRuntimeSnapshot{}},
        {.name = "empty array is the default world", .json = "[]", .value = WorldRuntimeSnapshot{}},
        {.name = "null ids read like the empty object",
         .json = R"({"world_id":null,"default_spawn_field_id":null,"other":[1]})", .value = WorldRuntimeSnapshot{}},
        {.name = "all keys", .json = object_of(full), .value = full_world()},
        {.name = "array of 11", .json = array_of(elements), .value = full_world()},
        {.name = "array of the mode alone", .json = R"(["zorv-tuned-v1"])",
         .value = changed(WorldRuntimeSnapshot{},
                          [](auto& w) { w.flight_tuning_mode = FlightTuningMode::zorv_tuned_v1; })},
        {.name = "array of 12 read straight", .json = array_of(too_long), .error = "trailing characters",
         .path = Path::straight},
        {.name = "array of 12 read buffered", .json = array_of(too_long),
         .error = "invalid length 12, expected 11 elements in sequence", .path = Path::buffered},
        {.name = "null mode read straight", .json = "[null]", .error = "expected value", .path = Path::straight},
        {.name = "null mode read buffered", .json = "[null]", .error = "invalid type: null, expected string or map",
         .path = Path::buffered},
        {.name = "null bounds", .json = R"({"terrain_bounds_min_mm":null})",
         .error = "invalid type: null, expected an array of length 2"},
        {.name = "height beyond i32", .json = R"({"terrain_max_height_mm":2147483648})",
         .error = "invalid value: integer `2147483648`, expected i32"},
        {.name = "a failing airfield fails the world",
         .json = R"({"fields":[{"field_id":"f1","display_name":"One","center_mm":[5,6]},{"field_id":"f2"}]})",
         .error = "missing field `display_name`"},
        {.name = "null", .json = "null", .error = "invalid type: null, expected struct WorldRuntimeSnapshot"},
    });
}

TEST(FlightTuningMode, Reads) {
    // Names match exactly, including case. The tuned mode is spelled with hyphens in JSON, though
    // the enumerator has underscores.
    expect_cases<FlightTuningMode>({
        {.name = "standard", .json = R"("standard")", .value = FlightTuningMode::standard},
        {.name = "tuned", .json = R"("zorv-tuned-v1")", .value = FlightTuningMode::zorv_tuned_v1},
        {.name = "another case", .json = R"("Standard")",
         .error = "unknown variant `Standard`, expected `standard` or `zorv-tuned-v1`"},
    });
}

TEST(WorldRuntimeFieldSnapshot, Reads) {
    const auto in_service = bare_field();
    WorldRuntimeFieldSnapshot full = in_service;
    full.side_id = "north";
    full.is_operational = false;
    full.rectangle_min_mm = GroundPointMm{1, 2};
    full.rectangle_size_mm = GroundPointMm{3, 4};
    // The counts run down from 8 to 1 and end with the u32 maximum, so that no two are equal and
    // swapping two of them in the reader would show up.
    full.spawn_slot_capacity = 8;
    full.available_spawn_slot_count = 7;
    full.reserved_spawn_slot_count = 6;
    full.occupied_spawn_slot_count = 5;
    full.active_aircraft_count = 4;
    full.service_slot_capacity = 3;
    full.available_service_slot_count = 2;
    full.damaged_service_slot_count = 1;
    full.disabled_service_slot_count = 4294967295u;
    // Matches [["s1"]] in the array case: only the id is given, and the index, damage and disabled
    // flag take their defaults.
    full.service_slots = {{"s1", std::nullopt, 0, false}};
    full.spawn_slots = {{"p1", {1, 2, 3}, -90}};
    // In array form the center comes fifth, after two members that have defaults. An array of 2 or
    // 3 elements therefore fills side_id and is_operational from defaults and fails only at index
    // 4, which is why both report length 4 and not their real length. An array of 5 is enough, as
    // the other 13 members default. A null rectangle reads as absent, but a null operational flag
    // is an error, and a repeated key is refused even with an identical value.
    expect_cases<WorldRuntimeFieldSnapshot>({
        {.name = "object without is_operational is in service",
         .json = R"({"field_id":"f1","display_name":"One","center_mm":[5,6]})", .value = in_service},
        {.name = "is_operational false",
         .json = R"({"is_operational":false,"field_id":"f1","display_name":"One","center_mm":[5,6]})",
         .value = changed(in_service, [](auto& f) { f.is_operational = false; })},
        {.name = "null rectangle",
         .json = R"({"field_id":"f1","display_name":"One","center_mm":[5,6],"rectangle_min_mm":null})",
         .value = in_service},
        {.name = "array of 5", .json = R"(["f1","One",null,true,[5,6]])", .value = in_service},
        {.name = "array of 18",
         .json = R"(["f1","One","north",false,[5,6],[1,2],[3,4],8,7,6,5,4,3,2,1,4294967295,)"
                 R"([["s1"]],[["p1",[1,2,3],-90]]])",
         .value = full},
        {.name = "array of 2", .json = R"(["f1","One"])",
         .error = "invalid length 4, expected struct WorldRuntimeFieldSnapshot with 18 elements"},
        {.name = "array of 3", .json = R"(["f1","One",null])",
         .error = "invalid length 4, expected struct WorldRuntimeFieldSnapshot with 18 elements"},
        {.name = "without center", .json = R"({"field_id":"f1","display_name":"One","is_operational":true})",
         .error = "missing field `center_mm`"},
        {.name = "center of 1", .json = R"({"field_id":"f1","display_name":"One","center_mm":[5]})",
         .error = "invalid length 1, expected an array of length 2"},
        {.name = "rectangle size of 3",
         .json = R"({"field_id":"f1","display_name":"One","center_mm":[5,6],"rectangle_size_mm":[1,2,3]})",
         .error = "trailing characters", .path = Path::straight},
        {.name = "negative count",
         .json = R"({"field_id":"f1","display_name":"One","center_mm":[5,6],"active_aircraft_count":-1})",
         .error = "invalid value: integer `-1`, expected u32"},
        {.name = "null operational flag",
         .json = R"({"field_id":"f1","display_name":"One","center_mm":[5,6],"is_operational":null})",
         .error = "invalid type: null, expected a boolean"},
        {.name = "repeated key",
         .json = R"({"field_id":"f1","display_name":"One","center_mm":[5,6],"center_mm":[5,6]})",
         .error = "duplicate field `center_mm`"},
    });
}

TEST(WorldRuntimeSideSnapshot, Reads) {
    // The id and name are required and the four counts default to 0. Counts stop at 4294967295, so
    // 4294967296 is refused. With only the id present, reading fails at index 1, hence length 1 in
    // the message.
    expect_cases<WorldRuntimeSideSnapshot>({
        {.name = "id and name alone", .json = R"({"side_id":"n","display_name":"North"})",
         .value = WorldRuntimeSideSnapshot{"n", "North", 0, 0, 0, 0}},
        {.name = "array of 6", .json = R"(["n","North",1,2,3,4294967295])",
         .value = WorldRuntimeSideSnapshot{"n", "North", 1, 2, 3, 4294967295u}},
        {.name = "array of 1", .json = R"(["n"])",
         .error = "invalid length 1, expected struct WorldRuntimeSideSnapshot with 6 elements"},
        {.name = "count too large", .json = R"(["n","North",4294967296])",
         .error = "invalid value: integer `4294967296`, expected u32"},
    });
}

TEST(WorldRuntimeServiceSlotSnapshot, Reads) {
    // Only the id is required, so ["s1"] reads while an empty array fails, unlike the world
    // record, where [] is valid. A missing or null index stays unset and does not become 0. Index
    // and damage are u16: 65535 reads, 65536 and -1 do not.
    expect_cases<WorldRuntimeServiceSlotSnapshot>({
        {.name = "array of the id alone", .json = R"(["s1"])",
         .value = WorldRuntimeServiceSlotSnapshot{"s1", std::nullopt, 0, false}},
        {.name = "largest index and damage", .json = R"({"slot_id":"s1","slot_index":65535,"current":65535,"disabled":true})",
         .value = WorldRuntimeServiceSlotSnapshot{"s1", 65535, 65535, true}},
        {.name = "null index", .json = R"({"slot_id":"s1","slot_index":null})",
         .value = WorldRuntimeServiceSlotSnapshot{"s1", std::nullopt, 0, false}},
        {.name = "index 65536", .json = R"({"slot_id":"s1","slot_index":65536})",
         .error = "invalid value: integer `65536`, expected u16"},
        {.name = "damage -1", .json = R"({"slot_id":"s1","current":-1})",
         .error = "invalid value: integer `-1`, expected u16"},
        {.name = "empty array", .json = "[]",
         .error = "invalid length 0, expected struct WorldRuntimeServiceSlotSnapshot with 4 elements"},
    });
}

TEST(WorldRuntimeSpawnSlotSnapshot, Reads) {
    // All three members are required, so an array of 2 fails for want of the yaw. Yaw is a signed
    // integer: -90 is kept and 90.5 is refused, not rounded. The offset is read as a plain array
    // of three, which is why a short one is reported by array length and not by a struct name.
    expect_cases<WorldRuntimeSpawnSlotSnapshot>({
        {.name = "object", .json = R"({"slot_id":"p1","offset_mm":[1,2,3],"yaw_degrees":-90})",
         .value = WorldRuntimeSpawnSlotSnapshot{"p1", {1, 2, 3}, -90}},
        {.name = "fractional yaw", .json = R"({"slot_id":"p1","offset_mm":[1,2,3],"yaw_degrees":90.5})",
         .error = "invalid type: floating point `90.5`, expected i32"},
        {.name = "offset of 2", .json = R"({"slot_id":"p1","offset_mm":[1,2],"yaw_degrees":0})",
         .error = "invalid length 2, expected an array of length 3"},
        {.name = "array of 2", .json = R"(["p1",[1,2,3]])",
         .error = "invalid length 2, expected struct WorldRuntimeSpawnSlotSnapshot with 3 elements"},
    });
}

}  // namespace
