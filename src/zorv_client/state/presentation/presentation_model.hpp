// The presentation model: one history of authoritative samples per aircraft,
// fed by every applied update frame, sampled each frame at a delay behind
// the newest server tick to present the remote aircraft, with an optional
// per-frame trace of one of them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "zorv_client/state/basics/id_maps.hpp"
#include "zorv_client/state/basics/slices.hpp"
#include "zorv_client/state/presentation/presentation_history.hpp"
#include "zorv_client/state/presentation/presentation_report.hpp"
#include "zorv_client/state/presentation/presentation_settings.hpp"
#include "zorv_protocol/aircraft.hpp"

namespace zorv_client::presentation {

// Which aircraft the presentation trace follows: one chosen automatically,
// none, or exactly the one named.
struct PresentationTraceTarget {
    struct Auto {
        friend bool operator==(const Auto&, const Auto&) = default;
    };
    struct Off {
        friend bool operator==(const Off&, const Off&) = default;
    };
    std::variant<Off, Auto, std::string> value;
    friend bool operator==(const PresentationTraceTarget&, const PresentationTraceTarget&) = default;
};

enum class PresentationTraceMode : std::uint8_t { interpolating, extrapolating, holding, stale_hidden, none };
std::string_view trace_mode_name(PresentationTraceMode mode);

struct RemotePresentationTraceReport {
    std::string aircraft_id;
    std::uint32_t latest_tick = 0;
    std::uint32_t history_len = 0;
    std::optional<std::uint32_t> oldest_sample_tick;
    std::optional<std::uint32_t> newest_sample_tick;
    std::optional<std::uint32_t> observed_interval_ticks;
    PresentationLodTier tier = PresentationLodTier::near;
    std::uint32_t global_delay_ms = 0;
    std::uint32_t raw_delay_ticks = 0;
    std::optional<std::uint32_t> presented_delay_ticks;
    std::optional<std::uint32_t> desired_target_tick;
    std::optional<std::uint32_t> target_tick;
    PresentationTraceMode mode = PresentationTraceMode::none;
    std::optional<zorv_protocol::FixedVec3> position;
    std::optional<zorv_protocol::AttitudeMdeg> attitude;
    std::optional<std::uint32_t> semantic_reset_age_ticks;
    friend bool operator==(const RemotePresentationTraceReport&, const RemotePresentationTraceReport&) = default;
};

using state::AircraftMap;

// What one observation of aircraft records counted: the records, the
// samples their histories took and refused, and the correction of the
// player's aircraft when its history had a sample before.
struct ObservationCounts {
    std::uint32_t aircraft = 0;
    std::uint32_t inserted = 0;
    std::uint32_t dropped = 0;
    std::optional<LocalCorrectionReport> local_correction;
};

// A full aircraft state observed a slice at a time (basics/slices.hpp).
struct FullObservation {
    state::IdWalk walk;
    ObservationCounts counts;
    bool begun = false;
    std::size_t histories_before = 0;
    std::size_t created = 0;
};

// The records of a movement update observed a slice at a time.
struct PartialObservation {
    std::size_t at = 0;
    ObservationCounts counts;
    bool begun = false;
    std::uint32_t histories_before = 0;
    state::IdSet seen;
};

class PresentationModel {
public:
    std::optional<std::string> trace_resolved_aircraft_id;
    std::optional<RemotePresentationTraceReport> trace_report;
    PresentationTraceTarget trace_target;
    state::RemoteAircraftPresentationConfig config;
    state::IdMap<AircraftHistory> histories;
    // Whether reports carry the summaries over every history (remote count,
    // sample ages, delay and tier reports): only the presentation log reads
    // them, and they cost a walk of all histories per applied frame.
    bool summarise_histories = true;
    // A tick before which no history can be stale for a movement update:
    // the oldest newest sample plus the stale age, or earlier. Movement
    // updates look for stale histories only from then on.
    std::uint32_t stale_sweep_due_tick = 0;

    // A full aircraft state (a snapshot, or a tick update that replaced the
    // aircraft map): every record of the session state, in id order.
    PresentationUpdateReport observe_authoritative_aircraft(std::uint32_t server_tick,
                                                            const std::optional<std::string>& local_aircraft_id,
                                                            const AircraftMap& aircraft);
    // The same a slice at a time, a unit an aircraft or a history removed:
    // whether every record is observed; then `observation_report` gives the
    // report of the whole observation.
    bool observe_authoritative_aircraft(std::uint32_t server_tick, const std::optional<std::string>& local_aircraft_id,
                                        const AircraftMap& aircraft, FullObservation& observation,
                                        state::SliceBudget& budget);
    PresentationUpdateReport observation_report(std::uint32_t server_tick,
                                                const std::optional<std::string>& local_aircraft_id,
                                                FullObservation& observation) const;
    // The full records of the aircraft that a movement update carried,
    // already merged by the caller.
    PresentationUpdateReport observe_partial_aircraft_delta(std::uint32_t server_tick,
                                                            const std::optional<std::string>& local_aircraft_id,
                                                            std::span<const zorv_protocol::AircraftSnapshot> records);
    // The same a slice at a time, a unit a record: whether every record is
    // observed; then `finish_partial_observation` sweeps the stale histories
    // and gives the report.
    bool observe_partial_aircraft_delta(std::uint32_t server_tick, const std::optional<std::string>& local_aircraft_id,
                                        std::span<const zorv_protocol::AircraftSnapshot> records,
                                        PartialObservation& observation, state::SliceBudget& budget);
    PresentationUpdateReport finish_partial_observation(std::uint32_t server_tick,
                                                        const std::optional<std::string>& local_aircraft_id,
                                                        PartialObservation& observation);
    // Removes the histories that are stale at `server_tick` (newest sample
    // more than 30 s older, or none), looking at them only once one can be;
    // the number removed.
    std::size_t sweep_stale_histories(std::uint32_t server_tick);
    // Overwrites the pilot, type and profile of the aircraft's samples with
    // those of `record`.
    void reconcile_aircraft_static_identity(const zorv_protocol::AircraftSnapshot& record);
    // Whether a history was removed.
    bool remove_aircraft_history(std::string_view aircraft_id);
    // Forgets where and how far behind each aircraft was last drawn, after a
    // jump in time: the next frame draws every aircraft at its target tick.
    void restart_smoothing();
    std::optional<zorv_protocol::AircraftSnapshot> sample_aircraft_at_tick(std::string_view aircraft_id,
                                                                         std::uint32_t tick) const;
    // The presented remote aircraft of this frame; sets `trace_report`.
    AircraftMap sample_remote_aircraft(std::uint32_t latest_tick, const std::optional<std::string>& local_aircraft_id,
                                       state::Duration frame_time,
                                       const state::RemoteAircraftPresentationConfig& settings);
    PresentationUpdateReport report(std::uint32_t server_tick, bool full_aircraft_state, std::uint32_t aircraft_count,
                                    const std::optional<std::string>& local_aircraft_id, std::uint32_t inserted,
                                    std::uint32_t dropped, std::uint32_t removed,
                                    std::optional<LocalCorrectionReport> local_correction) const;

    friend bool operator==(const PresentationModel&, const PresentationModel&) = default;
};

}  // namespace zorv_client::presentation
