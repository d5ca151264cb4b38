/*
 * Turns a command script into text lines by driving the simulation one tick at a time, and reduces
 * a whole state to one number. The runner passes each tick's commands to the state, then formats
 * the returned events and the aircraft records and hands every line to the caller's sink. The
 * lines are compared as plain text by tests, so field order, separators and number formats are
 * part of the contract.
 */
#include "tests/zorv_core/scenario.hpp"

#include <sstream>
#include <type_traits>
#include <variant>

namespace zorv_core::scenario {

// Ticks skipped over become empty command lists: a first call with index 3 creates four entries,
// of which 0 to 2 are empty. Commands for the same tick keep the order of the calls.
void Script::at(std::size_t tick_index, CoreCommand command) {
    if (ticks.size() <= tick_index) ticks.resize(tick_index + 1);
    ticks[tick_index].push_back(std::move(command));
}

namespace {

// These operators live outside the namespace of `Vec3` and `Attitude`, so argument-dependent
// lookup does not find them; they must stay declared above the functions that print such values.
std::ostream& operator<<(std::ostream& os, const Vec3& v) { return os << v.x << ',' << v.y << ',' << v.z; }
std::ostream& operator<<(std::ostream& os, const Attitude& a) { return os << a.pitch << ',' << a.roll << ',' << a.yaw; }

// A missing id prints as '-', which keeps it apart from the id 0. The stream is returned so that
// the caller can go on chaining.
template <class T>
std::ostream& optional_id(std::ostream& os, const std::optional<T>& v) {
    if (v) return os << *v;
    return os << '-';
}

}  // namespace

// The small counters and masks are cast to int because a stream prints an 8-bit integer as a
// character. Booleans print as 0 or 1.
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
    // The branch is picked at compile time for each alternative. One without a branch compiles too
    // and leaves the line ending at `event=`, so a new event type needs its own branch to show its
    // fields.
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
                // Each name is followed by ';', the last one included, and no sections leave the
                // value empty.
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
        // The span views the script's own vector without copying it; past the end of the script it
        // is empty.
        const std::span<const CoreCommand> commands =
            i < script.ticks.size() ? std::span<const CoreCommand>(script.ticks[i]) : std::span<const CoreCommand>();
        const CoreTickReport report = state.advance_tick(commands);
        // The tick number comes from the report and not from `i`, so a state that has already
        // advanced keeps its own numbering.
        for (const CoreEvent& e : report.events) sink(event_line(report.tick, e));
        // Despawned aircraft keep their record and therefore still get a line.
        for (const CoreAircraftState& a : state.aircraft) sink(aircraft_line(report.tick, a));
    }
}

// Feeds all eight bytes, lowest first, whatever the width of the original value, so the result
// does not depend on the machine's byte order. For 0x0102 the bytes are 0x02, 0x01 and six zeros.
// The xor has to precede the multiplication for this to be FNV-1a.
void Hasher::add_u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        hash_ ^= (v >> (8 * i)) & 0xFF;
        hash_ *= 0x100000001b3ULL;
    }
}

std::uint64_t state_hash(const CoreState& state) {
    Hasher h;
    h.add(state);
    return h.value();
}

}  // namespace zorv_core::scenario
