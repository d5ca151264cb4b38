// The one compiled copy of the reader, writer and dump of these records.
#include "zorv_protocol/update_frames.hpp"

ZORV_JSON_INSTANTIATE(zorv_protocol::SessionSnapshot)
ZORV_JSON_INSTANTIATE(zorv_protocol::SessionReplicatedUpdate)
ZORV_JSON_INSTANTIATE(zorv_protocol::SessionMovementUpdate)
ZORV_JSON_INSTANTIATE(zorv_protocol::UpdateDownlinkFrame)
