// The primary gun and the bomb release of the own aircraft: fire timing,
// the locally predicted ammunition and the shot reports sent to the server.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "zorv_protocol/aircraft.hpp"
#include "zorv_protocol/signals.hpp"
#include "zorv_protocol/uplink.hpp"

namespace zorv_client::state {

struct PrimaryAmmoPrediction {
    std::string aircraft_id;
    std::set<std::uint32_t> pending_shot_ids;
    std::uint32_t authoritative_fire_count = 0;
    std::uint16_t predicted_remaining = 0;
    std::uint16_t authoritative_ammo = 0;
    friend bool operator==(const PrimaryAmmoPrediction&, const PrimaryAmmoPrediction&) = default;
};

// What one frame's primary fire did: nothing, a shot (with its report), or
// a trigger pull with no rounds left.
struct PrimaryFireOutcome {
    struct Idle {
        friend bool operator==(const Idle&, const Idle&) = default;
    };
    struct Fired {
        zorv_protocol::ShotReport report;
        friend bool operator==(const Fired&, const Fired&) = default;
    };
    struct DryFire {
        friend bool operator==(const DryFire&, const DryFire&) = default;
    };
    std::variant<Idle, Fired, DryFire> value;
    friend bool operator==(const PrimaryFireOutcome&, const PrimaryFireOutcome&) = default;
};

// Where a shot of this weapon from this aircraft starts.
zorv_protocol::FixedVec3 local_projectile_origin_for(const zorv_protocol::AircraftSnapshot& aircraft,
                                                     zorv_protocol::CombatWeaponKind weapon,
                                                     std::optional<std::uint32_t> client_shot_id);

}  // namespace zorv_client::state
