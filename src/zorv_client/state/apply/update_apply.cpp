// Update frames applied to the session model: the dispatch, full snapshots,
// compact movement updates, and what they share with the tick update (the
// authority gap of the player's aircraft, the explicit-removal test, the
// static identity from the roster, lifecycle removal and the reset).
#include <algorithm>

#include "zorv_client/state/apply/update_application.hpp"
#include "zorv_client/state/apply/update_steps.hpp"
#include "zorv_client/state/basics/attribution.hpp"
#include "zorv_client/state/basics/text_join.hpp"
#include "zorv_client/state/bounds/session_bounds.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::state {

using zorv_protocol::AircraftSnapshot;
using zorv_protocol::AuthoritativeEvent;

PresentationUpdateReport ClientState::apply_update_frame_with_terrain(zorv_protocol::UpdateDownlinkFrame frame) {
    UpdateApplication whole(*this, std::move(frame));
    whole.advance(SIZE_MAX);
    return whole.frame_report();
}

// ------------------------------------------------------------ static identity

namespace {

// Views into the member that gives it, which outlives its use.
struct StaticIdentity {
    std::string_view pilot_id;
    std::string_view profile_id;
};

// The roster decides who flies an aircraft and with which profile: a member
// with an aircraft on side "side_a" or "side_b".
std::optional<StaticIdentity> identity_given_by(const zorv_protocol::SessionMemberSnapshot& member) {
    if (!member.aircraft_id || !member.side_id) return std::nullopt;
    if (*member.side_id == "side_a") return StaticIdentity{member.player_id, "aircraft/type_a"};
    if (*member.side_id == "side_b") return StaticIdentity{member.player_id, "aircraft/type_b"};
    return std::nullopt;
}

void apply_identity(AircraftSnapshot& record, const StaticIdentity& identity) {
    apply_static_aircraft_identity(record, identity.pilot_id, zorv_protocol::AircraftType::launch, identity.profile_id);
}

}  // namespace

void apply_static_aircraft_identity(AircraftSnapshot& record, std::string_view pilot_id,
                                    zorv_protocol::AircraftType type, std::string_view profile_id) {
    record.pilot_id.assign(pilot_id);
    record.aircraft_type = type;
    record.aircraft_profile_id.assign(profile_id);
}

void ClientState::reconcile_aircraft_static_identity_from_members() {
    IdMap<StaticIdentity> identities;
    for (const auto& [player_id, member] : members) {
        if (auto identity = identity_given_by(member)) identities.insert_or_assign(*member.aircraft_id, *identity);
    }
    for (auto& [id, record] : aircraft) {
        const auto it = identities.find(id);
        if (it == identities.end()) continue;
        apply_identity(record, it->second);
        presentation.reconcile_aircraft_static_identity(record);
        if (const auto presented = remote_presented_aircraft.find(id); presented != remote_presented_aircraft.end()) {
            presented->second.pilot_id = record.pilot_id;
            presented->second.aircraft_type = record.aircraft_type;
            presented->second.aircraft_profile_id = record.aircraft_profile_id;
        }
    }
}

// ------------------------------------------------------------ authority gap

void ClientState::refresh_local_aircraft_authority_gap(const AircraftSnapshot* previous, bool explicitly_removed) {
    const auto clear_both = [&] {
        last_authoritative_local_aircraft.reset();
        local_authority_gap_started_tick.reset();
    };
    if (const AircraftSnapshot* current = my_aircraft()) {
        last_authoritative_local_aircraft = *current;
        local_authority_gap_started_tick.reset();
        return;
    }
    if (explicitly_removed) {
        clear_both();
        return;
    }
    if (previous != nullptr) {
        last_authoritative_local_aircraft = *previous;
        if (!local_authority_gap_started_tick) local_authority_gap_started_tick = tick;
        if (tick_age(tick, *local_authority_gap_started_tick) > kAuthorityGapTicks) clear_both();
        return;
    }
    if (!local_authority_gap_started_tick || !last_authoritative_local_aircraft ||
        tick_age(tick, *local_authority_gap_started_tick) > kAuthorityGapTicks) {
        clear_both();
    }
}

namespace {

bool same_id(const std::optional<std::string>& a, std::string_view b) { return a && *a == b; }

// An event or lifecycle signal that takes the player's aircraft out: its
// despawn or crash, the local player's fatality, or (an event) any reset.
template <class Record>
bool exit_of_local_aircraft(const std::optional<std::string>& local_aircraft_id,
                            const std::optional<std::string>& local_player_id, const Record& record) {
    using namespace zorv_protocol;
    return std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, AircraftDespawnedEvent> || std::is_same_v<T, AircraftCrashedEvent>)
                return same_id(local_aircraft_id, e.aircraft_id);
            else if constexpr (std::is_same_v<T, FatalityRecordedEvent>)
                return same_id(local_player_id, e.player_id);
            else return std::is_same_v<T, SessionResetEvent>;
        },
        record.value);
}

}  // namespace

bool removes_local_aircraft(const std::optional<std::string>& local_aircraft_id,
                            const std::optional<std::string>& local_player_id, const AuthoritativeEvent& event) {
    return exit_of_local_aircraft(local_aircraft_id, local_player_id, event);
}

bool removes_local_aircraft(const std::optional<std::string>& local_aircraft_id,
                            const std::optional<std::string>& local_player_id,
                            const zorv_protocol::LifecycleSignal& signal) {
    return exit_of_local_aircraft(local_aircraft_id, local_player_id, signal);
}

bool removes_local_aircraft(const std::optional<std::string>& local_player_id,
                            const zorv_protocol::IdentitySignal& signal) {
    return signal.change() == zorv_protocol::IdentitySignal::Change::member_left &&
           same_id(local_player_id, signal.member().player_id);
}

// ------------------------------------------------------------ removal and reset

bool ClientState::remove_aircraft_for_lifecycle(std::string_view aircraft_id, FrameLookups& lookups) {
    lookups.pilots().unbind(aircraft_id, [&](const AircraftPilots::Pilot& pilot) {
        const std::string tick_text = std::to_string(tick);
        trace_client_attribution(diagnostics, "clear_member_aircraft_binding",
                                 {{"tick", tick_text},
                                  {"player_id", pilot.member->player_id},
                                  {"callsign", pilot.member->callsign},
                                  {"aircraft_id", aircraft_id}});
    });
    const auto erase = [&](auto& map) {
        if (const auto it = map.find(aircraft_id); it != map.end()) map.erase(it);
    };
    erase(aircraft);
    erase(aircraft_update_ticks);
    erase(aircraft_trails);
    erase(remote_presented_aircraft);
    erase(presented_trails);
    erase(remote_fire_counts);
    erase(ground_contact_audio);
    erase(smoke_emitters);
    lookups.drop_queued_of(aircraft_id);
    return presentation.remove_aircraft_history(aircraft_id);
}

std::uint32_t ClientState::clear_session_aircraft_state_for_reset() {
    clear_damage_feedback();
    aircraft.clear();
    aircraft_update_ticks.clear();
    aircraft_trails.clear();
    remote_presented_aircraft.clear();
    presented_trails.clear();
    remote_fire_counts.clear();
    ground_contact_audio.clear();
    smoke_emitters.clear();
    pending_remote_projectile_spawns.clear();
    pending_remote_presentation_events.clear();
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(presentation.histories.size(), UINT32_MAX));
    presentation.histories.clear();
    return n;
}

// ------------------------------------------------------------ shared steps

std::optional<AircraftSnapshot> ClientState::previous_local_aircraft() const {
    const AircraftSnapshot* record = local_aircraft_for_presence();
    return record ? std::optional<AircraftSnapshot>(*record) : std::nullopt;
}

void ClientState::refresh_local_crash_tick() {
    const AircraftSnapshot* own = my_aircraft();
    if (own != nullptr && own->status.crashed) {
        if (!local_crash_tick) local_crash_tick = tick;
    } else {
        local_crash_tick.reset();
    }
}

void ClientState::clear_damage_feedback_when_damage_ends(const std::optional<AircraftSnapshot>& previous) {
    if (!previous || !previous->status.damage_present) return;
    const AircraftSnapshot* now = aircraft_record(previous->aircraft_id);
    if (now != nullptr && !now->status.damage_present) clear_damage_feedback();
}

void ClientState::seed_ground_contact_audio() {
    ground_contact_audio.clear();
    for (const auto& [id, record] : aircraft) {
        const std::uint8_t mask = record.ground_contact_probe_mask;
        ground_contact_audio.emplace(id, GroundContactAudioState{mask != 0, mask});
    }
}

void add_history_removals(PresentationUpdateReport& report, HistoryRemoval reason, std::uint32_t n) {
    const auto add = [n](std::uint32_t& counter) {
        counter = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{counter} + n, UINT32_MAX));
    };
    add(report.expired_histories);
    if (reason == HistoryRemoval::lifecycle) {
        add(report.histories_expired_lifecycle_removed);
        add(report.history_removed_lifecycle);
    } else {
        add(report.histories_expired_session_reset);
        add(report.history_removed_session_reset);
    }
}

void ClientState::apply_session_reset_event(const zorv_protocol::SessionResetEvent& reset,
                                            PresentationUpdateReport& report, bool feed_line, FrameLookups& lookups) {
    // The queues are emptied below: the counts noted for them would name
    // the entries queued after.
    lookups.finish();
    ++session_reset_count;  // wraps
    std::string text = "session reset: " + reset.reason;
    if (feed_line) {
        push_message_feed_entry(cat("session-reset:", tick, ":", reset.reason),
                                static_cast<std::uint8_t>(MessageFeedKind::game), kNonChatChannel, text);
    }
    set_notice(text);
    reset_local_prediction();
    add_history_removals(report, HistoryRemoval::session_reset, clear_session_aircraft_state_for_reset());
}

void ClientState::apply_despawn(std::string_view aircraft_id, const std::optional<std::string>& local_aircraft_id,
                                PresentationUpdateReport& report, FrameLookups& lookups) {
    if (ignition_prompt_aircraft_id == aircraft_id) ignition_prompt_aircraft_id.reset();
    if (same_id(local_aircraft_id, aircraft_id)) clear_damage_feedback();
    if (remove_aircraft_for_lifecycle(aircraft_id, lookups)) {
        add_history_removals(report, HistoryRemoval::lifecycle, 1);
    }
}

// ------------------------------------------------------------ events and end

void ClientState::apply_update_event(const AuthoritativeEvent& event, const UpdateEventContext& c) {
    std::visit(
        [&](const auto& e) {
            using namespace zorv_protocol;
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, ControlInputAppliedEvent>) {
                if (same_id(local_player_id, e.player_id)) record_local_input_ack(e.aircraft_id, e.input_seq);
            } else if constexpr (std::is_same_v<T, AircraftDespawnedEvent>) {
                apply_despawn(e.aircraft_id, c.local_aircraft_id, c.report, c.lookups);
            } else if constexpr (std::is_same_v<T, DamageAppliedEvent>) {
                apply_damage_applied_feedback(e, c.local_aircraft_id, c.flags, c.damage_phase);
            } else if constexpr (std::is_same_v<T, SessionResetEvent>) {
                apply_session_reset_event(e, c.report, c.reset_feed_line, c.lookups);
            }
        },
        event.value);
}

void ClientState::end_update(FrameLookups& lookups, bool explicitly_removed) {
    lookups.finish();
    refresh_local_crash_tick();
    sync_ignition_prompt_aircraft();
    if (explicitly_removed) {
        refresh_local_aircraft_authority_gap(nullptr, true);
        refresh_cockpit_power_state();
    }
}

// ------------------------------------------------------------ snapshot

PresentationUpdateReport ClientState::apply_snapshot(zorv_protocol::SessionSnapshot s) {
    UpdateApplication whole(*this, {std::move(s)});
    whole.advance(SIZE_MAX);
    return whole.report();
}

bool ClientState::advance_snapshot(SnapshotProgress& p, SliceBudget& budget) {
    using Phase = SnapshotProgress::Phase;
    auto& s = p.snapshot;
    switch (p.phase) {
        case Phase::begin:
            if (!budget.take()) return false;
            p.previous = previous_local_aircraft();
            clear_damage_feedback();
            effects_sync.current = false;
            keep_session_id(session_id, std::move(s.session_id));
            tick = s.tick;
            world = std::move(s.world);
            bound_world(world);
            // Past the bounds the first records sent are kept (the player's own
            // member and aircraft wherever they stand: the member's last that
            // fits first, found by its id whether the list kept it or not).
            members.clear();
            if (local_player_id)
                if (auto own = s.members.last_fitting(*local_player_id))
                    keep_member(members, std::move(*own), local_player_id);
            p.phase = Phase::members;
            [[fallthrough]];
        case Phase::members:
            if (!each_record(s.members, p.at, budget,
                             [&](auto& m) { keep_member(members, std::move(m), local_player_id); }))
                return false;
            member_stats.clear();
            p.phase = Phase::scores;
            [[fallthrough]];
        case Phase::scores:
            if (!each_record(s.signaling.member_stats, p.at, budget,
                             [&](auto& m) { keep_member_stats(member_stats, std::move(m), local_player_id); }))
                return false;
            p.phase = Phase::aircraft_begin;
            [[fallthrough]];
        case Phase::aircraft_begin:
            if (!budget.take()) return false;
            p.install.emplace(aircraft, s.aircraft, my_aircraft_id_copy());
            p.phase = Phase::aircraft;
            [[fallthrough]];
        case Phase::aircraft:
            if (!each_index(s.aircraft.size(), p.at, budget,
                            [&](std::size_t i) { p.install->put(aircraft, s.aircraft, i); }))
                return false;
            p.phase = Phase::tail;
            [[fallthrough]];
        case Phase::tail:
            if (!budget.take()) return false;
            break;
        case Phase::done:
            return true;
    }

    if (diagnostics.switched_on(kAttributionTraceVariable)) {
        const std::string t = std::to_string(tick), m = std::to_string(members.size()),
                          a = std::to_string(aircraft.size());
        const std::string* own = my_aircraft_id();
        trace_client_attribution(diagnostics, "snapshot",
                                 {{"tick", t},
                                  {"members", m},
                                  {"aircraft", a},
                                  {"local_player_id", local_player_id ? std::string_view(*local_player_id) : "none"},
                                  {"local_aircraft_id", own ? std::string_view(*own) : "none"}});
    }

    reconcile_aircraft_static_identity_from_members();
    aircraft_update_ticks.clear();
    for (const auto& [id, record] : aircraft) aircraft_update_ticks.emplace(id, tick);
    refresh_trails_from_aircraft();
    local_projectiles.clear();
    bomb_impact_decals.clear();
    unconfirmed_bomb_impacts.clear();
    reset_local_prediction();
    clear_remote_visual_aircraft_for_render();
    smoke_emitters.clear();
    smoke_puffs.clear();
    crash_plumes.clear();
    structural_contact_keys.clear();
    seed_ground_contact_audio();
    refresh_local_crash_tick();
    refresh_local_aircraft_authority_gap(p.previous ? &*p.previous : nullptr, false);
    refresh_cockpit_power_state();
    sync_ignition_prompt_aircraft();
    rebaseline_remote_fire_counts();
    sync_primary_ammo_prediction();
    local_projectile_step_accumulator = Duration{0};
    set_notice("authoritative snapshot received");
    p.report = presentation.observe_authoritative_aircraft(tick, my_aircraft_id_copy(), aircraft);
    p.phase = Phase::done;
    return true;
}

// ------------------------------------------------------------ movement update

namespace {

zorv_protocol::FixedVec3 vec(const zorv_protocol::CompactVec3& v) { return {v[0], v[1], v[2]}; }

// The moving fields of the compact record over the full one.
void merge_movement(AircraftSnapshot& record, const zorv_protocol::AircraftMovementSnapshot& m) {
    record.position = vec(m.position);
    if (m.orientation) {
        const auto& o = *m.orientation;
        record.orientation = zorv_protocol::AircraftOrientationBasis{vec(o[0]), vec(o[1]), vec(o[2])};
    } else {
        record.orientation.reset();
    }
    record.attitude = {m.attitude[0], m.attitude[1], m.attitude[2]};
    record.linear_velocity = vec(m.linear_velocity);
    record.angular_velocity = {m.angular_velocity[0], m.angular_velocity[1], m.angular_velocity[2]};
    record.controls = m.controls;
    record.height_above_ground_mm = m.height_above_ground_mm;
    record.ground_contact_probe_mask = m.ground_contact_probe_mask;
    record.status = m.status_bits();
    record.primary_fire_count = m.primary_fire_count;
    record.primary_ammo_remaining = m.primary_ammo_remaining;
    record.secondary_release_count = m.secondary_release_count;
    record.fuel_remaining_milli = m.fuel_remaining_milli;
    record.bombs_remaining = m.bombs_remaining;
    record.ignition_on = m.ignition_on;
    record.engine_spool_power_milli = m.engine_spool_power_milli;
    record.applied_input_seq = m.applied_input_seq;
}

// The record a movement update is merged over: the known one, or a fresh
// one flown by its member (the aircraft's id as pilot when none flies it).
AircraftSnapshot movement_base_record(const AircraftSnapshot* known, const std::string& aircraft_id,
                                      const AircraftPilots& pilots) {
    if (known) return *known;
    AircraftSnapshot fresh;
    fresh.aircraft_id = aircraft_id;
    const AircraftPilots::Pilot* pilot = pilots.first_flying(aircraft_id);
    fresh.pilot_id = pilot ? *pilot->player_id : aircraft_id;
    fresh.aircraft_profile_id = "aircraft/type_a";
    fresh.aircraft_type = zorv_protocol::AircraftType::launch;
    fresh.is_spawned = true;
    return fresh;
}

// The pilot, side and profile that the member flying the aircraft gives it.
void reconcile_static_identity(AircraftSnapshot& record, const AircraftPilots& pilots) {
    if (const AircraftPilots::Pilot* pilot = pilots.first_flying(record.aircraft_id))
        if (const auto identity = identity_given_by(*pilot->member)) apply_identity(record, *identity);
}

}  // namespace

PresentationUpdateReport ClientState::apply_movement_update(zorv_protocol::SessionMovementUpdate u,
                                                            bool live_effects) {
    UpdateApplication whole(*this, {std::move(u)}, live_effects);
    whole.advance(SIZE_MAX);
    return whole.report();
}

bool ClientState::advance_movement(MovementProgress& p, SliceBudget& budget) {
    using Phase = MovementProgress::Phase;
    const QuietScope quiet(quiet_, !p.live_effects);
    auto& u = p.update;
    switch (p.phase) {
        case Phase::begin:
            if (!budget.take()) return false;
            p.previous = previous_local_aircraft();
            p.local_id = my_aircraft_id_copy();
            p.changed.reserve(std::min(u.aircraft.size(), kMaxSessionAircraft));
            p.phase = Phase::scan_events;
            [[fallthrough]];
        case Phase::scan_events:
            if (!each_record(u.events, p.at, budget, [&](const AuthoritativeEvent& event) {
                    p.explicitly_removed =
                        p.explicitly_removed || removes_local_aircraft(p.local_id, local_player_id, event);
                }))
                return false;
            p.phase = Phase::entries;
            [[fallthrough]];
        case Phase::entries:
            if (!each_record(u.aircraft, p.at, budget, [&](const zorv_protocol::AircraftMovementSnapshot& m) {
                    movement_entry(m, u.tick, p);
                }))
                return false;
            p.phase = Phase::effects;
            [[fallthrough]];
        case Phase::effects:
            if (!budget.take()) return false;
            movement_effects(p);
            p.event_local_id = my_aircraft_id_copy();
            p.phase = Phase::events;
            [[fallthrough]];
        case Phase::events:
            if (!each_record(u.events, p.at, budget, [&](const AuthoritativeEvent& event) {
                    apply_update_event(event, {p.event_local_id, p.report, p.flags, p.lookups,
                                               "damage_applied_movement_event", false});
                }))
                return false;
            p.phase = Phase::tail;
            [[fallthrough]];
        case Phase::tail:
            if (!budget.take()) return false;
            break;
        case Phase::done:
            return true;
    }

    end_update(p.lookups, p.explicitly_removed);
    p.phase = Phase::done;
    return true;
}

void ClientState::movement_entry(const zorv_protocol::AircraftMovementSnapshot& m, std::uint32_t update_tick,
                                 MovementProgress& p) {
    if (const auto it = aircraft_update_ticks.find(m.aircraft_id);
        it != aircraft_update_ticks.end() && it->second >= update_tick) {
        p.stale = saturating_increment(p.stale);
        return;
    }
    const auto known = aircraft.find(m.aircraft_id);
    if (known == aircraft.end() && (aircraft.size() >= kMaxSessionAircraft || !id_fits(m.aircraft_id))) {
        p.stale = saturating_increment(p.stale);
        return;
    }
    // Built by the first entry that needs it: an update without one
    // leaves the roster unwalked.
    const AircraftPilots& pilots = p.lookups.pilots();
    AircraftSnapshot record =
        movement_base_record(known == aircraft.end() ? nullptr : &known->second, m.aircraft_id, pilots);
    merge_movement(record, m);
    reconcile_static_identity(record, pilots);
    aircraft_update_ticks.insert_or_assign(m.aircraft_id, update_tick);
    p.changed.push_back(record);
    if (known == aircraft.end()) aircraft.emplace(m.aircraft_id, std::move(record));
    else known->second = std::move(record);
}

void ClientState::movement_effects(MovementProgress& p) {
    auto& u = p.update;
    const bool live_effects = p.live_effects;
    const std::optional<std::string> local_id = my_aircraft_id_copy();
    PresentationUpdateReport& report = p.report;
    report = p.changed.empty() ? presentation.report(u.tick, false, 0, local_id, 0, 0, 0, std::nullopt)
                               : presentation.observe_partial_aircraft_delta(u.tick, local_id, p.changed);
    report.dropped_stale_samples = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{report.dropped_stale_samples} + p.stale, UINT32_MAX));

    keep_session_id(session_id, std::move(u.session_id));
    tick = std::max(tick, u.tick);
    // The effect memories look at the carried aircraft only, when they are
    // up to date with every other one; otherwise at every aircraft.
    const bool only_changed = effects_sync.current && effects_sync.own_id == local_id;
    std::vector<std::string_view> changed_ids;
    if (only_changed) {
        changed_ids.reserve(p.changed.size() + 1);
        for (const AircraftSnapshot& record : p.changed) changed_ids.push_back(record.aircraft_id);
        std::ranges::sort(changed_ids);
    }
    if (live_effects) {
        if (!only_changed) {
            process_local_ground_contact_audio();
        } else if (local_id && !std::ranges::binary_search(changed_ids, std::string_view(*local_id))) {
            // The player's aircraft is looked at on every update, carried or not.
            std::vector<std::string_view> with_own = changed_ids;
            with_own.push_back(*local_id);
            process_local_ground_contact_audio(with_own);
        } else {
            process_local_ground_contact_audio(changed_ids);
        }
    }
    if (only_changed) refresh_trails_from_aircraft(changed_ids);
    else refresh_trails_from_aircraft();
    if (live_effects && only_changed) process_remote_fire_deltas(changed_ids);
    else if (live_effects) process_remote_fire_deltas();
    refresh_local_aircraft_authority_gap(p.previous ? &*p.previous : nullptr, p.explicitly_removed);
    clear_damage_feedback_when_damage_ends(p.previous);
    refresh_cockpit_power_state();
    sync_primary_ammo_prediction();
    if (live_effects && only_changed) step_smoke_effects(changed_ids);
    else if (live_effects) step_smoke_effects();
    if (live_effects) effects_sync = {true, local_id};
    else effects_sync.current = false;
    if (damage_flash_ticks > 0) --damage_flash_ticks;
}

}  // namespace zorv_client::state
