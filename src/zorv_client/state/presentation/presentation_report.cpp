/*
 * Measures how well buffered aircraft samples can be presented: how far a new sample strays from
 * what the one before it predicted, whether a delayed target tick falls inside each remote
 * history, and how old or widely spaced the samples are. The functions that take histories skip
 * the local aircraft and place each remote one by comparing server tick minus delay with its first
 * and last sample, so samples must lie in ascending tick order. Timings are collected in lists,
 * sorted and reduced to percentiles. No state is kept between calls.
 */
#include "zorv_client/state/presentation/presentation_report.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdlib>
#include <limits>
#include <utility>

#include "zorv_client/state/basics/pose_math.hpp"
#include "zorv_client/state/basics/unit_basis.hpp"

namespace zorv_client::presentation {

using zorv_protocol::FixedVec3;

namespace {

// Components are widened to double before subtracting, because the difference of two 32-bit values
// can overflow 32 bits.
double distance(const FixedVec3& a, const FixedVec3& b) {
    const double dx = static_cast<double>(a.x) - static_cast<double>(b.x);
    const double dy = static_cast<double>(a.y) - static_cast<double>(b.y);
    const double dz = static_cast<double>(a.z) - static_cast<double>(b.z);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The position moved on by the velocity for `ticks` ticks: p + trunc(v x
// ticks / 60) per axis, saturating.
FixedVec3 dead_reckoned(const FixedVec3& p, const FixedVec3& v, std::uint32_t ticks) {
    // The product is formed in 64 bits and fits for every input: its magnitude is at most 2^31 x
    // (2^32 - 1), below 2^63. The division comes before the addition and truncates toward zero: a
    // velocity of -100 over 7 ticks gives -700 / 60 = -11, not -12.
    const auto axis = [&](std::int32_t pa, std::int32_t va) {
        return state::saturate_i32(static_cast<std::int64_t>(pa) + static_cast<std::int64_t>(va) * ticks / 60);
    };
    return {axis(p.x, v.x), axis(p.y, v.y), axis(p.z, v.z)};
}

// The basis is stored as a plain value, so the summary alone can't tell whether the sample carried
// an orientation; the report keeps that in its two basis_present flags.
LocalCorrectionSample summary(const AircraftPresentationSample& r) {
    LocalCorrectionSample s;
    s.is_spawned = r.is_spawned;
    s.fatal = r.fatal;
    s.crashed = r.crashed;
    s.height_above_ground_mm = r.height_above_ground_mm;
    s.ground_contact_probe_mask = r.ground_contact_probe_mask;
    s.ignition_on = r.ignition_on;
    s.engine_spool_power_milli = r.engine_spool_power_milli;
    s.controls = r.controls;
    s.position = r.position;
    s.linear_velocity = r.linear_velocity;
    s.angular_velocity = r.angular_velocity;
    s.attitude = r.attitude;
    s.orientation_basis = r.orientation_basis();
    return s;
}

// The element at min(ceil((n - 1) q), n - 1) of the sorted list; 0 when empty.
double percentile(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return 0.0;
    // No interpolation takes place, so the result is a value that was really observed. For 16, 33,
    // 50, 100 and q = 0.5 the rank is ceil(3 x 0.5) = 2, which picks 50; q = 0.95 gives ceil(2.85)
    // = 3 and picks 100.
    const double rank = std::ceil(static_cast<double>(sorted.size() - 1) * q);
    const auto index = std::min(static_cast<std::size_t>(rank), sorted.size() - 1);
    return sorted[index];
}

std::vector<double> sorted(std::vector<double> values) {
    // strong_order is a total order over doubles, NaN included. A plain < would break the ordering
    // std::sort requires as soon as a NaN appeared.
    std::sort(values.begin(), values.end(), [](double a, double b) { return std::strong_order(a, b) < 0; });
    return values;
}

}  // namespace

LocalCorrectionReport LocalCorrectionReport::from_samples(std::string aircraft_id,
                                                          const AircraftPresentationSample& previous,
                                                          const AircraftPresentationSample& current) {
    LocalCorrectionReport r;
    r.aircraft_id = std::move(aircraft_id);
    r.previous_tick = previous.tick;
    r.current_tick = current.tick;
    r.tick_gap = state::tick_age(current.tick, previous.tick);
    r.raw_step_mm = distance(current.position, previous.position);
    // Only the older sample's velocity is used for the prediction. With x = 0, 60000 mm/s and a
    // gap of 3 ticks the expected x is 3000; if the newer sample is at 3100, the raw step is 3100
    // mm and the error 100 mm.
    r.dead_reckon_error_mm =
        distance(current.position, dead_reckoned(previous.position, previous.linear_velocity, r.tick_gap));
    r.velocity_delta_mmps = distance(current.linear_velocity, previous.linear_velocity);
    r.attitude_delta_mdeg = static_cast<std::uint32_t>(state::attitude_difference_mdeg(current.attitude, previous.attitude));
    const auto a = previous.orientation_basis();
    const auto b = current.orientation_basis();
    // The largest turn among the three axes stands for the whole basis. An axis of degenerate
    // length contributes 0, and the closing 0 keeps a negative value out of the unsigned cast.
    r.orientation_basis_delta_mdeg = static_cast<std::uint32_t>(std::max({vector_angle_delta_mdeg(a.right, b.right),
                                                                          vector_angle_delta_mdeg(a.forward, b.forward),
                                                                          vector_angle_delta_mdeg(a.up, b.up), 0}));
    r.previous_basis_present = previous.has_orientation;
    r.current_basis_present = current.has_orientation;
    r.semantic_reset = differ_semantically(previous, current);
    r.previous = summary(previous);
    r.current = summary(current);
    return r;
}

// Without a local id no history is skipped, and all of them count as remote.
PresentationDelayReport PresentationDelayReport::for_histories(std::uint32_t server_tick, std::uint32_t delay_ms,
                                                               const std::optional<std::string>& local_aircraft_id,
                                                               const state::IdMap<AircraftHistory>& histories) {
    PresentationDelayReport r;
    r.delay_ms = delay_ms;
    r.delay_ticks = delay_ms_to_ticks(delay_ms);
    r.target_tick = state::tick_age(server_tick, r.delay_ticks);
    for (const auto& [id, h] : histories) {
        if (local_aircraft_id && id == *local_aircraft_id) continue;
        r.remote = state::saturating_increment(r.remote);
        // The tests run in order and the first match wins; ready is what remains. With samples
        // from tick 100 to 106, target 97 is an overrun, 108 an underrun and 103 ready. A lone
        // sample is sparse only when the target equals its tick, otherwise it counts as overrun or
        // underrun. The empty test must stay first, as front() and back() need a sample.
        std::uint32_t* counter = &r.ready;
        if (h.samples.empty()) counter = &r.sparse;
        else if (r.target_tick < h.samples.front().tick) counter = &r.overrun;
        else if (r.target_tick > h.samples.back().tick) counter = &r.underrun;
        else if (h.samples.size() == 1) counter = &r.sparse;
        *counter = state::saturating_increment(*counter);
    }
    return r;
}

std::int32_t vector_angle_delta_mdeg(const FixedVec3& a, const FixedVec3& b) {
    const double ax = a.x, ay = a.y, az = a.z;
    const double bx = b.x, by = b.y, bz = b.z;
    const double la = std::hypot(std::hypot(ax, ay), az);
    const double lb = std::hypot(std::hypot(bx, by), bz);
    // A vector too short to have a direction yields 0, the same result as no turn at all, and the
    // division by the lengths below is never reached with a zero.
    if (!(la > state::kDegenerateLength) || !(lb > state::kDegenerateLength)) return 0;
    // Rounding can push the cosine of nearly parallel vectors just past 1, where acos returns NaN;
    // the clamp prevents that. Perpendicular vectors give cosine 0 and so 90000 mdeg.
    const double c = std::clamp((ax * bx + ay * by + az * bz) / (la * lb), -1.0, 1.0);
    return state::radians_to_mdeg(std::acos(c));
}

void fill_lod_interval_percentiles(PresentationLodTierReport& report, std::span<const double> interval_ms) {
    // The braces build a new vector from the iterator pair, so the caller's span keeps its order.
    const std::vector<double> values = sorted({interval_ms.begin(), interval_ms.end()});
    report.observed_interval_p50_ms = percentile(values, 0.5);
    report.observed_interval_p95_ms = percentile(values, 0.95);
}

std::array<double, 3> time_since_last_sample_percentiles(std::uint32_t server_tick,
                                                         const std::optional<std::string>& local_aircraft_id,
                                                         const state::IdMap<AircraftHistory>& histories) {
    std::vector<double> ages;
    for (const auto& [id, h] : histories) {
        // Histories without samples are left out rather than counted as age 0, which would pull
        // the percentiles down. If nothing remains, all three results are 0.
        if ((local_aircraft_id && id == *local_aircraft_id) || h.samples.empty()) continue;
        ages.push_back(static_cast<double>(state::tick_age(server_tick, h.samples.back().tick)) * kMillisecondsPerTick);
    }
    ages = sorted(std::move(ages));
    return {percentile(ages, 0.5), percentile(ages, 0.95), percentile(ages, 0.99)};
}

std::array<PresentationLodTierReport, 3> tier_reports(std::uint32_t server_tick,
                                                      const std::optional<std::string>& local_aircraft_id,
                                                      const state::IdMap<AircraftHistory>& histories,
                                                      const state::RemoteAircraftPresentationConfig& config) {
    std::array<PresentationLodTierReport, 3> reports;
    std::array<std::vector<double>, 3> intervals;
    // A tier's numeric value doubles as its array index, here and where tier_for_interval picks
    // the report below, so the enumerators must keep the values 0 to 2 in report order.
    for (std::size_t k = 0; k < reports.size(); ++k) reports[k].tier = static_cast<PresentationLodTier>(k);
    const std::uint32_t base = delay_ms_to_ticks(config.delay_ms);
    const std::uint32_t extrapolation = max_extrapolation_ticks(config.max_extrapolation);
    for (const auto& [id, h] : histories) {
        if (local_aircraft_id && id == *local_aircraft_id) continue;
        const std::optional<std::uint32_t> interval = h.observed_interval_ticks();
        const auto k = static_cast<std::size_t>(tier_for_interval(interval));
        PresentationLodTierReport& r = reports[k];
        // With dynamic_lod the delay depends on each history's own sample spacing, so two aircraft
        // can have different target ticks in the same call; otherwise all share the base delay.
        const std::uint32_t delay = config.dynamic_lod ? desired_delay_ticks(interval, base) : base;
        const std::uint32_t target = state::tick_age(server_tick, delay);

        r.delay_remote = state::saturating_increment(r.delay_remote);
        std::uint32_t* counter = &r.held_frames;
        // Staleness outranks the target tests: a history whose newest sample is too old counts as
        // hidden even if the target lies between its samples. An empty one lands here too, before
        // front() or back() is touched.
        if (h.samples.empty() || state::tick_age(server_tick, h.samples.back().tick) > kStaleLimitTicks) {
            counter = &r.stale_hidden;
        } else if (target < h.samples.front().tick) {
            counter = &r.held_frames;
        } else if (target > h.samples.back().tick) {
            // The unsigned subtraction can't wrap, as target is greater here. With a limit of 3
            // ticks and the newest sample at 200, target 202 is extrapolated and 204 stays in
            // held_frames, the counter chosen at the start. A lone sample exactly at the target
            // also stays held.
            if (config.extrapolation && target - h.samples.back().tick <= extrapolation) counter = &r.extrapolated_frames;
        } else if (h.samples.size() > 1) {
            counter = &r.interpolating;
            r.delay_ready = state::saturating_increment(r.delay_ready);
        }
        *counter = state::saturating_increment(*counter);

        if (interval) intervals[k].push_back(static_cast<double>(*interval) * kMillisecondsPerTick);
        // Compares the newest sample with the prediction from the one before it. This runs for
        // stale histories as well, so the maximum isn't limited to aircraft counted as shown.
        if (h.samples.size() >= 2) {
            const AircraftPresentationSample& n = h.samples.back();
            const AircraftPresentationSample& p = h.samples[h.samples.size() - 2];
            const FixedVec3 expected = dead_reckoned(p.position, p.linear_velocity, state::tick_age(n.tick, p.tick));
            r.correction_magnitude_max_mm = std::max(r.correction_magnitude_max_mm, distance(n.position, expected));
        }
    }
    for (std::size_t k = 0; k < reports.size(); ++k) fill_lod_interval_percentiles(reports[k], intervals[k]);
    return reports;
}

}  // namespace zorv_client::presentation
