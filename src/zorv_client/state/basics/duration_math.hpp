// Conversions between double seconds and time spans that must come out the
// same to the nanosecond on every platform.
#pragma once

#include <cstdint>

#include "zorv_client/state/basics/session_time.hpp"

namespace zorv_client::state {

// A non-negative number of seconds as whole nanoseconds, rounded to nearest
// with ties to even, worked on the exact binary value of the double; held
// at the largest span.
std::int64_t seconds_to_nanoseconds(double seconds);

// A span as seconds: whole seconds plus the nanoseconds below one second
// divided by 1e9.
double duration_seconds(Duration d);

}  // namespace zorv_client::state
