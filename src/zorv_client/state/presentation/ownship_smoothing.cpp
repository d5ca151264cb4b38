/*
 * Draws the predicted ownship between ticks by extrapolating from a stored anchor instead of
 * repeating the tick's pose. visual_target is the entry for each frame: it keeps, replaces or
 * continues the anchor depending on what changed in the target, then moves the anchor's pose by a
 * tapered age. The anchor lasts from frame to frame, while the four figures beside it describe the
 * latest call alone.
 */
#include "zorv_client/state/presentation/ownship_smoothing.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "zorv_client/state/basics/duration_math.hpp"
#include "zorv_client/state/basics/pose_math.hpp"
#include "zorv_client/state/basics/unit_basis.hpp"
#include "zorv_client/state/presentation/correction.hpp"

namespace zorv_client::state {

using zorv_protocol::AircraftSnapshot;

namespace {

// Ages up to the start pass unchanged. The limit stays one nanosecond short of 50 ms, which the
// rounded curve could otherwise reach at large ages.
constexpr std::int64_t kTaperStartNs = 33'000'000;
constexpr std::int64_t kTaperLimitNs = 49'999'999;

// A change in any of these makes the old anchor meaningless, so the smoother starts over instead
// of measuring a residual.
bool smoothing_same_identity(const AircraftSnapshot& a, const AircraftSnapshot& b) {
    return a.aircraft_id == b.aircraft_id && a.is_spawned == b.is_spawned && a.status.fatal == b.status.fatal &&
           a.status.crashed == b.status.crashed;
}

bool same_pose(const LocalOwnshipSubTickAnchor& anchor, const AircraftSnapshot& target) {
    return anchor.target.position == target.position && anchor.target.attitude == target.attitude &&
           anchor.basis == target.orientation_basis();
}

bool same_velocities(const AircraftSnapshot& a, const AircraftSnapshot& b) {
    return a.linear_velocity == b.linear_velocity && a.angular_velocity == b.angular_velocity;
}

// Zero when `then` lies ahead of `now`, so a pose is never extrapolated backwards.
Duration age_since(Duration now, Duration then) { return now > then ? now - then : Duration{0}; }

LocalOwnshipSubTickAnchor anchor_at(const AircraftSnapshot& target, Duration at, std::uint32_t tick) {
    return {target, target, at, tick, target.orientation_basis()};
}

// The anchor's pose after `age`: its origin's position dead-reckoned and
// its basis turned by the origin's body rates.
struct AnchorPose {
    zorv_protocol::FixedVec3 position;
    zorv_protocol::AircraftOrientationBasis basis;
};

// The turn starts from the anchor's own basis, not from the origin record's orientation.
AnchorPose pose_after(const LocalOwnshipSubTickAnchor& anchor, Duration age) {
    return {extrapolate_local_prediction_target(anchor.origin, age).position,
            rotate_basis_by_body_rates(anchor.basis, anchor.origin.angular_velocity, age)};
}

// Orientation and attitude are both set from the one basis so that they agree.
AircraftSnapshot with_pose(AircraftSnapshot record, const AnchorPose& pose) {
    record.position = pose.position;
    record.orientation = pose.basis;
    record.attitude = attitude_from_basis(pose.basis);
    return record;
}

std::uint32_t whole_microseconds(Duration d) {
    const std::int64_t us = d.count() / 1000;
    return us > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                          : static_cast<std::uint32_t>(us);
}

}  // namespace

// The curve leaves 33 ms with slope 1, so the motion slows without a jump in speed. An age of 50
// ms gives x = 0.017 and 0.033 + 0.017 x 0.632, about 43.7 ms.
Duration tapered_extrapolation_age(Duration age) {
    if (age.count() <= kTaperStartNs) return age;
    const std::int64_t excess = age.count() - kTaperStartNs;
    const double x = duration_seconds(Duration{excess});
    const double seconds = 0.033 + 0.017 * (1.0 - std::exp(-x / 0.017));
    const std::int64_t ns = seconds_to_nanoseconds(seconds);
    return Duration{ns > kTaperLimitNs ? kTaperLimitNs : ns};
}

void LocalOwnshipSubTickSmoother::clear() {
    anchor.reset();
    eff_age_us = 0;
    residual_mdeg = 0;
    residual_mm = 0;
    reanchored = false;
}

void LocalOwnshipSubTickSmoother::record_reanchor_residual(Duration now, const LocalOwnshipSubTickAnchor& old_anchor,
                                                           const AircraftSnapshot& new_target) {
    // Where the old anchor would have drawn the ownship now, compared with the new target's pose
    // before any extrapolation of it.
    const AnchorPose would_be = pose_after(old_anchor, tapered_extrapolation_age(age_since(now, old_anchor.anchored_at)));
    reanchored = true;
    residual_mm = distance_mm(would_be.position, new_target.position);
    residual_mdeg = static_cast<std::uint32_t>(
        std::abs(max_orientation_basis_delta_mdeg(would_be.basis, new_target.orientation_basis())));
}

AircraftSnapshot LocalOwnshipSubTickSmoother::visual_target(Duration now, const AircraftSnapshot& target,
                                                            std::uint32_t predicted_tick) {
    eff_age_us = 0;
    residual_mdeg = 0;
    residual_mm = 0;
    reanchored = false;

    // The first target, or one of another identity, is drawn as it is, and the residuals stay
    // zero.
    if (!anchor || !smoothing_same_identity(anchor->target, target)) {
        anchor = anchor_at(target, now, predicted_tick);
        return target;
    }
    bool continued = false;
    if (!same_pose(*anchor, target)) {
        // A copy, since the anchor is overwritten below.
        const LocalOwnshipSubTickAnchor old = *anchor;
        record_reanchor_residual(now, old, target);
        // A new tick keeps the phase within the tick: the anchor time moves
        // on by whole ticks, never past now.
        Duration at = now;
        // Anchored at 100 ms and one tick on, the new anchor time is 116.67 ms, so at 120 ms the
        // age is 3.33 ms and not zero.
        if (predicted_tick > old.tick) {
            const Duration step = ticks_to_duration(predicted_tick - old.tick);
            const Duration moved = old.anchored_at > Duration::max() - step ? Duration::max() : old.anchored_at + step;
            at = moved < now ? moved : now;
        }
        anchor = anchor_at(target, at, predicted_tick);
    } else if (!same_velocities(anchor->origin, target)) {
        const LocalOwnshipSubTickAnchor old = *anchor;
        record_reanchor_residual(now, old, target);
        // Same pose, new velocities: carry on from where the old anchor
        // draws the ownship now.
        const AnchorPose here = pose_after(old, tapered_extrapolation_age(age_since(now, old.anchored_at)));
        // The origin takes the drawn pose with the new velocities, so the motion bends here
        // without a jump.
        anchor = LocalOwnshipSubTickAnchor{with_pose(target, here), target, now, predicted_tick, here.basis};
        continued = true;
    }

    const Duration e = tapered_extrapolation_age(age_since(now, anchor->anchored_at));
    eff_age_us = whole_microseconds(e);
    // A continued anchor has age zero too, but its pose is already ahead of the target's, and
    // returning the target would pull the ownship back.
    if (e.count() == 0 && !continued) return target;
    return with_pose(target, pose_after(*anchor, e));
}

}  // namespace zorv_client::state
