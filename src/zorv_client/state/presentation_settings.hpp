// The settings of the ownship prediction and of the presentation of aircraft,
// read once at start-up from the environment. An absent record means the
// feature is off.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "zorv_client/common/environment.hpp"
#include "zorv_client/state/diagnostics.hpp"
#include "zorv_client/state/session_time.hpp"

namespace zorv_client::state {

using namespace std::chrono_literals;

struct LocalPredictionCorrectionConfig {
    Duration blend = 50ms;
    std::uint32_t min_distance_mm = 1500;
    std::int32_t min_attitude_mdeg = 1500;
    std::uint32_t snap_distance_mm = 50000;
    std::int32_t snap_attitude_mdeg = 45000;
    bool subtick_smoothing = true;
    friend bool operator==(const LocalPredictionCorrectionConfig&, const LocalPredictionCorrectionConfig&) = default;
};

struct FreeRunningOwnshipPresentationConfig {
    Duration max_visual_prediction_lead = 50ms;
    friend bool operator==(const FreeRunningOwnshipPresentationConfig&,
                           const FreeRunningOwnshipPresentationConfig&) = default;
};

struct LocalPresentationConfig {
    Duration max_extrapolation = 50ms;
    friend bool operator==(const LocalPresentationConfig&, const LocalPresentationConfig&) = default;
};

struct RemoteAircraftPresentationConfig {
    Duration max_extrapolation = 50ms;
    std::uint32_t delay_ms = 83;
    bool dynamic_lod = true;
    bool extrapolation = true;
    friend bool operator==(const RemoteAircraftPresentationConfig&, const RemoteAircraftPresentationConfig&) = default;
};

// The readers print their start-up echo line to `out` for a feature that is
// on.
bool local_prediction_enabled_from_env(const Environment& env, const StateDiagnostics::LineSink& out);
std::optional<LocalPredictionCorrectionConfig> local_prediction_correction_config_from_env(
    const Environment& env, const StateDiagnostics::LineSink& out);
std::optional<FreeRunningOwnshipPresentationConfig> free_running_ownship_presentation_config_from_env(
    const Environment& env, const StateDiagnostics::LineSink& out);
std::optional<LocalPresentationConfig> local_presentation_config_from_env(const Environment& env,
                                                                          const StateDiagnostics::LineSink& out);
std::optional<RemoteAircraftPresentationConfig> remote_presentation_config_from_env(
    const Environment& env, const StateDiagnostics::LineSink& out);

}  // namespace zorv_client::state
