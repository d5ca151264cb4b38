// The ownship as the session model draws it each frame: the prediction
// with its correction blend, the free-running tail, the visual smoother
// without prediction, and the status of what was drawn.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "zorv_client/state/basics/pose_math.hpp"
#include "zorv_client/state/basics/unit_basis.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/state/presentation/correction.hpp"
#include "zorv_client/state/presentation/prediction.hpp"

namespace zorv_client::state {

using zorv_protocol::AircraftOrientationBasis;
using zorv_protocol::AircraftSnapshot;
using zorv_protocol::FixedVec3;

// ------------------------------------------------------------ correction smoothing

namespace {

constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// Added in 64 bits, so that the sum cannot overflow before it is held to the 32-bit range.
std::int32_t add_i32(std::int32_t a, std::int32_t b) { return saturate_i32(static_cast<std::int64_t>(a) + b); }

// value x numerator / denominator in 128 bits, truncated, held to i32.
std::int32_t scale_i32(std::int32_t value, std::int64_t numerator, std::int64_t denominator) {
    return saturate_i32(static_cast<__int128>(value) * numerator / denominator);
}

// Nanoseconds to whole milliseconds, rounded down: 1'999'999 ns gives 1. Negative durations give
// 0, and those too long for 32 bits the largest value.
std::uint32_t whole_ms_u32(Duration d) {
    const std::int64_t ms = d.count() / 1'000'000;
    return ms < 0 ? 0 : (ms > kU32Max ? kU32Max : static_cast<std::uint32_t>(ms));
}

// Whether two poses can be joined by a smooth correction. Another aircraft, a spawn, a crash or a
// fatal state breaks the line between them, and the correction then snaps.
bool same_identity(const AircraftSnapshot& a, const AircraftSnapshot& b) {
    return a.aircraft_id == b.aircraft_id && a.is_spawned == b.is_spawned && a.status.fatal == b.status.fatal &&
           a.status.crashed == b.status.crashed;
}

// Basis vectors are stored in millionths, so 1'000'000 becomes 1.0.
Vec3d unit(const FixedVec3& v) {
    return {static_cast<double>(v.x) / 1'000'000.0, static_cast<double>(v.y) / 1'000'000.0,
            static_cast<double>(v.z) / 1'000'000.0};
}

// `w` is the share of `from`: 1 gives `from`, 0 gives `to`. The result is not of unit length, and
// opposite vectors mixed half and half cancel out, so callers normalize it and need a fallback.
Vec3d mix(double w, const FixedVec3& from, const FixedVec3& to) {
    const Vec3d a = unit(from);
    const Vec3d b = unit(to);
    return {w * a[0] + (1.0 - w) * b[0], w * a[1] + (1.0 - w) * b[1], w * a[2] + (1.0 - w) * b[2]};
}

// Takes away the part of `v` that lies along `f`, which must have unit length, and normalizes the
// rest. A `v` parallel to `f` leaves no direction to normalize.
std::optional<Vec3d> orthogonal_to(const Vec3d& v, const Vec3d& f) {
    const double along = dot(f, v);
    return normalized({v[0] - f[0] * along, v[1] - f[1] * along, v[2] - f[2] * along});
}

// The drawn basis `w` of the way back from `from` to `to`, repaired into an
// orthonormal basis with fixed fallbacks.
AircraftOrientationBasis fade_basis(double w, const AircraftOrientationBasis& from, const AircraftOrientationBasis& to) {
    // Forward is settled first and the other axes are fitted to it, so the nose direction fades
    // exactly while up and right give way.
    const Vec3d forward =
        normalized(mix(w, from.forward, to.forward)).value_or(normalized(unit(to.forward)).value_or(Vec3d{1, 0, 0}));
    // The start value is kept only when the candidates below all fail. The last of them is the z
    // axis, which fails when forward lies along it, and there the y axis is perpendicular.
    Vec3d up{0, 1, 0};
    if (auto a = orthogonal_to(mix(w, from.up, to.up), forward)) up = *a;
    else if (auto b = orthogonal_to(unit(to.up), forward)) up = *b;
    else if (auto c = orthogonal_to({0, 0, 1}, forward)) up = *c;
    // Forward x up gives right, and right x forward gives up again, so the three end
    // perpendicular. With forward (1, 0, 0) and up (0, 0, 1), right is (0, -1, 0) and up comes
    // back as (0, 0, 1), the same values as the last fallbacks.
    const Vec3d right = normalized(cross(forward, up)).value_or(normalized(unit(to.right)).value_or(Vec3d{0, -1, 0}));
    const Vec3d final_up = normalized(cross(right, forward)).value_or(normalized(unit(to.up)).value_or(Vec3d{0, 0, 1}));
    return unit_basis_to_basis({right, forward, final_up});
}

// The blend's offsets scaled by rem / tot.
struct ScaledOffset {
    FixedVec3 position;
    zorv_protocol::AttitudeMdeg attitude;
};

// Each component shrinks in proportion to the time left, truncated towards zero: an offset of 900
// with 50'000 of 150'000 microseconds left gives 300.
ScaledOffset scaled_offset(const CorrectionBlend& blend, std::int64_t rem_us, std::int64_t tot_us) {
    return {{scale_i32(blend.position_offset.x, rem_us, tot_us), scale_i32(blend.position_offset.y, rem_us, tot_us),
             scale_i32(blend.position_offset.z, rem_us, tot_us)},
            {scale_i32(blend.attitude_offset.pitch, rem_us, tot_us), scale_i32(blend.attitude_offset.roll, rem_us, tot_us),
             scale_i32(blend.attitude_offset.yaw, rem_us, tot_us)}};
}

// (remaining, total) in whole microseconds, the total at least 1.
std::pair<std::int64_t, std::int64_t> in_microseconds(const std::pair<Duration, Duration>& left) {
    // The floor of 1 keeps the divisions by the total valid for a blend shorter than a
    // microsecond.
    return {left.first.count() / 1000, std::max<std::int64_t>(left.second.count() / 1000, 1)};
}

}  // namespace

// Predicts a target, compares it with where the previous target would have moved by now, and hides
// a moderate difference behind an offset that fades to zero. The offset starts as the gap between
// the pose drawn last frame and the new target, so the picture does not jump. Small errors are
// ignored and large ones snap. The target, not the drawn pose, is remembered for the next frame.
void ClientState::update_local_predicted_aircraft_for_render_with_correction(
    Duration now, const LocalPredictionCorrectionConfig& config) {
    using Source = LocalOwnshipPresentationSource;
    retain_pending_local_inputs_for_current_aircraft();
    const AircraftSnapshot* record = my_aircraft();
    // Without a living aircraft there is nothing to smooth. The correction and the smoother are
    // emptied too, so that a later aircraft does not fade in from this one's pose.
    if (record == nullptr || record->status.fatal || record->status.crashed) {
        const Source source = record == nullptr ? Source::authoritative_no_prediction : Source::fallback_authoritative;
        presented_ownship.reset();
        clear_local_correction_state();
        ownship_subtick_smoother.clear();
        refresh_local_ownship_presentation_status(source, false, Duration{0}, 0, false);
        return;
    }
    const AircraftSnapshot authoritative = *record;
    trim_pending_local_inputs_by_record(authoritative);
    // Copied before `presented_ownship` is replaced below: a new blend has to start from what the
    // player last saw.
    const std::optional<AircraftSnapshot> drawn_before = presented_ownship;

    // The prediction target, and what the sub-tick smoother makes of it.
    const AircraftSnapshot target =
        pending_local_inputs.empty()
            ? authoritative
            : predict_pending_inputs(authoritative, pending_local_inputs, world.flight_tuning_mode).value_or(authoritative);
    // Only the drawn pose takes the sub-tick smoothing. Errors are measured between plain targets,
    // so the smoother's own shifts are not mistaken for prediction errors.
    AircraftSnapshot visual = target;
    if (config.subtick_smoothing) {
        const auto queued = static_cast<std::uint32_t>(std::min<std::size_t>(pending_local_inputs.size(), kU32Max));
        // The prediction is dated one tick ahead for each input still queued: at tick 500 with 4
        // inputs queued, the target stands for tick 504.
        visual = ownship_subtick_smoother.visual_target(now, target, tick_add(tick, queued));
    } else {
        ownship_subtick_smoother.clear();
    }
    // The number applied in the record is preferred, as it tells which inputs this very pose
    // contains; the acknowledged number serves when the record gives none.
    const std::optional<std::uint32_t> ack =
        authoritative.applied_input_seq ? authoritative.applied_input_seq : last_acked_input_seq;

    LocalCorrectionStats& stats = correction_stats;
    stats.enabled = true;
    stats.ack_trimmed = inputs_trimmed_by_last_ack;
    stats.lead_mm = distance_mm(authoritative.position, target.position);
    stats.lead_attitude_mdeg = static_cast<std::uint32_t>(std::abs(pose_turn_mdeg(authoritative, target)));

    // An expired blend goes before the judgement below, where it would otherwise count as running
    // and keep a new one from starting.
    if (correction_blend && !remaining_blend(*correction_blend, now)) correction_blend.reset();

    // How far the new target lies from where the last one would be by now.
    std::uint32_t error_mm = 0;
    std::int32_t error_attitude = 0;
    bool continuous = true;
    if (last_correction_target) {
        // Across a break in identity a distance means nothing, so the errors stay 0 and
        // `continuous` alone forces the snap.
        continuous = same_identity(*last_correction_target, target);
        if (continuous) {
            // The old target is first carried forward by its age, so that ordinary flight between
            // two frames does not count as an error. A clock that has not advanced gives an age of
            // zero.
            const Duration age = now > last_correction_target_at ? now - last_correction_target_at : Duration{0};
            const AircraftSnapshot expected = extrapolate_local_prediction_target(*last_correction_target, age);
            error_mm = distance_mm(expected.position, target.position);
            error_attitude = pose_turn_mdeg(expected, target);
        }
    }
    const Duration blend_length = correction_blend_length(config, error_mm, error_attitude);
    // The length a blend would have for this error; a running blend replaces it below with its own
    // total.
    stats.blend_ms = whole_ms_u32(blend_length);

    // Corrections are judged only when the server acknowledged something new.
    if (ack != last_correction_ack) {
        // Noted even when nothing was drawn before, so each acknowledgement is judged at most
        // once. The error figures keep the values of the last judgement in the frames between.
        last_correction_ack = ack;
        if (drawn_before) {
            stats.error_mm = error_mm;
            stats.error_attitude_mdeg = error_attitude;
            // Tested before the running blend, so a large error or a break also ends a blend under
            // way. With the blend gone, the new target is drawn at once.
            if (error_mm >= config.snap_distance_mm || !continuous || error_attitude >= config.snap_attitude_mdeg) {
                correction_blend.reset();
                stats.snapped = saturating_increment(stats.snapped);
            } else if (correction_blend) {
                // A running blend runs on unchanged.
            } else if (error_mm >= config.min_distance_mm || error_attitude >= config.min_attitude_mdeg) {
                CorrectionBlend blend;
                const AircraftSnapshot& p = *drawn_before;
                // Drawn minus target, so that target plus offset gives back the old picture. Drawn
                // at x 1500 with the target at 1200, the offset is 300; with half the time left
                // 150 of it is still added.
                blend.position_offset = {
                    saturate_i32(static_cast<std::int64_t>(p.position.x) - target.position.x),
                    saturate_i32(static_cast<std::int64_t>(p.position.y) - target.position.y),
                    saturate_i32(static_cast<std::int64_t>(p.position.z) - target.position.z)};
                // Angle differences are wrapped, so that a turn across the full circle fades the
                // short way round.
                blend.attitude_offset = {wrapped_difference_mdeg(p.attitude.pitch, target.attitude.pitch),
                                         wrapped_difference_mdeg(p.attitude.roll, target.attitude.roll),
                                         wrapped_difference_mdeg(p.attitude.yaw, target.attitude.yaw)};
                // The basis can fade only if both poses carry one; otherwise the attitude offsets
                // do the work alone.
                blend.has_basis = p.orientation.has_value() && target.orientation.has_value();
                if (blend.has_basis) blend.from_basis = *p.orientation;
                blend.started_at = now;
                // At least a millisecond, so that a blend length of zero still leaves a span to
                // divide by.
                blend.duration = std::max<Duration>(blend_length, std::chrono::milliseconds(1));
                correction_blend = blend;
                stats.started = saturating_increment(stats.started);
            }
        }
    }

    // The drawn ownship: the visual target plus what is left of the blend.
    AircraftSnapshot drawn = visual;
    std::optional<ScaledOffset> applied;
    if (correction_blend) {
        // Asked again here because the blend may have been started just above.
        const auto left = remaining_blend(*correction_blend, now);
        if (!left) {
            correction_blend.reset();
        } else {
            const auto [rem_us, tot_us] = in_microseconds(*left);
            applied = scaled_offset(*correction_blend, rem_us, tot_us);
            drawn.position = {add_i32(drawn.position.x, applied->position.x),
                              add_i32(drawn.position.y, applied->position.y),
                              add_i32(drawn.position.z, applied->position.z)};
            drawn.attitude = {add_i32(drawn.attitude.pitch, applied->attitude.pitch),
                              add_i32(drawn.attitude.roll, applied->attitude.roll),
                              add_i32(drawn.attitude.yaw, applied->attitude.yaw)};
            if (correction_blend->has_basis && visual.orientation) {
                // The share of time left is also the weight of the old basis: 1 as the blend
                // starts, falling towards 0 as the visual target takes over.
                const double w = std::min(static_cast<double>(rem_us) / static_cast<double>(tot_us), 1.0);
                const AircraftOrientationBasis faded = fade_basis(w, correction_blend->from_basis, *visual.orientation);
                drawn.orientation = faded;
                // Replaces the attitude summed above, so that the angles and the basis describe
                // the same pose.
                drawn.attitude = attitude_from_basis(faded);
            } else {
                // The visual target's basis does not contain the attitude offset. It is removed,
                // or the drawn record would carry two different orientations.
                drawn.orientation.reset();
            }
        }
    }

    if (correction_blend && applied) {
        // `applied` is set only while time is left, and `now` has not changed since, so this
        // cannot be empty.
        const auto left = *remaining_blend(*correction_blend, now);
        stats.active = true;
        stats.blend_ms = whole_ms_u32(left.second);
        const FixedVec3 zero{};
        stats.offset_mm = distance_mm(applied->position, zero);
        // Widened before taking the absolute value, since the lowest 32-bit number has no positive
        // counterpart in 32 bits. The result is then held to the signed maximum.
        const std::int64_t largest = std::max({std::abs(static_cast<std::int64_t>(applied->attitude.pitch)),
                                               std::abs(static_cast<std::int64_t>(applied->attitude.roll)),
                                               std::abs(static_cast<std::int64_t>(applied->attitude.yaw))});
        stats.offset_attitude_mdeg = static_cast<std::uint32_t>(
            std::min<std::int64_t>(largest, std::numeric_limits<std::int32_t>::max()));
        stats.remaining_ms = whole_ms_u32(left.first);
    } else {
        stats.active = false;
        stats.offset_mm = 0;
        stats.offset_attitude_mdeg = 0;
        stats.remaining_ms = 0;
    }

    // Stored only now, after the error was measured against the old target. It is the target
    // without offset or sub-tick smoothing, so a fading blend does not show up as an error next
    // frame.
    last_correction_target = target;
    last_correction_target_at = now;
    presented_ownship = std::move(drawn);
    // A running blend is named first, even when no input is queued and the target is the plain
    // authoritative record.
    const Source source = stats.active                  ? Source::correction_smoothing
                          : pending_local_inputs.empty() ? Source::fallback_authoritative
                                                         : Source::predicted_sent_inputs;
    refresh_local_ownship_presentation_status(source, false, Duration{0}, 0, false);
}

// ------------------------------------------------------------ free-running tail

void ClientState::update_free_running_ownship_presentation_tail(Duration lead,
                                                                const zorv_protocol::FlightControlInput& controls,
                                                                Duration max_lead) {
    retain_pending_local_inputs_for_current_aircraft();
    const bool capped = lead > max_lead;
    Duration used = capped ? max_lead : lead;
    // A negative lead counts as none.
    if (used.count() < 0) used = Duration{0};
    std::uint32_t steps = 0;
    if (used.count() > 0) {
        // Rounded up to whole ticks: a lead of exactly one tick is one step, a nanosecond more
        // makes two. The sum is taken in 128 bits, so that adding almost a tick cannot overflow.
        const auto whole = (static_cast<__int128>(used.count()) + kTickNs - 1) / kTickNs;
        steps = whole > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                                   : static_cast<std::uint32_t>(whole);
    }
    using Source = LocalOwnshipPresentationSource;
    const AircraftSnapshot* base_now = presented_my_aircraft();
    if (base_now == nullptr) {
        refresh_local_ownship_presentation_status(Source::fallback_authoritative, true, used, 0, capped);
        return;
    }
    // A copy, because `presented_ownship` is assigned below and the pointer may lead into it.
    const AircraftSnapshot base = *base_now;
    if (steps == 0 || base.status.fatal || base.status.crashed) {
        // With no step to fly, or a destroyed aircraft, the pose stays as it is. The source named
        // by the earlier step is kept too, unless the lead was capped.
        refresh_local_ownship_presentation_status(capped ? Source::tail_capped : ownship_status.pose_source, true, used,
                                                  steps, capped);
        return;
    }
    // When the simulation gives no result, the base pose is drawn without a tail, though the
    // status still reports the steps asked for.
    presented_ownship = predict_repeated_controls(base, controls, steps, world.flight_tuning_mode).value_or(base);
    refresh_local_ownship_presentation_status(capped ? Source::tail_capped : Source::predicted_current_input_tail, true,
                                              used, steps, capped);
}

// ------------------------------------------------------------ visual smoother

void ClientState::update_local_visual_aircraft_for_render(Duration now, Duration max_extrapolation) {
    // The newest record is handed over before sampling, so that this frame's pose can already take
    // it into account.
    local_visual_smoother.observe_authoritative_aircraft(now, tick, local_aircraft_for_presence());
    presented_ownship = local_visual_smoother.sample(now, max_extrapolation);
    refresh_local_ownship_presentation_status(LocalOwnshipPresentationSource::authoritative_no_prediction, false,
                                              Duration{0}, 0, false);
}

// Leaves no pose of the client's own making, and empties the correction and the sub-tick smoother
// so that neither carries over into a later prediction.
void ClientState::clear_local_visual_aircraft_for_render() {
    presented_ownship.reset();
    clear_local_correction_state();
    ownship_subtick_smoother.clear();
    refresh_local_ownship_presentation_status(LocalOwnshipPresentationSource::authoritative_no_prediction, false,
                                              Duration{0}, 0, false);
}

// ------------------------------------------------------------ status

namespace {

constexpr std::uint32_t kStatusU32Max = std::numeric_limits<std::uint32_t>::max();

std::uint32_t limit_u32(std::uint64_t value) { return value > kStatusU32Max ? kStatusU32Max : static_cast<std::uint32_t>(value); }

}  // namespace

// Describes the ownship as it is now drawn and keeps a copy for the next call to compare with.
// Callers settle `presented_ownship` first: called earlier, it would report the old pose and
// measure the movement from the wrong one.
void ClientState::refresh_local_ownship_presentation_status(LocalOwnshipPresentationSource source, bool free_running,
                                                            Duration tail_lead, std::uint32_t tail_steps,
                                                            bool tail_capped) {
    LocalOwnshipPresentationStatus& s = ownship_status;
    const AircraftSnapshot* drawn_now = presented_my_aircraft();
    std::optional<AircraftSnapshot> drawn = drawn_now ? std::optional<AircraftSnapshot>(*drawn_now) : std::nullopt;
    const std::optional<AircraftSnapshot>& previous = s.previous_drawn_ownship;

    // Movement is measured only within one aircraft, so that changing aircraft does not read as a
    // huge jump.
    if (drawn && previous && drawn->aircraft_id == previous->aircraft_id) {
        s.visual_delta_pos_mm = distance_mm(previous->position, drawn->position);
        s.visual_delta_attitude_mdeg = pose_turn_mdeg(*previous, *drawn);
        s.visual_delta_rotation_mdeg = static_cast<std::uint32_t>(
            std::abs(max_orientation_basis_delta_mdeg(previous->orientation_basis(), drawn->orientation_basis())));
        const bool still = s.visual_delta_pos_mm == 0 && s.visual_delta_attitude_mdeg == 0;
        // Counts refreshes in a row with neither position nor attitude changed.
        s.frames_since_pose_changed = still ? saturating_increment(s.frames_since_pose_changed) : 0;
    } else {
        s.visual_delta_pos_mm = 0;
        s.visual_delta_attitude_mdeg = 0;
        s.visual_delta_rotation_mdeg = 0;
        // Nothing drawn twice running also counts as unchanged, while an ownship that appears,
        // vanishes or is exchanged starts again at 0.
        s.frames_since_pose_changed = !drawn && !previous ? saturating_increment(s.frames_since_pose_changed) : 0;
    }

    s.authoritative_pose_age_ms.reset();
    if (const std::string* id = my_aircraft_id(); id != nullptr && aircraft.contains(*id)) {
        const auto updated = aircraft_update_ticks.find(*id);
        // A held aircraft without a noted update tick is given age 0.
        const std::uint64_t age_ticks = updated == aircraft_update_ticks.end() ? 0 : tick_age(tick, updated->second);
        // Multiplied before dividing, so that ages below a second do not fall to 0; a second's
        // worth of ticks gives 1000.
        s.authoritative_pose_age_ms = limit_u32(age_ticks * 1000 / kTicksPerSecond);
    }
    // A pose made by the client is made for this frame and has no age; otherwise the authoritative
    // record is what is drawn, and its age applies.
    s.visual_pose_age_ms = presented_ownship ? std::optional<std::uint32_t>(0) : s.authoritative_pose_age_ms;

    s.pending_sent_inputs = limit_u32(pending_local_inputs.size());
    s.latest_sent_seq = last_sent_input_seq;
    s.latest_acked_seq = last_acked_input_seq;
    s.subtick_eff_age_us = ownship_subtick_smoother.eff_age_us;
    s.subtick_reanchored = ownship_subtick_smoother.reanchored;
    s.subtick_residual_mdeg = ownship_subtick_smoother.residual_mdeg;
    s.subtick_residual_mm = ownship_subtick_smoother.residual_mm;
    s.tail_lead_ms = limit_u32(static_cast<std::uint64_t>(std::max<std::int64_t>(tail_lead.count(), 0) / 1'000'000));
    s.tail_steps = tail_steps;
    s.tail_capped = tail_capped;
    s.free_running_ownship = free_running;
    s.pose_source = source;
    s.orientation_basis = drawn && drawn->orientation.has_value();
    // Moved last: `previous` refers to this same field, and the line above still reads `drawn`.
    s.previous_drawn_ownship = std::move(drawn);
}

}  // namespace zorv_client::state
