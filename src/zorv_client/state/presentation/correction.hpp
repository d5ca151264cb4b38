// Correction smoothing of the predicted ownship: when a new prediction
// disagrees with what was drawn, the difference is faded out over a short
// blend instead of jumping.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "zorv_client/state/basics/session_time.hpp"
#include "zorv_client/state/presentation/presentation_settings.hpp"
#include "zorv_protocol/aircraft.hpp"

namespace zorv_client::state {

struct CorrectionBlend {
    bool has_basis = false;
    zorv_protocol::AircraftOrientationBasis from_basis;  // meaningful only with has_basis
    Duration started_at{0};
    Duration duration{0};  // never below 1 ms
    zorv_protocol::FixedVec3 position_offset;
    zorv_protocol::AttitudeMdeg attitude_offset;  // each in [-180000, 180000)
    friend bool operator==(const CorrectionBlend&, const CorrectionBlend&) = default;
};

struct LocalCorrectionStats {
    std::uint32_t started = 0;
    std::uint32_t snapped = 0;
    std::uint32_t ack_trimmed = 0;
    std::uint32_t offset_mm = 0;
    std::uint32_t offset_attitude_mdeg = 0;
    std::uint32_t remaining_ms = 0;
    std::uint32_t blend_ms = 0;
    std::uint32_t error_mm = 0;
    std::int32_t error_attitude_mdeg = 0;
    std::uint32_t lead_mm = 0;
    std::uint32_t lead_attitude_mdeg = 0;
    bool enabled = false;
    bool active = false;
    friend bool operator==(const LocalCorrectionStats&, const LocalCorrectionStats&) = default;
};

// (remaining, total) while the blend runs at `now`; none once it is over.
std::optional<std::pair<Duration, Duration>> remaining_blend(const CorrectionBlend& blend, Duration now);

// A copy of the target moved on by dead reckoning over `age`: position by
// linear velocity and attitude by body rates, per whole microsecond, in
// 128-bit arithmetic, saturating; the basis and all else unchanged.
zorv_protocol::AircraftSnapshot extrapolate_local_prediction_target(const zorv_protocol::AircraftSnapshot& target,
                                                                    Duration age);

// The shortest blend for a correction: the configured blend, at least
// 100 ms from 1,500 mm or 1,500 mdeg on and at least 150 ms from 3,000 mm or
// 3,000 mdeg on.
Duration correction_blend_length(const LocalPredictionCorrectionConfig& config, std::uint32_t error_mm,
                                 std::int32_t error_attitude_mdeg);

}  // namespace zorv_client::state
