/*
 * Writes text lines that compare an aircraft's height with the terrain below it, once with the
 * unscaled terrain height and once with the height as drawn. An environment flag and a frame
 * counter decide whether a frame is logged; then the raw aircraft and the presented one are each
 * reported if they exist. One summary line per aircraft is followed by a line for each contact
 * probe and each structural probe, all measured by the same routine, so their columns can be
 * compared directly.
 */
#include "zorv_client/view3d/frame/ground_visual_diag.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_client/assets/terrain_visual.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/view3d/context/depth_sample.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/raster/view_env.hpp"

namespace zorv_client::view3d {

namespace {

struct Probe {
    const char* name;  // contact probe name, or structural section
    float right, up, forward;
    std::uint8_t mask_bit;
};

// Offsets in millimetres along the aircraft's right, up and forward axes, then the probe's bit in
// the snapshot's contact mask. A mask of 5 (1 + 4) marks forward_right and aft as active.
constexpr Probe contact_probes[] = {
    {"forward_right", 1600, -1280, 250, 1},
    {"forward_left", -1600, -1280, 250, 2},
    {"aft", 0, -800, -1400, 4},
};
// The mask bit is 0 here because the structural loop does not read it. The order fixes the logged
// probe_index, so an entry inserted in the middle renumbers those after it.
constexpr Probe structural_probes[] = {
    {"RightWing", 4200, 1200, 100, 0},
    {"LeftWing", -4200, 1200, 100, 0},
    {"LowerFront", 0, 0, 1600, 0},
    {"Elevator", 0, 1000, -2000, 0},
};

std::string mm(float value) { return std::to_string(saturating_i32(std::round(value))); }

std::string joined(Vec3 p) { return mm(p.x) + "," + mm(p.y) + "," + mm(p.z); }

// The columns a world point gets: its heights, clearances and screens.
struct PointReport {
    float physics_z = 0, render_z = 0;
    std::string screen, physics_ground, render_ground, physics_dy, render_dy;
};

std::optional<std::pair<std::int32_t, std::int32_t>> ground_screen(const Camera& camera, Vec3 q) {
    auto s = camera.project(q);
    if (!s) return std::nullopt;
    return std::pair{screen_coordinate(s->x), screen_coordinate(s->y)};
}

PointReport report_point(Vec3 p, float scale, const zorv_assets::CanonicalWorld* world, const Camera& camera,
                         const ViewportRect& viewport, std::span<const float> depth) {
    PointReport r;
    r.physics_z = world ? world->terrain_height_mm_at(p.x, p.y).first : 0.0f;
    // A negative scale is treated as 0, which puts the drawn ground at height 0. Without a world
    // both heights are 0, so the clearances equal the point's own z.
    r.render_z = world ? std::max(scale, 0.0f) * r.physics_z : 0.0f;
    const DepthSample sample = projected_depth_sample(camera, viewport, p, depth);
    r.screen = format_depth_sample(sample);
    // Projects the ground straight below or above the point and gives its screen row minus the
    // point's row: ground at row 340 under a point at row 300 gives 40. The difference is "none"
    // when the ground does not project or the sample's kind is 2.
    auto ground = [&](float z, std::string& screen, std::string& dy) {
        auto g = ground_screen(camera, {p.x, p.y, z});
        screen = g ? std::to_string(g->first) + "," + std::to_string(g->second) : "none";
        dy = g && sample.kind != 2
                 ? std::to_string(static_cast<std::int64_t>(g->second) - static_cast<std::int64_t>(sample.screen_y))
                 : "none";
    };
    ground(r.physics_z, r.physics_ground, r.physics_dy);
    ground(r.render_z, r.render_ground, r.render_dy);
    return r;
}

// The attribute lets the compiler check the arguments against the format string, which a variadic
// function cannot do for itself.
std::string format_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string format_line(const char* format, ...) {
    // Text beyond 2,047 characters is cut, so columns added to a line have to fit within that.
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

}  // namespace

// Missing, unreadable and zero settings all give 15. Zero must not get through, because the caller
// divides by the result.
std::uint64_t ground_visual_diag_interval(std::optional<std::string_view> text) {
    if (!text) return 15;
    auto value = parse_usize_text(*text);
    if (!value || *value == 0) return 15;
    return static_cast<std::uint64_t>(*value);
}

void log_aircraft_ground_visual_diag(const LineSink& sink, std::uint64_t frame, std::string_view kind,
                                     bool same_as_raw, const state::ClientState& state, std::string_view world_id,
                                     const zorv_protocol::AircraftSnapshot& a, float scale,
                                     const zorv_assets::CanonicalWorld* world, const Camera& camera,
                                     const ViewportRect& viewport, std::span<const float> depth) {
    // A string_view need not end in a null character, and %s requires one, hence the copies.
    const std::string kind_text(kind), world_text(world_id);
    const auto& pos = a.position;
    // A float holds whole numbers exactly only up to 16,777,216, so far from the origin these
    // coordinates are rounded. The summary line prints pos_mm from the integers instead.
    const Vec3 origin{static_cast<float>(pos.x), static_cast<float>(pos.y), static_cast<float>(pos.z)};
    const PointReport o = report_point(origin, scale, world, camera, viewport, depth);
    // Subtracting in double keeps the result exact and free of 32-bit overflow. A z of 12,000 with
    // 2,000 above ground reports ground at 10,000.
    const std::int32_t reported_ground =
        saturating_i32(static_cast<double>(pos.z) - static_cast<double>(a.height_above_ground_mm));
    // %llu expects unsigned long long, which need not be the type behind std::uint64_t.
    const auto frame_ull = static_cast<unsigned long long>(frame);
    // The temporary strings behind the c_str() calls live until this whole statement ends, so
    // their pointers stay valid while the line is formatted.
    sink(format_line(
        "ground_visual_diag frame=%llu kind=%s same_as_raw=%d tick=%u world_id=%s terrain_enabled=%d "
        "visual_height_scale=%.3f aircraft_id=%s spawned=%d fatal=%d crashed=%d pos_mm=%d,%d,%d vel_mmps=%d,%d,%d "
        "attitude_mdeg=%d,%d,%d agl_mm=%d probe_mask=%u reported_ground_z_mm=%d client_physics_terrain_z_mm=%s "
        "client_render_terrain_z_mm=%s origin_physics_clearance_mm=%s origin_render_clearance_mm=%s origin_screen=%s "
        "physics_ground_screen=%s render_ground_screen=%s origin_to_physics_screen_dy=%s "
        "origin_to_render_screen_dy=%s\n",
        frame_ull, kind_text.c_str(), same_as_raw ? 1 : 0, state.tick, world_text.c_str(),
        state.world.terrain_enabled ? 1 : 0, static_cast<double>(scale), a.aircraft_id.c_str(), a.is_spawned ? 1 : 0,
        a.status.fatal ? 1 : 0, a.status.crashed ? 1 : 0, pos.x, pos.y, pos.z, a.linear_velocity.x,
        a.linear_velocity.y, a.linear_velocity.z, a.attitude.pitch, a.attitude.roll, a.attitude.yaw,
        a.height_above_ground_mm, static_cast<unsigned>(a.ground_contact_probe_mask), reported_ground,
        mm(o.physics_z).c_str(), mm(o.render_z).c_str(), mm(origin.z - o.physics_z).c_str(),
        mm(origin.z - o.render_z).c_str(), o.screen.c_str(), o.physics_ground.c_str(), o.render_ground.c_str(),
        o.physics_dy.c_str(), o.render_dy.c_str()));

    const OrientationBasis axes = OrientationBasis::from_snapshot(a);
    // Turns an offset in aircraft axes into a world point: aft lies 1,400 mm backwards along
    // forward and 800 mm down along up, whatever the attitude.
    auto probe_point = [&](const Probe& p) {
        return origin + axes.forward * p.forward + axes.right * p.right + axes.up * p.up;
    };
    // The columns shared by both kinds of probe line. This part carries the line break, so the
    // prefix put before it must end in a space and not in a newline.
    auto common = [&](const Probe& p, Vec3 at, const PointReport& r) {
        return format_line(
            "offset_right_up_forward_mm=%s,%s,%s world_pos_mm=%s physics_terrain_z_mm=%s render_terrain_z_mm=%s "
            "physics_clearance_mm=%s render_clearance_mm=%s probe_screen=%s physics_ground_screen=%s "
            "render_ground_screen=%s probe_to_physics_screen_dy=%s probe_to_render_screen_dy=%s\n",
            mm(p.right).c_str(), mm(p.up).c_str(), mm(p.forward).c_str(), joined(at).c_str(), mm(r.physics_z).c_str(),
            mm(r.render_z).c_str(), mm(at.z - r.physics_z).c_str(), mm(at.z - r.render_z).c_str(), r.screen.c_str(),
            r.physics_ground.c_str(), r.render_ground.c_str(), r.physics_dy.c_str(), r.render_dy.c_str());
    };
    for (const Probe& p : contact_probes) {
        const Vec3 at = probe_point(p);
        const PointReport r = report_point(at, scale, world, camera, viewport, depth);
        sink(format_line("ground_visual_probe_diag frame=%llu kind=%s aircraft_id=%s probe=%s active=%d ", frame_ull,
                         kind_text.c_str(), a.aircraft_id.c_str(), p.name,
                         (a.ground_contact_probe_mask & p.mask_bit) != 0 ? 1 : 0) +
             common(p, at, r));
    }
    int index = 0;
    for (const Probe& p : structural_probes) {
        const Vec3 at = probe_point(p);
        const PointReport r = report_point(at, scale, world, camera, viewport, depth);
        sink(format_line("ground_visual_structural_probe_diag frame=%llu kind=%s aircraft_id=%s probe_index=%d "
                         "damage_section=%s ",
                         frame_ull, kind_text.c_str(), a.aircraft_id.c_str(), index++, p.name) +
             common(p, at, r));
    }
}

void run_ground_visual_diag(RenderContext& render, TerrainState& terrain, const state::ClientState& state,
                            const zorv_assets::CanonicalWorld* world, const Camera& camera,
                            const ViewportRect& viewport) {
    const Environment& env = render.environment;
    auto flag = env.text("ZORV_GROUND_VISUAL_DIAG");
    if (!debug_flag_enabled_from_env(flag ? std::optional<std::string_view>(*flag) : std::nullopt)) return;
    std::uint64_t& counter = terrain.ground_visual_diag_frame;
    // Stops at the largest value instead of wrapping to 0. The counter advances only while the
    // flag is on, so it counts diagnostic frames, not all frames.
    if (counter != ~std::uint64_t{0}) ++counter;
    auto interval_text = env.text("ZORV_GROUND_VISUAL_DIAG_FRAME_MOD");
    const std::uint64_t interval = ground_visual_diag_interval(
        interval_text ? std::optional<std::string_view>(*interval_text) : std::nullopt);
    // The counter was raised first, so counting from 0 with an interval of 15 logs the 15th frame,
    // then the 30th.
    if (counter % interval != 0) return;
    const float scale = terrain_visual::terrain_visual_height_scale(env);
    const std::string world_id = world ? world->definition.world_id : "none";
    // Has to come before frame_depth is handed to the loggers below, and after the early returns,
    // so that skipped frames do not pay for it.
    settle_pending_strips(render);  // the depths are read
    const auto* raw = state.my_aircraft();
    const auto* presented = state.presented_my_aircraft();
    if (raw)
        log_aircraft_ground_visual_diag(terrain.diagnostic_lines, counter, "raw", false, state, world_id, *raw,
                                        scale, world, camera, viewport, render.frame_depth);
    // same_as_raw needs a raw aircraft to compare with; when there is none the line says 0.
    if (presented)
        log_aircraft_ground_visual_diag(terrain.diagnostic_lines, counter, "presented",
                                        raw != nullptr && *raw == *presented, state, world_id, *presented, scale,
                                        world, camera, viewport, render.frame_depth);
}

}  // namespace zorv_client::view3d
