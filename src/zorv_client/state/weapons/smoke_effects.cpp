#include "zorv_client/state/weapons/smoke_effects.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#include "zorv_client/state/basics/pose_math.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::state {

namespace {

using zorv_protocol::AircraftSnapshot;
using zorv_protocol::FixedVec3;

constexpr std::uint32_t kGolden = 0x9E3779B9u;
constexpr std::uint32_t kPlumePuffIntervalTicks = 60;
constexpr std::uint32_t kPlumeMinimumLifetimeTicks = 600;
constexpr std::uint32_t kCrashBurstPuffs = 5;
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
    s = (s * 0x85EBCA6Bu) ^ std::rotl(bits(p.y), 13);
    s = (s * 0xC2B2AE35u) ^ std::rotl(bits(p.z), 23);
    s ^= s >> 16;
    return s <= 1 ? 1 : s;
}

std::int32_t saturating_add_i32(std::int32_t a, std::int64_t b) { return saturate_i32(std::int64_t{a} + b); }

}  // namespace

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
    const std::uint32_t salt = kind_salt(SmokePuffKind::crash_burst) ^ (index * kGolden);
    const std::uint32_t s = mix_position(std::rotl(bits(centre.x), 3) ^ std::rotl(tick, 11) ^ salt, centre);
    const auto spread = [](std::uint32_t r, std::uint32_t range, std::int32_t low) {
        return static_cast<std::int64_t>(r % range) + low;
    };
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
        case SmokePuffKind::crash_burst: size = ((180 + r1 % 100) * (25 + r2 % 25) / 10) * 30; break;
    }
    SmokePuff puff;
    puff.position = position;
    puff.lifetime_ticks = 600 + 3 * (r3 % 100);
    puff.seed = seed;
    // Low smoke climbs fast, smoke from 24 m and higher at 1 m/s.
    const std::int64_t height = std::max(height_above_ground_mm, 0);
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
    if (puff.age_ticks != std::numeric_limits<std::uint32_t>::max()) ++puff.age_ticks;
    const std::int64_t age = puff.age_ticks;
    const std::int64_t size = age <= kPuffGrowthTicks ? puff.initial_size_mm + age * 700 / 60
                                                      : puff.initial_size_mm + 5'200 - 10 * age;
    puff.size_mm = static_cast<std::uint16_t>(std::clamp<std::int64_t>(size, 1, 65'535));
    const std::uint64_t shift = std::min<std::uint64_t>(std::uint64_t{puff.age_ticks} * puff.palette_rate / 60'000, 255);
    puff.palette_index = static_cast<std::uint8_t>(std::min<std::uint64_t>(puff.initial_palette_index + shift, 255));
    // The rise is carried in sixtieths of a millimetre.
    const std::int32_t t = saturating_add_i32(puff.rise_remainder, puff.rise_rate_mm_per_s);
    puff.rise_remainder = t % 60;
    puff.position.z = saturating_add_i32(puff.position.z, t / 60);
}

void ClientState::spawn_smoke_puff(const FixedVec3& position, SmokePuffKind kind, std::int32_t height_above_ground_mm) {
    const auto alive = static_cast<std::uint32_t>(smoke_puffs.size());
    smoke_puffs.push_back(make_smoke_puff(smoke_puff_seed(alive, tick, kind, position), position, kind,
                                          height_above_ground_mm));
    while (smoke_puffs.size() > kSmokePuffCapacity) smoke_puffs.pop_front();
}

void ClientState::age_smoke_and_plumes() {
    // 1-2. Puffs grow, rise, lighten and die.
    for (SmokePuff& puff : smoke_puffs) age_smoke_puff(puff);
    std::erase_if(smoke_puffs, [](const SmokePuff& p) { return p.age_ticks >= p.lifetime_ticks; });

    // 3-4. Plumes burn while their aircraft lies crashed, at least 600 ticks.
    const auto crashed = [&](const std::optional<std::string>& id) {
        if (!id) return false;
        const auto it = aircraft.find(*id);
        return it != aircraft.end() && it->second.status.crashed;
    };
    std::vector<FixedVec3> plume_puffs;
    std::erase_if(crash_plumes, [&](CrashPlume& plume) {
        if (plume.age_ticks != std::numeric_limits<std::uint32_t>::max()) ++plume.age_ticks;
        const std::uint32_t countdown = plume.emit_countdown;
        if (plume.emit_countdown > 0) --plume.emit_countdown;
        const bool burning = crashed(plume.owner_aircraft_id) || plume.age_ticks < kPlumeMinimumLifetimeTicks;
        if (burning && countdown < 2) {
            plume_puffs.push_back(plume.position);
            plume.emit_countdown = kPlumePuffIntervalTicks;
        }
        return !burning;
    });
    for (const FixedVec3& position : plume_puffs) spawn_smoke_puff(position, SmokePuffKind::crash_plume, 0);
}

namespace {

bool emits_smoke(const AircraftSnapshot& record) { return record.status.smoke_present && !record.status.crashed; }

}  // namespace

void ClientState::smoke_emitter_step(std::string_view id, const AircraftSnapshot& record, std::uint32_t& since,
                                     const std::string* own_id, std::vector<SmokeEmission>& emissions) {
    const auto magnitude = [](std::int32_t v) { return std::int64_t{v} < 0 ? -std::int64_t{v} : std::int64_t{v}; };
    const std::int64_t speed = std::min<std::int64_t>(
        magnitude(record.linear_velocity.x) + magnitude(record.linear_velocity.y) + magnitude(record.linear_velocity.z),
        std::numeric_limits<std::int32_t>::max());
    const std::int64_t k = std::max<std::int64_t>((speed / 10) * 3 / 1'000, 4);
    const std::int64_t interval = (3 * k / 2 + 120) / (3 * k);
    since = saturating_increment(since);
    if (since < interval) return;
    since = 0;
    const SmokePuffKind kind = record.status.fatal ? SmokePuffKind::fatal_aircraft_smoke : SmokePuffKind::aircraft_smoke;
    const bool own = own_id != nullptr && *own_id == id;
    if (!remote_presentation_config || own) {
        emissions.push_back({record.position, kind, record.height_above_ground_mm});
    } else {
        // Puffed when the remote presentation reaches this tick.
        queue_remote_event({PendingRemotePresentationEvent::Smoke{std::string(id), tick, static_cast<std::uint8_t>(kind),
                                                                  record.height_above_ground_mm}});
    }
}

void ClientState::step_smoke_effects() {
    age_smoke_and_plumes();

    // 5-6. Smoking aircraft puff the faster the faster they fly.
    std::erase_if(smoke_emitters, [&](const auto& entry) { return !aircraft.contains(entry.first); });
    const std::string* own_id = my_aircraft_id();
    std::vector<SmokeEmission> emissions;
    for (const auto& [id, record] : aircraft) {
        if (!emits_smoke(record)) {
            if (const auto it = smoke_emitters.find(id); it != smoke_emitters.end()) smoke_emitters.erase(it);
            continue;
        }
        smoke_emitter_step(id, record, smoke_emitters[id], own_id, emissions);
    }
    for (const SmokeEmission& e : emissions) spawn_smoke_puff(e.position, e.kind, e.height_above_ground_mm);
}

void ClientState::step_smoke_effects(std::span<const std::string_view> changed_ids) {
    age_smoke_and_plumes();

    // The emitters are those of the smoking aircraft already; only the
    // changed aircraft can have started or stopped smoking.
    for (std::string_view id : changed_ids) {
        const AircraftSnapshot* record = aircraft_record(id);
        const auto it = smoke_emitters.find(id);
        if (record != nullptr && emits_smoke(*record)) {
            if (it == smoke_emitters.end()) smoke_emitters.emplace(std::string(id), 0);
        } else if (it != smoke_emitters.end()) {
            smoke_emitters.erase(it);
        }
    }
    const std::string* own_id = my_aircraft_id();
    std::vector<SmokeEmission> emissions;
    for (auto& [id, since] : smoke_emitters) {
        if (const AircraftSnapshot* record = aircraft_record(id))
            smoke_emitter_step(id, *record, since, own_id, emissions);
    }
    for (const SmokeEmission& e : emissions) spawn_smoke_puff(e.position, e.kind, e.height_above_ground_mm);
}

void ClientState::spawn_crash_plume_at(std::string_view aircraft_id, const FixedVec3& position) {
    // Past the bound the plume that has burned longest goes out.
    while (crash_plumes.size() >= kMaxCrashPlumes) crash_plumes.pop_front();
    crash_plumes.push_back({std::string(aircraft_id), position, 0, kPlumePuffIntervalTicks});
    for (std::uint32_t j = 0; j < kCrashBurstPuffs; ++j) {
        spawn_smoke_puff(crash_burst_puff_position(position, tick, j), SmokePuffKind::crash_burst, 0);
    }
}

void ClientState::push_trail_point(std::string_view id, const FixedVec3& position) {
    auto entry = aircraft_trails.find(id);
    if (entry == aircraft_trails.end()) entry = aircraft_trails.emplace(std::string(id), std::vector<FixedVec3>{}).first;
    std::vector<FixedVec3>& trail = entry->second;
    if (!trail.empty() && trail.back() == position) return;
    trail.push_back(position);
    if (trail.size() > kTrailLength) trail.erase(trail.begin(), trail.end() - static_cast<std::ptrdiff_t>(kTrailLength));
}

void ClientState::refresh_trails_from_aircraft() {
    std::erase_if(aircraft_trails, [&](const auto& entry) { return !aircraft.contains(entry.first); });
    for (const auto& [id, record] : aircraft) push_trail_point(id, record.position);
}

void ClientState::refresh_trails_from_aircraft(std::span<const std::string_view> ids) {
    for (std::string_view id : ids) {
        if (const AircraftSnapshot* record = aircraft_record(id)) push_trail_point(id, record->position);
    }
}

// The trail the remote presentation drew at its delay, else the one kept
// from authoritative updates.
const std::vector<FixedVec3>* ClientState::trail_for_aircraft(std::string_view aircraft_id) const {
    if (const auto presented = presented_trails.find(aircraft_id); presented != presented_trails.end())
        return &presented->second;
    if (const auto kept = aircraft_trails.find(aircraft_id); kept != aircraft_trails.end()) return &kept->second;
    return nullptr;
}

void ClientState::rebaseline_replay_transient_effects() {
    local_projectiles.clear();
    bomb_impact_decals.clear();
    unconfirmed_bomb_impacts.clear();
    local_projectile_step_accumulator = Duration{0};
    pending_remote_projectile_spawns.clear();
    pending_remote_presentation_events.clear();
    // Nothing to smooth from across a jump: a replay stepped while paused
    // shows the new tick at once.
    presentation.restart_smoothing();
    combat_feedback_cues.clear();
    rebaseline_remote_fire_counts();
    seed_ground_contact_audio();
}

}  // namespace zorv_client::state
