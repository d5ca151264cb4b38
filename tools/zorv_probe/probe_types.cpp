// Every record the probe can read. Each library adds its types here.
#include <cstdint>
#include <string>

#include "tools/zorv_probe/probe.hpp"
#include "zorv_protocol/lanes.hpp"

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
    };
    return types;
}

const std::vector<ProbeLane>& probe_lanes() {
    static const std::vector<ProbeLane> lanes = {
        probe_lane<ServerLaneBootstrap>("lane_opener"),
    };
    return lanes;
}

}  // namespace zorv_probe
