// How environment variables switch features on and off, and the filter that
// makes a value safe for parsing in a key=value log record. Every switch of
// the client reads its variable through one of these, so the word lists stay
// the same everywhere.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zorv_client {

// Opt-in switches: true only for "1", "on", "ON", "yes", "YES", "true",
// "TRUE", compared exactly (no trimming). Absent is false.
bool truthy_env_value(std::optional<std::string_view> value);

// True only for "0", "no", "NO", "off", "OFF", "false", "FALSE", compared
// exactly (no trimming).
bool matches_falsey_env_value(std::string_view value);

// Switches that are on unless switched off: absent is true; otherwise the
// trimmed value is false only for the falsey words above.
bool enabled_by_default_env_value(std::optional<std::string_view> value);

// The first `limit` characters (Unicode scalar values) of `text`, each
// ASCII letter, digit, '-', '.', '/', ':' and '_' kept and every other
// character replaced by one '_'.
std::string sanitize_log_value(std::string_view text, std::size_t limit);

// The characters of a value the client's status lines keep clean
// (sanitize_log_value's limit for a session id, a capture id, a code).
inline constexpr std::size_t clean_log_value_characters = 96;

}  // namespace zorv_client
