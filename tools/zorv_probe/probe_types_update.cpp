// The update lane: state records, events, signals, feed and frames.
#include <cstdint>
#include <string>

#include "tools/zorv_probe/probe.hpp"
#include "zorv_protocol/update_frames.hpp"

namespace zorv_probe {

using namespace zorv_protocol;

// Adds the last group to the registry, so an entry here whose name repeats an earlier one would be
// listed but never reached: main scans from the front and returns on the first match. Whole frames
// and the smaller records are registered side by side, so one piece can be tried without building
// a full frame around it.
void add_update_types(std::vector<ProbeType>& types) {
    // Naming a type here instantiates read_as for it, which needs the straight reader, the
    // buffered reader and dump to compile for that type. For example, "read DamageSource
    // --buffered" finds its entry, calls read_as<DamageSource> with buffered true, and prints "ok"
    // with the dump or "error" with the reader's message. A name missing from this list makes main
    // exit with 2 before it reads stdin. The names are kept as string_view, so they must outlive
    // the static registry, as string literals do.
    types.insert(types.end(), {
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
    });
}

// Third and last in probe_lanes(). The lane is chosen by "update_downlink", not by the body type's
// name: "decode update_downlink" runs decode_as<UpdateDownlinkFrame> on the raw stdin bytes, while
// "decode UpdateDownlinkFrame" matches no lane and exits with 2.
ProbeLane update_downlink_lane() { return probe_lane<UpdateDownlinkFrame>("update_downlink"); }

}  // namespace zorv_probe
