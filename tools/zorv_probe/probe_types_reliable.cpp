// The reliable downlink records.
#include <cstdint>
#include <string>

#include "tools/zorv_probe/probe.hpp"
#include "zorv_protocol/reliable_downlink.hpp"

namespace zorv_probe {

using namespace zorv_protocol;

// Appends this group to the vector that probe_types() builds once, after the core and uplink
// groups, so "zorv_probe list" prints these names third. Nothing is parsed here; each entry only
// pairs a name with a pointer to read_as for its type. The function is declared by hand in
// probe_types.cpp, not in probe.hpp, so a new name or parameter list must be changed there too or
// the link fails.
void add_reliable_downlink_types(std::vector<ProbeType>& types) {
    // The quoted name is what main compares with the command line, and nothing ties it to the
    // template argument, so both must change together on a rename.
    types.insert(types.end(), {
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
    });
}

// Takes a length-prefixed frame, whereas reading "ReliableDownlinkFrame" takes the same record as
// bare JSON text.
ProbeLane reliable_downlink_lane() { return probe_lane<ReliableDownlinkFrame>("reliable_downlink"); }

}  // namespace zorv_probe
