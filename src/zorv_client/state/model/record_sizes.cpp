// The record sizes and counts that the memory figures of state_limits.hpp
// assume, checked against every record the session model holds.
#include "zorv_client/state/bounds/state_limits.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::state {

static_assert(sizeof(zorv_protocol::SessionMemberSnapshot) <= kMemberRecordBytes);
static_assert(sizeof(zorv_protocol::SessionMemberStatsSnapshot) <= kMemberStatsRecordBytes);
static_assert(sizeof(zorv_protocol::LeaderboardRow) <= kLeaderboardRowBytes);
static_assert(sizeof(zorv_protocol::WorldRuntimeSideSnapshot) <= kWorldSideRecordBytes);
static_assert(sizeof(zorv_protocol::WorldRuntimeFieldSnapshot) <= kWorldFieldRecordBytes);
static_assert(sizeof(zorv_protocol::WorldRuntimeSpawnSlotSnapshot) <= kWorldSlotRecordBytes);
static_assert(sizeof(zorv_protocol::WorldRuntimeServiceSlotSnapshot) <= kWorldSlotRecordBytes);
static_assert(sizeof(zorv_protocol::AircraftSnapshot) <= kAircraftRecordBytes);
static_assert(sizeof(presentation::AircraftHistory) <= kHistoryRecordBytes);
static_assert(sizeof(presentation::AircraftPresentationSample) <= kHistorySampleBytes);
static_assert(sizeof(MessageFeedEntry) <= kFeedEntryBytes);
static_assert(sizeof(PendingRemotePresentationEvent) <= kRemoteEventBytes);
static_assert(sizeof(PendingRemoteProjectileSpawn) <= kRemoteSpawnBytes);
static_assert(sizeof(LocalProjectile) <= kProjectileBytes);
static_assert(sizeof(UnconfirmedBombImpact) <= kBombImpactBytes);
static_assert(sizeof(CrashPlume) <= kCrashPlumeBytes);
static_assert(sizeof(GroundContactAudioState) <= 8 && sizeof(RemoteFireCounts) <= 8 && sizeof(std::uint32_t) <= 8);
static_assert(kHeldHistorySamples == presentation::kHistoryCapacity);
static_assert(kHeldTrailPoints == kTrailLength && sizeof(zorv_protocol::FixedVec3) <= 12);
static_assert(kHeldProjectiles == kMaxLocalProjectiles);
static_assert(kHeldBombImpacts == kMaxUnconfirmedBombImpacts);

}  // namespace zorv_client::state
