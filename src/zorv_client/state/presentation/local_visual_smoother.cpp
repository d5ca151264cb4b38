/*
 * Keeps the last authoritative record with a time stamp and samples it moved forward to the time
 * of a frame. Observations must come before samples, which return nothing until a record is held.
 * The stamp follows server ticks while the aircraft's life goes on and the local clock when it
 * starts anew.
 */
#include "zorv_client/state/presentation/local_visual_smoother.hpp"

#include "zorv_client/state/presentation/correction.hpp"

namespace zorv_client::presentation {

using zorv_protocol::AircraftSnapshot;

void LocalAircraftVisualSmoother::observe_authoritative_aircraft(Duration now, std::uint32_t tick,
                                                                 const AircraftSnapshot* aircraft) {
    if (aircraft == nullptr) {
        last_observed.reset();
        return;
    }
    if (last_observed && last_observed->aircraft_id == aircraft->aircraft_id) {
        if (observed_tick == tick) return;  // the first observation of a tick holds
    }
    // Another aircraft, or a change in spawned, fatal or crashed, restarts the stamp at `now`.
    const bool same_life = last_observed && last_observed->aircraft_id == aircraft->aircraft_id &&
                           last_observed->is_spawned == aircraft->is_spawned &&
                           last_observed->status.fatal == aircraft->status.fatal &&
                           last_observed->status.crashed == aircraft->status.crashed;
    if (same_life) {
        // The record advances by whole server ticks, however late it arrived.
        const Duration step = state::ticks_to_duration(state::tick_age(tick, observed_tick));
        // Late arrival therefore does not shift the motion. The comparison avoids overflow in the
        // sum.
        observed_at = observed_at > Duration::max() - step ? Duration::max() : observed_at + step;
    } else {
        observed_at = now;
    }
    last_observed = *aircraft;
    observed_tick = tick;
}

std::optional<AircraftSnapshot> LocalAircraftVisualSmoother::sample(Duration now, Duration max_extrapolation) const {
    if (!last_observed) return std::nullopt;
    // The stamp may lie ahead of `now`; the record is then drawn unmoved.
    Duration age = now > observed_at ? now - observed_at : Duration{0};
    if (age > max_extrapolation) age = max_extrapolation;
    AircraftSnapshot out = state::extrapolate_local_prediction_target(*last_observed, age);
    // Extrapolation turns the attitude but not this basis, which would contradict it.
    out.orientation.reset();
    return out;
}

}  // namespace zorv_client::presentation
