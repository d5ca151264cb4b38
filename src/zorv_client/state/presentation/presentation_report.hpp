// The presentation summary that every applied update frame returns, live
// and in replay: sample counts, history removals by reason, sample ages, the
// local aircraft's correction, and the readiness at candidate delays and per
// level-of-detail tier.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zorv_client/state/basics/id_maps.hpp"
#include "zorv_client/state/presentation/presentation_history.hpp"
#include "zorv_protocol/aircraft.hpp"

namespace zorv_client::presentation {

// Length of a tick at 60 ticks per second, about 16.67 ms, so 6 ticks make 100 ms. Dead reckoning
// divides by the same 60, and the two must change together.
inline constexpr double kMillisecondsPerTick = 1000.0 / 60.0;

// The state of one sample as kept inside a correction report. It has no tick of its own; the
// enclosing report holds both ticks.
struct LocalCorrectionSample {
    bool is_spawned = false;
    bool fatal = false;
    bool crashed = false;
    std::int32_t height_above_ground_mm = 0;
    std::uint8_t ground_contact_probe_mask = 0;
    bool ignition_on = false;
    std::int32_t engine_spool_power_milli = 0;
    zorv_protocol::AircraftControlState controls;
    zorv_protocol::FixedVec3 position;
    zorv_protocol::FixedVec3 linear_velocity;
    zorv_protocol::AngularVelocityMdegPerSec angular_velocity;
    zorv_protocol::AttitudeMdeg attitude;
    zorv_protocol::AircraftOrientationBasis orientation_basis;
    friend bool operator==(const LocalCorrectionSample&, const LocalCorrectionSample&) = default;
};

// Compares two samples of one aircraft. Distances are in millimetres, angles in millidegrees, and
// the full state of both sides is kept so that a large figure can be traced to its cause.
struct LocalCorrectionReport {
    std::string aircraft_id;
    std::uint32_t previous_tick = 0;
    std::uint32_t current_tick = 0;
    // Ticks from the previous to the current sample; it is also the span over which the previous
    // velocity is carried forward for dead_reckon_error_mm.
    std::uint32_t tick_gap = 0;
    // Straight-line distance between the two positions. It grows with ordinary motion, so a large
    // value alone doesn't mean a bad prediction.
    double raw_step_mm = 0.0;
    double dead_reckon_error_mm = 0.0;
    double velocity_delta_mmps = 0.0;
    std::uint32_t attitude_delta_mdeg = 0;
    // The largest of the angles between matching right, forward and up axes, not their sum.
    std::uint32_t orientation_basis_delta_mdeg = 0;
    // Tells whether the sample came with an orientation. Read both flags before relying on
    // orientation_basis_delta_mdeg.
    bool previous_basis_present = false;
    bool current_basis_present = false;
    bool semantic_reset = false;
    LocalCorrectionSample previous;
    LocalCorrectionSample current;

    // The order of the samples matters: swapping them changes the tick gap and which velocity
    // drives the prediction.
    static LocalCorrectionReport from_samples(std::string aircraft_id, const AircraftPresentationSample& previous,
                                              const AircraftPresentationSample& current);

    friend bool operator==(const LocalCorrectionReport&, const LocalCorrectionReport&) = default;
};

// Readiness of the remote histories at one fixed delay. Each remote history adds to exactly one of
// ready, underrun, overrun and sparse, so those four add up to remote as long as no counter has
// saturated.
struct PresentationDelayReport {
    std::uint32_t delay_ms = 0;
    std::uint32_t delay_ticks = 0;
    // The tick to be shown: the server tick set back by delay_ticks.
    std::uint32_t target_tick = 0;
    std::uint32_t remote = 0;
    std::uint32_t ready = 0;
    // The target is later than the newest sample.
    std::uint32_t underrun = 0;
    // The target is earlier than the oldest sample still held.
    std::uint32_t overrun = 0;
    // The history is empty, or its only sample sits exactly on the target.
    std::uint32_t sparse = 0;

    static PresentationDelayReport for_histories(std::uint32_t server_tick, std::uint32_t delay_ms,
                                                 const std::optional<std::string>& local_aircraft_id,
                                                 const state::IdMap<AircraftHistory>& histories);

    friend bool operator==(const PresentationDelayReport&, const PresentationDelayReport&) = default;
};

// Counts for one tier. interpolating, extrapolated_frames, held_frames and stale_hidden split
// delay_remote between them, again barring saturation.
struct PresentationLodTierReport {
    std::uint32_t delay_remote = 0;
    // Raised together with interpolating in tier_reports, so the two agree there.
    std::uint32_t delay_ready = 0;
    std::uint32_t interpolating = 0;
    std::uint32_t extrapolated_frames = 0;
    // The fallback group: the target is before the oldest sample, beyond the newest with
    // extrapolation off or past its limit, or exactly on a lone sample.
    std::uint32_t held_frames = 0;
    std::uint32_t stale_hidden = 0;
    // A history without an observed interval is still counted in its tier but adds nothing to
    // these percentiles, so 0 can appear beside a non-zero delay_remote.
    double observed_interval_p50_ms = 0.0;
    double observed_interval_p95_ms = 0.0;
    // The worst dead-reckoning miss between the last two samples of any history in the tier; 0
    // when none has two samples.
    double correction_magnitude_max_mm = 0.0;
    PresentationLodTier tier = PresentationLodTier::near;
    friend bool operator==(const PresentationLodTierReport&, const PresentationLodTierReport&) = default;
};

// Every member starts at zero or empty. Equality covers all of them and compares the doubles
// exactly, with no tolerance.
struct PresentationUpdateReport {
    std::uint32_t server_tick = 0;
    bool full_aircraft_state = false;
    std::uint32_t movement_aircraft_in_frame = 0;
    std::uint32_t client_aircraft_state_count = 0;
    std::uint32_t histories = 0;
    std::uint32_t remote_histories = 0;
    std::uint32_t inserted_samples = 0;
    std::uint32_t dropped_stale_samples = 0;
    std::uint32_t expired_histories = 0;
    std::uint32_t movement_omitted_aircraft_retained = 0;
    std::uint32_t history_retained_due_to_lod_omission = 0;
    std::uint32_t histories_expired_lifecycle_removed = 0;
    std::uint32_t histories_expired_session_reset = 0;
    std::uint32_t histories_expired_stale_timeout = 0;
    std::uint32_t histories_expired_id_reused = 0;
    std::uint32_t histories_expired_full_replacement = 0;
    std::uint32_t history_removed_lifecycle = 0;
    std::uint32_t history_removed_session_reset = 0;
    std::uint32_t history_removed_spawn_epoch_change = 0;
    std::uint32_t history_removed_stale_timeout = 0;
    std::uint32_t history_removed_unknown = 0;
    // A 0 here can mean either fresh samples or no remote sample at all.
    double time_since_last_sample_p50_ms = 0.0;
    double time_since_last_sample_p95_ms = 0.0;
    double time_since_last_sample_p99_ms = 0.0;
    std::optional<std::string> local_aircraft;
    std::optional<LocalCorrectionReport> local_correction;
    std::vector<PresentationDelayReport> delay_reports;       // 67, 83 and 100 ms
    std::vector<PresentationLodTierReport> tier_reports;      // near, medium, far
    friend bool operator==(const PresentationUpdateReport&, const PresentationUpdateReport&) = default;
};

// The angle between two integer vectors in millidegrees.
std::int32_t vector_angle_delta_mdeg(const zorv_protocol::FixedVec3& a, const zorv_protocol::FixedVec3& b);

// Fills the tier's interval percentiles from its intervals in milliseconds
// (left 0 for an empty list).
void fill_lod_interval_percentiles(PresentationLodTierReport& report, std::span<const double> interval_ms);

// The 50th, 95th and 99th percentiles over the remote histories with a
// sample of the time since their newest sample, in milliseconds.
std::array<double, 3> time_since_last_sample_percentiles(std::uint32_t server_tick,
                                                         const std::optional<std::string>& local_aircraft_id,
                                                         const state::IdMap<AircraftHistory>& histories);

// The near, medium and far reports over the remote histories, classified at
// the delay each would be presented at under `config`.
std::array<PresentationLodTierReport, 3> tier_reports(std::uint32_t server_tick,
                                                      const std::optional<std::string>& local_aircraft_id,
                                                      const state::IdMap<AircraftHistory>& histories,
                                                      const state::RemoteAircraftPresentationConfig& config);

}  // namespace zorv_client::presentation
