// The one compiled copy of the reader, writer and dump of these records.
#include "zorv_protocol/aircraft.hpp"

ZORV_JSON_INSTANTIATE(zorv_protocol::AircraftSnapshot)
ZORV_JSON_INSTANTIATE(zorv_protocol::AircraftMovementSnapshot)
