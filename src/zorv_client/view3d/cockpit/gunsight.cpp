/*
 * Places the ring sight for one frame and draws it, with a target cue when the lead assist is on.
 * draw_gunsight first checks the own aircraft and the power fade, then projects the aim points
 * through the camera. Last frame's LeadAssistState feeds the candidate search, the choice and the
 * pip classification, and is overwritten only after those reads. The cue is then logged and
 * everything drawn. World lengths are in millimetres.
 */
#include "zorv_client/view3d/cockpit/gunsight.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "zorv_client/hud/layout_metrics.hpp"
#include "zorv_client/state/basics/session_time.hpp"
#include "zorv_client/view3d/cockpit/reticle_draw.hpp"
#include "zorv_client/view3d/context/camera_pose.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"

namespace zorv_client::view3d {

namespace {

// The fixed fallback point: a 1280 by 720 viewport at the origin gives (640, 285).
// evaluate_reticle_target measures its pixel distance from the same fractions, so a change here
// needs one there.
std::pair<std::int32_t, std::int32_t> sight_reference(const ViewportRect& viewport) {
    return {viewport.x + saturating_i32(std::round(0.5f * static_cast<float>(viewport.width))),
            viewport.y + saturating_i32(std::round(0.39583334f * static_cast<float>(viewport.height)))};
}

std::optional<std::pair<std::int32_t, std::int32_t>> screen_point(const Camera& camera, Vec3 p) {
    auto s = camera.project(p);
    if (!s) return std::nullopt;
    return std::pair{screen_coordinate(s->x), screen_coordinate(s->y)};
}

canvas::Color sight_with_alpha(std::uint32_t alpha) {
    canvas::Color c = gunsight_colour;
    c.a = static_cast<std::uint8_t>(alpha);
    return c;
}

struct Cue {
    ReticleCue cue = ReticleCue::None;
    ScreenEdge edge = ScreenEdge::None;
    std::int32_t marker_x = 0, marker_y = 0;
};

// Works in two passes round one centre, halo ring and dots at the faint alpha, then ticks, ring
// and centre dots at the main alpha, and adds the cue last. The first failing stroke ends the
// drawing, with earlier strokes left on the canvas.
DrawResult draw_sight(canvas::Canvas& canvas, std::pair<std::int32_t, std::int32_t> centre, float fade,
                      const Cue& cue, std::uint8_t target) {
    using layout::Metric;
    canvas::BlendModeScope additive(canvas, canvas::BlendMode::add);
    const std::int32_t stroke = layout::metric_value(Metric::TEXT_SCALE, target);
    // Full fade gives alphas 32 and 128, half fade 16 and 64. The cap keeps the later narrowing to
    // eight bits from wrapping.
    const std::uint32_t faint = std::min<std::uint32_t>(static_cast<std::uint32_t>(std::round(fade * 32.0f)), 255);
    const std::uint32_t main = std::min<std::uint32_t>(static_cast<std::uint32_t>(std::round(fade * 128.0f)), 255);
    const ReflectorPipperGeometry g = reflector_pipper_geometry_for_target(centre.first, centre.second, target);
    const auto ring = static_cast<std::int32_t>(g.ring_radius);

    canvas.set_draw_color(sight_with_alpha(faint));
    if (auto r = draw_reticle_ring_stroke(canvas, centre.first, centre.second, ring,
                                          static_cast<std::int32_t>(g.halo_ring_width), stroke);
        !r)
        return r;
    for (const ReticlePoint& d : g.dots) {
        if (auto r = draw_reticle_line(canvas, d.x, d.y, d.x + 1, d.y, 1); !r) return r;
    }
    canvas.set_draw_color(sight_with_alpha(main));
    for (const ReticleSegment& s : g.ticks) {
        if (auto r = draw_reticle_line(canvas, s.x0, s.y0, s.x1, s.y1, g.tick_width); !r) return r;
    }
    if (auto r = draw_reticle_ring_stroke(canvas, centre.first, centre.second, ring,
                                          static_cast<std::int32_t>(g.ring_width), stroke);
        !r)
        return r;
    for (const ReticlePoint& p : g.centre_dots) {
        if (auto r = draw_reticle_dot(canvas, p.x, p.y, stroke); !r) return r;
    }

    const auto thickness = static_cast<std::uint32_t>(stroke);
    if (cue.cue == ReticleCue::Merged) {
        const std::int32_t gap = layout::metric_value(Metric::SPACE_3, target);
        if (auto r = draw_reflector_merged_diamond(canvas, centre.first, centre.second, ring + gap, thickness,
                                                   sight_with_alpha(32), 1.0f);
            !r)
            return r;
        return draw_reflector_merged_diamond(canvas, centre.first, centre.second, ring + stroke, thickness,
                                             sight_with_alpha(128), 1.0f);
    }
    if (cue.cue != ReticleCue::Exact && cue.cue != ReticleCue::Edge) return {};
    const auto outer = static_cast<std::uint32_t>(layout::metric_value(Metric::MAP_MARKER_BOX_HEIGHT, target));
    const auto inner = static_cast<std::uint32_t>(layout::metric_value(Metric::MAP_TALLY_OFFSET_Y, target));
    const std::int32_t x = cue.marker_x, y = cue.marker_y;
    canvas.set_draw_color(sight_with_alpha(faint));
    if (auto r = draw_reticle_rect_outline(canvas, x, y, outer, thickness); !r) return r;
    canvas.set_draw_color(sight_with_alpha(main));
    if (auto r = draw_reticle_rect_outline(canvas, x, y, inner, thickness); !r) return r;
    // The line lies on the marker's side that faces into the glass: with start 2 and end 6 it
    // covers x + 2 to x + 6 at the left edge and x - 6 to x - 2 at the right. An Exact cue, or an
    // Edge cue without a side, gets the boxes only.
    const std::int32_t start = -layout::metric_value(Metric::OFFSET_MINUS_2, target);
    const std::int32_t end = layout::metric_value(Metric::SPACE_6, target);
    switch (cue.edge) {
        case ScreenEdge::Left: return draw_reticle_line(canvas, x + start, y, x + end, y, thickness);
        case ScreenEdge::Right: return draw_reticle_line(canvas, x - end, y, x - start, y, thickness);
        case ScreenEdge::Top: return draw_reticle_line(canvas, x, y + start, x, y + end, thickness);
        case ScreenEdge::Bottom: return draw_reticle_line(canvas, x, y - end, x, y - start, thickness);
        case ScreenEdge::None: break;
    }
    return {};
}

}  // namespace

std::optional<float> gunsight_fade(const state::ClientState& client) {
    // Power-off is tested first, so it wins when both ticks are set.
    if (client.cockpit_power_off_tick) {
        const std::uint32_t age = state::tick_age(client.tick, *client.cockpit_power_off_tick);
        if (age < 34) return 1.0f;
        // Age 34 gives 1 - 1/18, about 0.94, and age 51 reaches 0. The return above also keeps the
        // unsigned age - 33 from wrapping.
        return std::max(1.0f - static_cast<float>(age - 33) / 18.0f, 0.0f);
    }
    if (client.cockpit_power_on_tick) {
        const std::uint32_t age = state::tick_age(client.tick, *client.cockpit_power_on_tick);
        if (age < 34) return 0.0f;
        // The mirror of the fall: about 0.06 at age 34, 0.5 at 42, full from 51 on.
        return std::min(static_cast<float>(age - 33) / 18.0f, 1.0f);
    }
    return std::nullopt;
}

ReticlePoints reticle_points(const zorv_protocol::AircraftSnapshot& own, std::uint32_t tick, const Camera& camera,
                             const ViewportRect& viewport) {
    const OrientationBasis axes = OrientationBasis::from_snapshot(own);
    const Vec3 p = world_point(own.position);
    const Vec3 v = world_point(own.linear_velocity);
    const Vec3 f = axes.forward, r = axes.right, u = axes.up;
    const Vec3 muzzle = p + f * 2000.0f + u * 500.0f;

    ReticlePoints out;
    // Must come before the pipper, which falls back on this point; with the fixed reference behind
    // it, both points end up with a value.
    out.boresight = screen_point(camera, muzzle + f * 430000.0f).value_or(sight_reference(viewport));

    const float yaw = static_cast<float>(own.angular_velocity.yaw) / 1000.0f;
    const float pitch = static_cast<float>(own.angular_velocity.pitch) / 1000.0f;
    const float roll = static_cast<float>(own.angular_velocity.roll) / 1000.0f;
    // The remainder is made signed before 3 is taken off, since an unsigned difference would wrap
    // for 0 to 2. The range -3 to 3 moves the pipper at most 33 mm along the up axis.
    const float shimmer = static_cast<float>(static_cast<std::int32_t>(tick % 7) - 3);
    // Where a round is after 0.4 s: 200 m along the nose from the muzzle, plus 0.4 s of the
    // aircraft's own velocity. The 960 mm come off the third world axis, while the turn-rate
    // shifts follow the aircraft's axes, roll with a quarter of yaw's weight.
    const Vec3 pipper = muzzle + (v + f * 500000.0f) * 0.4f - Vec3{0, 0, 960.00006f} + r * yaw * 165.0f +
                        u * pitch * 165.0f - r * roll * 165.0f * 0.25f + u * shimmer * 11.0f;
    out.centre = screen_point(camera, pipper).value_or(out.boresight);
    return out;
}

DrawResult draw_gunsight(canvas::Canvas& canvas, const state::ClientState& client, const Camera& camera,
                         const ViewportRect& viewport, const GunsightFrame& frame, LeadAssistState& lead,
                         ReticleCueLog& cue_log) {
    const zorv_protocol::AircraftSnapshot* own = client.presented_my_aircraft();
    if (own == nullptr) {
        lead.clear();
        return {};
    }
    const std::optional<float> fade = gunsight_fade(client);
    if (!fade) {
        lead.clear();
        return {};
    }
    if (!(*fade > 0.0f)) return {};

    const ReticlePoints points = reticle_points(*own, client.tick, camera, viewport);
    Cue cue;
    if (!frame.lead_assist) {
        // This empties the last-log fields too, so the first cue after the assist comes back on
        // counts as due for the log.
        lead.clear();
        return draw_sight(canvas, points.centre, *fade, cue, frame.render_target);
    }

    const OrientationBasis axes = OrientationBasis::from_snapshot(*own);
    const ReticleShooter shooter{world_point(own->position), axes.forward, world_point(own->linear_velocity)};
    // The chosen target points into this vector and the log entry borrows its id, so the vector
    // must stay unchanged until the log call returns.
    std::vector<ReticleTargetSelection> candidates;
    collect_reticle_candidates(candidates, client, *own, shooter, lead.sticky_target_id, frame.limits, camera);
    const ReticleTargetSelection* target = choose_reticle_target(candidates, lead.sticky_target_id);

    bool close = false;
    bool behind_camera = false;
    std::optional<std::pair<std::int32_t, std::int32_t>> pip;
    if (target != nullptr) {
        // The merged band is entered at 50 m and left beyond 55 m, so that the cue does not
        // flicker at one limit: at 53 m it is merged only if close_target was set last frame.
        close = target->distance_mm <= 50000.0f || (lead.close_target && target->distance_mm <= reticle_sticky_hold_mm);
        if (close) {
            cue.cue = ReticleCue::Merged;
        } else if (auto at = screen_point(camera, target->lead_point)) {
            using layout::Metric;
            const ScreenRect glass =
                reticle_inner_glass(viewport, layout::metric_value(Metric::MAP_MARKER_BOX_HEIGHT, frame.render_target));
            // lead.edge_active still holds last frame's value here, so the store further down has
            // to stay after this call.
            const ReticleCueResult result = classify_reticle_pip(at->first, at->second, glass,
                                                                 layout::metric_value(Metric::SPACE_3, frame.render_target),
                                                                 lead.edge_active);
            cue = {result.cue, result.edge, result.marker_x, result.marker_y};
            pip = std::pair{result.marker_x, result.marker_y};
        } else {
            // A sticky target between 50 and 55 m can get here, because evaluate_reticle_target
            // accepts it before its near-plane test. Dropping the target also ends its stickiness,
            // so next frame it must pass the normal limits.
            behind_camera = true;
            target = nullptr;
            close = false;
        }
    }
    lead.sticky_target_id = target ? std::optional<std::string>(target->aircraft_id) : std::nullopt;
    lead.close_target = close;
    lead.edge_active = cue.cue == ReticleCue::Edge;

    ReticleCueLogEntry entry;
    entry.tick = client.tick;
    entry.cue = cue.cue;
    entry.target_id = target ? &target->aircraft_id : nullptr;
    if (target) entry.range_mm = target->distance_mm;
    entry.pip = pip;
    entry.primary = points.centre;
    entry.edge = cue.edge;
    entry.behind_camera = behind_camera;
    log_reticle_cue(cue_log, lead, entry);

    return draw_sight(canvas, points.centre, *fade, cue, frame.render_target);
}

}  // namespace zorv_client::view3d
