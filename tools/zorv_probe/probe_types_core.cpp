// Scalars, generic JSON, lane openers, the envelope and the vectors.
#include <cstdint>
#include <string>

#include "tools/zorv_probe/probe.hpp"
#include "zorv_protocol/lanes.hpp"
#include "zorv_protocol/vectors.hpp"

namespace zorv_probe {

using namespace zorv_protocol;

void add_core_types(std::vector<ProbeType>& types) {
    types.insert(types.end(), {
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
    });
}

ProbeLane lane_opener_lane() { return probe_lane<ServerLaneBootstrap>("lane_opener"); }

}  // namespace zorv_probe
