// Smoke puffs of damaged aircraft and of crash plumes, the plumes
// themselves, and the trail of recent positions of every aircraft.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "zorv_protocol/vectors.hpp"

namespace zorv_client::state {

enum class SmokePuffKind : std::uint8_t {
    aircraft_smoke = 0,
    fatal_aircraft_smoke = 1,
    crash_plume = 2,
    crash_burst = 3,
};

struct SmokePuff {
    zorv_protocol::FixedVec3 position;
    std::uint32_t age_ticks = 0;
    std::uint32_t lifetime_ticks = 0;
    std::uint32_t seed = 0;
    std::int32_t rise_rate_mm_per_s = 0;
    std::int32_t rise_remainder = 0;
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
    std::uint32_t emit_countdown = 60;
    friend bool operator==(const CrashPlume&, const CrashPlume&) = default;
};

// A puff that an aircraft's smoke emitter lets out on an update.
struct SmokeEmission {
    zorv_protocol::FixedVec3 position;
    SmokePuffKind kind = SmokePuffKind::aircraft_smoke;
    std::int32_t height_above_ground_mm = 0;
};

inline constexpr std::size_t kSmokePuffCapacity = 540;
inline constexpr std::size_t kTrailLength = 18;

// The 32-bit finaliser of MurmurHash3.
std::uint32_t fmix32(std::uint32_t h);

// The seed of a puff: its position, the server tick, its kind and the number
// of puffs alive before it; never 0.
std::uint32_t smoke_puff_seed(std::uint32_t puffs_alive, std::uint32_t tick, SmokePuffKind kind,
                              const zorv_protocol::FixedVec3& position);

// A new puff with the size, lifetime, colour rate and rise its seed draws.
SmokePuff make_smoke_puff(std::uint32_t seed, const zorv_protocol::FixedVec3& position, SmokePuffKind kind,
                          std::int32_t height_above_ground_mm);

// One server tick of a puff's life: it grows for four seconds and then
// shrinks, lightens and rises.
void age_smoke_puff(SmokePuff& puff);

// Where burst puff `index` (0 to 4) of a crash at `centre` starts: up to
// 1,200 mm to either side and up to 1,799 mm above.
zorv_protocol::FixedVec3 crash_burst_puff_position(const zorv_protocol::FixedVec3& centre, std::uint32_t tick,
                                                   std::uint32_t index);

}  // namespace zorv_client::state
