// Every record the probe can read. Each library adds its types here.
#include <cstdint>
#include <string>

#include "tools/zorv_probe/probe.hpp"
#include "zorv_protocol/lanes.hpp"
#include "zorv_protocol/update_frames.hpp"
#include "zorv_protocol/reliable_downlink.hpp"
#include "zorv_protocol/uplink.hpp"
#include "zorv_protocol/vectors.hpp"

namespace zorv_probe {

using namespace zorv_protocol;

const std::vector<ProbeType>& probe_types() {
    static const std::vector<ProbeType> types = {
        // Scalars and generic JSON, for trying the reading rules.
        probe_type<std::uint8_t>("u8"),
        probe_type<std::uint16_t>("u16"),
        probe_type<std::uint32_t>("u32"),
        probe_type<std::uint64_t>("u64"),
        probe_type<std::int16_t>("i16"),
        probe_type<std::int32_t>("i32"),
        probe_type<std::int64_t>("i64"),
        probe_type<bool>("bool"),
        probe_type<std::string>("text"),
        probe_type<json::Value>("Value"),
        // Frame codec, lanes and envelope.
        probe_type<ClientLaneBootstrap>("ClientLaneBootstrap"),
        probe_type<ServerLaneBootstrap>("ServerLaneBootstrap"),
        probe_type<ClientStreamLane>("ClientStreamLane"),
        probe_type<ServerStreamLane>("ServerStreamLane"),
        probe_type<ProtocolEnvelope<json::Value>>("ProtocolEnvelope"),
        // Fixed-point vectors and angles.
        probe_type<FixedVec3>("FixedVec3"),
        probe_type<AircraftOrientationBasis>("AircraftOrientationBasis"),
        probe_type<AttitudeMdeg>("AttitudeMdeg"),
        probe_type<AngularVelocityMdegPerSec>("AngularVelocityMdegPerSec"),
        // Client uplink messages (written by the client; readable here for checking).
        probe_type<ReliableUplinkFrame>("ReliableUplinkFrame"),
        probe_type<InputUplinkFrame>("InputUplinkFrame"),
        probe_type<ClientReliableMessage>("ClientReliableMessage"),
        probe_type<ClientHello>("ClientHello"),
        probe_type<ClientAuthentication>("ClientAuthentication"),
        probe_type<ClientAuthenticationCredential>("ClientAuthenticationCredential"),
        probe_type<ReservedUsernamePasswordShape>("ReservedUsernamePasswordShape"),
        probe_type<SessionJoinRequest>("SessionJoinRequest"),
        probe_type<SessionLeaveRequest>("SessionLeaveRequest"),
        probe_type<SelectSideRequest>("SelectSideRequest"),
        probe_type<SelectSpawnFieldRequest>("SelectSpawnFieldRequest"),
        probe_type<SpawnRequest>("SpawnRequest"),
        probe_type<ReturnToReadyRoomRequest>("ReturnToReadyRoomRequest"),
        probe_type<LeaderboardRequest>("LeaderboardRequest"),
        probe_type<ClientChatMessage>("ClientChatMessage"),
        probe_type<ChatChannel>("ChatChannel"),
        probe_type<ClientTextCommand>("ClientTextCommand"),
        probe_type<TextCommandLane>("TextCommandLane"),
        probe_type<ClientTickCommand>("ClientTickCommand"),
        probe_type<ControlInputCommand>("ControlInputCommand"),
        probe_type<FlightControlInput>("FlightControlInput"),
        probe_type<ShotReport>("ShotReport"),
        // Reliable downlink.
        probe_type<ServerRejectCode>("ServerRejectCode"),
        probe_type<ServerAck>("ServerAck"),
        probe_type<SpawnAssignment>("SpawnAssignment"),
        probe_type<ServerReject>("ServerReject"),
        probe_type<SpawnRejection>("SpawnRejection"),
        probe_type<SpawnFieldAvailability>("SpawnFieldAvailability"),
        probe_type<ServerAuthenticationAck>("ServerAuthenticationAck"),
        probe_type<AccountAvatarSnapshot>("AccountAvatarSnapshot"),
        probe_type<ServerAuthenticationReject>("ServerAuthenticationReject"),
        probe_type<ServerChatMessage>("ServerChatMessage"),
        probe_type<ServerNotice>("ServerNotice"),
        probe_type<SessionLifecycleNotice>("SessionLifecycleNotice"),
        probe_type<SessionLifecycleState>("SessionLifecycleState"),
        probe_type<LeaderboardSnapshot>("LeaderboardSnapshot"),
        probe_type<LeaderboardRow>("LeaderboardRow"),
        probe_type<ReplayCaptureStatus>("ReplayCaptureStatus"),
        probe_type<ReplayCaptureState>("ReplayCaptureState"),
        probe_type<ReplayCaptureOrigin>("ReplayCaptureOrigin"),
        probe_type<ReplayAutoMode>("ReplayAutoMode"),
        probe_type<ReplayAutoState>("ReplayAutoState"),
        probe_type<ReplayAutoRearmPolicy>("ReplayAutoRearmPolicy"),
        probe_type<ServerReliableMessage>("ServerReliableMessage"),
        probe_type<ReliableDownlinkFrame>("ReliableDownlinkFrame"),
        // Update lane: state records, events, signals, feed and frames.
        probe_type<AircraftSnapshot>("AircraftSnapshot"),
        probe_type<AircraftControlState>("AircraftControlState"),
        probe_type<AircraftStatusBits>("AircraftStatusBits"),
        probe_type<AircraftType>("AircraftType"),
        probe_type<AircraftMovementSnapshot>("AircraftMovementSnapshot"),
        probe_type<CompactAircraftControlState>("CompactAircraftControlState"),
        probe_type<SessionMemberSnapshot>("SessionMemberSnapshot"),
        probe_type<SessionMemberStatsSnapshot>("SessionMemberStatsSnapshot"),
        probe_type<AircraftCombatSnapshot>("AircraftCombatSnapshot"),
        probe_type<AircraftLifecycleSnapshot>("AircraftLifecycleSnapshot"),
        probe_type<WorldRuntimeSnapshot>("WorldRuntimeSnapshot"),
        probe_type<FlightTuningMode>("FlightTuningMode"),
        probe_type<WorldRuntimeSideSnapshot>("WorldRuntimeSideSnapshot"),
        probe_type<WorldRuntimeFieldSnapshot>("WorldRuntimeFieldSnapshot"),
        probe_type<WorldRuntimeServiceSlotSnapshot>("WorldRuntimeServiceSlotSnapshot"),
        probe_type<WorldRuntimeSpawnSlotSnapshot>("WorldRuntimeSpawnSlotSnapshot"),
        probe_type<AuthoritativeEvent>("AuthoritativeEvent"),
        probe_type<ControlInputAppliedEvent>("ControlInputAppliedEvent"),
        probe_type<AircraftSpawnedEvent>("AircraftSpawnedEvent"),
        probe_type<AircraftDespawnedEvent>("AircraftDespawnedEvent"),
        probe_type<StructuralStrikeEvent>("StructuralStrikeEvent"),
        probe_type<StructuralStrikeKind>("StructuralStrikeKind"),
        probe_type<StructuralSection>("StructuralSection"),
        probe_type<DamageAppliedEvent>("DamageAppliedEvent"),
        probe_type<DamageSource>("DamageSource"),
        probe_type<KillConfirmedEvent>("KillConfirmedEvent"),
        probe_type<AssistCreditedEvent>("AssistCreditedEvent"),
        probe_type<FatalityRecordedEvent>("FatalityRecordedEvent"),
        probe_type<AircraftCrashedEvent>("AircraftCrashedEvent"),
        probe_type<SessionResetEvent>("SessionResetEvent"),
        probe_type<CombatSignal>("CombatSignal"),
        probe_type<WeaponFiredSignal>("WeaponFiredSignal"),
        probe_type<ProjectileResolvedSignal>("ProjectileResolvedSignal"),
        probe_type<StaticTargetHitSignal>("StaticTargetHitSignal"),
        probe_type<CombatWeaponKind>("CombatWeaponKind"),
        probe_type<ProjectileOutcomeKind>("ProjectileOutcomeKind"),
        probe_type<IdentitySignal>("IdentitySignal"),
        probe_type<LifecycleSignal>("LifecycleSignal"),
        probe_type<FeedMessage>("FeedMessage"),
        probe_type<FeedClass>("FeedClass"),
        probe_type<FeedAudience>("FeedAudience"),
        probe_type<SessionSignalSnapshot>("SessionSignalSnapshot"),
        probe_type<SessionSignalUpdate>("SessionSignalUpdate"),
        probe_type<SessionSnapshot>("SessionSnapshot"),
        probe_type<SessionReplicatedUpdate>("SessionReplicatedUpdate"),
        probe_type<SessionMovementUpdate>("SessionMovementUpdate"),
        probe_type<UpdateDownlinkFrame>("UpdateDownlinkFrame"),
    };
    return types;
}

const std::vector<ProbeLane>& probe_lanes() {
    static const std::vector<ProbeLane> lanes = {
        probe_lane<ServerLaneBootstrap>("lane_opener"),
        probe_lane<ReliableDownlinkFrame>("reliable_downlink"),
        probe_lane<UpdateDownlinkFrame>("update_downlink"),
    };
    return lanes;
}

}  // namespace zorv_probe
