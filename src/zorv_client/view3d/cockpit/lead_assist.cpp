/*
 * Turns aircraft snapshots into one lead target and a screen cue. collect_reticle_candidates
 * passes the living aircraft through evaluate_reticle_target, which applies range, cone and
 * flight-time gates and then scores the lead point. choose_reticle_target weighs those scores
 * against the sticky target, and classify_reticle_pip places the projected pip against the glass.
 * Nothing is stored here: last frame's sticky id and edge flag come in as arguments, and the
 * caller keeps the new ones.
 */
#include "zorv_client/view3d/cockpit/lead_assist.hpp"

#include <algorithm>
#include <cmath>

#include "zorv_client/view3d/context/camera_pose.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"

namespace zorv_client::view3d {

namespace {

// Lower is better: 0 dead ahead, 292893 at the 45 degree limit, 1000000 at a right angle.
std::int32_t angle_score_of(float cosine) { return saturating_i32(std::round((1.0f - cosine) * 1'000'000.0f)); }

}  // namespace

std::string_view reticle_cue_name(ReticleCue cue) {
    switch (cue) {
        case ReticleCue::Exact: return "Exact";
        case ReticleCue::Edge: return "Edge";
        case ReticleCue::Merged: return "Merged";
        case ReticleCue::None: break;
    }
    return "None";
}

std::string_view screen_edge_name(ScreenEdge edge) {
    switch (edge) {
        case ScreenEdge::Left: return "Left";
        case ScreenEdge::Right: return "Right";
        case ScreenEdge::Top: return "Top";
        case ScreenEdge::Bottom: return "Bottom";
        case ScreenEdge::None: break;
    }
    return "-";
}

ReticleScore reticle_target_score_without_projection(Vec3 offset, Vec3 forward, float distance) {
    return {angle_score_of(dot(normalize_or_zero(offset), forward)), reticle_unprojected_distance, distance};
}

std::optional<float> reticle_intercept_time(Vec3 offset, Vec3 relative_velocity) {
    const float a = dot(relative_velocity, relative_velocity) - reticle_muzzle_speed * reticle_muzzle_speed;
    const float b = 2.0f * dot(offset, relative_velocity);
    const float k = dot(offset, offset);
    float roots[2];
    int count = 0;
    if (std::fabs(a) > f32_epsilon) {
        const float disc = b * b - 4.0f * a * k;
        if (disc < 0.0f) return std::nullopt;
        const float root = std::sqrt(disc);
        roots[count++] = (-b - root) / (2.0f * a);
        roots[count++] = (root - b) / (2.0f * a);
    } else {
        // With a near zero the equation is linear, b * t + k = 0; if b vanishes too there is
        // nothing to divide by.
        if (std::fabs(b) <= f32_epsilon) return std::nullopt;
        roots[count++] = -k / b;
    }
    std::optional<float> best;
    // The sign of a decides which root is smaller, so both are compared. Zero does not count as a
    // hit.
    for (int i = 0; i < count; ++i) {
        if (roots[i] > 0.0f && (!best || roots[i] < *best)) best = roots[i];
    }
    return best;
}

std::optional<ReticleTargetSelection> evaluate_reticle_target(const zorv_protocol::AircraftSnapshot& target,
                                                              const ReticleShooter& shooter,
                                                              const std::optional<std::string>& sticky_id,
                                                              const ReticleRangeLimits& limits, const Camera& camera) {
    const Vec3 q = world_point(target.position);
    const Vec3 d = q - shooter.position;
    const float distance = length(d);
    const bool sticky = sticky_id && *sticky_id == target.aircraft_id;
    // Under the default limits a target at 340 m stays if it is sticky but cannot be newly picked.
    // The negated test also rejects a NaN distance.
    if (!(distance <= (sticky ? limits.sticky : limits.normal))) return std::nullopt;

    const Vec3 u = distance <= f32_epsilon ? Vec3{} : Vec3{d.x / distance, d.y / distance, d.z / distance};
    const float cosine = dot(u, shooter.forward);
    // A new target must lie within 45 degrees of the nose. A sticky one may drift to about 47
    // degrees, and within 55 m anywhere in the front half.
    const float threshold = !sticky ? 0.70710677f : (distance > reticle_sticky_hold_mm ? 0.68f : 0.0f);
    if (cosine < threshold) return std::nullopt;

    const Vec3 target_velocity = world_point(target.linear_velocity);
    // The muzzle speed is relative to the shooter, so the shooter's velocity is taken off here.
    // The lead point below is a world position and uses the target's full velocity.
    const auto t = reticle_intercept_time(d, target_velocity - shooter.velocity);
    if (!t || *t > 2.0f) return std::nullopt;

    ReticleTargetSelection out;
    out.aircraft_id = target.aircraft_id;
    out.lead_point = q + target_velocity * *t;
    out.distance_mm = distance;
    // Leaves scored false, which is fine because choose_reticle_target returns such a target
    // before it reads any score.
    if (sticky && distance <= reticle_sticky_hold_mm) return out;

    const Vec3 c = camera.to_camera_space(out.lead_point);
    if (c.z < near_plane_mm) {
        // Up to 50 m the caller shows the merged cue, which needs no screen point, so the target
        // stays with the sentinel distance. Farther out there would be nothing to draw.
        if (distance > 50000.0f) return std::nullopt;
        const ReticleScore score = reticle_target_score_without_projection(d, shooter.forward, distance);
        out.scored = true;
        out.angle_score = score.angle_score;
        out.screen_distance_sq = score.screen_distance_sq;
        out.score_distance = score.distance;
        return out;
    }
    const ScreenPoint2 s = camera.project_camera_space(c);
    const std::int64_t sx = screen_coordinate(s.x);
    const std::int64_t sy = screen_coordinate(s.y);
    const std::int64_t gx = screen_coordinate(static_cast<float>(camera.viewport_x) +
                                              static_cast<float>(camera.viewport_width) * 0.5f);
    const std::int64_t gy = screen_coordinate(static_cast<float>(camera.viewport_y) +
                                              static_cast<float>(camera.viewport_height) * 0.39583334f);
    out.scored = true;
    out.angle_score = angle_score_of(cosine);
    // In 64 bits: coordinates reach 2^30, so the squares do not fit 32.
    out.screen_distance_sq = (sx - gx) * (sx - gx) + (sy - gy) * (sy - gy);
    out.score_distance = distance;
    return out;
}

void collect_reticle_candidates(std::vector<ReticleTargetSelection>& out, const state::ClientState& client,
                                const zorv_protocol::AircraftSnapshot& shooter_record, const ReticleShooter& shooter,
                                const std::optional<std::string>& sticky_id, const ReticleRangeLimits& limits,
                                const Camera& camera) {
    out.clear();
    for (const auto& [id, record] : client.aircraft) {
        if (record.aircraft_id == shooter_record.aircraft_id) continue;
        if (!record.is_spawned || record.status.fatal || record.status.crashed) continue;
        if (auto candidate = evaluate_reticle_target(record, shooter, sticky_id, limits, camera))
            out.push_back(std::move(*candidate));
    }
}

const ReticleTargetSelection* choose_reticle_target(std::span<const ReticleTargetSelection> candidates,
                                                    const std::optional<std::string>& sticky_id) {
    const ReticleTargetSelection* sticky = nullptr;
    const ReticleTargetSelection* challenger = nullptr;
    // Angle decides first, then range, then pixel distance. A full tie is not better, so the
    // earlier candidate keeps its place.
    auto better = [](const ReticleTargetSelection& a, const ReticleTargetSelection& b) {
        if (a.angle_score != b.angle_score) return a.angle_score < b.angle_score;
        if (a.score_distance < b.score_distance) return true;
        if (b.score_distance < a.score_distance) return false;
        return a.screen_distance_sq < b.screen_distance_sq;
    };
    for (const ReticleTargetSelection& c : candidates) {
        if (sticky_id && c.aircraft_id == *sticky_id) {
            if (sticky == nullptr) sticky = &c;
            continue;
        }
        if (!c.scored) continue;
        if (challenger == nullptr || better(c, *challenger)) challenger = &c;
    }
    if (sticky == nullptr) return challenger;
    if (sticky->distance_mm <= reticle_sticky_hold_mm || challenger == nullptr || !sticky->scored) return sticky;
    // The margin stops the choice from swinging between two similar targets: against a sticky
    // score of 20000 a challenger needs 15999 or less. The sum is made in 64 bits so that it
    // cannot overflow.
    const std::int64_t challenger_with_margin = std::int64_t{challenger->angle_score} + 4000;
    return challenger_with_margin < sticky->angle_score ? challenger : sticky;
}

ScreenRect reticle_inner_glass(const ViewportRect& viewport, std::int32_t inset) {
    const float w = static_cast<float>(viewport.width);
    const float h = static_cast<float>(viewport.height);
    const std::int32_t x = viewport.x + saturating_i32(std::round(0.425f * w));
    const std::int32_t y = viewport.y + saturating_i32(std::round(0.35f * h));
    const std::int32_t gw = std::max(saturating_i32(std::round(0.15f * w)), 1);
    const std::int32_t gh = std::max(saturating_i32(std::round(0.28125f * h)), 1);
    // Rounding the inset down to even takes the same amount from both sides. At 1280 by 720 an
    // inset of 9 turns the glass (544, 252, 192, 203) into (548, 256, 184, 195). A size of at
    // least 1 keeps right() and bottom() from falling below x and y, which std::clamp relies on.
    const std::int32_t even = inset & ~1;
    return {x + inset / 2, y + inset / 2, std::max(gw - even, 1), std::max(gh - even, 1)};
}

ReticleCueResult classify_reticle_pip(std::int32_t pip_x, std::int32_t pip_y, const ScreenRect& inner,
                                      std::int32_t band, bool edge_was_active) {
    const std::int64_t x = pip_x, y = pip_y;
    ScreenEdge x_edge = ScreenEdge::None, y_edge = ScreenEdge::None;
    std::int64_t x_over = 0, y_over = 0;
    if (x < inner.x) x_edge = ScreenEdge::Left, x_over = inner.x - x;
    else if (x > inner.right()) x_edge = ScreenEdge::Right, x_over = x - inner.right();
    if (y < inner.y) y_edge = ScreenEdge::Top, y_over = inner.y - y;
    else if (y > inner.bottom()) y_edge = ScreenEdge::Bottom, y_over = y - inner.bottom();

    ReticleCueResult out;
    out.marker_x = std::clamp(pip_x, inner.x, inner.right());
    out.marker_y = std::clamp(pip_y, inner.y, inner.bottom());
    if (x_edge == ScreenEdge::None && y_edge == ScreenEdge::None) {
        // A pip that was on the edge must come further in than the band before it turns Exact.
        // With right() at 731 and a band of 4, x = 729 stays Edge and 727 is Exact. The side
        // remains None in the held case.
        const bool in_band = x < inner.x + band || x > inner.right() - band || y < inner.y + band ||
                             y > inner.bottom() - band;
        out.cue = edge_was_active && in_band ? ReticleCue::Edge : ReticleCue::Exact;
        return out;
    }
    // Past a corner the larger overshoot names the side, and a tie goes to left or right: 10 px
    // right and 12 px above gives Top.
    out.cue = ReticleCue::Edge;
    if (y_edge == ScreenEdge::None) out.edge = x_edge;
    else if (x_edge == ScreenEdge::None) out.edge = y_edge;
    else out.edge = y_over > x_over ? y_edge : x_edge;
    return out;
}

}  // namespace zorv_client::view3d
