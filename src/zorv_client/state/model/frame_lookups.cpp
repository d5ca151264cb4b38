#include "zorv_client/state/model/frame_lookups.hpp"

#include "zorv_client/state/bounds/session_bounds.hpp"

namespace zorv_client::state {

const SideNames& FrameLookups::sides() {
    if (!sides_) sides_.emplace(state_.world.sides);
    return *sides_;
}

AircraftPilots& FrameLookups::pilots() {
    if (!pilots_) pilots_.emplace(state_.members);
    return *pilots_;
}

ProjectileLookups& FrameLookups::projectiles() {
    if (!projectiles_) projectiles_.emplace(state_.local_projectiles, state_.unconfirmed_bomb_impacts);
    return *projectiles_;
}

const IdMap<StaticIdentity>& FrameLookups::static_identities() {
    if (!static_identities_) static_identities_.emplace(state::static_identities(state_.members));
    return *static_identities_;
}

void FrameLookups::drop_queued_of(std::string_view aircraft_id) {
    // Nothing is queued for an aircraft whose id the state never keeps.
    if (!id_fits(aircraft_id)) return;
    // A later removal of the same aircraft covers what was queued since.
    const std::pair queued{state_.pending_remote_presentation_events.size(),
                           state_.pending_remote_projectile_spawns.size()};
    if (const auto it = dropped_.find(aircraft_id); it != dropped_.end()) it->second = queued;
    else dropped_.emplace(aircraft_id, queued);
}

namespace {

std::string_view queued_aircraft(const PendingRemotePresentationEvent& event) { return event.aircraft_id(); }
std::string_view queued_aircraft(const PendingRemoteProjectileSpawn& spawn) { return spawn.aircraft_id; }

// Removes from the queue each entry whose aircraft is in `dropped` with a
// count (`count_of`) above the entry's place, keeping the order of the
// rest. While an application runs its queues only grow at the back (their
// bounds refuse new entries, never take the oldest), so the places hold.
template <class Queue, class CountOf>
void drop_queued(Queue& queue, const IdMap<std::pair<std::size_t, std::size_t>>& dropped, CountOf count_of) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const auto it = dropped.find(queued_aircraft(queue[i]));
        if (it != dropped.end() && i < count_of(it->second)) continue;
        if (kept != i) queue[kept] = std::move(queue[i]);
        ++kept;
    }
    queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(kept), queue.end());
}

}  // namespace

void FrameLookups::finish() {
    if (projectiles_) {
        projectiles_->finish();
        projectiles_.reset();
    }
    if (dropped_.empty()) return;
    drop_queued(state_.pending_remote_presentation_events, dropped_, [](const auto& counts) { return counts.first; });
    drop_queued(state_.pending_remote_projectile_spawns, dropped_, [](const auto& counts) { return counts.second; });
    dropped_.clear();
}

void FrameLookups::release() {
    finish();
    sides_.reset();
    pilots_.reset();
    static_identities_.reset();
}

}  // namespace zorv_client::state
