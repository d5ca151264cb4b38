#include "zorv_client/state/apply/apply_work.hpp"

#include <algorithm>

#include "zorv_client/state/bounds/state_limits.hpp"

namespace zorv_client::state {

namespace {

// The time of a unit of each kind, in nanoseconds (bench_drain, one core).
// A record scanned for what removes the player's aircraft.
constexpr std::size_t kScanWork = 20;
// A signal, event, score or feed line applied.
constexpr std::size_t kRecordWork = 250;
// An aircraft record installed, or a movement entry merged.
constexpr std::size_t kAircraftRecordWork = 400;
// One aircraft of one walk over the aircraft held (effects, histories,
// static identity).
constexpr std::size_t kWalkWork = 300;
// The steps a frame takes once, and what its application holds.
constexpr std::size_t kFrameWork = 20'000;

// The walks a kind of frame takes over the aircraft it leaves.
constexpr std::size_t kTickWalks = 7;      // identity, update ticks, histories, ground, trails, fire, smoke
constexpr std::size_t kSnapshotWalks = 8;  // the same, ground contact seeded and fire baselines instead
constexpr std::size_t kMovementWalks = 4;  // ground, trails, fire, smoke

std::size_t kept(std::size_t records) { return std::min(records, kMaxSessionAircraft); }

std::size_t work_of(const zorv_protocol::SessionReplicatedUpdate& u, std::size_t held) {
    const auto& s = u.signaling;
    const std::size_t scanned = u.events.size() + s.combat.size() + s.lifecycle.size() + s.identity.size();
    const std::size_t applied = u.events.size() + s.combat.size() + s.lifecycle.size() + s.identity.size() +
                                s.feed.size() + s.member_stats.size();
    const std::size_t aircraft = u.aircraft.empty() ? held : kept(u.aircraft.size());
    return kFrameWork + scanned * kScanWork + applied * kRecordWork + u.aircraft.size() * kAircraftRecordWork +
           aircraft * kTickWalks * kWalkWork;
}

std::size_t work_of(const zorv_protocol::SessionMovementUpdate& u, std::size_t held) {
    const std::size_t walked = std::max(kept(u.aircraft.size()), held);
    return kFrameWork + u.events.size() * (kScanWork + kRecordWork) + u.aircraft.size() * kAircraftRecordWork +
           walked * kMovementWalks * kWalkWork;
}

std::size_t work_of(const zorv_protocol::SessionSnapshot& s, std::size_t) {
    return kFrameWork + (s.members.size() + s.signaling.member_stats.size()) * kRecordWork +
           s.aircraft.size() * kAircraftRecordWork + kept(s.aircraft.size()) * kSnapshotWalks * kWalkWork;
}

}  // namespace

std::size_t update_apply_work(const zorv_protocol::UpdateDownlinkFrame& frame, std::size_t held_aircraft) {
    return std::visit([&](const auto& payload) { return work_of(payload, held_aircraft); }, frame.value);
}

}  // namespace zorv_client::state
