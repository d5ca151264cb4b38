// How the 3D view reads its environment switches and numeric settings. The
// caller reads the variable (through Environment) and passes its text, or
// none when it is unset or not valid Unicode.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "zorv_client/common/environment.hpp"
#include "zorv_client/common/text_util.hpp"

namespace zorv_client::view3d {

// Where the view's diagnostic lines go: each line whole, with its line feed.
using LineSink = std::function<void(std::string_view line)>;

// Diagnostics and experimental modes: on only for the untrimmed values
// "1", "on", "ON", "yes", "YES", "true", "TRUE".
bool debug_flag_enabled_from_env(std::optional<std::string_view> value);

// Features that normally run: off only for "0", "no", "NO", "off", "OFF",
// "false", "FALSE" after trimming white space; unset is on.
bool enabled_by_default_env_value(std::optional<std::string_view> value);

// Opt-in views and logs (world trails, the reticle cue log, the gun
// calibration aid): on for the trimmed value "1", or "on", "yes", "true" in
// any ASCII letter case; off when unset or anything else.
bool world_aircraft_trails_visible_from_value(std::optional<std::string_view> value);

// An unsigned machine word from the untrimmed text: an optional leading
// "+", then decimal digits only; none on anything else or on overflow.
std::optional<std::size_t> parse_usize_text(std::string_view text);
// The variable `name` read with parse_usize_text; none when unset.
std::optional<std::size_t> parse_env_usize(const Environment& env, std::string_view name);

// The 32-bit float reader shared with the rest of the client.
using zorv_client::parse_f32_text;

// A float setting: unset, unparsable, infinite or NaN gives `fallback`;
// finite values are clamped to [lo, hi].
float env_f32_clamped(const Environment& env, std::string_view name, float fallback, float lo, float hi);

}  // namespace zorv_client::view3d
