// Time inside the session model: spans with nanosecond precision measured
// from the start of the run on a monotonic clock, and server ticks of 1/60 s.
#pragma once

#include <chrono>
#include <cstdint>

namespace zorv_client::state {

// A span of time, or a moment given as the span since the start of the run.
using Duration = std::chrono::nanoseconds;

// A reading of the monotonic clock (the arrival of an update frame, the
// start of a frame).
using Instant = std::chrono::steady_clock::time_point;

inline constexpr std::uint32_t kTicksPerSecond = 60;

// `ticks` whole ticks as a span: ticks x 1,000,000,000 / 60, truncated.
constexpr Duration ticks_to_duration(std::uint64_t ticks) {
    return Duration{static_cast<std::int64_t>(ticks * 1'000'000'000ull / kTicksPerSecond)};
}

// `a - b` for ticks, 0 when b is later.
constexpr std::uint32_t tick_age(std::uint32_t a, std::uint32_t b) { return a >= b ? a - b : 0; }

// `a + b` for ticks, held at the largest tick.
constexpr std::uint32_t tick_add(std::uint32_t a, std::uint32_t b) {
    return b > UINT32_MAX - a ? UINT32_MAX : a + b;
}

// `a + 1` for counters, held at the largest value.
constexpr std::uint32_t saturating_increment(std::uint32_t a) { return a == UINT32_MAX ? a : a + 1; }

}  // namespace zorv_client::state
