// How environment variables switch features on and off, and how arbitrary
// text is made safe for a one-line key=value log record. Every switch of the
// client reads its variable through one of these, so the word lists stay the
// same everywhere.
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

// `text` with everything a terminal would act on instead of showing escaped,
// so that a text from outside, shown whole, can neither start a log line of
// its own nor restyle or reorder what follows: every byte below 0x20, 0x7F
// and every byte that is not part of well-formed UTF-8 as "\xNN" (two
// lower-case hexadecimal digits); the C1 controls (U+0080 to U+009F) and the
// bidirectional embeddings, overrides and isolates (U+202A to U+202E,
// U+2066 to U+2069) as "\uNNNN". Everything else is kept as it is.
std::string escape_control_bytes(std::string_view text);
// The same, appended to `out`.
void append_escaping_controls(std::string& out, std::string_view text);

}  // namespace zorv_client
