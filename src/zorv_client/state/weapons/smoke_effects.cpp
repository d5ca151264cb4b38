/*
 * Draws the look of smoke puffs from integer hashes, so equal inputs give equal puffs, and ages
 * them one tick at a time. The seed from smoke_puff_seed goes to make_smoke_puff, which fixes the
 * starting values that age_smoke_puff then works from. Burst positions use a hash of their own
 * over centre, tick and index. The puff itself holds all the state carried between ticks.
 */
#include "zorv_client/state/weapons/smoke_effects.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#include "zorv_client/state/basics/pose_math.hpp"

namespace zorv_client::state {

namespace {

using zorv_protocol::FixedVec3;

constexpr std::uint32_t kGolden = 0x9E3779B9u;
// A puff grows up to this age, then shrinks.
constexpr std::uint32_t kPuffGrowthTicks = 239;

std::uint32_t kind_salt(SmokePuffKind kind) {
    switch (kind) {
        case SmokePuffKind::aircraft_smoke: return 0x51F10016u;
        case SmokePuffKind::fatal_aircraft_smoke: return 0xF47A0010u;
        case SmokePuffKind::crash_plume: return 0xC2A50010u;
        case SmokePuffKind::crash_burst: return 0xB1C50010u;
    }
    return 0;
}

std::uint32_t bits(std::int32_t v) { return static_cast<std::uint32_t>(v); }

// The position part of a seed, mixed into `s`; never 0.
std::uint32_t mix_position(std::uint32_t s, const FixedVec3& p) {
    // Only y and z are mixed in here; both callers fold x into `s` beforehand.
    s = (s * 0x85EBCA6Bu) ^ std::rotl(bits(p.y), 13);
    s = (s * 0xC2B2AE35u) ^ std::rotl(bits(p.z), 23);
    s ^= s >> 16;
    return s <= 1 ? 1 : s;
}

std::int32_t saturating_add_i32(std::int32_t a, std::int64_t b) { return saturate_i32(std::int64_t{a} + b); }

}  // namespace

// Every step can be undone modulo 2^32, so different inputs never collide; 0 maps to 0.
std::uint32_t fmix32(std::uint32_t h) {
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

std::uint32_t smoke_puff_seed(std::uint32_t puffs_alive, std::uint32_t tick, SmokePuffKind kind,
                              const FixedVec3& position) {
    const std::uint32_t s =
        (puffs_alive * kGolden) ^ std::rotl(tick, 11) ^ kind_salt(kind) ^ std::rotl(bits(position.x), 3);
    return mix_position(s, position);
}

FixedVec3 crash_burst_puff_position(const FixedVec3& centre, std::uint32_t tick, std::uint32_t index) {
    // The index goes into the salt so that the puffs of one burst, which share centre and tick,
    // scatter differently.
    const std::uint32_t salt = kind_salt(SmokePuffKind::crash_burst) ^ (index * kGolden);
    const std::uint32_t s = mix_position(std::rotl(bits(centre.x), 3) ^ std::rotl(tick, 11) ^ salt, centre);
    const auto spread = [](std::uint32_t r, std::uint32_t range, std::int32_t low) {
        return static_cast<std::int64_t>(r % range) + low;
    };
    // Each axis hashes the seed with its own constant to get a separate draw. A remainder of 2,399
    // becomes 1,199, so sideways offsets run from -1,200 to 1,199.
    return {saturating_add_i32(centre.x, spread(fmix32(s ^ 0x1715609Du), 2'400, -1'200)),
            saturating_add_i32(centre.y, spread(fmix32(s ^ 0xB54CDA56u), 2'400, -1'200)),
            saturating_add_i32(centre.z, spread(fmix32(s ^ 0x5384540Fu), 1'800, 0))};
}

SmokePuff make_smoke_puff(std::uint32_t seed, const FixedVec3& position, SmokePuffKind kind,
                          std::int32_t height_above_ground_mm) {
    const std::uint32_t r1 = fmix32(seed ^ kGolden), r2 = fmix32(seed ^ (2 * kGolden)),
                        r3 = fmix32(seed ^ (3 * kGolden)), r4 = fmix32(seed ^ (4 * kGolden));
    std::uint32_t size = 0;
    switch (kind) {
        case SmokePuffKind::aircraft_smoke:
        case SmokePuffKind::fatal_aircraft_smoke: size = 5'400 + 30 * (r1 % 100); break;
        case SmokePuffKind::crash_plume: size = 10'800 + 60 * (r1 % 100); break;
        // The division by 10 comes before the factor 30. The largest draw gives 279 * 49 / 10 * 30
        // = 41,010, whose half, 20,505, fits the 16-bit size field.
        case SmokePuffKind::crash_burst: size = ((180 + r1 % 100) * (25 + r2 % 25) / 10) * 30; break;
    }
    SmokePuff puff;
    puff.position = position;
    puff.lifetime_ticks = 600 + 3 * (r3 % 100);
    puff.seed = seed;
    // Low smoke climbs fast, smoke from 24 m and higher at 1 m/s.
    const std::int64_t height = std::max(height_above_ground_mm, 0);
    // At ground level this gives 1,000 + 4,500 = 5,500 mm/s, at 12 m 3,250; heights below ground
    // count as 0.
    puff.rise_rate_mm_per_s = static_cast<std::int32_t>(1'000 + std::max<std::int64_t>(24'000 - height, 0) * 3 / 16);
    puff.initial_size_mm = static_cast<std::uint16_t>(size / 2);
    puff.size_mm = puff.initial_size_mm;
    puff.palette_rate = static_cast<std::uint16_t>(900 + 8 * (r4 % 10));
    puff.initial_palette_index = kind == SmokePuffKind::aircraft_smoke ? 22 : 16;
    puff.palette_index = puff.initial_palette_index;
    puff.kind = kind;
    return puff;
}

void age_smoke_puff(SmokePuff& puff) {
    // The age stops at its maximum, because wrapping to 0 would start the growth again.
    if (puff.age_ticks != std::numeric_limits<std::uint32_t>::max()) ++puff.age_ticks;
    const std::int64_t age = puff.age_ticks;
    // Size is worked out from the initial size each tick, so rounding does not build up. The
    // branches nearly meet: 2,788 mm is added at age 239 and 2,800 at 240. A puff that starts at
    // 2,700 mm would reach 0 at age 790, within the longest lifetime of 897, hence the lower clamp
    // of 1.
    const std::int64_t size = age <= kPuffGrowthTicks ? puff.initial_size_mm + age * 700 / 60
                                                      : puff.initial_size_mm + 5'200 - 10 * age;
    puff.size_mm = static_cast<std::uint16_t>(std::clamp<std::int64_t>(size, 1, 65'535));
    const std::uint64_t shift = std::min<std::uint64_t>(std::uint64_t{puff.age_ticks} * puff.palette_rate / 60'000, 255);
    puff.palette_index = static_cast<std::uint8_t>(std::min<std::uint64_t>(puff.initial_palette_index + shift, 255));
    // The rise is carried in sixtieths of a millimetre.
    const std::int32_t t = saturating_add_i32(puff.rise_remainder, puff.rise_rate_mm_per_s);
    // At 5,500 mm/s three ticks rise 91, 92 and 92 mm with remainders 40, 20 and 0: exactly 275
    // mm, where dropping the remainder would give 273.
    puff.rise_remainder = t % 60;
    puff.position.z = saturating_add_i32(puff.position.z, t / 60);
}

}  // namespace zorv_client::state
