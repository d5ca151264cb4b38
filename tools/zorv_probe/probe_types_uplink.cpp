// The client uplink messages (written by the client; readable here for checking).
#include <cstdint>
#include <string>

#include "tools/zorv_probe/probe.hpp"
#include "zorv_protocol/uplink.hpp"

namespace zorv_probe {

using namespace zorv_protocol;

// Runs second in probe_types(), right after the core types. Unlike the two downlink groups, this
// one has no lane beside it, so ReliableUplinkFrame and InputUplinkFrame can be tried only through
// "read", as JSON text without a length prefix; "decode" knows no uplink lane.
void add_uplink_types(std::vector<ProbeType>& types) {
    // Entries keep this order in the "list" output, since they are inserted at the end and never
    // sorted. To add a message, give it a name not used by any other group, because all groups
    // share one flat list and the lookup is an exact, case-sensitive match.
    types.insert(types.end(), {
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
    });
}

}  // namespace zorv_probe
