// What a tick reports: the simulation's events, with the crash telemetry.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include "zorv_core/aircraft.hpp"
#include "zorv_core/damage.hpp"

namespace zorv_core {

struct WorldTerrain;

struct CrashCause {
    // Structure probes touched the ground.
    struct StructureStrike {
        std::vector<DamageSection> sections;  // in probe order
        std::optional<Vec3> first_contact;    // x, y of the first probe and the ground height there
        friend bool operator==(const StructureStrike&, const StructureStrike&) = default;
    };
    // A fatal aircraft reached the ground.
    struct Ground {
        friend bool operator==(const Ground&, const Ground&) = default;
    };
    std::variant<StructureStrike, Ground> value;
    friend bool operator==(const CrashCause&, const CrashCause&) = default;
};

// The aircraft at the moment it crashed.
struct AircraftCrashTelemetry {
    CrashCause cause;
    std::uint64_t aircraft_id = 0;
    std::int32_t throttle_command = 0;
    std::int32_t engine_power = 0;
    bool ignition_on = false;
    CoreControls controls;
    bool fire_primary = false;
    bool fire_secondary = false;
    bool toggle_ignition = false;
    Vec3 position;
    std::int32_t terrain_height_mm = 0;
    std::int32_t height_above_terrain_mm = 0;
    Vec3 velocity;
    Vec3 body_velocity;  // along right, forward, up
    std::int32_t speed_mm_s = 0;
    AngularVelocity angular_velocity;
    Attitude attitude;
    AircraftBasis basis;
    std::int32_t fuel_remaining = 0;
    std::uint32_t primary_fire_count = 0;
    std::uint16_t smoke_milli = 0;
    std::uint16_t structural_integrity_milli = 0;
    std::uint16_t primary_ammo_remaining = 0;
    bool fatal = false;
    std::uint8_t ground_state = 0;
    std::uint8_t ground_contact_probe_mask = 0;

    static AircraftCrashTelemetry capture(const CoreAircraftState& aircraft, const WorldTerrain& terrain,
                                          CrashCause cause);

    friend bool operator==(const AircraftCrashTelemetry&, const AircraftCrashTelemetry&) = default;
};

// What struck an aircraft's structure.
enum class StrikeSource : std::uint8_t {
    Terrain = 0,
};

// Impact kinds of a bomb.
enum class BombImpactKind : std::uint8_t {
    Aircraft = 0,
    Ground = 1,
    Structure = 2,
};

struct CoreEvent {
    struct AircraftSpawned {
        std::uint64_t pilot_id = 0;
        std::uint64_t aircraft_id = 0;
        friend bool operator==(const AircraftSpawned&, const AircraftSpawned&) = default;
    };
    struct AircraftDespawned {
        std::uint64_t pilot_id = 0;
        std::uint64_t aircraft_id = 0;
        friend bool operator==(const AircraftDespawned&, const AircraftDespawned&) = default;
    };
    struct DamageApplied {
        std::uint64_t source_aircraft_id = 0;  // 0 for none or the world
        std::uint64_t target_aircraft_id = 0;
        std::int32_t amount = 0;
        friend bool operator==(const DamageApplied&, const DamageApplied&) = default;
    };
    struct BombImpact {
        BombImpactKind kind = BombImpactKind::Ground;
        std::optional<std::uint64_t> target_aircraft_id;  // a direct hit only
        std::uint64_t bomb_id = 0;
        std::uint64_t owner_aircraft_id = 0;
        Vec3 point;
        friend bool operator==(const BombImpact&, const BombImpact&) = default;
    };
    struct StructuralStrike {
        StrikeSource source = StrikeSource::Terrain;
        std::vector<DamageSection> sections;
        std::optional<Vec3> impact_point;
        std::uint64_t aircraft_id = 0;
        bool fatal = false;
        friend bool operator==(const StructuralStrike&, const StructuralStrike&) = default;
    };
    struct KillConfirmed {
        std::optional<std::uint64_t> killer_aircraft_id;
        std::uint64_t victim_aircraft_id = 0;
        friend bool operator==(const KillConfirmed&, const KillConfirmed&) = default;
    };
    struct AssistCredited {
        std::uint64_t assistant_aircraft_id = 0;
        std::uint64_t victim_aircraft_id = 0;
        friend bool operator==(const AssistCredited&, const AssistCredited&) = default;
    };
    struct CrashTelemetry {
        AircraftCrashTelemetry telemetry;
        friend bool operator==(const CrashTelemetry&, const CrashTelemetry&) = default;
    };
    struct AircraftCrashed {
        std::uint64_t aircraft_id = 0;
        friend bool operator==(const AircraftCrashed&, const AircraftCrashed&) = default;
    };
    struct WeaponFired {
        std::uint64_t aircraft_id = 0;
        std::uint8_t weapon = 0;  // 0 primary, 1 secondary
        friend bool operator==(const WeaponFired&, const WeaponFired&) = default;
    };

    using Variant = std::variant<AircraftSpawned, AircraftDespawned, DamageApplied, BombImpact, StructuralStrike,
                                 KillConfirmed, AssistCredited, CrashTelemetry, AircraftCrashed, WeaponFired>;
    Variant value;

    template <class T>
        requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, CoreEvent>)
    CoreEvent(T&& v) : value(std::forward<T>(v)) {}

    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&value);
    }

    friend bool operator==(const CoreEvent&, const CoreEvent&) = default;
};

}  // namespace zorv_core
