// The server's report on its replay recorder. Only `session_id` and `state`
// are required; every other figure may be left out and takes its default.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zorv_json/describe.hpp"

namespace zorv_protocol {

// The values 0 to 5 follow the order written here and log_name uses them as array indices, so a
// new state needs a name at the same position there and a word in describe. There is no catch-all,
// as ServerRejectCode has, to hold an unlisted word.
enum class ReplayCaptureState : std::uint8_t { inactive, active, finalizing, complete, degraded, failed };
// Ties each enumerator to its word on the wire. The overload stands in the enum's own namespace,
// where argument-dependent lookup through json::Type<ReplayCaptureState> finds it.
constexpr auto describe(json::Type<ReplayCaptureState>) {
    return json::words("ReplayCaptureState", json::word<ReplayCaptureState::inactive>("inactive"),
                       json::word<ReplayCaptureState::active>("active"),
                       json::word<ReplayCaptureState::finalizing>("finalizing"),
                       json::word<ReplayCaptureState::complete>("complete"),
                       json::word<ReplayCaptureState::degraded>("degraded"),
                       json::word<ReplayCaptureState::failed>("failed"));
}

// The name that log lines print for a state; never read back.
constexpr std::string_view log_name(ReplayCaptureState state) {
    // Indexed by the enum's value, so the order must be that of ReplayCaptureState: `finalizing`
    // is 2 and gives "Finalizing". Fewer than six names would still compile and leave empty views
    // at the end; a seventh state would index past it.
    constexpr std::array<std::string_view, 6> names = {"Inactive", "Active",   "Finalizing",
                                                       "Complete", "Degraded", "Failed"};
    // The view points at a string literal, so it stays valid after the local array is gone.
    return names[static_cast<std::size_t>(state)];
}

// The trailing underscore is needed because `operator` is a C++ keyword; the wire word has none.
enum class ReplayCaptureOrigin : std::uint8_t { operator_, automatic };
constexpr auto describe(json::Type<ReplayCaptureOrigin>) {
    return json::words("ReplayCaptureOrigin", json::word<ReplayCaptureOrigin::operator_>("operator"),
                       json::word<ReplayCaptureOrigin::automatic>("automatic"));
}

enum class ReplayAutoMode : std::uint8_t { manual, human_threshold };
constexpr auto describe(json::Type<ReplayAutoMode>) {
    // The wire word "human-threshold" has a hyphen where the other words of this header use
    // underscores, so it can't be derived from the enumerator's name.
    return json::words("ReplayAutoMode", json::word<ReplayAutoMode::manual>("manual"),
                       json::word<ReplayAutoMode::human_threshold>("human-threshold"));
}

// Shares some names with ReplayCaptureState but not their values: `finalizing` is 4 here and 2
// there, so one must not be cast to the other.
enum class ReplayAutoState : std::uint8_t { disabled, armed, active, grace, finalizing, suppressed, faulted };
constexpr auto describe(json::Type<ReplayAutoState>) {
    return json::words("ReplayAutoState", json::word<ReplayAutoState::disabled>("disabled"),
                       json::word<ReplayAutoState::armed>("armed"), json::word<ReplayAutoState::active>("active"),
                       json::word<ReplayAutoState::grace>("grace"),
                       json::word<ReplayAutoState::finalizing>("finalizing"),
                       json::word<ReplayAutoState::suppressed>("suppressed"),
                       json::word<ReplayAutoState::faulted>("faulted"));
}

enum class ReplayAutoRearmPolicy : std::uint8_t { immediate_presence, require_new_crossing };
constexpr auto describe(json::Type<ReplayAutoRearmPolicy>) {
    return json::words("ReplayAutoRearmPolicy",
                       json::word<ReplayAutoRearmPolicy::immediate_presence>("immediate_presence"),
                       json::word<ReplayAutoRearmPolicy::require_new_crossing>("require_new_crossing"));
}

// Keys ending in `_unix_ms` are moments in milliseconds since the Unix epoch,
// other `_ms` and `_seconds` keys are durations.
struct ReplayCaptureStatus {
    std::string session_id;
    // Required on the wire, so this initialiser serves only a status built in code. For the
    // defaulted fields below, the initialiser is also what an absent key yields.
    ReplayCaptureState state = ReplayCaptureState::inactive;
    // None and an empty string are different values and compare unequal, so test the optional
    // rather than the text.
    std::optional<std::string> capture_id;
    std::optional<std::string> label;
    // A plain counter reads 0 both when the server sent 0 and when it left the key out.
    std::uint64_t frames_captured = 0;
    std::uint64_t frames_dropped = 0;
    std::uint32_t writer_queue_depth = 0;
    std::uint32_t writer_queue_capacity = 0;
    std::uint32_t writer_queue_high_water = 0;
    std::uint64_t bytes_written = 0;
    std::uint64_t bytes_uploaded = 0;
    std::optional<std::string> latest_chunk_path;
    std::optional<std::string> local_manifest_path;
    std::optional<std::string> s3_manifest_uri;
    std::optional<std::string> final_manifest_sha256;
    // Separate from ReplayCaptureState::degraded: nothing here derives one from the other, so the
    // two may differ.
    bool degraded = false;
    std::optional<std::string> failure;
    ReplayAutoMode auto_configured_mode = ReplayAutoMode::manual;
    ReplayAutoState auto_state = ReplayAutoState::disabled;
    std::optional<ReplayCaptureOrigin> capture_origin;
    std::uint32_t auto_human_threshold = 0;
    std::uint32_t qualifying_human_count = 0;
    std::uint64_t auto_stop_grace_seconds = 0;
    std::uint64_t auto_finalization_timeout_seconds = 0;
    // Optional so that none stays apart from 0 ms remaining.
    std::optional<std::uint64_t> auto_grace_remaining_ms;
    std::optional<std::uint64_t> auto_finalization_remaining_ms;
    // Has three values: none, true and false. Testing the optional itself asks only whether a
    // value is there, not whether it is true.
    std::optional<bool> auto_runtime_override_enabled;
    bool auto_runtime_override_process_local = false;
    std::optional<ReplayAutoRearmPolicy> auto_rearm_policy;
    std::optional<std::string> auto_last_transition_reason;
    std::optional<std::string> auto_last_error;
    // Moments are signed while `stop_to_terminal_ms` is unsigned. Mixing the two in arithmetic
    // converts to unsigned, where a difference of -1 becomes 18446744073709551615.
    std::optional<std::int64_t> stop_requested_unix_ms;
    std::optional<std::int64_t> terminal_unix_ms;
    std::optional<std::uint64_t> stop_to_terminal_ms;
    std::uint32_t writer_queue_depth_at_stop = 0;
    std::uint32_t outstanding_finalizer_jobs_at_stop = 0;
    std::uint64_t final_chunk_bytes = 0;
    std::uint64_t manifest_bytes = 0;
    std::uint64_t s3_upload_duration_ms = 0;
    std::uint32_t s3_upload_errors = 0;
    friend bool operator==(const ReplayCaptureStatus&, const ReplayCaptureStatus&) = default;
};
constexpr auto describe(json::Type<ReplayCaptureStatus>) {
    using S = ReplayCaptureStatus;
    constexpr auto d = json::defaulted;
    // A member must be listed here to be read or written; one added to the struct alone would
    // still take part in operator==. New keys belong at the end and marked `d`, so that a status
    // without them can still be read, also in the array form, where trailing fields may be left
    // off.
    return json::record(
        "ReplayCaptureStatus", json::field("session_id", &S::session_id), json::field("state", &S::state),
        json::field("capture_id", &S::capture_id, d), json::field("label", &S::label, d),
        json::field("frames_captured", &S::frames_captured, d), json::field("frames_dropped", &S::frames_dropped, d),
        json::field("writer_queue_depth", &S::writer_queue_depth, d),
        json::field("writer_queue_capacity", &S::writer_queue_capacity, d),
        json::field("writer_queue_high_water", &S::writer_queue_high_water, d),
        json::field("bytes_written", &S::bytes_written, d), json::field("bytes_uploaded", &S::bytes_uploaded, d),
        json::field("latest_chunk_path", &S::latest_chunk_path, d),
        json::field("local_manifest_path", &S::local_manifest_path, d),
        json::field("s3_manifest_uri", &S::s3_manifest_uri, d),
        json::field("final_manifest_sha256", &S::final_manifest_sha256, d), json::field("degraded", &S::degraded, d),
        json::field("failure", &S::failure, d), json::field("auto_configured_mode", &S::auto_configured_mode, d),
        json::field("auto_state", &S::auto_state, d), json::field("capture_origin", &S::capture_origin, d),
        json::field("auto_human_threshold", &S::auto_human_threshold, d),
        json::field("qualifying_human_count", &S::qualifying_human_count, d),
        json::field("auto_stop_grace_seconds", &S::auto_stop_grace_seconds, d),
        json::field("auto_finalization_timeout_seconds", &S::auto_finalization_timeout_seconds, d),
        json::field("auto_grace_remaining_ms", &S::auto_grace_remaining_ms, d),
        json::field("auto_finalization_remaining_ms", &S::auto_finalization_remaining_ms, d),
        json::field("auto_runtime_override_enabled", &S::auto_runtime_override_enabled, d),
        json::field("auto_runtime_override_process_local", &S::auto_runtime_override_process_local, d),
        json::field("auto_rearm_policy", &S::auto_rearm_policy, d),
        json::field("auto_last_transition_reason", &S::auto_last_transition_reason, d),
        json::field("auto_last_error", &S::auto_last_error, d),
        json::field("stop_requested_unix_ms", &S::stop_requested_unix_ms, d),
        json::field("terminal_unix_ms", &S::terminal_unix_ms, d),
        json::field("stop_to_terminal_ms", &S::stop_to_terminal_ms, d),
        json::field("writer_queue_depth_at_stop", &S::writer_queue_depth_at_stop, d),
        json::field("outstanding_finalizer_jobs_at_stop", &S::outstanding_finalizer_jobs_at_stop, d),
        json::field("final_chunk_bytes", &S::final_chunk_bytes, d), json::field("manifest_bytes", &S::manifest_bytes, d),
        json::field("s3_upload_duration_ms", &S::s3_upload_duration_ms, d),
        json::field("s3_upload_errors", &S::s3_upload_errors, d));
}

}  // namespace zorv_protocol
