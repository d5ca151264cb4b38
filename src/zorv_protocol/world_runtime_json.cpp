// The one compiled copy of the reader, writer and dump of these records.
#include "zorv_protocol/world_runtime.hpp"

ZORV_JSON_INSTANTIATE(zorv_protocol::WorldRuntimeSnapshot)
