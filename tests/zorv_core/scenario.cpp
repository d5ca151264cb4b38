#include "tests/zorv_core/scenario.hpp"

#include <sstream>
#include <type_traits>
#include <variant>

namespace zorv_core::scenario {

void Script::at(std::size_t tick_index, CoreCommand command) {
    if (ticks.size() <= tick_index) ticks.resize(tick_index + 1);
    ticks[tick_index].push_back(std::move(command));
}

namespace {

std::ostream& operator<<(std::ostream& os, const Vec3& v) { return os << v.x << ',' << v.y << ',' << v.z; }
std::ostream& operator<<(std::ostream& os, const Attitude& a) { return os << a.pitch << ',' << a.roll << ',' << a.yaw; }

template <class T>
std::ostream& optional_id(std::ostream& os, const std::optional<T>& v) {
    if (v) return os << *v;
    return os << '-';
}

}  // namespace

std::string aircraft_line(std::uint64_t tick, const CoreAircraftState& a) {
    std::ostringstream os;
    os << "t=" << tick << " id=" << a.aircraft_id << " alive=" << a.alive << " fatal=" << a.fatal
       << " crashed=" << a.crashed << " pos=" << a.position << " vel=" << a.velocity << " att=" << a.attitude
       << " rate=" << a.angular_velocity << " power=" << a.engine_power << " fuel=" << a.fuel_remaining
       << " ground=" << static_cast<int>(a.ground_state) << " mask=" << static_cast<int>(a.ground_contact_probe_mask)
       << " hag=" << a.height_above_ground_mm << " damage=" << a.damage << " smoke=" << a.smoke_milli
       << " ammo=" << a.primary_ammo_remaining << " bombs=" << static_cast<int>(a.bombs_remaining);
    return os.str();
}

std::string event_line(std::uint64_t tick, const CoreEvent& event) {
    std::ostringstream os;
    os << "t=" << tick << " event=";
    std::visit(
        [&os](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, CoreEvent::AircraftSpawned>) {
                os << "spawned pilot=" << e.pilot_id << " id=" << e.aircraft_id;
            } else if constexpr (std::is_same_v<T, CoreEvent::AircraftDespawned>) {
                os << "despawned pilot=" << e.pilot_id << " id=" << e.aircraft_id;
            } else if constexpr (std::is_same_v<T, CoreEvent::DamageApplied>) {
                os << "damage source=" << e.source_aircraft_id << " target=" << e.target_aircraft_id
                   << " amount=" << e.amount;
            } else if constexpr (std::is_same_v<T, CoreEvent::BombImpact>) {
                os << "bomb_impact kind=" << static_cast<int>(e.kind) << " target=";
                optional_id(os, e.target_aircraft_id) << " bomb=" << e.bomb_id << " owner=" << e.owner_aircraft_id
                                                      << " point=" << e.point;
            } else if constexpr (std::is_same_v<T, CoreEvent::StructuralStrike>) {
                os << "strike id=" << e.aircraft_id << " sections=";
                for (DamageSection s : e.sections) os << damage_section_name(s) << ';';
                os << " fatal=" << e.fatal;
            } else if constexpr (std::is_same_v<T, CoreEvent::KillConfirmed>) {
                os << "kill killer=";
                optional_id(os, e.killer_aircraft_id) << " victim=" << e.victim_aircraft_id;
            } else if constexpr (std::is_same_v<T, CoreEvent::AssistCredited>) {
                os << "assist assistant=" << e.assistant_aircraft_id << " victim=" << e.victim_aircraft_id;
            } else if constexpr (std::is_same_v<T, CoreEvent::CrashTelemetry>) {
                os << "crash_telemetry id=" << e.telemetry.aircraft_id << " pos=" << e.telemetry.position
                   << " speed=" << e.telemetry.speed_mm_s;
            } else if constexpr (std::is_same_v<T, CoreEvent::AircraftCrashed>) {
                os << "crashed id=" << e.aircraft_id;
            } else if constexpr (std::is_same_v<T, CoreEvent::WeaponFired>) {
                os << "fired id=" << e.aircraft_id << " weapon=" << static_cast<int>(e.weapon);
            }
        },
        event.value);
    return os.str();
}

void run(CoreState& state, const Script& script, std::size_t extra_ticks,
         const std::function<void(const std::string&)>& sink) {
    const std::size_t total = script.ticks.size() + extra_ticks;
    for (std::size_t i = 0; i < total; ++i) {
        const std::span<const CoreCommand> commands =
            i < script.ticks.size() ? std::span<const CoreCommand>(script.ticks[i]) : std::span<const CoreCommand>();
        const CoreTickReport report = state.advance_tick(commands);
        for (const CoreEvent& e : report.events) sink(event_line(report.tick, e));
        for (const CoreAircraftState& a : state.aircraft) sink(aircraft_line(report.tick, a));
    }
}

void Hasher::add_u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        hash_ ^= (v >> (8 * i)) & 0xFF;
        hash_ *= 0x100000001b3ULL;
    }
}

void Hasher::add(const Vec3& v) {
    add_i64(v.x);
    add_i64(v.y);
    add_i64(v.z);
}

void Hasher::add(const Attitude& a) {
    add_i64(a.pitch);
    add_i64(a.roll);
    add_i64(a.yaw);
}

void Hasher::add(const AircraftBasis& b) {
    add(b.right);
    add(b.forward);
    add(b.up);
}

void Hasher::add(const CoreAircraftState& a) {
    add_bool(a.side.has_value());
    add_u64(a.side.value_or(0));
    add_bool(a.gear_damage_tick.has_value());
    add_u64(a.gear_damage_tick.value_or(0));
    add_i64(a.height_above_ground_mm);
    add_bool(a.crashed);
    add_u64(a.ground_state);
    add_u64(a.ground_contact_probe_mask);
    add_u64(a.damage);
    add_u64(a.smoke_milli);
    add_bool(a.fatal);
    add_u64(a.aircraft_id);
    add_u64(a.pilot_id);
    add_i64(a.throttle_command);
    add_i64(a.engine_power);
    add_bool(a.ignition_on);
    add_i64(a.controls.pitch);
    add_i64(a.controls.roll);
    add_i64(a.controls.yaw);
    add_u64(a.controls.throttle);
    add_bool(a.fire_primary);
    add_bool(a.fire_secondary);
    add_bool(a.toggle_ignition);
    for (std::int32_t k : a.staged_kick) add_i64(k);
    add_bool(a.kick_pending);
    add(a.position);
    add(a.basis);
    add(a.attitude);
    add(a.velocity);
    add(a.angular_velocity);
    add_u64(a.primary_fire_count);
    add_u64(a.secondary_release_count);
    add_i64(a.fuel_remaining);
    add_i64(a.fuel_burn_remainder);
    add_u64(a.primary_ammo_remaining);
    add_bool(a.alive);
    add_u64(a.aircraft_type);
    add_u64(a.bombs_remaining);
}

void Hasher::add(const CoreEvent& event) {
    add_u64(event.value.index());
    std::visit(
        [this](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, CoreEvent::AircraftSpawned> ||
                          std::is_same_v<T, CoreEvent::AircraftDespawned>) {
                add_u64(e.pilot_id);
                add_u64(e.aircraft_id);
            } else if constexpr (std::is_same_v<T, CoreEvent::DamageApplied>) {
                add_u64(e.source_aircraft_id);
                add_u64(e.target_aircraft_id);
                add_i64(e.amount);
            } else if constexpr (std::is_same_v<T, CoreEvent::BombImpact>) {
                add_u64(static_cast<std::uint64_t>(e.kind));
                add_u64(e.target_aircraft_id.value_or(UINT64_MAX));
                add_u64(e.bomb_id);
                add_u64(e.owner_aircraft_id);
                add(e.point);
            } else if constexpr (std::is_same_v<T, CoreEvent::StructuralStrike>) {
                add_u64(static_cast<std::uint64_t>(e.source));
                add_u64(e.sections.size());
                for (DamageSection s : e.sections) add_u64(static_cast<std::uint64_t>(s));
                add_bool(e.impact_point.has_value());
                add(e.impact_point.value_or(Vec3{}));
                add_u64(e.aircraft_id);
                add_bool(e.fatal);
            } else if constexpr (std::is_same_v<T, CoreEvent::KillConfirmed>) {
                add_u64(e.killer_aircraft_id.value_or(UINT64_MAX));
                add_u64(e.victim_aircraft_id);
            } else if constexpr (std::is_same_v<T, CoreEvent::AssistCredited>) {
                add_u64(e.assistant_aircraft_id);
                add_u64(e.victim_aircraft_id);
            } else if constexpr (std::is_same_v<T, CoreEvent::CrashTelemetry>) {
                const AircraftCrashTelemetry& t = e.telemetry;
                add_u64(t.cause.value.index());
                if (const auto* strike = std::get_if<CrashCause::StructureStrike>(&t.cause.value)) {
                    for (DamageSection s : strike->sections) add_u64(static_cast<std::uint64_t>(s));
                    add(strike->first_contact.value_or(Vec3{}));
                }
                add_u64(t.aircraft_id);
                add_i64(t.throttle_command);
                add_i64(t.engine_power);
                add_bool(t.ignition_on);
                add(t.position);
                add_i64(t.terrain_height_mm);
                add_i64(t.height_above_terrain_mm);
                add(t.velocity);
                add(t.body_velocity);
                add_i64(t.speed_mm_s);
                add(t.angular_velocity);
                add(t.attitude);
                add(t.basis);
                add_i64(t.fuel_remaining);
                add_u64(t.primary_fire_count);
                add_u64(t.smoke_milli);
                add_u64(t.structural_integrity_milli);
                add_u64(t.primary_ammo_remaining);
                add_bool(t.fatal);
                add_u64(t.ground_state);
                add_u64(t.ground_contact_probe_mask);
            } else if constexpr (std::is_same_v<T, CoreEvent::AircraftCrashed>) {
                add_u64(e.aircraft_id);
            } else if constexpr (std::is_same_v<T, CoreEvent::WeaponFired>) {
                add_u64(e.aircraft_id);
                add_u64(e.weapon);
            }
        },
        event.value);
}

void Hasher::add(const CoreState& s) {
    add_u64(s.pilots.size());
    for (const CorePilotSlot& p : s.pilots) {
        add_u64(p.aircraft_id.value_or(UINT64_MAX));
        add_u64(p.pilot_id);
        add_bool(p.registered);
        add_bool(p.active);
    }
    add_u64(s.aircraft.size());
    for (const CoreAircraftState& a : s.aircraft) add(a);
    add_u64(s.pending_hits.size());
    for (const PendingWeaponHit& h : s.pending_hits) {
        add_u64(h.attacker_aircraft_id);
        add_u64(h.target_aircraft_id);
        add_u64(h.due_tick);
        add_u64(h.hit_zone);
        add_bool(h.immediate);
    }
    add_u64(s.bombs.size());
    for (const CoreBomb& b : s.bombs) {
        add_u64(b.id);
        add_u64(b.owner);
        add_u64(b.age);
        add(b.position);
        add(b.velocity);
    }
    add_u64(s.next_bomb_id);
    add_u64(s.damage_credits.size());
    for (const DamageCredit& c : s.damage_credits) {
        add_u64(c.attacker_aircraft_id);
        add_u64(c.victim_aircraft_id);
        add_u64(c.tick);
    }
    add_u64(s.fatal_at_tick_start.size());
    for (std::uint64_t id : s.fatal_at_tick_start) add_u64(id);
    add_u64(s.tick);
    add_u64(s.creation_value);
    add_bool(s.friendly_fire);
    add_bool(s.team_kill_penalty);
    add_u64(s.flight_tuning_mode);
}

std::uint64_t state_hash(const CoreState& state) {
    Hasher h;
    h.add(state);
    return h.value();
}

}  // namespace zorv_core::scenario
