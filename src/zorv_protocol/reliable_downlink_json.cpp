// The one compiled copy of the reader, writer and dump of these records.
#include "zorv_protocol/reliable_downlink.hpp"

ZORV_JSON_INSTANTIATE(zorv_protocol::ServerReliableMessage)
ZORV_JSON_INSTANTIATE(zorv_protocol::ReliableDownlinkFrame)
