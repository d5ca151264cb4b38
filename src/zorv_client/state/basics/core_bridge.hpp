// Every conversion between the wire records and the simulation's own types:
// vectors, attitudes, orientation bases, control positions, ids, and the
// seeding of a simulation with one aircraft record and the reading of it
// back. No other file of the client converts between the two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "zorv_core/aircraft.hpp"
#include "zorv_core/commands.hpp"
#include "zorv_core/state.hpp"
#include "zorv_protocol/aircraft.hpp"
#include "zorv_protocol/uplink.hpp"
#include "zorv_protocol/world_runtime.hpp"

namespace zorv_client::state::core_bridge {

zorv_core::Vec3 to_core(const zorv_protocol::FixedVec3& v);
zorv_protocol::FixedVec3 to_wire(const zorv_core::Vec3& v);

zorv_core::Attitude to_core(const zorv_protocol::AttitudeMdeg& a);
zorv_protocol::AttitudeMdeg attitude_to_wire(const zorv_core::Attitude& a);

zorv_core::AngularVelocity to_core(const zorv_protocol::AngularVelocityMdegPerSec& w);
zorv_protocol::AngularVelocityMdegPerSec angular_velocity_to_wire(const zorv_core::AngularVelocity& w);

zorv_core::AircraftBasis to_core(const zorv_protocol::AircraftOrientationBasis& b);
zorv_protocol::AircraftOrientationBasis to_wire(const zorv_core::AircraftBasis& b);

zorv_core::CoreControls to_core(const zorv_protocol::AircraftControlState& c);
zorv_protocol::AircraftControlState to_wire(const zorv_core::CoreControls& c);

// The simulation's numbers for the aircraft type and the tuning mode.
std::uint8_t to_core(zorv_protocol::AircraftType type);
std::uint8_t to_core(zorv_protocol::FlightTuningMode mode);

// Inside a prediction the ownship is always this aircraft of this player.
inline constexpr std::uint64_t kPredictedAircraftId = 1;
inline constexpr std::uint64_t kPredictedPilotId = 1;

// A simulation holding one aircraft seeded from a record, over the flat
// terrain at height 0: the record's height above ground becomes its height,
// and `ground_offset_mm` is added back when it is read.
struct PredictionSeed {
    zorv_core::CoreState core{0};
    std::int32_t ground_offset_mm = 0;
};

// None when the simulation did not keep the aircraft.
std::optional<PredictionSeed> seed_prediction(const zorv_protocol::AircraftSnapshot& record,
                                              zorv_protocol::FlightTuningMode tuning_mode);

// Advances the seeded simulation one tick with the controls of one input.
void replay_input(PredictionSeed& seed, const zorv_protocol::FlightControlInput& control);

// The record with the moving state of the simulated aircraft; none when it
// is gone.
std::optional<zorv_protocol::AircraftSnapshot> read_back_prediction(const zorv_protocol::AircraftSnapshot& record,
                                                                    const PredictionSeed& seed);

// Weapon geometry of the simulation on wire vectors.

// The muzzle of gun `gun_index` (even right, odd left) of an aircraft at
// this position with these body axes.
zorv_protocol::FixedVec3 primary_muzzle_point(const zorv_protocol::FixedVec3& position,
                                              const zorv_protocol::AircraftOrientationBasis& basis,
                                              std::uint32_t gun_index);

// A falling bomb's velocity one sixtieth of a second later.
zorv_protocol::FixedVec3 bomb_velocity_after_drag_and_gravity(const zorv_protocol::FixedVec3& velocity);

// Where the segment body_start .. body_start + body_delta (body coordinates
// right, forward, up, relative to the aircraft) enters its hit boxes, in
// millionths of the segment; none when it misses.
std::optional<std::int32_t> aircraft_bullet_entry(const zorv_protocol::FixedVec3& body_start,
                                                  const zorv_protocol::FixedVec3& body_delta);

// Ends this far out (2^30 mm) on some body axis are always given to the
// whole hit test.
inline constexpr std::int64_t hit_test_reach_mm = std::int64_t{1} << 30;

// Whether a segment whose ends lie within that reach on every body axis
// misses the hit boxes for certain by its coordinates on body axis `axis`
// (0 right, 1 forward, 2 up) alone: then aircraft_bullet_entry finds no
// entry, and the other axes need not be worked out.
bool clear_of_hit_boxes_on_axis(std::size_t axis, std::int32_t body_start, std::int32_t body_end);

// The farthest corner of any hit box from the aircraft's origin, in whole mm
// rounded up.
std::int64_t hit_box_radius_mm();

}  // namespace zorv_client::state::core_bridge
