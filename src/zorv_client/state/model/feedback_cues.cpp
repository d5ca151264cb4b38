// The session model's combat feedback: sound cues, the cockpit damage
// readouts with the kill window, the hit flash, event distances and the
// ground-contact cue.
#include <algorithm>
#include <cmath>

#include "zorv_client/state/basics/attribution.hpp"
#include "zorv_client/state/basics/pose_math.hpp"
#include "zorv_client/state/basics/text_join.hpp"
#include "zorv_client/state/bounds/session_bounds.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::state {

using zorv_protocol::AircraftSnapshot;

namespace {

// A hit joins the running total of its readout when it comes at most this many ticks after the
// last one, so steady fire adds up and a pause starts a new count.
constexpr std::uint32_t kDamageSumWindowTicks = 30;
constexpr std::uint32_t kKillWindowTicks = 180;
constexpr std::int32_t kGroundClearMm = 5'000;
constexpr std::string_view kGroundContactTraceVariable = "ZORV_GROUND_CONTACT_AUDIO_TRACE";

// Tests the room left before adding, so a total that would wrap past zero stays at the maximum
// instead.
std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) { return b > UINT32_MAX - a ? UINT32_MAX : a + b; }

// Rounded half away from zero and held within 0 .. limit.
std::uint64_t round_clamped(double value, double limit) {
    // The clamp comes before the cast because converting a double outside the integer's range is
    // undefined in C++.
    return static_cast<std::uint64_t>(std::clamp(std::round(value), 0.0, limit));
}

const char* bit(bool b) { return b ? "1" : "0"; }

}  // namespace

// ------------------------------------------------------------ distances

std::optional<std::uint32_t> ClientState::audio_distance_from_local_aircraft_to_aircraft(
    std::string_view aircraft_id) const {
    const AircraftSnapshot* own = my_aircraft();
    const AircraftSnapshot* other = aircraft_record(aircraft_id);
    // Both ends are authoritative records, not the presented ones; if either is absent the
    // distance is unknown, which differs from a distance of 0.
    if (own == nullptr || other == nullptr) return std::nullopt;
    return distance_mm(own->position, other->position);
}

// ------------------------------------------------------------ damage readouts

void ClientState::apply_damage_applied_feedback(const zorv_protocol::DamageAppliedEvent& event,
                                                const std::optional<std::string>& local_aircraft_id,
                                                TickCueFlags& flags, std::string_view phase) {
    // Null for a source that is not an aircraft. Such damage is named "world" and can flash the
    // screen, but it never queues a hit cue.
    const auto* source_aircraft = std::get_if<zorv_protocol::DamageSource::Aircraft>(&event.source.value);
    const std::string_view source = source_aircraft ? std::string_view(source_aircraft->aircraft_id) : "world";
    if (diagnostics.switched_on(kAttributionTraceVariable)) {
        const std::string t = std::to_string(tick), amount = std::to_string(event.amount);
        trace_client_attribution(diagnostics, phase,
                                 {{"tick", t},
                                  {"source_aircraft_id", source},
                                  {"source_account_id", format_optional_u64(event.source_account_id)},
                                  {"target_aircraft_id", event.target_aircraft_id},
                                  {"target_account_id", format_optional_u64(event.target_account_id)},
                                  {"amount", amount},
                                  {"local_aircraft_id",
                                   local_aircraft_id ? std::string_view(*local_aircraft_id) : "none"}});
    }
    // Set before the local checks, so damage between two other aircraft also replaces the notice.
    set_notice(cat(shown_part(source), " damaged ", shown_part(event.target_aircraft_id)));
    if (!local_aircraft_id) return;

    // The window runs from the last kill that extend_damage_feedback_for_kill stamped. A hit
    // inside it is held until the window's end: with a kill at tick 1000, a hit at 1020 gets a
    // hold of 180 - 20 = 160, and outside the window the hold is 0.
    const bool window_open = damage_feedback_tick && tick_age(tick, *damage_feedback_tick) < kKillWindowTicks;
    const std::uint32_t hold = window_open ? kKillWindowTicks - tick_age(tick, *damage_feedback_tick) : 0;
    const auto updated = [&](const std::optional<DamageFeedback>& before, DamageFeedbackDirection direction) {
        // The age is taken from the last hit, not the first, so the sum can run on as long as no
        // gap exceeds the limit. Hits of 10 at tick 100 and 15 at tick 130 show 25; another at
        // tick 161 is 31 ticks late and starts afresh.
        const bool sums = before && tick_age(tick, before->last_tick) <= kDamageSumWindowTicks;
        return DamageFeedback{sums ? saturating_add(before->damage_total, event.amount) : event.amount, tick, hold,
                              direction};
    };

    // Being the target is tested first, so damage the player's aircraft does to itself counts as
    // incoming only.
    if (event.target_aircraft_id == *local_aircraft_id) {
        // A hit of amount 0 leaves the readout and its last tick alone, yet still flashes and may
        // sound.
        if (event.amount != 0) {
            incoming_damage_feedback = updated(incoming_damage_feedback, DamageFeedbackDirection::Incoming);
        }
        // The flag lasts for one update, so several hits taken in it make one sound. Hits dealt
        // have their own flag below and can sound in the same update.
        if (source_aircraft != nullptr && !flags.own_damage_cue_queued) {
            queue_cue(CombatFeedbackCueKind::Hit);
            flags.own_damage_cue_queued = true;
        }
        damage_flash_ticks = kDamageFlashTicks;
    } else if (source_aircraft != nullptr && source_aircraft->aircraft_id == *local_aircraft_id) {
        if (event.amount != 0) {
            outgoing_damage_feedback = updated(outgoing_damage_feedback, DamageFeedbackDirection::Outgoing);
        }
        if (!flags.hit_cue_queued) {
            queue_cue(CombatFeedbackCueKind::Hit);
            flags.hit_cue_queued = true;
        }
    }
}

void ClientState::extend_damage_feedback_for_kill() {
    const bool window_open = damage_feedback_tick && tick_age(tick, *damage_feedback_tick) < kKillWindowTicks;
    // Within an open window only the time since the last kill is added, so kills restart the
    // window rather than stack it. A readout from tick 1020 with hold 160 reaches 1180; a second
    // kill at 1050 adds 50, and 1020 + 210 = 1230 is again 180 ticks after the kill.
    const std::uint32_t bonus = window_open ? tick_age(tick, *damage_feedback_tick) : kKillWindowTicks;
    for (auto* readout : {&incoming_damage_feedback, &outgoing_damage_feedback}) {
        // A readout that has already faded is not extended, or a kill would bring back an old
        // total.
        if (*readout && damage_feedback_visible(**readout, tick)) {
            (*readout)->hold_ticks = saturating_add((*readout)->hold_ticks, bonus);
        }
    }
    // Moved only after the bonus is worked out, since the bonus is measured from the previous
    // kill.
    damage_feedback_tick = tick;
}

// ------------------------------------------------------------ ground contact

// The ground-contact memory of one aircraft; a cue (and the trace line) for
// the player's aircraft only.
void ClientState::ground_contact_step(std::string_view id, const zorv_protocol::AircraftSnapshot& record,
                                      GroundContactAudioState& memory, const std::string* local_id) {
    const std::uint8_t mask = record.ground_contact_probe_mask;
    const bool latched_before = memory.latched;
    // The latch opens only with no probe touching and 5 m of height, so a bounce on landing does
    // not sound a second time.
    const bool reset_latch = mask == 0 && record.height_above_ground_mm >= kGroundClearMm;
    if (reset_latch) memory.latched = false;
    if (local_id != nullptr && *local_id == id) {
        const bool latched_after_reset = memory.latched;
        // The two forward probes are bits 0 and 1.
        const auto newly_active_forward = static_cast<std::uint8_t>(mask & ~memory.previous_mask & 3u);
        // Needs a forward probe that was clear at the last step: a mask going from 0 to 1 gives 1
        // and sounds, while staying at 1, or gaining only bit 2, gives 0.
        const bool queued = newly_active_forward != 0 && !memory.latched;
        if (queued) {
            queue_cue(CombatFeedbackCueKind::GroundContact);
            memory.latched = true;
        }
        if (diagnostics.switched_on(kGroundContactTraceVariable)) {
            const double vx = record.linear_velocity.x, vy = record.linear_velocity.y;
            const auto speed_2d = round_clamped(std::sqrt(vx * vx + vy * vy), 2'147'483'647.0);
            diagnostics.error_line(cat(
                "ground_contact_audio_trace tick=", tick, " aircraft=", id, " prev_mask=",
                unsigned{memory.previous_mask}, " current_mask=", unsigned{mask}, " newly_active_forward=",
                unsigned{newly_active_forward}, " latched_before=", bit(latched_before), " reset_latch=",
                bit(reset_latch), " latched_after_reset=", bit(latched_after_reset), " queued=", bit(queued),
                " latched_after=", bit(memory.latched), " agl_mm=", record.height_above_ground_mm,
                " velocity_mmps=", record.linear_velocity.x, ",", record.linear_velocity.y, ",",
                record.linear_velocity.z, " speed_2d_mmps=", speed_2d, " engine_spool_milli=",
                record.engine_spool_power_milli, " ignition=", bit(record.ignition_on),
                " throttle=", record.controls.throttle, "\n"));
        }
    }
    // Stored for every aircraft, not just the player's, so if the player's aircraft changes, its
    // next step compares against its own latest contacts.
    memory.previous_mask = mask;
}

bool ClientState::walk_ground_contact_audio(IdWalk& walk, SliceBudget& budget) {
    // Looked up anew on each slice, so no pointer into the state is kept between slices.
    const std::string* local_id = my_aircraft_id();
    return walk_beside(aircraft, ground_contact_audio, walk, budget,
                       [&](const std::string& id, const zorv_protocol::AircraftSnapshot& record, auto found, auto hint) {
                           // An aircraft without a memory gets a default one, placed by the hint
                           // the walk supplies.
                           if (found == ground_contact_audio.end())
                               found = ground_contact_audio.emplace_hint(hint, id, GroundContactAudioState{});
                           ground_contact_step(id, record, found->second, local_id);
                       });
}

void ClientState::process_local_ground_contact_audio() {
    IdWalk walk;
    // With the largest possible budget the walk is meant to finish in this one call, so its result
    // is not read.
    SliceBudget whole(SIZE_MAX);
    walk_ground_contact_audio(walk, whole);
}

bool ClientState::walk_ground_contact_audio(std::span<const std::string_view> ids, ListedWalk& walk,
                                            SliceBudget& budget) {
    const std::string* local_id = my_aircraft_id();
    return each_record(ids, walk.at, budget, [&](std::string_view id) {
        const auto* record = aircraft_record(id);
        // A listed id without a record is passed over and gets no memory.
        if (record == nullptr) return;
        auto entry = ground_contact_audio.find(id);
        // The key is copied into a string of its own, because the listed ids are only views and
        // the memory outlives them.
        if (entry == ground_contact_audio.end())
            entry = ground_contact_audio.emplace(std::string(id), GroundContactAudioState{}).first;
        ground_contact_step(id, *record, entry->second, local_id);
    });
}

void ClientState::process_local_ground_contact_audio(std::span<const std::string_view> ids) {
    ListedWalk walk;
    SliceBudget whole(SIZE_MAX);
    walk_ground_contact_audio(ids, walk, whole);
}

// Takes present contacts as already known, without a cue. An aircraft standing with mask 3 is
// seeded latched with previous mask 3, so its next step finds 3 & ~3 = 0 new probes and stays
// silent.
bool ClientState::walk_seeding_ground_contact_audio(IdWalk& walk, SliceBudget& budget) {
    return walk_beside(aircraft, ground_contact_audio, walk, budget,
                       [&](const std::string& id, const zorv_protocol::AircraftSnapshot& record, auto found, auto hint) {
                           const std::uint8_t mask = record.ground_contact_probe_mask;
                           const GroundContactAudioState seeded{mask != 0, mask};
                           // Unlike the stepping walk, this overwrites a memory that exists,
                           // dropping its old latch and mask.
                           if (found == ground_contact_audio.end()) ground_contact_audio.emplace_hint(hint, id, seeded);
                           else found->second = seeded;
                       });
}

void ClientState::seed_ground_contact_audio() {
    IdWalk walk;
    SliceBudget whole(SIZE_MAX);
    walk_seeding_ground_contact_audio(walk, whole);
}

}  // namespace zorv_client::state
