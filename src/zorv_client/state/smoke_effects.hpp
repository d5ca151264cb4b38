// Smoke puffs of damaged aircraft and of crash plumes, the plumes
// themselves, and the trail of recent positions of every aircraft.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "zorv_protocol/vectors.hpp"

namespace zorv_client::state {

// Zero is aircraft_smoke, the same kind a default SmokePuff has.
enum class SmokePuffKind : std::uint8_t {
    aircraft_smoke = 0,
    fatal_aircraft_smoke = 1,
    crash_plume = 2,
    crash_burst = 3,
};

// Equality covers each field, counters and remainder included, so two puffs that look alike can
// still compare unequal.
struct SmokePuff {
    zorv_protocol::FixedVec3 position;
    std::uint32_t age_ticks = 0;
    std::uint32_t lifetime_ticks = 0;
    std::uint32_t seed = 0;
    std::int32_t rise_rate_mm_per_s = 0;
    std::int32_t rise_remainder = 0;
    // Sixteen bits of millimetres end at 65,535, about 65.5 m; a larger value would wrap when
    // stored.
    std::uint16_t initial_size_mm = 0;
    std::uint16_t size_mm = 0;
    std::uint16_t palette_rate = 0;
    std::uint8_t initial_palette_index = 0;
    std::uint8_t palette_index = 0;
    SmokePuffKind kind = SmokePuffKind::aircraft_smoke;
    friend bool operator==(const SmokePuff&, const SmokePuff&) = default;
};

struct CrashPlume {
    std::optional<std::string> owner_aircraft_id;
    zorv_protocol::FixedVec3 position;
    std::uint32_t age_ticks = 0;
    // At 60 updates a second, a countdown of 60 taken down once an update lasts one second.
    std::uint32_t emit_countdown = 60;
    friend bool operator==(const CrashPlume&, const CrashPlume&) = default;
};

inline constexpr std::size_t kSmokePuffCapacity = 540;
inline constexpr std::size_t kTrailLength = 18;

}  // namespace zorv_client::state
