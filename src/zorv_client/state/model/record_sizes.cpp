// The record sizes and counts that the memory figures of state_limits.hpp
// assume, checked against every record the session model holds; and the
// figures its comments give, in tenths of a megabyte, checked against what
// it adds up.
#include "zorv_client/state/bounds/state_limits.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::state {

// Each size check is an upper bound: a record may shrink unnoticed, but one that grows past its
// constant stops the build, since the memory figures would then count too few bytes for it.
static_assert(sizeof(zorv_protocol::SessionMemberSnapshot) <= kMemberRecordBytes);
static_assert(sizeof(zorv_protocol::SessionMemberStatsSnapshot) <= kMemberStatsRecordBytes);
static_assert(sizeof(zorv_protocol::LeaderboardRow) <= kLeaderboardRowBytes);
static_assert(sizeof(zorv_protocol::WorldRuntimeSideSnapshot) <= kWorldSideRecordBytes);
static_assert(sizeof(zorv_protocol::WorldRuntimeFieldSnapshot) <= kWorldFieldRecordBytes);
static_assert(sizeof(zorv_protocol::WorldRuntimeSpawnSlotSnapshot) <= kWorldSlotRecordBytes);
// Both kinds of slot share one constant, so it has to cover the larger of the two.
static_assert(sizeof(zorv_protocol::WorldRuntimeServiceSlotSnapshot) <= kWorldSlotRecordBytes);
static_assert(sizeof(zorv_protocol::AircraftSnapshot) <= kAircraftRecordBytes);
static_assert(sizeof(presentation::AircraftHistory) <= kHistoryRecordBytes);
static_assert(sizeof(presentation::AircraftPresentationSample) <= kHistorySampleBytes);
static_assert(sizeof(presentation::EarlierStaticIdentity) <= kEarlierIdentityBytes);
static_assert(sizeof(MessageFeedEntry) <= kFeedEntryBytes);
static_assert(sizeof(PendingRemotePresentationEvent) <= kRemoteEventBytes);
static_assert(sizeof(PendingRemoteProjectileSpawn) <= kRemoteSpawnBytes);
static_assert(sizeof(LocalProjectile) <= kProjectileBytes);
static_assert(sizeof(UnconfirmedBombImpact) <= kBombImpactBytes);
static_assert(sizeof(CrashPlume) <= kCrashPlumeBytes);
static_assert(sizeof(GroundContactAudioState) <= 8 && sizeof(RemoteFireCounts) <= 8 && sizeof(std::uint32_t) <= 8);
// The counts must match exactly, unlike the sizes: a limit changed on one side only, up or down,
// fails here.
static_assert(kHeldHistorySamples == presentation::kHistoryCapacity);
static_assert(kHeldTrailPoints == kTrailLength && sizeof(zorv_protocol::FixedVec3) <= 12);
static_assert(kHeldProjectiles == kMaxLocalProjectiles);
static_assert(kHeldBombImpacts == kMaxUnconfirmedBombImpacts);

// Adding half a unit before the division rounds to the nearest tenth of 1'000'000 bytes: 6'849'999
// gives 68, 6'850'000 gives 69.
constexpr std::size_t tenths_of_megabytes(std::size_t bytes) { return (bytes + 50'000) / 100'000; }
static_assert(tenths_of_megabytes(kRosterHeapBytes) == 68);
static_assert(tenths_of_megabytes(kLeaderboardHeapBytes) == 3);
static_assert(tenths_of_megabytes(kWorldHeapBytes) == 17);
static_assert(tenths_of_megabytes(kAircraftHeapBytes) == 163);
static_assert(tenths_of_megabytes(kHistoriesHeapBytes) == 203);
static_assert(tenths_of_megabytes(kHistoryRenamesHeapBytes) == 471);
static_assert(tenths_of_megabytes(kFeedAndIdentityHeapBytes) == 9);
static_assert(tenths_of_megabytes(kContactKeysHeapBytes) == 8);
static_assert(tenths_of_megabytes(kRemoteQueuesHeapBytes) == 96);
static_assert(tenths_of_megabytes(kProjectilesHeapBytes) == 22);
// Rounded from the total's own bytes. The ten figures above add up to 1'060, a gap wider than
// rounding explains, so the total is not merely their sum.
static_assert(tenths_of_megabytes(kMaxStateHeapBytes) == 1'080);
// Multiplying by 10 before the shift keeps the tenth, and 1 << 19 is half of the divisor 1 << 20:
// 108'000'000 bytes give 1'030.
static_assert((kMaxStateHeapBytes * 10 + (std::size_t{1} << 19)) >> 20 == 1'030);  // 103.0 MiB

}  // namespace zorv_client::state
