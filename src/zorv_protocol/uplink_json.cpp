// The one compiled copy of the reader, writer and dump of these records.
#include "zorv_protocol/uplink.hpp"

ZORV_JSON_INSTANTIATE(zorv_protocol::ClientReliableMessage)
ZORV_JSON_INSTANTIATE(zorv_protocol::ReliableUplinkFrame)
ZORV_JSON_INSTANTIATE(zorv_protocol::InputUplinkFrame)
