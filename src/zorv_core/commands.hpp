// The input commands of the simulation.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <variant>

#include "zorv_core/aircraft.hpp"

namespace zorv_core {

// One input to the simulation: value holds one of the nested structs, and its type says what is
// asked for. Several structs carry the same single id, such as FirePrimary and ReleaseBomb, so
// only the type tells them apart. There is no default constructor, so a command starts from a
// chosen alternative.
struct CoreCommand {
    struct RegisterPilot {
        std::uint64_t pilot_id = 0;
    };
    // Placed automatically by ids, aircraft type 0.
    struct SpawnAuto {
        std::uint64_t pilot_id = 0;
        std::uint64_t aircraft_id = 0;
    };
    // The type comes first, then pilot, then aircraft. Both ids are plain 64-bit integers, so
    // swapping them in a positional initialiser still compiles.
    struct SpawnAutoWithType {
        std::uint8_t aircraft_type = 0;
        std::uint64_t pilot_id = 0;
        std::uint64_t aircraft_id = 0;
    };
    struct SpawnAt {
        CoreSpawnState spawn;
        std::uint64_t pilot_id = 0;
        std::uint64_t aircraft_id = 0;
    };
    struct SpawnAtWithType {
        std::uint8_t aircraft_type = 0;
        CoreSpawnState spawn;
        std::uint64_t pilot_id = 0;
        std::uint64_t aircraft_id = 0;
    };
    struct SetSide {
        std::uint64_t aircraft_id = 0;
        // Empty is a different value from side 0. In credits.cpp an aircraft without a side
        // matches no one.
        std::optional<std::uint64_t> side;
    };
    struct Control {
        std::uint64_t aircraft_id = 0;
        std::int16_t pitch = 0;
        std::int16_t roll = 0;
        std::int16_t yaw = 0;
        std::uint16_t throttle = 0;
        bool fire_primary = false;
        bool fire_secondary = false;
        bool toggle_ignition = false;
    };
    struct FirePrimary {
        std::uint64_t aircraft_id = 0;
    };
    struct ReleaseBomb {
        std::uint64_t aircraft_id = 0;
    };
    struct LoadBomb {
        std::uint64_t aircraft_id = 0;
    };
    struct ToggleIgnition {
        std::uint64_t aircraft_id = 0;
    };
    struct QueueHit {
        std::uint64_t attacker_aircraft_id = 0;
        std::uint64_t target_aircraft_id = 0;
        std::uint8_t hit_zone = 0;
        bool immediate = false;
    };
    // Takes the same ids and zone as QueueHit, without the immediate flag.
    struct ApplyHit {
        std::uint64_t attacker_aircraft_id = 0;
        std::uint64_t target_aircraft_id = 0;
        std::uint8_t hit_zone = 0;
    };
    struct RemovePilot {
        std::uint64_t pilot_id = 0;
    };
    struct Despawn {
        std::uint64_t aircraft_id = 0;
    };

    using Variant = std::variant<RegisterPilot, SpawnAuto, SpawnAutoWithType, SpawnAt, SpawnAtWithType, SetSide,
                                 Control, FirePrimary, ReleaseBomb, LoadBomb, ToggleIgnition, QueueHit, ApplyHit,
                                 RemovePilot, Despawn>;
    Variant value;

    // Converts implicitly from an alternative, so CoreCommand::Despawn{7} can be passed where a
    // command is expected. The second condition keeps CoreCommand itself out, which leaves copies
    // and moves to the ordinary constructors.
    template <class T>
        requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, CoreCommand>)
    CoreCommand(T&& v) : value(std::forward<T>(v)) {}
};

}  // namespace zorv_core
