// The history of authoritative samples of one aircraft, and the sampling of
// it at a fractional server tick (interpolation and bounded extrapolation).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "zorv_client/state/basics/session_time.hpp"
#include "zorv_client/state/presentation/presentation_settings.hpp"
#include "zorv_protocol/aircraft.hpp"

namespace zorv_client::presentation {

using state::Duration;
using state::RemoteAircraftPresentationConfig;

inline constexpr std::size_t kHistoryCapacity = 32;
// Ticks a history may fall behind the newest server tick before it is
// hidden (dynamic level of detail) or counted stale.
inline constexpr std::uint32_t kStaleLimitTicks = 600;

// One authoritative record of an aircraft at the tick of the update that
// carried it. The copies of the moving fields are what sampling reads; the
// record supplies every other field of a sampled result.
struct AircraftPresentationSample {
    std::string aircraft_id;
    zorv_protocol::AircraftSnapshot aircraft;
    std::uint32_t tick = 0;
    zorv_protocol::FixedVec3 position;
    zorv_protocol::AttitudeMdeg attitude;
    zorv_protocol::FixedVec3 linear_velocity;
    zorv_protocol::AngularVelocityMdegPerSec angular_velocity;
    bool is_spawned = false;
    zorv_protocol::AircraftStatusBits status;

    static AircraftPresentationSample from_record(zorv_protocol::AircraftSnapshot record, std::uint32_t tick);

    friend bool operator==(const AircraftPresentationSample&, const AircraftPresentationSample&) = default;
};

// Two samples differ semantically when is_spawned, fatal or crashed differ;
// motion is never blended across such a change.
bool differ_semantically(const AircraftPresentationSample& a, const AircraftPresentationSample& b);

// The level of detail of an aircraft, from its observed update interval.
enum class PresentationLodTier : std::uint8_t { near, medium, far };
std::string_view tier_name(PresentationLodTier tier);
PresentationLodTier tier_for_interval(std::optional<std::uint32_t> interval_ticks);

struct AircraftHistory {
    std::optional<double> presented_target_tick;
    std::deque<AircraftPresentationSample> samples;  // oldest first, ticks strictly increasing
    std::optional<std::uint32_t> presented_delay_ticks;
    std::optional<std::uint32_t> semantic_reset_tick;

    // True when the sample was rejected (not newer than the newest).
    bool push(AircraftPresentationSample sample);
    std::optional<std::uint32_t> observed_interval_ticks() const;
    std::optional<zorv_protocol::AircraftSnapshot> sample_at_fractional_tick(std::uint32_t max_extrapolation_ticks,
                                                                           double tick) const;

    friend bool operator==(const AircraftHistory&, const AircraftHistory&) = default;
};

zorv_protocol::AircraftSnapshot sample_with_extrapolation(const AircraftPresentationSample& sample, double ticks);

zorv_protocol::AircraftOrientationBasis interpolate_orientation_basis(const zorv_protocol::AircraftOrientationBasis& a,
                                                                      const zorv_protocol::AircraftOrientationBasis& b,
                                                                      double fraction);

// One frame's presentation step of one remote aircraft.
std::optional<zorv_protocol::AircraftSnapshot> present_remote_history(AircraftHistory& history,
                                                                      std::uint32_t latest_tick,
                                                                      std::uint32_t render_tick, Duration frame_time,
                                                                      const RemoteAircraftPresentationConfig& config);

// (delay_ms x 60 + 500) / 1000.
constexpr std::uint32_t delay_ms_to_ticks(std::uint32_t delay_ms) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(delay_ms) * 60 + 500) / 1000);
}

// The longest extrapolation in whole ticks, rounded up: 50 ms gives 3.
std::uint32_t max_extrapolation_ticks(Duration max_extrapolation);

// The delay an aircraft of this observed interval is presented at: the base
// delay for the near tier, at least 1.5 intervals (at most 18 ticks) for the
// medium tier, at least 2 intervals (at most 45 ticks) for the far tier.
std::uint32_t desired_delay_ticks(std::optional<std::uint32_t> interval_ticks, std::uint32_t base_delay_ticks);

}  // namespace zorv_client::presentation
