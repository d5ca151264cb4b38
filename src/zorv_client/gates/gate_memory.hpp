// The gate memory: a small per-user JSON file ("account-gate.json") that
// remembers the e-mail address and callsign of the last sign-in and when the
// player silenced the e-mail confirmation reminder, per account. It holds no
// secret; dismissals are keyed by a hash of the address.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/common/environment.hpp"
#include "zorv_json/describe.hpp"

namespace zorv_client::gate_memory {

namespace json = zorv_protocol::json;

struct ConfirmDismissal {
    // 64 lower-case hexadecimal digits (account_key of the address).
    std::string account_key;
    // UTC, "YYYY-MM-DDTHH:MM:SSZ".
    std::string dismissed_at;
    friend bool operator==(const ConfirmDismissal&, const ConfirmDismissal&) = default;
};
constexpr auto describe(json::Type<ConfirmDismissal>) {
    using T = ConfirmDismissal;
    return json::closed(json::record("ConfirmDismissal", json::field("account_key", &T::account_key),
                                     json::field("dismissed_at", &T::dismissed_at)));
}

struct GateMemory {
    std::string last_email;
    std::string last_callsign;
    std::vector<ConfirmDismissal> confirm_dismissals;
    friend bool operator==(const GateMemory&, const GateMemory&) = default;
};
constexpr auto describe(json::Type<GateMemory>) {
    using T = GateMemory;
    return json::closed(json::record("GateMemory", json::field("last_email", &T::last_email, json::defaulted),
                                     json::field("last_callsign", &T::last_callsign, json::defaulted),
                                     json::field("confirm_dismissals", &T::confirm_dismissals, json::defaulted)));
}

using WallTime = std::chrono::system_clock::time_point;

// ZORV_GATE_MEMORY_PATH exactly as given when set; else
// HOME/Library/Application Support/ZORV/account-gate.json; none without
// HOME.
std::optional<std::filesystem::path> memory_path(const Environment& env);

// The memory as read from its text; none when the text breaks the reading
// rules (an unknown or repeated key, a wrong type, anything after the
// object).
std::optional<GateMemory> parse(std::string_view text);
// Two-space indented JSON, keys in field order, no final line end.
std::expected<std::string, std::string> pretty_text(const GateMemory& memory);

// The stored memory, or the empty one when there is no path or the file is
// missing, unreadable or malformed. Never fails and reports nothing.
GateMemory load(const Environment& env);
// Writes the memory through a new temporary file of mode 0600 renamed over
// the file. Without a path it does nothing and succeeds. The error is a
// text for the caller's report.
std::expected<void, std::string> store(const GateMemory& memory, const Environment& env);

// SHA-256 of the trimmed address with A-Z lower-cased, in lower-case hex.
std::string account_key(std::string_view email);

// Records a sign-in: the trimmed e-mail always, the trimmed callsign when it
// is not empty.
void remember_authentication(GateMemory& memory, std::string_view email, std::string_view callsign);
// Replaces the address's dismissals by one stamped `now`.
void dismiss_confirmation(GateMemory& memory, std::string_view email, WallTime now);
// A well-formed dismissal of the address at most seven days before `now`
// (or after it).
bool dismissal_active(const GateMemory& memory, std::string_view email, WallTime now);

// Days since 1970-01-01 of the proleptic Gregorian date; none when the day
// does not exist in that month.
std::optional<std::int64_t> days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day);

// "YYYY-MM-DDTHH:MM:SSZ" of whole seconds since 1970 (0 before it).
std::string utc_timestamp(WallTime now);

}  // namespace zorv_client::gate_memory
