/*
 * Checks how aircraft records are read from JSON, in object and array form, and what they derive
 * from the fields read. Lists of keys with raw JSON text are edited into inputs, and each input is
 * paired with the record or the exact error message expected. The builder functions set by hand
 * the same values that the key lists spell out, so a changed field has to be changed in both
 * places. The remaining tests work on records directly: orientation axes from an attitude, flags
 * from a status byte, and compact controls seen as full ones.
 */
#include "zorv_protocol/aircraft.hpp"

#include <gtest/gtest.h>

#include "tests/zorv_protocol/record_cases.hpp"
#include "zorv_protocol/codec.hpp"

namespace {

using namespace zorv_protocol;
using namespace zorv_test::records;

// ------------------------------------------------------------ AircraftSnapshot

const Members full_aircraft_members = {
    {"aircraft_id", R"("a1")"},
    {"pilot_id", R"("p1")"},
    {"aircraft_type", R"("family_c")"},
    {"aircraft_profile_id", R"("aircraft/type_b")"},
    {"is_spawned", "true"},
    {"position", R"({"x":1,"y":2,"z":3})"},
    {"orientation", R"({"right":[1,0,0],"forward":[0,1,0],"up":{"x":0,"y":0,"z":1}})"},
    {"attitude", R"({"pitch":30000,"roll":0,"yaw":45000})"},
    {"linear_velocity", "[4,5,6]"},
    {"angular_velocity", R"({"pitch":7,"roll":8,"yaw":9})"},
    {"controls", R"({"pitch":-100,"roll":0,"yaw":5,"throttle":300})"},
    {"height_above_ground_mm", "1500"},
    {"ground_contact_probe_mask", "3"},
    {"status", R"({"fatal":false,"crashed":false,"smoke_present":true,"trigger_active":false})"},
    {"primary_fire_count", "10"},
    {"primary_ammo_remaining", "400"},
    {"secondary_release_count", "2"},
    {"fuel_remaining_milli", "75000"},
    {"bombs_remaining", "4"},
    {"ignition_on", "true"},
    {"engine_spool_power_milli", "90000"},
    {"applied_input_seq", "77"},
};

// Drops the nine keys that have a default from the 22, which leaves the 13 an object must give. A
// field that gains or loses its default has to move in or out of this list, and in or out of
// required_aircraft() with it.
Members required_aircraft_members() {
    Members m = full_aircraft_members;
    for (const char* key : {"aircraft_profile_id", "orientation", "ground_contact_probe_mask", "primary_ammo_remaining",
                            "fuel_remaining_milli", "bombs_remaining", "ignition_on", "engine_spool_power_milli",
                            "applied_input_seq"})
        m = without(m, key);
    return m;
}

// Leaves the nine defaulted fields untouched, so they hold what a fresh AircraftSnapshot holds.
// Comparing this with the record read from the 13 keys shows that the reader's defaults agree with
// the type's own.
AircraftSnapshot required_aircraft() {
    AircraftSnapshot a;
    a.aircraft_id = "a1";
    a.pilot_id = "p1";
    a.aircraft_type = AircraftType::family_c;
    a.is_spawned = true;
    a.position = {1, 2, 3};
    a.attitude = {30000, 0, 45000};
    a.linear_velocity = {4, 5, 6};
    a.angular_velocity = {7, 8, 9};
    a.controls = {-100, 0, 5, 300};
    a.height_above_ground_mm = 1500;
    // In order: fatal, crashed, smoke_present, trigger_active, damage_present. The JSON above
    // omits the last one, which then reads as false.
    a.status = {false, false, true, false, false};
    a.primary_fire_count = 10;
    a.secondary_release_count = 2;
    return a;
}

AircraftSnapshot full_aircraft() {
    AircraftSnapshot a = required_aircraft();
    a.aircraft_profile_id = "aircraft/type_b";
    a.orientation = AircraftOrientationBasis{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    a.ground_contact_probe_mask = 3;
    a.primary_ammo_remaining = 400;
    a.fuel_remaining_milli = 75000;
    a.bombs_remaining = 4;
    a.ignition_on = true;
    a.engine_spool_power_milli = 90000;
    a.applied_input_seq = 77;
    return a;
}

TEST(AircraftSnapshot, Reads) {
    const auto full = full_aircraft_members;
    const auto required = required_aircraft_members();
    // Array form has no keys, so the order of full_aircraft_members has to be the order of the
    // record's elements; swapping two entries there would break the array cases while the object
    // cases still passed.
    const auto elements = values_of(full);
    auto with_seventh_null = elements;
    // Index 6 is the orientation, which takes null as none in array form as well.
    with_seventh_null[6] = "null";
    Members reordered(full.rbegin(), full.rend());
    // Placed among the known keys rather than at the end, so the reader must skip the whole nested
    // value and then carry on with the keys after it.
    reordered.insert(reordered.begin() + 3, {"unknown", R"({"deep":[[{"x":[1,{"y":null}]}]]})"});

    expect_cases<AircraftSnapshot>({
        {.name = "the 13 required keys alone take every default",
         .json = object_of(required),
         .value = required_aircraft()},
        {.name = "all 22 keys", .json = object_of(full), .value = full_aircraft()},
        {.name = "keys in reverse order with an unknown nested key",
         .json = object_of(reordered),
         .value = full_aircraft()},
        {.name = "null orientation and input sequence read as none",
         .json = object_of(with(with(required, "orientation", "null"), "applied_input_seq", "null")),
         .value = required_aircraft()},
        {.name = "array of 22", .json = array_of(elements), .value = full_aircraft()},
        {.name = "array of 17 takes the five trailing defaults",
         .json = array_of(elements, 17),
         .value = changed(full_aircraft(),
                          [](AircraftSnapshot& a) {
                              // Seventeen elements end with secondary_release_count at index 16,
                              // the last one without a default, so this is the shortest array that
                              // reads. Indexes 17 to 21 fall back to the values set here.
                              a.fuel_remaining_milli = 0;
                              a.bombs_remaining = 0;
                              a.ignition_on = false;
                              a.engine_spool_power_milli = 0;
                              a.applied_input_seq.reset();
                          })},
        {.name = "array of 22 with a null seventh element",
         .json = array_of(with_seventh_null),
         .value = changed(full_aircraft(), [](AircraftSnapshot& a) { a.orientation.reset(); })},
        {.name = "probe mask 255", .json = object_of(with(required, "ground_contact_probe_mask", "255")),
         .value = changed(required_aircraft(), [](AircraftSnapshot& a) { a.ground_contact_probe_mask = 255; })},
        {.name = "ammo 65535", .json = object_of(with(required, "primary_ammo_remaining", "65535")),
         .value = changed(required_aircraft(), [](AircraftSnapshot& a) { a.primary_ammo_remaining = 65535; })},
        {.name = "input sequence 4294967295", .json = object_of(with(required, "applied_input_seq", "4294967295")),
         .value = changed(required_aircraft(), [](AircraftSnapshot& a) { a.applied_input_seq = 4294967295u; })},
    });
}

// A default covers a missing key, not a null one: the profile id, fuel and ignition may be left
// out but fail on null, whereas orientation and the input sequence accept both.
TEST(AircraftSnapshot, Fails) {
    const auto full = full_aircraft_members;
    const auto required = required_aircraft_members();
    const auto elements = values_of(full);
    auto too_long = elements;
    too_long.push_back("0");

    // The length in the short-array errors is the index of the first missing element that has no
    // default, not the size of the array. With 3 elements, index 3 (the profile id) is defaulted
    // and index 4 (is_spawned) is not, so the message says 4; with 6, the orientation at index 6
    // is passed over and the message says 7. An overlong array fails with a different message on
    // each reading path, so those cases name theirs. The repeated key is spliced in right after
    // the opening brace, ahead of the regular pilot_id.
    expect_cases<AircraftSnapshot>({
        {.name = "null profile id", .json = object_of(with(required, "aircraft_profile_id", "null")),
         .error = "invalid type: null, expected a string"},
        {.name = "null fuel", .json = object_of(with(required, "fuel_remaining_milli", "null")),
         .error = "invalid type: null, expected i32"},
        {.name = "null ignition", .json = object_of(with(required, "ignition_on", "null")),
         .error = "invalid type: null, expected a boolean"},
        {.name = "missing pilot", .json = object_of(without(required, "pilot_id")),
         .error = "missing field `pilot_id`"},
        {.name = "repeated key", .json = object_of(with(required, "extra", "0")).replace(1, 0, R"("pilot_id":"x",)"),
         .error = "duplicate field `pilot_id`"},
        {.name = "array of 16", .json = array_of(elements, 16),
         .error = "invalid length 16, expected struct AircraftSnapshot with 22 elements"},
        {.name = "array of 3 skips the defaulted profile id", .json = array_of(elements, 3),
         .error = "invalid length 4, expected struct AircraftSnapshot with 22 elements"},
        {.name = "array of 6 skips the defaulted orientation", .json = array_of(elements, 6),
         .error = "invalid length 7, expected struct AircraftSnapshot with 22 elements"},
        {.name = "array of 23 read straight", .json = array_of(too_long), .error = "trailing characters",
         .path = Path::straight},
        {.name = "array of 23 read buffered", .json = array_of(too_long),
         .error = "invalid length 23, expected 22 elements in sequence", .path = Path::buffered},
        {.name = "probe mask 256", .json = object_of(with(required, "ground_contact_probe_mask", "256")),
         .error = "invalid value: integer `256`, expected u8"},
        {.name = "ammo 65536", .json = object_of(with(required, "primary_ammo_remaining", "65536")),
         .error = "invalid value: integer `65536`, expected u16"},
        {.name = "input sequence -1", .json = object_of(with(required, "applied_input_seq", "-1")),
         .error = "invalid value: integer `-1`, expected u32"},
        {.name = "fractional height", .json = object_of(with(required, "height_above_ground_mm", "1.5")),
         .error = "invalid type: floating point `1.5`, expected i32"},
        {.name = "unknown type word", .json = object_of(with(required, "aircraft_type", R"("Family_c")")),
         .error = "unknown variant `Family_c`, expected one of `launch`, `family_b`, `family_c`"},
        {.name = "a string", .json = R"("a1")", .error = "invalid type: string \"a1\", expected struct AircraftSnapshot"},
    });
}

// Pitch, roll and yaw are signed 16-bit and the throttle is unsigned 16-bit, so the array case
// sits on the limits: -32768, 32767 and 65535. A pitch of 40000 would fit the throttle but is past
// 32767 and fails.
TEST(AircraftControlState, Reads) {
    expect_cases<AircraftControlState>({
        {.name = "throttle above 255", .json = R"({"pitch":-1,"roll":2,"yaw":-3,"throttle":300})",
         .value = AircraftControlState{-1, 2, -3, 300}},
        {.name = "array form", .json = "[-32768,32767,0,65535]", .value = AircraftControlState{-32768, 32767, 0, 65535}},
        {.name = "pitch 40000", .json = R"({"pitch":40000,"roll":0,"yaw":0,"throttle":0})",
         .error = "invalid value: integer `40000`, expected i16"},
        {.name = "missing throttle", .json = R"({"pitch":0,"roll":0,"yaw":0})", .error = "missing field `throttle`"},
        {.name = "array of 3", .json = "[0,0,0]",
         .error = "invalid length 3, expected struct AircraftControlState with 4 elements"},
    });
}

// The fifth flag, damage_present, may be left out in either form and then reads as false, so
// arrays of 4 and 5 are accepted and 3 is too short. Numbers are not taken for flags.
TEST(AircraftStatusBits, Reads) {
    expect_cases<AircraftStatusBits>({
        {.name = "without damage_present",
         .json = R"({"fatal":true,"crashed":false,"smoke_present":false,"trigger_active":true})",
         .value = AircraftStatusBits{true, false, false, true, false}},
        {.name = "array of 4", .json = "[true,false,false,false]",
         .value = AircraftStatusBits{true, false, false, false, false}},
        {.name = "array of 5", .json = "[false,false,false,false,true]",
         .value = AircraftStatusBits{false, false, false, false, true}},
        {.name = "without trigger_active", .json = R"({"fatal":true,"crashed":false,"smoke_present":false})",
         .error = "missing field `trigger_active`"},
        {.name = "array of 3", .json = "[true,false,false]",
         .error = "invalid length 3, expected struct AircraftStatusBits with 5 elements"},
        {.name = "a number for a flag", .json = "[1,false,false,false]",
         .error = "invalid type: integer `1`, expected a boolean"},
    });
}

// Besides the plain word, a one-key object with a null value names the same variant. Words match
// by exact case.
TEST(AircraftType, Reads) {
    expect_cases<AircraftType>({
        {.name = "launch", .json = R"("launch")", .value = AircraftType::launch},
        {.name = "family_b as a one-key object", .json = R"({"family_b":null})", .value = AircraftType::family_b},
        {.name = "family_c", .json = R"("family_c")", .value = AircraftType::family_c},
        {.name = "another case", .json = R"("FAMILY_B")",
         .error = "unknown variant `FAMILY_B`, expected one of `launch`, `family_b`, `family_c`"},
    });
}

// -------------------------------------------------------- orientation basis

struct BasisCase {
    // In thousandths of a degree, given as pitch, roll, yaw: 30000 is 30 degrees.
    AttitudeMdeg attitude;
    // In right, forward, up order, with 1000000 standing for a length of one.
    AircraftOrientationBasis basis;
};

// At zero attitude forward is +x, right is -y and up is +z; yaw turns forward towards +y, and
// pitch lifts it towards +z. For pitch 30 and yaw 45 degrees, forward is cos 30 * cos 45 =
// 0.612372 on x and y and sin 30 = 0.5 on z. The match is exact to the last digit: right has
// 707105 although sin 45 is 0.7071067, so any change to the rounding steps of the calculation
// shows up here.
TEST(OrientationBasis, FromAttitudeExactly) {
    const BasisCase cases[] = {
        {{30000, 0, 45000}, {{707105, -707105, 0}, {612372, 612372, 500000}, {-353553, -353553, 866025}}},
        {{0, 0, 0}, {{0, -1000000, 0}, {1000000, 0, 0}, {0, 0, 1000000}}},
        {{0, 0, 90000}, {{1000000, 0, 0}, {0, 1000000, 0}, {0, 0, 1000000}}},
        {{0, 0, 180000}, {{0, 1000000, 0}, {-1000000, 0, 0}, {0, 0, 1000000}}},
        {{90000, 0, 0}, {{0, -1000000, 0}, {0, 0, 1000000}, {-1000000, 0, 0}}},
        {{0, 90000, 0}, {{0, 0, -1000000}, {1000000, 0, 0}, {0, -1000000, 0}}},
    };
    for (const auto& c : cases) {
        // A fresh snapshot has no stored orientation, so the basis must come from the attitude.
        AircraftSnapshot a;
        a.attitude = c.attitude;
        SCOPED_TRACE(json::dump(c.attitude));
        EXPECT_EQ(json::dump(a.orientation_basis()), json::dump(c.basis));
        EXPECT_EQ(a.forward_vector(), c.basis.forward);
    }
}

TEST(OrientationBasis, StoredBasisWins) {
    AircraftSnapshot a;
    a.attitude = {0, 0, 90000};
    const AircraftOrientationBasis stored{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};  // neither unit nor matching
    // The attitude of 90 degrees yaw would give a forward of {0, 1000000, 0}. Getting {4, 5, 6}
    // back shows that a stored basis is returned as it is, neither normalised nor checked against
    // the attitude.
    a.orientation = stored;
    EXPECT_EQ(a.orientation_basis(), stored);
    EXPECT_EQ(a.forward_vector(), (FixedVec3{4, 5, 6}));
    AircraftOrientationBasis other = stored;
    // A difference of one in the very last component must already make two bases unequal.
    other.up.z += 1;
    EXPECT_NE(other, stored);
}

TEST(AircraftSnapshot, DefaultProfileAndCopies) {
    EXPECT_EQ(default_aircraft_profile_id(), "aircraft/type_a");
    // The member's default has to agree with default_aircraft_profile_id().
    EXPECT_EQ(AircraftSnapshot{}.aircraft_profile_id, "aircraft/type_a");
    AircraftSnapshot source = full_aircraft();
    AircraftSnapshot copy = source;
    EXPECT_EQ(copy, source);
    // Changing the copy must leave the source as it was, so the two share no text.
    copy.pilot_id = "someone else";
    EXPECT_EQ(source.pilot_id, "p1");
    EXPECT_NE(copy, source);
}

// ---------------------------------------------------- AircraftMovementSnapshot

const Members full_movement_members = {
    {"id", R"("a1")"},
    {"p", "[1,2,3]"},
    {"o", "[[1000000,0,0],[0,1000000,0],[0,0,1000000]]"},
    {"at", "[30000,0,45000]"},
    {"lv", "[4,5,6]"},
    {"av", "[7,8,9]"},
    {"c", R"({"p":-100,"r":0,"y":5,"t":255})"},
    {"h", "1500"},
    {"g", "1"},
    {"st", "5"},
    {"pf", "10"},
    {"pa", "400"},
    {"sr", "2"},
    {"fu", "75000"},
    {"bo", "4"},
    {"ig", "true"},
    {"ep", "90000"},
    {"iq", "77"},
};

// Sets the 16 fields whose keys must be present and leaves the basis and the input sequence empty.
// Fuel, bombs, ignition and the like are required here, although AircraftSnapshot gives them
// defaults.
AircraftMovementSnapshot required_movement() {
    AircraftMovementSnapshot m;
    m.aircraft_id = "a1";
    m.position = {1, 2, 3};
    m.attitude = {30000, 0, 45000};
    m.linear_velocity = {4, 5, 6};
    m.angular_velocity = {7, 8, 9};
    m.controls = {{-100, 0, 5, 255}};
    m.height_above_ground_mm = 1500;
    m.ground_contact_probe_mask = 1;
    // 5 is 1 + 4: the bits for fatal and smoke_present.
    m.status = 5;
    m.primary_fire_count = 10;
    m.primary_ammo_remaining = 400;
    m.secondary_release_count = 2;
    m.fuel_remaining_milli = 75000;
    m.bombs_remaining = 4;
    m.ignition_on = true;
    m.engine_spool_power_milli = 90000;
    return m;
}

AircraftMovementSnapshot full_movement() {
    AircraftMovementSnapshot m = required_movement();
    // The first axis names its type because a plain brace there would be taken for the array's
    // inner storage, and the other two would then be too many initialisers.
    m.orientation = std::array<CompactVec3, 3>{CompactVec3{1000000, 0, 0}, {0, 1000000, 0}, {0, 0, 1000000}};
    m.applied_input_seq = 77;
    return m;
}

TEST(AircraftMovementSnapshot, Reads) {
    const auto full = full_movement_members;
    const auto required = without(without(full, "o"), "iq");
    const auto elements = values_of(full);
    // Gives the required record with another status byte, for cases where the byte must be kept as
    // sent, even when it has bits that no flag uses, as in 224.
    const auto status = [](std::uint8_t byte) {
        return changed(required_movement(), [&](AircraftMovementSnapshot& m) { m.status = byte; });
    };
    // The short-array rule is the same as for AircraftSnapshot: with 2 elements the basis at index
    // 2 is defaulted, so the message names 3, while 17 elements lack just the optional sequence
    // and read well. Vectors are accepted as arrays of exactly three, not as x, y, z objects.
    // Controls sent with the long names fail on `p`, since those names are unknown keys here and
    // are skipped.
    expect_cases<AircraftMovementSnapshot>({
        {.name = "the 16 required keys", .json = object_of(required), .value = required_movement()},
        {.name = "null basis and sequence", .json = object_of(with(with(required, "o", "null"), "iq", "null")),
         .value = required_movement()},
        {.name = "all 18 keys", .json = object_of(full), .value = full_movement()},
        {.name = "an unknown key", .json = object_of(with(full, "zz", R"({"a":[1,[2,{}]]})")),
         .value = full_movement()},
        {.name = "array of 18", .json = array_of(elements), .value = full_movement()},
        {.name = "array of 17", .json = array_of(elements, 17),
         .value = changed(full_movement(), [](AircraftMovementSnapshot& m) { m.applied_input_seq.reset(); })},
        {.name = "compact controls as an array", .json = object_of(with(required, "c", "[-100,0,5,255]")),
         .value = required_movement()},
        {.name = "st 224", .json = object_of(with(required, "st", "224")), .value = status(224)},
        {.name = "st 16", .json = object_of(with(required, "st", "16")), .value = status(16)},
        {.name = "st 256", .json = object_of(with(required, "st", "256")),
         .error = "invalid value: integer `256`, expected u8"},
        {.name = "p as an object", .json = object_of(with(required, "p", R"({"x":1,"y":2,"z":3})")),
         .error = "invalid type: map, expected an array of length 3"},
        {.name = "p of 2", .json = object_of(with(required, "p", "[1,2]")),
         .error = "invalid length 2, expected an array of length 3"},
        {.name = "p of 4 read straight", .json = object_of(with(required, "p", "[1,2,3,4]")),
         .error = "trailing characters", .path = Path::straight},
        {.name = "p of 4 read buffered", .json = object_of(with(required, "p", "[1,2,3,4]")),
         .error = "invalid length 4, expected 3 elements in sequence", .path = Path::buffered},
        {.name = "o of two axes", .json = object_of(with(required, "o", "[[1,0,0],[0,1,0]]")),
         .error = "invalid length 2, expected an array of length 3"},
        {.name = "missing fu", .json = object_of(without(required, "fu")), .error = "missing field `fu`"},
        {.name = "missing ig", .json = object_of(without(required, "ig")), .error = "missing field `ig`"},
        {.name = "long control keys", .json = object_of(with(required, "c",
                                                           R"({"pitch":-100,"roll":0,"yaw":5,"throttle":255})")),
         .error = "missing field `p`"},
        {.name = "array of 16", .json = array_of(elements, 16),
         .error = "invalid length 16, expected struct AircraftMovementSnapshot with 18 elements"},
        {.name = "array of 2 skips the defaulted basis", .json = array_of(elements, 2),
         .error = "invalid length 3, expected struct AircraftMovementSnapshot with 18 elements"},
        {.name = "compact controls of 3", .json = object_of(with(required, "c", "[1,2,3]")),
         .error = "invalid length 3, expected struct CompactAircraftControlState with 4 elements"},
    });
}

// Bits 0 to 4 stand for fatal, crashed, smoke_present, trigger_active and damage_present. The top
// three bits are ignored: 224 = 128 + 64 + 32 gives no flag, and 255 gives the same five as 31.
TEST(AircraftMovementSnapshot, StatusByte) {
    struct Case {
        std::uint8_t byte;
        AircraftStatusBits bits;
    };
    const Case cases[] = {
        {0, {}},
        {5, {true, false, true, false, false}},
        {16, {false, false, false, false, true}},
        {31, {true, true, true, true, true}},
        {224, {}},
        {255, {true, true, true, true, true}},
    };
    for (const auto& c : cases) {
        AircraftMovementSnapshot m;
        m.status = c.byte;
        // Cast to int so that a failure prints the number instead of a character.
        EXPECT_EQ(m.status_bits(), c.bits) << int(c.byte);
    }
}

TEST(CompactAircraftControlState, ReadsAsControlState) {
    auto read = from_json<CompactAircraftControlState>(R"({"p":-100,"r":0,"y":5,"t":255})");
    ASSERT_TRUE(read) << read.error().message();
    // Code written for AircraftControlState can take the compact form directly; the short keys p,
    // r, y and t land in pitch, roll, yaw and throttle.
    const AircraftControlState& controls = *read;
    EXPECT_EQ(controls, (AircraftControlState{-100, 0, 5, 255}));
}

}  // namespace
