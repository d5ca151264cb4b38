/*
 * Turns environment variables into the start-up settings for ownship prediction and aircraft
 * presentation. Each feature reader first checks its switch and returns an absent record, printing
 * nothing, when the feature is off; otherwise it fills a config, falls back to defaults for
 * unusable numbers and writes one echo line with the values in effect. The last function calls the
 * readers in a fixed order, which is also the order of the echo lines, and consults the correction
 * and free-running readers only when prediction is on.
 */
#include "zorv_client/state/presentation/presentation_settings.hpp"

#include <limits>

#include "zorv_client/common/env_flags.hpp"
#include "zorv_client/common/text_util.hpp"
#include "zorv_client/state/basics/text_join.hpp"
#include "zorv_client/state/presentation/presentation_history.hpp"

namespace zorv_client::state {

namespace {

constexpr std::string_view kLocalPrediction = "ZORV_LOCAL_PREDICTION";
constexpr std::string_view kFreeRunning = "ZORV_FREE_RUNNING_OWNSHIP_PRESENTATION";
constexpr std::string_view kPresentationDelay = "ZORV_PRESENTATION_DELAY_MS";

// The view points into the caller's string and must not outlive it. Used inside a single call
// expression it is sound even on a temporary, which lasts until the full expression ends.
std::optional<std::string_view> view(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return std::string_view(*text);
}

bool enabled_by_default(const Environment& env, std::string_view name) {
    return enabled_by_default_env_value(view(env.text(name)));
}

bool truthy(const Environment& env, std::string_view name) { return truthy_env_value(view(env.text(name))); }

// Off exactly when the trimmed value is one of the off words; on when unset.
bool on_unless_trimmed_falsey(const Environment& env, std::string_view name) {
    // The text is kept in a local because the trimmed view refers to its characters.
    const auto text = env.text(name);
    return !text || !matches_falsey_env_value(trim_whitespace(*text));
}

// The number of milliseconds and the span it gives, so that the echo line
// prints the number as it was set.
struct Millis {
    // The number as parsed. It stays unclipped even where span was held at the largest duration.
    std::uint64_t ms;
    Duration span;
};

Millis milliseconds_from_env(const Environment& env, std::string_view name, std::uint64_t fallback) {
    std::uint64_t ms = fallback;
    // Unset and unparsable values both take the fallback: with a fallback of 50, "50ms" and "-5"
    // give 50. A plain "0" parses and gives a zero span instead.
    if (const auto text = env.text(name)) ms = parse_env_milliseconds(*text).value_or(fallback);
    return {ms, saturating_milliseconds(ms)};
}

// Both spellings are in use: the correction echo prints its flag as true or false, the remote echo
// prints 1 or 0.
std::string_view word(bool value) { return value ? "true" : "false"; }
std::string_view digit(bool value) { return value ? "1" : "0"; }

}  // namespace

std::optional<std::uint64_t> parse_env_milliseconds(std::string_view text) {
    std::string_view digits = trim_whitespace(text);
    if (digits.empty() || digits == "+" || digits == "-") return std::nullopt;
    // Only one plus is removed, so "++5" fails at the digit test, as does any value with a minus
    // sign.
    if (digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before multiplying, since unsigned arithmetic would wrap unnoticed.
        // At 1844674407370955161 a further digit 5 is accepted and gives the largest 64-bit value,
        // while a 6 is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

Duration saturating_milliseconds(std::uint64_t ms) {
    // The factor of a million treats one Duration count as a nanosecond, so 50 ms becomes 50000000
    // counts. Comparing against the limit first keeps both the signed cast and the multiplication
    // in range.
    constexpr auto limit = static_cast<std::uint64_t>(Duration::max().count() / 1'000'000);
    if (ms > limit) return Duration::max();
    return Duration{static_cast<std::int64_t>(ms) * 1'000'000};
}

bool local_prediction_enabled_from_env(const Environment& env, const StateDiagnostics::LineSink& out) {
    if (!enabled_by_default(env, kLocalPrediction)) return false;
    out(cat("local_prediction enabled=1 env=", kLocalPrediction, '\n'));
    return true;
}

// Only the blend time and the subtick switch can be set from the environment; the distance and
// attitude thresholds keep the struct's defaults and are echoed so that the log shows them.
std::optional<LocalPredictionCorrectionConfig> local_prediction_correction_config_from_env(
    const Environment& env, const StateDiagnostics::LineSink& out) {
    if (!enabled_by_default(env, "ZORV_LOCAL_CORRECTION_SMOOTHING")) return std::nullopt;
    LocalPredictionCorrectionConfig config;
    // The fallback repeats the default of the config's blend member, and the two should stay
    // equal. The same holds for the other 50 ms fallbacks below.
    const Millis blend = milliseconds_from_env(env, "ZORV_LOCAL_CORRECTION_BLEND_MS", 50);
    config.blend = blend.span;
    config.subtick_smoothing = enabled_by_default(env, "ZORV_OWNSHIP_SUBTICK_SMOOTHING");
    out(cat("local_correction_smoothing enabled=1 blend_ms=", blend.ms, " min_distance_mm=", config.min_distance_mm,
            " min_attitude_mdeg=", config.min_attitude_mdeg, " snap_distance_mm=", config.snap_distance_mm,
            " snap_attitude_mdeg=", config.snap_attitude_mdeg, " subtick_smoothing=", word(config.subtick_smoothing),
            '\n'));
    return config;
}

std::optional<FreeRunningOwnshipPresentationConfig> free_running_ownship_presentation_config_from_env(
    const Environment& env, const StateDiagnostics::LineSink& out) {
    // Read with the truthy test rather than the enabled-by-default one used for prediction and
    // correction.
    if (!truthy(env, kFreeRunning)) return std::nullopt;
    const Millis lead = milliseconds_from_env(env, "ZORV_FREE_RUNNING_OWNSHIP_MAX_LEAD_MS", 50);
    out(cat("free_running_ownship_presentation enabled=1 env=", kFreeRunning, " max_visual_prediction_lead_ms=",
            lead.ms, '\n'));
    // The config takes the saturated span while the echo above prints the number as set, so for
    // huge values the two differ.
    return FreeRunningOwnshipPresentationConfig{lead.span};
}

std::optional<LocalPresentationConfig> local_presentation_config_from_env(const Environment& env,
                                                                          const StateDiagnostics::LineSink& out) {
    if (!truthy(env, "ZORV_LOCAL_PRESENTATION_SMOOTHING")) return std::nullopt;
    const Millis max = milliseconds_from_env(env, "ZORV_LOCAL_PRESENTATION_MAX_EXTRAPOLATION_MS", 50);
    out(cat("local_presentation_smoothing enabled=1 max_extrapolation_ms=", max.ms, '\n'));
    return LocalPresentationConfig{max.span};
}

std::optional<RemoteAircraftPresentationConfig> remote_presentation_config_from_env(
    const Environment& env, const StateDiagnostics::LineSink& out) {
    if (!enabled_by_default(env, "ZORV_PRESENTATION_SMOOTHING")) return std::nullopt;
    RemoteAircraftPresentationConfig config;
    if (const auto text = env.text(kPresentationDelay)) {
        const auto ms = parse_env_milliseconds(*text);
        // The delay is stored in 32 bits, so the range is checked before narrowing: 4294967296
        // would otherwise wrap to 0. A value that doesn't parse or fit leaves the default of 83
        // ms.
        if (ms && *ms <= std::numeric_limits<std::uint32_t>::max()) config.delay_ms = static_cast<std::uint32_t>(*ms);
    }
    const Millis max = milliseconds_from_env(env, "ZORV_PRESENTATION_MAX_EXTRAPOLATION_MS", 50);
    config.max_extrapolation = max.span;
    config.dynamic_lod = on_unless_trimmed_falsey(env, "ZORV_PRESENTATION_DYNAMIC_LOD");
    config.extrapolation = on_unless_trimmed_falsey(env, "ZORV_PRESENTATION_EXTRAPOLATION");
    // Prints the delay in ticks as well as milliseconds, because the reports work with the tick
    // value.
    out(cat("presentation_smoothing enabled=1 delay_ms=", config.delay_ms,
            " delay_ticks=", presentation::delay_ms_to_ticks(config.delay_ms), " max_extrapolation_ms=", max.ms,
            " dynamic_lod=", digit(config.dynamic_lod), " extrapolation=", digit(config.extrapolation), '\n'));
    return config;
}

PresentationSettings presentation_settings_from_env(const Environment& env, const StateDiagnostics::LineSink& out) {
    PresentationSettings settings;
    settings.local_prediction = local_prediction_enabled_from_env(env, out);
    // With prediction off, these two variables groups aren't read or echoed, and both records stay
    // absent whatever the environment holds.
    if (settings.local_prediction) {
        settings.correction = local_prediction_correction_config_from_env(env, out);
        settings.free_running = free_running_ownship_presentation_config_from_env(env, out);
    }
    settings.local_presentation = local_presentation_config_from_env(env, out);
    settings.remote = remote_presentation_config_from_env(env, out);
    // Taken from the variable's presence alone, even when smoothing is off. It can therefore be
    // true while `remote` is absent, so test `remote` before reading its delay.
    settings.fixed_remote_delay = env.text(kPresentationDelay).has_value();
    return settings;
}

}  // namespace zorv_client::state
