// The one compiled copy of the reader, writer and dump of these records.
#include "zorv_protocol/signals.hpp"

ZORV_JSON_INSTANTIATE(zorv_protocol::SessionSignalSnapshot)
ZORV_JSON_INSTANTIATE(zorv_protocol::SessionSignalUpdate)
