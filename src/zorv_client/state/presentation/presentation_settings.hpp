// The settings of the ownship prediction and of the presentation of aircraft,
// read once at start-up from the environment. An absent record means the
// feature is off.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "zorv_client/common/environment.hpp"
#include "zorv_client/state/basics/diagnostics.hpp"
#include "zorv_client/state/basics/session_time.hpp"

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
// on. A variable that is unset or not valid UTF-8 counts as unset.
bool local_prediction_enabled_from_env(const Environment& env, const StateDiagnostics::LineSink& out);
std::optional<LocalPredictionCorrectionConfig> local_prediction_correction_config_from_env(
    const Environment& env, const StateDiagnostics::LineSink& out);
std::optional<FreeRunningOwnshipPresentationConfig> free_running_ownship_presentation_config_from_env(
    const Environment& env, const StateDiagnostics::LineSink& out);
std::optional<LocalPresentationConfig> local_presentation_config_from_env(const Environment& env,
                                                                          const StateDiagnostics::LineSink& out);
std::optional<RemoteAircraftPresentationConfig> remote_presentation_config_from_env(
    const Environment& env, const StateDiagnostics::LineSink& out);

// Every setting of the run, read once at start-up in this order: the
// prediction switch; only with prediction on, the correction and the
// free-running settings; the local presentation settings; the remote
// settings.
struct PresentationSettings {
    bool local_prediction = true;
    std::optional<LocalPredictionCorrectionConfig> correction;
    std::optional<FreeRunningOwnshipPresentationConfig> free_running;
    std::optional<LocalPresentationConfig> local_presentation;
    std::optional<RemoteAircraftPresentationConfig> remote;
    // `ZORV_PRESENTATION_DELAY_MS` is set (even to a value that does not
    // parse): remote aircraft use the fixed `remote->delay_ms`; otherwise an
    // adaptive delay started from it.
    bool fixed_remote_delay = false;
    friend bool operator==(const PresentationSettings&, const PresentationSettings&) = default;
};

PresentationSettings presentation_settings_from_env(const Environment& env, const StateDiagnostics::LineSink& out);

// A millisecond setting: trimmed, one optional leading "+", then decimal
// digits that fit in 64 bits; none otherwise.
std::optional<std::uint64_t> parse_env_milliseconds(std::string_view text);

// Milliseconds as a span, held at the largest span.
Duration saturating_milliseconds(std::uint64_t ms);

}  // namespace zorv_client::state
