/*
 * Supplies the start-up settings without consulting the environment or printing a line.
 * Prediction, its correction and the remote presentation are on; the two optional ownship
 * presentations are absent and therefore off.
 */
#include "zorv_client/state/presentation_settings.hpp"

namespace zorv_client::state {

// Not read yet: every feature keeps its default.

bool local_prediction_enabled_from_env(const Environment&, const StateDiagnostics::LineSink&) { return true; }

std::optional<LocalPredictionCorrectionConfig> local_prediction_correction_config_from_env(
    const Environment&, const StateDiagnostics::LineSink&) {
    // The type must be named here: bare braces would return an empty optional, which means off,
    // instead of the defaults such as the 50 ms blend.
    return LocalPredictionCorrectionConfig{};
}

std::optional<FreeRunningOwnshipPresentationConfig> free_running_ownship_presentation_config_from_env(
    const Environment&, const StateDiagnostics::LineSink&) {
    return std::nullopt;
}

std::optional<LocalPresentationConfig> local_presentation_config_from_env(const Environment&,
                                                                          const StateDiagnostics::LineSink&) {
    return std::nullopt;
}

std::optional<RemoteAircraftPresentationConfig> remote_presentation_config_from_env(
    const Environment&, const StateDiagnostics::LineSink&) {
    return RemoteAircraftPresentationConfig{};
}

}  // namespace zorv_client::state
