// Every record the probe can read, gathered from one file per subject so
// that they compile in parallel. Each library adds its types there.
#include "tools/zorv_probe/probe.hpp"

namespace zorv_probe {

void add_core_types(std::vector<ProbeType>& types);
void add_uplink_types(std::vector<ProbeType>& types);
void add_reliable_downlink_types(std::vector<ProbeType>& types);
void add_update_types(std::vector<ProbeType>& types);
ProbeLane lane_opener_lane();
ProbeLane reliable_downlink_lane();
ProbeLane update_downlink_lane();

const std::vector<ProbeType>& probe_types() {
    static const std::vector<ProbeType> types = [] {
        std::vector<ProbeType> all;
        add_core_types(all);
        add_uplink_types(all);
        add_reliable_downlink_types(all);
        add_update_types(all);
        return all;
    }();
    return types;
}

const std::vector<ProbeLane>& probe_lanes() {
    static const std::vector<ProbeLane> lanes = {lane_opener_lane(), reliable_downlink_lane(), update_downlink_lane()};
    return lanes;
}

}  // namespace zorv_probe
