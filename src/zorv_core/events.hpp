// What a tick reports: the simulation's events, with the crash telemetry.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include "zorv_core/aircraft.hpp"
#include "zorv_core/damage.hpp"
#include "zorv_core/description.hpp"

namespace zorv_core {

// A forward declaration is enough here, because capture takes the terrain by reference.
struct WorldTerrain;

// Says why an aircraft crashed: value holds either a structure strike with its details or a ground
// crash with none. A default-made cause is a StructureStrike with no sections and no contact
// point, because a variant starts as its first alternative, so Ground has to be set explicitly.
struct CrashCause {
    // Structure probes touched the ground.
    struct StructureStrike {
        std::vector<DamageSection> sections;  // in probe order
        std::optional<Vec3> first_contact;    // x, y of the first probe and the ground height there
        friend bool operator==(const StructureStrike&, const StructureStrike&) = default;
    };
    // A fatal aircraft reached the ground.
    struct Ground {
        // Two Ground values are always equal. The operator is still needed, since comparing the
        // variant requires == on every alternative.
        friend bool operator==(const Ground&, const Ground&) = default;
    };
    std::variant<StructureStrike, Ground> value;
    // Causes of different kinds are unequal; for two strikes the order of the sections matters as
    // well as their content.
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

    // The caller decides the cause and passes it in, along with the aircraft and the terrain to
    // record.
    static AircraftCrashTelemetry capture(const CoreAircraftState& aircraft, const WorldTerrain& terrain,
                                          CrashCause cause);

    // Compares every member, so a newly added field takes part at once, whereas describe below
    // lists its fields by hand and has to be extended too.
    friend bool operator==(const AircraftCrashTelemetry&, const AircraftCrashTelemetry&) = default;
};

// What struck an aircraft's structure.
enum class StrikeSource : std::uint8_t {
    // The number is written out, so inserting another source does not shift this one.
    Terrain = 0,
};

// Impact kinds of a bomb.
enum class BombImpactKind : std::uint8_t {
    Aircraft = 0,
    Ground = 1,
    Structure = 2,
};

// One reported happening, held as one of the nested structs. Order in a list of events has
// meaning: attribute_crashes puts the kill and assists for a victim ahead of its AircraftCrashed.
// If 7 shoots down 9 with help from 4, both on the side opposing 9, the list reads
// KillConfirmed{7, 9}, AssistCredited{4, 9}, AircraftCrashed{9}.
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
    // The raw material for damage credits. register_damage_credits_from_events ignores it when the
    // source is 0, the source equals the target or the amount is 0. Beyond that test the amount
    // plays no part in who gets the kill, because a credit stores only the two ids and the tick.
    struct DamageApplied {
        std::uint64_t source_aircraft_id = 0;  // 0 for none or the world
        std::uint64_t target_aircraft_id = 0;
        std::int32_t amount = 0;
        friend bool operator==(const DamageApplied&, const DamageApplied&) = default;
    };
    struct BombImpact {
        // The default agrees with an empty target, since only a direct hit names an aircraft.
        BombImpactKind kind = BombImpactKind::Ground;
        std::optional<std::uint64_t> target_aircraft_id;  // a direct hit only
        std::uint64_t bomb_id = 0;
        std::uint64_t owner_aircraft_id = 0;
        Vec3 point;
        friend bool operator==(const BombImpact&, const BombImpact&) = default;
    };
    // Carries the sections and optional point that CrashCause::StructureStrike also has, and adds
    // the aircraft, the source and whether the strike was fatal. Kill attribution passes it
    // through unchanged, even when fatal is set, and acts only on AircraftCrashed.
    struct StructuralStrike {
        StrikeSource source = StrikeSource::Terrain;
        std::vector<DamageSection> sections;
        std::optional<Vec3> impact_point;
        std::uint64_t aircraft_id = 0;
        bool fatal = false;
        friend bool operator==(const StructuralStrike&, const StructuralStrike&) = default;
    };
    struct KillConfirmed {
        // Empty when no aircraft gets the kill. The team-kill penalty uses this: if 7 brings down
        // its team-mate 9, KillConfirmed{7, 9} is later followed by KillConfirmed{none, 7}, in
        // which 7 is the victim.
        std::optional<std::uint64_t> killer_aircraft_id;
        std::uint64_t victim_aircraft_id = 0;
        friend bool operator==(const KillConfirmed&, const KillConfirmed&) = default;
    };
    // Issued for each creditor after the killer, unless it shares a side with the victim. An
    // assistant that can no longer be found in the state still gets one, since a null aircraft is
    // on nobody's side.
    struct AssistCredited {
        std::uint64_t assistant_aircraft_id = 0;
        std::uint64_t victim_aircraft_id = 0;
        friend bool operator==(const AssistCredited&, const AssistCredited&) = default;
    };
    // Separate from AircraftCrashed, which carries only the id. Kill attribution looks for that
    // event, so this one alone leads to no kill or assist.
    struct CrashTelemetry {
        AircraftCrashTelemetry telemetry;
        friend bool operator==(const CrashTelemetry&, const CrashTelemetry&) = default;
    };
    // The trigger for attribution: attribute_crashes returns a list without this event untouched,
    // and each crash it handles uses up all credits naming the aircraft.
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

    // Lets an alternative become an event without naming the wrapper, as the push_back calls in
    // credits.cpp do. The second condition keeps CoreEvent itself out, so copying and moving stay
    // with the ordinary constructors.
    template <class T>
        requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, CoreEvent>)
    CoreEvent(T&& v) : value(std::forward<T>(v)) {}

    template <class T>
    const T* get_if() const {
        // Null when the event holds another alternative; a T that is not one of the variant's
        // types does not compile. The pointer refers into the event, so it goes stale when the
        // event is destroyed or given another alternative, or when the vector holding it
        // reallocates.
        return std::get_if<T>(&value);
    }

    friend bool operator==(const CoreEvent&, const CoreEvent&) = default;
};

// ------------------------------------------------------------ descriptions

constexpr auto describe(json::Type<CrashCause::StructureStrike>) {
    using R = CrashCause::StructureStrike;
    // Each field pairs a text name with a member pointer, so renaming a member in the struct
    // leaves the described name as it was unless the string is edited too.
    return json::record("CrashCause::StructureStrike", json::field("sections", &R::sections),
                        json::field("first_contact", &R::first_contact));
}

constexpr auto describe(json::Type<AircraftCrashTelemetry>) {
    using R = AircraftCrashTelemetry;
    // Lists all 26 members in the order they are declared. A member left out here is not seen by
    // the tools that walk the record, even though equality would still compare it.
    return json::record("AircraftCrashTelemetry", json::field("cause", &R::cause),
                        json::field("aircraft_id", &R::aircraft_id),
                        json::field("throttle_command", &R::throttle_command),
                        json::field("engine_power", &R::engine_power), json::field("ignition_on", &R::ignition_on),
                        json::field("controls", &R::controls), json::field("fire_primary", &R::fire_primary),
                        json::field("fire_secondary", &R::fire_secondary),
                        json::field("toggle_ignition", &R::toggle_ignition), json::field("position", &R::position),
                        json::field("terrain_height_mm", &R::terrain_height_mm),
                        json::field("height_above_terrain_mm", &R::height_above_terrain_mm),
                        json::field("velocity", &R::velocity), json::field("body_velocity", &R::body_velocity),
                        json::field("speed_mm_s", &R::speed_mm_s),
                        json::field("angular_velocity", &R::angular_velocity), json::field("attitude", &R::attitude),
                        json::field("basis", &R::basis), json::field("fuel_remaining", &R::fuel_remaining),
                        json::field("primary_fire_count", &R::primary_fire_count),
                        json::field("smoke_milli", &R::smoke_milli),
                        json::field("structural_integrity_milli", &R::structural_integrity_milli),
                        json::field("primary_ammo_remaining", &R::primary_ammo_remaining),
                        json::field("fatal", &R::fatal), json::field("ground_state", &R::ground_state),
                        json::field("ground_contact_probe_mask", &R::ground_contact_probe_mask));
}

constexpr auto describe(json::Type<CoreEvent::AircraftSpawned>) {
    using R = CoreEvent::AircraftSpawned;
    return json::record("CoreEvent::AircraftSpawned", json::field("pilot_id", &R::pilot_id),
                        json::field("aircraft_id", &R::aircraft_id));
}

constexpr auto describe(json::Type<CoreEvent::AircraftDespawned>) {
    using R = CoreEvent::AircraftDespawned;
    return json::record("CoreEvent::AircraftDespawned", json::field("pilot_id", &R::pilot_id),
                        json::field("aircraft_id", &R::aircraft_id));
}

constexpr auto describe(json::Type<CoreEvent::DamageApplied>) {
    using R = CoreEvent::DamageApplied;
    return json::record("CoreEvent::DamageApplied", json::field("source_aircraft_id", &R::source_aircraft_id),
                        json::field("target_aircraft_id", &R::target_aircraft_id), json::field("amount", &R::amount));
}

constexpr auto describe(json::Type<CoreEvent::BombImpact>) {
    using R = CoreEvent::BombImpact;
    return json::record("CoreEvent::BombImpact", json::field("kind", &R::kind),
                        json::field("target_aircraft_id", &R::target_aircraft_id), json::field("bomb_id", &R::bomb_id),
                        json::field("owner_aircraft_id", &R::owner_aircraft_id), json::field("point", &R::point));
}

constexpr auto describe(json::Type<CoreEvent::StructuralStrike>) {
    using R = CoreEvent::StructuralStrike;
    return json::record("CoreEvent::StructuralStrike", json::field("source", &R::source),
                        json::field("sections", &R::sections), json::field("impact_point", &R::impact_point),
                        json::field("aircraft_id", &R::aircraft_id), json::field("fatal", &R::fatal));
}

constexpr auto describe(json::Type<CoreEvent::KillConfirmed>) {
    using R = CoreEvent::KillConfirmed;
    return json::record("CoreEvent::KillConfirmed", json::field("killer_aircraft_id", &R::killer_aircraft_id),
                        json::field("victim_aircraft_id", &R::victim_aircraft_id));
}

constexpr auto describe(json::Type<CoreEvent::AssistCredited>) {
    using R = CoreEvent::AssistCredited;
    return json::record("CoreEvent::AssistCredited", json::field("assistant_aircraft_id", &R::assistant_aircraft_id),
                        json::field("victim_aircraft_id", &R::victim_aircraft_id));
}

constexpr auto describe(json::Type<CoreEvent::CrashTelemetry>) {
    using R = CoreEvent::CrashTelemetry;
    // The whole crash record nests under one field; its members are listed once, in the
    // description of AircraftCrashTelemetry.
    return json::record("CoreEvent::CrashTelemetry", json::field("telemetry", &R::telemetry));
}

constexpr auto describe(json::Type<CoreEvent::AircraftCrashed>) {
    using R = CoreEvent::AircraftCrashed;
    return json::record("CoreEvent::AircraftCrashed", json::field("aircraft_id", &R::aircraft_id));
}

constexpr auto describe(json::Type<CoreEvent::WeaponFired>) {
    using R = CoreEvent::WeaponFired;
    return json::record("CoreEvent::WeaponFired", json::field("aircraft_id", &R::aircraft_id),
                        json::field("weapon", &R::weapon));
}

// Ground has no members, so it is described as a bare unit and not as a record.
constexpr auto describe(json::Type<CrashCause::Ground>) { return json::unit_variant("CrashCause::Ground"); }

constexpr auto describe(json::Type<CrashCause>) {
    using C = CrashCause;
    // The words name the two alternatives; the details of a strike come from the description of
    // StructureStrike itself.
    return json::tagged_union("CrashCause", &C::value, json::word<C::StructureStrike>("structure_strike"),
                              json::word<C::Ground>("ground"));
}

constexpr auto describe(json::Type<CoreEvent>) {
    using E = CoreEvent;
    // Pairs each of the ten alternatives with its word, in the order of Variant. A new event type
    // needs an entry in Variant, a describe function of its own and a word here.
    return json::tagged_union("CoreEvent", &E::value, json::word<E::AircraftSpawned>("aircraft_spawned"),
                              json::word<E::AircraftDespawned>("aircraft_despawned"),
                              json::word<E::DamageApplied>("damage_applied"),
                              json::word<E::BombImpact>("bomb_impact"),
                              json::word<E::StructuralStrike>("structural_strike"),
                              json::word<E::KillConfirmed>("kill_confirmed"),
                              json::word<E::AssistCredited>("assist_credited"),
                              json::word<E::CrashTelemetry>("crash_telemetry"),
                              json::word<E::AircraftCrashed>("aircraft_crashed"),
                              json::word<E::WeaponFired>("weapon_fired"));
}

}  // namespace zorv_core
