#include "zorv_client/state/presentation/correction.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "zorv_client/state/basics/pose_math.hpp"
#include "zorv_client/state/basics/unit_basis.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/state/presentation/prediction.hpp"

namespace zorv_client::state {

using zorv_protocol::AircraftOrientationBasis;
using zorv_protocol::AircraftSnapshot;
using zorv_protocol::FixedVec3;

namespace {

constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();

std::int32_t add_i32(std::int32_t a, std::int32_t b) { return saturate_i32(static_cast<std::int64_t>(a) + b); }

// value x numerator / denominator in 128 bits, truncated, held to i32.
std::int32_t scale_i32(std::int32_t value, std::int64_t numerator, std::int64_t denominator) {
    return saturate_i32(static_cast<__int128>(value) * numerator / denominator);
}

std::uint32_t whole_ms_u32(Duration d) {
    const std::int64_t ms = d.count() / 1'000'000;
    return ms < 0 ? 0 : (ms > kU32Max ? kU32Max : static_cast<std::uint32_t>(ms));
}

bool same_identity(const AircraftSnapshot& a, const AircraftSnapshot& b) {
    return a.aircraft_id == b.aircraft_id && a.is_spawned == b.is_spawned && a.status.fatal == b.status.fatal &&
           a.status.crashed == b.status.crashed;
}

Vec3d unit(const FixedVec3& v) {
    return {static_cast<double>(v.x) / 1'000'000.0, static_cast<double>(v.y) / 1'000'000.0,
            static_cast<double>(v.z) / 1'000'000.0};
}

Vec3d mix(double w, const FixedVec3& from, const FixedVec3& to) {
    const Vec3d a = unit(from);
    const Vec3d b = unit(to);
    return {w * a[0] + (1.0 - w) * b[0], w * a[1] + (1.0 - w) * b[1], w * a[2] + (1.0 - w) * b[2]};
}

std::optional<Vec3d> orthogonal_to(const Vec3d& v, const Vec3d& f) {
    const double along = dot(f, v);
    return normalized({v[0] - f[0] * along, v[1] - f[1] * along, v[2] - f[2] * along});
}

// The drawn basis `w` of the way back from `from` to `to`, repaired into an
// orthonormal basis with fixed fallbacks.
AircraftOrientationBasis fade_basis(double w, const AircraftOrientationBasis& from, const AircraftOrientationBasis& to) {
    const Vec3d forward =
        normalized(mix(w, from.forward, to.forward)).value_or(normalized(unit(to.forward)).value_or(Vec3d{1, 0, 0}));
    Vec3d up{0, 1, 0};
    if (auto a = orthogonal_to(mix(w, from.up, to.up), forward)) up = *a;
    else if (auto b = orthogonal_to(unit(to.up), forward)) up = *b;
    else if (auto c = orthogonal_to({0, 0, 1}, forward)) up = *c;
    const Vec3d right = normalized(cross(forward, up)).value_or(normalized(unit(to.right)).value_or(Vec3d{0, -1, 0}));
    const Vec3d final_up = normalized(cross(right, forward)).value_or(normalized(unit(to.up)).value_or(Vec3d{0, 0, 1}));
    return unit_basis_to_basis({right, forward, final_up});
}

// The blend's offsets scaled by rem / tot.
struct ScaledOffset {
    FixedVec3 position;
    zorv_protocol::AttitudeMdeg attitude;
};

ScaledOffset scaled_offset(const CorrectionBlend& blend, std::int64_t rem_us, std::int64_t tot_us) {
    return {{scale_i32(blend.position_offset.x, rem_us, tot_us), scale_i32(blend.position_offset.y, rem_us, tot_us),
             scale_i32(blend.position_offset.z, rem_us, tot_us)},
            {scale_i32(blend.attitude_offset.pitch, rem_us, tot_us), scale_i32(blend.attitude_offset.roll, rem_us, tot_us),
             scale_i32(blend.attitude_offset.yaw, rem_us, tot_us)}};
}

// (remaining, total) in whole microseconds, the total at least 1.
std::pair<std::int64_t, std::int64_t> in_microseconds(const std::pair<Duration, Duration>& left) {
    return {left.first.count() / 1000, std::max<std::int64_t>(left.second.count() / 1000, 1)};
}

}  // namespace

std::optional<std::pair<Duration, Duration>> remaining_blend(const CorrectionBlend& blend, Duration now) {
    const Duration elapsed = now > blend.started_at ? now - blend.started_at : Duration{0};
    if (elapsed >= blend.duration) return std::nullopt;
    return std::pair{blend.duration - elapsed, blend.duration};
}

AircraftSnapshot extrapolate_local_prediction_target(const AircraftSnapshot& target, Duration age) {
    const std::int64_t micros = age.count() > 0 ? age.count() / 1000 : 0;
    const auto moved = [&](std::int32_t value, std::int32_t rate) {
        return saturate_i32(static_cast<__int128>(value) + static_cast<__int128>(rate) * micros / 1'000'000);
    };
    AircraftSnapshot out = target;
    out.position = {moved(target.position.x, target.linear_velocity.x), moved(target.position.y, target.linear_velocity.y),
                    moved(target.position.z, target.linear_velocity.z)};
    out.attitude = {moved(target.attitude.pitch, target.angular_velocity.pitch),
                    moved(target.attitude.roll, target.angular_velocity.roll),
                    moved(target.attitude.yaw, target.angular_velocity.yaw)};
    return out;
}

Duration correction_blend_length(const LocalPredictionCorrectionConfig& config, std::uint32_t error_mm,
                                 std::int32_t error_attitude_mdeg) {
    using namespace std::chrono_literals;
    const std::int64_t attitude = std::abs(static_cast<std::int64_t>(error_attitude_mdeg));
    if (error_mm > 2999 || attitude >= 3000) return std::max<Duration>(config.blend, 150ms);
    if (error_mm > 1499 || attitude >= 1500) return std::max<Duration>(config.blend, 100ms);
    return config.blend;
}

void ClientState::update_local_predicted_aircraft_for_render_with_correction(
    Duration now, const LocalPredictionCorrectionConfig& config) {
    using Source = LocalOwnshipPresentationSource;
    retain_pending_local_inputs_for_current_aircraft();
    const AircraftSnapshot* record = my_aircraft();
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
    const std::optional<AircraftSnapshot> drawn_before = presented_ownship;

    // The prediction target, and what the sub-tick smoother makes of it.
    const AircraftSnapshot target =
        pending_local_inputs.empty()
            ? authoritative
            : predict_pending_inputs(authoritative, pending_local_inputs, world.flight_tuning_mode).value_or(authoritative);
    AircraftSnapshot visual = target;
    if (config.subtick_smoothing) {
        const auto queued = static_cast<std::uint32_t>(std::min<std::size_t>(pending_local_inputs.size(), kU32Max));
        visual = ownship_subtick_smoother.visual_target(now, target, tick_add(tick, queued));
    } else {
        ownship_subtick_smoother.clear();
    }
    const std::optional<std::uint32_t> ack =
        authoritative.applied_input_seq ? authoritative.applied_input_seq : last_acked_input_seq;

    LocalCorrectionStats& stats = correction_stats;
    stats.enabled = true;
    stats.ack_trimmed = inputs_trimmed_by_last_ack;
    stats.lead_mm = distance_mm(authoritative.position, target.position);
    stats.lead_attitude_mdeg = static_cast<std::uint32_t>(std::abs(pose_turn_mdeg(authoritative, target)));

    if (correction_blend && !remaining_blend(*correction_blend, now)) correction_blend.reset();

    // How far the new target lies from where the last one would be by now.
    std::uint32_t error_mm = 0;
    std::int32_t error_attitude = 0;
    bool continuous = true;
    if (last_correction_target) {
        continuous = same_identity(*last_correction_target, target);
        if (continuous) {
            const Duration age = now > last_correction_target_at ? now - last_correction_target_at : Duration{0};
            const AircraftSnapshot expected = extrapolate_local_prediction_target(*last_correction_target, age);
            error_mm = distance_mm(expected.position, target.position);
            error_attitude = pose_turn_mdeg(expected, target);
        }
    }
    const Duration blend_length = correction_blend_length(config, error_mm, error_attitude);
    stats.blend_ms = whole_ms_u32(blend_length);

    // Corrections are judged only when the server acknowledged something new.
    if (ack != last_correction_ack) {
        last_correction_ack = ack;
        if (drawn_before) {
            stats.error_mm = error_mm;
            stats.error_attitude_mdeg = error_attitude;
            if (error_mm >= config.snap_distance_mm || !continuous || error_attitude >= config.snap_attitude_mdeg) {
                correction_blend.reset();
                stats.snapped = saturating_increment(stats.snapped);
            } else if (correction_blend) {
                // A running blend runs on unchanged.
            } else if (error_mm >= config.min_distance_mm || error_attitude >= config.min_attitude_mdeg) {
                CorrectionBlend blend;
                const AircraftSnapshot& p = *drawn_before;
                blend.position_offset = {
                    saturate_i32(static_cast<std::int64_t>(p.position.x) - target.position.x),
                    saturate_i32(static_cast<std::int64_t>(p.position.y) - target.position.y),
                    saturate_i32(static_cast<std::int64_t>(p.position.z) - target.position.z)};
                blend.attitude_offset = {wrapped_difference_mdeg(p.attitude.pitch, target.attitude.pitch),
                                         wrapped_difference_mdeg(p.attitude.roll, target.attitude.roll),
                                         wrapped_difference_mdeg(p.attitude.yaw, target.attitude.yaw)};
                blend.has_basis = p.orientation.has_value() && target.orientation.has_value();
                if (blend.has_basis) blend.from_basis = *p.orientation;
                blend.started_at = now;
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
                const double w = std::min(static_cast<double>(rem_us) / static_cast<double>(tot_us), 1.0);
                const AircraftOrientationBasis faded = fade_basis(w, correction_blend->from_basis, *visual.orientation);
                drawn.orientation = faded;
                drawn.attitude = attitude_from_basis(faded);
            } else {
                drawn.orientation.reset();
            }
        }
    }

    if (correction_blend && applied) {
        const auto left = *remaining_blend(*correction_blend, now);
        stats.active = true;
        stats.blend_ms = whole_ms_u32(left.second);
        const FixedVec3 zero{};
        stats.offset_mm = distance_mm(applied->position, zero);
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

    last_correction_target = target;
    last_correction_target_at = now;
    presented_ownship = std::move(drawn);
    const Source source = stats.active                  ? Source::correction_smoothing
                          : pending_local_inputs.empty() ? Source::fallback_authoritative
                                                         : Source::predicted_sent_inputs;
    refresh_local_ownship_presentation_status(source, false, Duration{0}, 0, false);
}

}  // namespace zorv_client::state
