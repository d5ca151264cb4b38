/*
 * Names the trace modes and builds the report of each aircraft update. Both observe methods pass
 * their figures to report, which adds the current number of histories and changes nothing. Of the
 * methods here, only remove_aircraft_history alters the histories.
 */
#include "zorv_client/state/presentation_model.hpp"

namespace zorv_client::presentation {

std::string_view trace_mode_name(PresentationTraceMode mode) {
    switch (mode) {
        case PresentationTraceMode::interpolating: return "interpolating";
        case PresentationTraceMode::extrapolating: return "extrapolating";
        case PresentationTraceMode::holding: return "holding";
        case PresentationTraceMode::stale_hidden: return "stale_hidden";
        case PresentationTraceMode::none: return "none";
    }
    // Reached only by a value that none of the cases lists, which then reads the same as the none
    // mode.
    return "none";
}

// Not built yet: the model keeps no histories and reports only what it is
// told.

PresentationUpdateReport PresentationModel::observe_authoritative_aircraft(
    std::uint32_t server_tick, const std::optional<std::string>& local_aircraft_id, const AircraftMap& aircraft) {
    // The flag marks a full state, so the count is the size of the whole aircraft map.
    return report(server_tick, true, static_cast<std::uint32_t>(aircraft.size()), local_aircraft_id, 0, 0, 0,
                  std::nullopt);
}

PresentationUpdateReport PresentationModel::observe_partial_aircraft_delta(
    std::uint32_t server_tick, const std::optional<std::string>& local_aircraft_id,
    std::span<const zorv_protocol::AircraftSnapshot> records) {
    // The count covers the records of this delta alone: two records report 2 however many aircraft
    // are known, and an aircraft listed twice counts twice.
    return report(server_tick, false, static_cast<std::uint32_t>(records.size()), local_aircraft_id, 0, 0, 0,
                  std::nullopt);
}

void PresentationModel::reconcile_aircraft_static_identity(const zorv_protocol::AircraftSnapshot&) {}

// Returns whether a history was there to remove, so a second call with the same id returns false
// and changes nothing.
bool PresentationModel::remove_aircraft_history(std::string_view aircraft_id) {
    const auto it = histories.find(aircraft_id);
    if (it == histories.end()) return false;
    histories.erase(it);
    return true;
}

std::optional<zorv_protocol::AircraftSnapshot> PresentationModel::sample_aircraft_at_tick(std::string_view,
                                                                                        std::uint32_t) const {
    return std::nullopt;
}

AircraftMap PresentationModel::sample_remote_aircraft(std::uint32_t, const std::optional<std::string>&,
                                                      state::Duration, const state::RemoteAircraftPresentationConfig&) {
    return {};
}

PresentationUpdateReport PresentationModel::report(std::uint32_t server_tick, bool full_aircraft_state,
                                                   std::uint32_t aircraft_count,
                                                   const std::optional<std::string>& local_aircraft_id,
                                                   std::uint32_t inserted, std::uint32_t dropped, std::uint32_t removed,
                                                   std::optional<LocalCorrectionReport> local_correction) const {
    PresentationUpdateReport r;
    r.server_tick = server_tick;
    r.full_aircraft_state = full_aircraft_state;
    r.movement_aircraft_in_frame = aircraft_count;
    // Counted at the time of the call, so a history must be added or removed before report runs to
    // show in this figure: three histories with one removed beforehand give 2.
    r.histories = static_cast<std::uint32_t>(histories.size());
    r.inserted_samples = inserted;
    r.dropped_stale_samples = dropped;
    r.expired_histories = removed;
    r.local_aircraft = local_aircraft_id;
    // The correction was taken by value and can be moved out, while the aircraft id above belongs
    // to the caller and is copied.
    r.local_correction = std::move(local_correction);
    return r;
}

}  // namespace zorv_client::presentation
