// The session model's remote presentation: each frame the remote aircraft
// sampled at the presentation delay with their trails, the remote spawns and
// events that fall due fired, and the queues that hold them until then.
#include <algorithm>
#include <iterator>

#include "zorv_client/state/basics/pose_math.hpp"
#include "zorv_client/state/bounds/state_limits.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/state/model/frame_lookups.hpp"
#include "zorv_client/state/presentation/adaptive_presentation_delay.hpp"
#include "zorv_client/state/presentation/remote_presentation.hpp"
#include "zorv_client/state/weapons/projectile_lookups.hpp"
#include "zorv_client/state/weapons/projectiles.hpp"
#include "zorv_client/state/weapons/remote_fire.hpp"

namespace zorv_client::state {

namespace {

using zorv_protocol::CombatWeaponKind;
using zorv_protocol::FixedVec3;
using zorv_protocol::ProjectileOutcomeKind;

// The newest positions kept of each presented remote aircraft.
constexpr std::size_t kPresentedTrailLength = 18;

bool is_impact(ProjectileOutcomeKind outcome) {
    return outcome == ProjectileOutcomeKind::aircraft_impact || outcome == ProjectileOutcomeKind::static_impact ||
           outcome == ProjectileOutcomeKind::terrain_impact;
}

}  // namespace

std::optional<presentation::RemotePresentationTraceReport> ClientState::update_remote_visual_aircraft_for_render(
    Duration frame_time, const RemoteAircraftPresentationConfig& settings) {
    remote_presentation_config = settings;
    presentation.config = settings;
    const std::optional<std::string> local_aircraft_id = my_aircraft_id_copy();
    AircraftMap presented = presentation.sample_remote_aircraft(tick, local_aircraft_id, frame_time, settings);

    std::erase_if(presented_trails, [&](const auto& entry) { return !presented.contains(entry.first); });
    for (const auto& [id, record] : presented) {
        std::vector<FixedVec3>& trail = presented_trails[id];
        if (trail.empty() || trail.back() != record.position) trail.push_back(record.position);
        if (trail.size() > kPresentedTrailLength) trail.erase(trail.begin(), trail.end() - kPresentedTrailLength);
    }
    remote_presented_aircraft = std::move(presented);

    const std::uint32_t render_tick = tick_age(tick, presentation::delay_ms_to_ticks(settings.delay_ms));

    // The spawns due: the front of the queue up to the first that is not.
    auto& spawns = pending_remote_projectile_spawns;
    const auto due_end = std::ranges::find_if(spawns, [&](const auto& spawn) { return spawn.tick > render_tick; });
    // The list keeps the newest kMaxLocalProjectiles shots of the orders and
    // passes over the older ones: the shooters of spawns older than those
    // are not sampled, the same projectiles made at a bounded cost however
    // many spawns fall due at once.
    std::vector<RemoteProjectileSpawnOrder> orders;
    std::size_t shots = 0;
    for (auto spawn = std::make_reverse_iterator(due_end); spawn != spawns.rend() && shots < kMaxLocalProjectiles;
         ++spawn) {
        if (auto shooter = presentation.sample_aircraft_at_tick(spawn->aircraft_id, spawn->tick)) {
            orders.push_back(
                remote_projectile_spawn_order(*shooter, spawn->weapon, spawn->shot_count, spawn->first_shot_index));
            shots += orders.back().origins.size();
        }
    }
    spawns.erase(spawns.begin(), due_end);
    std::ranges::reverse(orders);
    spawn_remote_projectile_orders(std::move(orders));

    std::vector<PendingRemotePresentationEvent> due;
    while (!pending_remote_presentation_events.empty() && pending_remote_presentation_events.front().tick() <= render_tick) {
        due.push_back(std::move(pending_remote_presentation_events.front()));
        pending_remote_presentation_events.pop_front();
    }
    FrameLookups lookups(*this);
    for (const PendingRemotePresentationEvent& event : due) fire_remote_presentation_event(event, lookups);
    lookups.finish();

    std::optional<presentation::RemotePresentationTraceReport> trace = std::move(presentation.trace_report);
    presentation.trace_report.reset();
    return trace;
}

void ClientState::fire_remote_presentation_event(const PendingRemotePresentationEvent& event,
                                                 FrameLookups& lookups) {
    using Event = PendingRemotePresentationEvent;
    if (const auto* smoke = std::get_if<Event::Smoke>(&event.value)) {
        if (auto p = aircraft_position_for_presentation_event(smoke->aircraft_id, smoke->tick)) {
            spawn_smoke_puff(*p, static_cast<SmokePuffKind>(smoke->smoke_kind), smoke->height_above_ground_mm);
        }
    } else if (const auto* crash = std::get_if<Event::Crash>(&event.value)) {
        const auto p = aircraft_position_for_presentation_event(crash->aircraft_id, crash->tick);
        if (!p) return;
        spawn_crash_plume_at(crash->aircraft_id, *p);
        if (my_aircraft() != nullptr) queue_cue(CombatFeedbackCueKind::AircraftCrashed, distance_from_local_aircraft(*p));
        const std::string* mine = my_aircraft_id();
        if (mine == nullptr || *mine != crash->aircraft_id) remove_aircraft_for_lifecycle(crash->aircraft_id, lookups);
    } else if (const auto* resolved = std::get_if<Event::ProjectileResolved>(&event.value)) {
        resolve_remote_projectile(resolved->signal, lookups);
    } else if (const auto* strike = std::get_if<Event::StructuralStrike>(&event.value)) {
        std::optional<FixedVec3> point = strike->strike.impact_point;
        if (!point) point = aircraft_position_for_presentation_event(strike->strike.aircraft_id, strike->tick);
        if (point) queue_cue(CombatFeedbackCueKind::StructuralCollision, distance_from_local_aircraft(*point));
    }
}

std::uint32_t ClientState::distance_from_local_aircraft(const FixedVec3& point) const {
    const zorv_protocol::AircraftSnapshot* local = my_aircraft();
    return local == nullptr ? 0 : distance_mm(local->position, point);
}

void ClientState::resolve_remote_projectile(const zorv_protocol::ProjectileResolvedSignal& signal,
                                            FrameLookups& lookups) {
    // A bomb's verdict is matched as on the immediate path, so that a bomb
    // the client already saw land explodes only once.
    if (signal.weapon == CombatWeaponKind::secondary) {
        apply_bomb_verdict(signal, lookups);
        return;
    }
    const bool impact = is_impact(signal.outcome) && signal.impact_point.has_value();
    const ProjectileImpact kind =
        signal.outcome == ProjectileOutcomeKind::aircraft_impact ? ProjectileImpact::aircraft : ProjectileImpact::surface;
    ProjectileLookups& projectiles = lookups.projectiles();
    if (LocalProjectile* in_flight = projectiles.first_in_flight(signal.aircraft_id, signal.weapon)) {
        if (!impact) {
            projectiles.remove(in_flight);
            return;
        }
        in_flight->previous_position = in_flight->position;
        in_flight->position = *signal.impact_point;
        in_flight->impact = kind;
        in_flight->linger_steps = kImpactLingerSteps;
    } else if (impact) {
        LocalProjectile p;
        p.owner_aircraft_id = signal.aircraft_id;
        p.origin = *signal.impact_point;
        p.previous_position = *signal.impact_point;
        p.position = *signal.impact_point;
        p.weapon = signal.weapon;
        p.impact = kind;
        p.linger_steps = kImpactLingerSteps;
        projectiles.add(std::move(p));
    }
}

void ClientState::queue_remote_event(PendingRemotePresentationEvent event) {
    // The front is due first: past the bound the newest event is the one not
    // queued, so that the events the presentation fires next are kept (were
    // the oldest dropped, more events than the queue holds within the delay
    // would push out each one before it fell due, and none would be shown).
    if (pending_remote_presentation_events.size() >= kMaxPendingRemoteEvents) return;
    if (!bound_remote_event(event)) return;
    pending_remote_presentation_events.push_back(std::move(event));
}

// The spawns of the ticks the presentation has not reached, each update's
// at most as many shots as a release keeps, fit the queue at the longest
// adaptive delay.
static_assert(kMaxPendingRemoteSpawns >=
              (presentation::delay_ms_to_ticks(presentation::AdaptivePresentationDelay::kCeilingMs) + 1) *
                  kMaxLocalProjectiles);

void ClientState::queue_remote_spawn(PendingRemoteProjectileSpawn spawn) {
    // The front is due first: past the bound the newest spawn is the one
    // not queued, so that the spawns the presentation releases next are
    // kept.
    if (pending_remote_projectile_spawns.size() >= kMaxPendingRemoteSpawns) return;
    pending_remote_projectile_spawns.push_back(std::move(spawn));
}

void ClientState::clear_remote_visual_aircraft_for_render() {
    remote_presented_aircraft.clear();
    presented_trails.clear();
    pending_remote_projectile_spawns.clear();
    pending_remote_presentation_events.clear();
}

void ClientState::set_remote_aircraft_presentation_config(std::optional<RemoteAircraftPresentationConfig> config) {
    remote_presentation_config = std::move(config);
    if (remote_presentation_config) presentation.config = *remote_presentation_config;
    else clear_remote_visual_aircraft_for_render();
}

void ClientState::set_presentation_trace_target(presentation::PresentationTraceTarget target) {
    presentation.trace_target = std::move(target);
    presentation.trace_resolved_aircraft_id.reset();
    presentation.trace_report.reset();
}

std::optional<zorv_protocol::FixedVec3> ClientState::aircraft_position_for_presentation_event(std::string_view aircraft_id,
                                                                                             std::uint32_t at_tick) const {
    if (auto sampled = presentation.sample_aircraft_at_tick(aircraft_id, at_tick)) return sampled->position;
    if (const auto it = remote_presented_aircraft.find(aircraft_id); it != remote_presented_aircraft.end()) {
        return it->second.position;
    }
    if (const zorv_protocol::AircraftSnapshot* record = aircraft_record(aircraft_id)) return record->position;
    return std::nullopt;
}

}  // namespace zorv_client::state
