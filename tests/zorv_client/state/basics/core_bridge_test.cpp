/*
 * Checks the bridge between the protocol's aircraft records and the simulation core used for
 * prediction. A record is seeded into a core world holding the aircraft, inputs are replayed on
 * that world, and the result is read back over the same record. Seeding may lower the aircraft so
 * that its ground lies at height 0; the seed keeps that shift, and reading back adds it again.
 * Fields the core does not predict are taken from the record, so the caller has to pass the one it
 * seeded from.
 */
#include "zorv_client/state/basics/core_bridge.hpp"

#include <gtest/gtest.h>

namespace zorv_client::state {
namespace {

namespace bridge = core_bridge;
using zorv_protocol::AircraftSnapshot;

// Builds a record heading along +y (yaw 90 degrees) and moving that way, so a replay shows up in
// position.y. The ids, the damage flag and the input sequence have values that stand out, to show
// whether they survive the way through the core.
AircraftSnapshot flying(std::int32_t z, std::int32_t height_above_ground) {
    AircraftSnapshot a;
    a.aircraft_id = "a7";
    a.pilot_id = "p7";
    a.aircraft_profile_id = "aircraft/type_b";
    a.is_spawned = true;
    a.position = {1000, -2000, z};
    a.attitude = {0, 0, 90'000};
    a.linear_velocity = {0, 60'000, 0};
    a.height_above_ground_mm = height_above_ground;
    a.fuel_remaining_milli = 500'000;
    a.primary_ammo_remaining = 200;
    a.ignition_on = true;
    a.engine_spool_power_milli = 80'000;
    a.status.damage_present = true;
    a.applied_input_seq = 41;
    return a;
}

// The components differ in size and sign, so one that is dropped, swapped or negated on one way
// alone breaks the comparison.
TEST(CoreBridge, ValueConversionsRoundTrip) {
    const zorv_protocol::FixedVec3 v{1, -2, 3};
    EXPECT_EQ(bridge::to_wire(bridge::to_core(v)), v);
    const zorv_protocol::AttitudeMdeg att{-5, 6, 359'999};
    EXPECT_EQ(bridge::attitude_to_wire(bridge::to_core(att)), att);
    const zorv_protocol::AngularVelocityMdegPerSec w{7, -8, 9};
    EXPECT_EQ(bridge::angular_velocity_to_wire(bridge::to_core(w)), w);
    const zorv_protocol::AircraftOrientationBasis b{{0, -1'000'000, 0}, {1'000'000, 0, 0}, {0, 0, 1'000'000}};
    EXPECT_EQ(bridge::to_wire(bridge::to_core(b)), b);
    // A round trip would not notice two axes swapped on both ways. This ties the level basis
    // (forward +x, right -y, up +z) to the core's own default.
    EXPECT_EQ(bridge::to_core(b), zorv_core::AircraftBasis{});
    const zorv_protocol::AircraftControlState c{-100, 200, -300, 255};
    EXPECT_EQ(bridge::to_wire(bridge::to_core(c)), c);
    EXPECT_EQ(bridge::to_core(zorv_protocol::AircraftType::family_c), 2);
    EXPECT_EQ(bridge::to_core(zorv_protocol::FlightTuningMode::zorv_tuned_v1), 1);
}

TEST(CoreBridge, SeedingMovesTheAircraftOverFlatGround) {
    struct Case {
        std::int32_t z;
        std::int32_t height_above_ground;
        std::int32_t seeded_z;
        std::int32_t ground_offset;
        std::uint8_t ground_state;
    };
    // The ground lies at z minus the height: 150'000 - 2'000 = 148'000 becomes the offset and
    // 2'000 the new z. In the last row that difference does not fit in 32 bits, so z stays and the
    // offset is 0. The ground state follows the height rather than the seeded z: the third row has
    // 1 at z 150'000.
    const Case cases[] = {
        {150'000, 2'000, 2'000, 148'000, 1},
        {150'000, 30'000, 30'000, 120'000, 0},
        {150'000, -50, 150'000, 0, 1},       // below the ground: left alone
        {1'000, 3'000, 1'000, 0, 1},         // ground would lie below 0
        {INT32_MIN + 5, 10, INT32_MIN + 5, 0, 1},
    };
    for (const Case& c : cases) {
        const auto seed = bridge::seed_prediction(flying(c.z, c.height_above_ground),
                                                  zorv_protocol::FlightTuningMode::zorv_tuned_v1);
        ASSERT_TRUE(seed) << c.z;
        EXPECT_EQ(seed->ground_offset_mm, c.ground_offset) << c.z;
        EXPECT_EQ(seed->core.flight_tuning_mode, 1);
        // The core knows the aircraft by the bridge's fixed id, not by the record's "a7".
        const auto* a = seed->core.find_aircraft(bridge::kPredictedAircraftId);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->position, (zorv_core::Vec3{1000, -2000, c.seeded_z})) << c.z;
        EXPECT_EQ(a->ground_state, c.ground_state) << c.z;
        EXPECT_EQ(a->engine_power, 80'000);
        EXPECT_EQ(a->primary_ammo_remaining, 200);
        EXPECT_EQ(a->fuel_remaining, 500'000);
        // The record says that there is damage but the core still starts from 0, which is why
        // reading back has to keep the record's flag.
        EXPECT_EQ(a->damage, 0u);
        EXPECT_TRUE(a->alive);
        EXPECT_TRUE(a->ignition_on);
    }
}

TEST(CoreBridge, ReadBackAddsTheGroundAndKeepsTheRecordsOwnFields) {
    const AircraftSnapshot record = flying(150'000, 2'000);
    auto seed = bridge::seed_prediction(record, zorv_protocol::FlightTuningMode::standard);
    ASSERT_TRUE(seed);
    zorv_protocol::FlightControlInput input;
    input.throttle = 200;
    for (int i = 0; i < 5; ++i) bridge::replay_input(*seed, input);
    const auto* a = seed->core.find_aircraft(bridge::kPredictedAircraftId);
    ASSERT_NE(a, nullptr);

    const auto out = bridge::read_back_prediction(record, *seed);
    ASSERT_TRUE(out);
    // The core flew over ground at 0, so the offset found when seeding (150'000 - 2'000) is added
    // back to z.
    EXPECT_EQ(out->position.z, a->position.z + 148'000);
    EXPECT_NE(out->position.y, record.position.y);  // it flew
    // The record was built without setting an orientation; the one read back comes from the core's
    // basis.
    ASSERT_TRUE(out->orientation);
    EXPECT_EQ(*out->orientation, bridge::to_wire(a->basis));
    EXPECT_EQ(out->controls.throttle, 200);
    EXPECT_EQ(out->engine_spool_power_milli, a->engine_power);
    // Identity, presence, damage flag, ground facts and the input sequence
    // stay as in the record.
    EXPECT_EQ(out->aircraft_id, "a7");
    EXPECT_EQ(out->pilot_id, "p7");
    EXPECT_EQ(out->aircraft_profile_id, "aircraft/type_b");
    EXPECT_TRUE(out->status.damage_present);
    EXPECT_EQ(out->height_above_ground_mm, 2'000);
    EXPECT_EQ(out->applied_input_seq, 41u);
}

// The toggle acts once per replayed input, not on a change of the flag: the same input replayed
// twice turns the ignition on and off again. Reading back in between leaves the seed fit for
// further replays.
TEST(CoreBridge, EachReplayedToggleSwitchesTheIgnition) {
    auto record = flying(150'000, 30'000);
    record.ignition_on = false;
    auto seed = bridge::seed_prediction(record, zorv_protocol::FlightTuningMode::standard);
    ASSERT_TRUE(seed);
    zorv_protocol::FlightControlInput toggle;
    toggle.toggle_ignition = true;
    bridge::replay_input(*seed, toggle);
    EXPECT_TRUE(bridge::read_back_prediction(record, *seed)->ignition_on);
    bridge::replay_input(*seed, toggle);
    EXPECT_FALSE(bridge::read_back_prediction(record, *seed)->ignition_on);
}

TEST(CoreBridge, FireAndReleaseCommandsFollowTheFlags) {
    auto record = flying(150'000, 30'000);
    // One bomb is enough to see both the release counted and the store going down to 0.
    record.bombs_remaining = 1;
    auto seed = bridge::seed_prediction(record, zorv_protocol::FlightTuningMode::standard);
    ASSERT_TRUE(seed);
    zorv_protocol::FlightControlInput fire;
    fire.fire_primary = true;
    fire.fire_secondary = true;
    // Both flags are set in one input, and one replay has to carry out both: one round fired (200
    // to 199) and one bomb released, each raising its own count to 1.
    bridge::replay_input(*seed, fire);
    const auto out = bridge::read_back_prediction(record, *seed);
    EXPECT_EQ(out->primary_fire_count, 1u);
    EXPECT_EQ(out->primary_ammo_remaining, 199);
    EXPECT_EQ(out->secondary_release_count, 1u);
    EXPECT_EQ(out->bombs_remaining, 0);
}

}  // namespace
}  // namespace zorv_client::state
