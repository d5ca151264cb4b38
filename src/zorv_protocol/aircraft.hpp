// The aircraft records of the update lane: the full authoritative state of
// one aircraft (AircraftSnapshot) and its compact per-tick form
// (AircraftMovementSnapshot), with the orientation basis derived from them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zorv_json/codec.hpp"
#include "zorv_json/describe.hpp"
#include "zorv_json/kept_list.hpp"
#include "zorv_protocol/list_bounds.hpp"
#include "zorv_protocol/vectors.hpp"

namespace zorv_protocol {

enum class AircraftType : std::uint8_t { launch, family_b, family_c };
constexpr auto describe(json::Type<AircraftType>) {
    return json::words("AircraftType", json::word<AircraftType::launch>("launch"),
                       json::word<AircraftType::family_b>("family_b"), json::word<AircraftType::family_c>("family_c"));
}

// Control positions. `throttle` is on the 0..255 scale of the client's
// throttle input but travels as 16 bits: 300 reads as 300.
struct AircraftControlState {
    std::int16_t pitch = 0;
    std::int16_t roll = 0;
    std::int16_t yaw = 0;
    std::uint16_t throttle = 0;
    friend bool operator==(const AircraftControlState&, const AircraftControlState&) = default;
};
constexpr auto describe(json::Type<AircraftControlState>) {
    return json::record("AircraftControlState", json::field("pitch", &AircraftControlState::pitch),
                        json::field("roll", &AircraftControlState::roll), json::field("yaw", &AircraftControlState::yaw),
                        json::field("throttle", &AircraftControlState::throttle));
}

// The same control positions under the one-letter keys of the movement
// record. It is an AircraftControlState; only its keys differ.
struct CompactAircraftControlState : AircraftControlState {
    friend bool operator==(const CompactAircraftControlState&, const CompactAircraftControlState&) = default;
};
constexpr auto describe(json::Type<CompactAircraftControlState>) {
    using C = CompactAircraftControlState;
    return json::record("CompactAircraftControlState", json::field("p", &C::pitch), json::field("r", &C::roll),
                        json::field("y", &C::yaw), json::field("t", &C::throttle));
}

// The five status flags, in the order of their bits in the movement
// record's status byte (bit 0 `fatal` .. bit 4 `damage_present`).
struct AircraftStatusBits {
    bool fatal = false;
    bool crashed = false;
    bool smoke_present = false;
    bool trigger_active = false;
    bool damage_present = false;
    friend bool operator==(const AircraftStatusBits&, const AircraftStatusBits&) = default;
};
constexpr auto describe(json::Type<AircraftStatusBits>) {
    using S = AircraftStatusBits;
    return json::record("AircraftStatusBits", json::field("fatal", &S::fatal), json::field("crashed", &S::crashed),
                        json::field("smoke_present", &S::smoke_present),
                        json::field("trigger_active", &S::trigger_active),
                        json::field("damage_present", &S::damage_present, json::defaulted));
}

// The flags of a packed status byte; bits 5 to 7 carry nothing.
constexpr AircraftStatusBits unpack_status_bits(std::uint8_t byte) {
    return {(byte & 1u) != 0, (byte & 2u) != 0, (byte & 4u) != 0, (byte & 8u) != 0, (byte & 16u) != 0};
}

// The profile with which an aircraft is drawn when its record names none.
std::string default_aircraft_profile_id();

// The body axes of an aircraft at this attitude, computed in double
// precision and rounded to millionths; `right` is the integer cross product
// of the rounded forward and up axes.
AircraftOrientationBasis orientation_basis(const AttitudeMdeg& attitude);

// The full authoritative state of one aircraft at one server tick.
struct AircraftSnapshot {
    std::string aircraft_id;
    std::string pilot_id;
    AircraftType aircraft_type = AircraftType::launch;
    std::string aircraft_profile_id = default_aircraft_profile_id();
    bool is_spawned = false;
    FixedVec3 position;
    std::optional<AircraftOrientationBasis> orientation;
    AttitudeMdeg attitude;
    FixedVec3 linear_velocity;
    AngularVelocityMdegPerSec angular_velocity;
    AircraftControlState controls;
    std::int32_t height_above_ground_mm = 0;
    std::uint8_t ground_contact_probe_mask = 0;
    AircraftStatusBits status;
    std::uint32_t primary_fire_count = 0;
    std::uint16_t primary_ammo_remaining = 0;
    std::uint32_t secondary_release_count = 0;
    std::int32_t fuel_remaining_milli = 0;
    std::uint8_t bombs_remaining = 0;
    bool ignition_on = false;
    std::int32_t engine_spool_power_milli = 0;
    std::optional<std::uint32_t> applied_input_seq;

    // The stored orientation when the record has one, otherwise the basis
    // of its attitude.
    AircraftOrientationBasis orientation_basis() const;
    FixedVec3 forward_vector() const { return orientation_basis().forward; }

    friend bool operator==(const AircraftSnapshot&, const AircraftSnapshot&) = default;
};
constexpr auto describe(json::Type<AircraftSnapshot>) {
    using A = AircraftSnapshot;
    using json::defaulted;
    using json::field;
    return json::record(
        "AircraftSnapshot", field("aircraft_id", &A::aircraft_id), field("pilot_id", &A::pilot_id),
        field("aircraft_type", &A::aircraft_type),
        field("aircraft_profile_id", &A::aircraft_profile_id, defaulted),
        field("is_spawned", &A::is_spawned), field("position", &A::position),
        field("orientation", &A::orientation, defaulted), field("attitude", &A::attitude),
        field("linear_velocity", &A::linear_velocity), field("angular_velocity", &A::angular_velocity),
        field("controls", &A::controls), field("height_above_ground_mm", &A::height_above_ground_mm),
        field("ground_contact_probe_mask", &A::ground_contact_probe_mask, defaulted), field("status", &A::status),
        field("primary_fire_count", &A::primary_fire_count),
        field("primary_ammo_remaining", &A::primary_ammo_remaining, defaulted),
        field("secondary_release_count", &A::secondary_release_count),
        field("fuel_remaining_milli", &A::fuel_remaining_milli, defaulted),
        field("bombs_remaining", &A::bombs_remaining, defaulted), field("ignition_on", &A::ignition_on, defaulted),
        field("engine_spool_power_milli", &A::engine_spool_power_milli, defaulted),
        field("applied_input_seq", &A::applied_input_seq, defaulted));
}

// The most aircraft the client keeps of a session (kMaxSessionAircraft).
inline constexpr std::size_t most_kept_aircraft = 4'096;

// Of a snapshot's or a tick's aircraft, the client keeps the last record of
// the player's own aircraft, when its ids fit, then the first others whose
// ids fit, an aircraft's last record replacing an earlier one, up to
// most_kept_aircraft in all. The list holds the records of one aircraft
// more than that: when the player's own is among the first and its last
// record does not fit, the next one takes its place. The player's own
// record is found by its id (KeptList::last_of).
struct KeepAircraft {
    static constexpr std::size_t most = most_kept_aircraft + 1;
    static std::string_view key(const AircraftSnapshot& record) { return record.aircraft_id; }
    static bool fits(const AircraftSnapshot& record) {
        return id_fits(record.aircraft_id) && id_fits(record.pilot_id) && id_fits(record.aircraft_profile_id);
    }
};
using AircraftSnapshotList = json::KeptList<AircraftSnapshot, KeepAircraft>;

// Vectors and angles of the movement record: bare arrays [x, y, z] or
// [pitch, roll, yaw]; the object forms of the full record are refused.
using CompactVec3 = std::array<std::int32_t, 3>;

// The compact per-tick state of one aircraft, merged by the client into its
// full record of the same id. Only `orientation` and `applied_input_seq`
// may be left out.
struct AircraftMovementSnapshot {
    std::string aircraft_id;
    CompactVec3 position{};
    std::optional<std::array<CompactVec3, 3>> orientation;  // right, forward, up
    CompactVec3 attitude{};
    CompactVec3 linear_velocity{};
    CompactVec3 angular_velocity{};
    CompactAircraftControlState controls;
    std::int32_t height_above_ground_mm = 0;
    std::uint8_t ground_contact_probe_mask = 0;
    // The status flags packed as unpack_status_bits() reads them, kept as sent.
    std::uint8_t status = 0;
    std::uint32_t primary_fire_count = 0;
    std::uint16_t primary_ammo_remaining = 0;
    std::uint32_t secondary_release_count = 0;
    std::int32_t fuel_remaining_milli = 0;
    std::uint8_t bombs_remaining = 0;
    bool ignition_on = false;
    std::int32_t engine_spool_power_milli = 0;
    std::optional<std::uint32_t> applied_input_seq;

    AircraftStatusBits status_bits() const { return unpack_status_bits(status); }

    friend bool operator==(const AircraftMovementSnapshot&, const AircraftMovementSnapshot&) = default;
};
constexpr auto describe(json::Type<AircraftMovementSnapshot>) {
    using M = AircraftMovementSnapshot;
    using json::field;
    return json::record("AircraftMovementSnapshot", field("id", &M::aircraft_id), field("p", &M::position),
                        field("o", &M::orientation, json::defaulted), field("at", &M::attitude),
                        field("lv", &M::linear_velocity), field("av", &M::angular_velocity), field("c", &M::controls),
                        field("h", &M::height_above_ground_mm), field("g", &M::ground_contact_probe_mask),
                        field("st", &M::status), field("pf", &M::primary_fire_count),
                        field("pa", &M::primary_ammo_remaining), field("sr", &M::secondary_release_count),
                        field("fu", &M::fuel_remaining_milli), field("bo", &M::bombs_remaining),
                        field("ig", &M::ignition_on), field("ep", &M::engine_spool_power_milli),
                        field("iq", &M::applied_input_seq, json::defaulted));
}

}  // namespace zorv_protocol

// Read and written in many places: compiled once, in aircraft_json.cpp.
ZORV_JSON_EXTERN(zorv_protocol::AircraftSnapshot)
ZORV_JSON_EXTERN(zorv_protocol::AircraftMovementSnapshot)
