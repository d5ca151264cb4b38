/*
 * Chooses the eye point and view direction of the 3D camera from the client's state, in
 * millimetres with z up. target_camera_pose_from_state finds the followed aircraft, turns its
 * snapshot into a position and axes, and passes these to the pose function of the active mode,
 * falling back to the chase camera when a mode's conditions are not met. The overview, bomb and
 * focus poses lift both eye and look point clear of the terrain before building their basis. The
 * cockpit pose works purely from the aircraft's axes. The debug marker repeats the cockpit eye's
 * position as line segments for the depth-tested drawing.
 */
#include "zorv_client/view3d/context/camera_pose.hpp"

#include <cmath>
#include <vector>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_client/state/weapons/projectiles.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/context/triangle_batches.hpp"

namespace zorv_client::view3d {

namespace {

// Serves as the up hint of the overview, bomb and focus views, which therefore do not roll with
// the aircraft. The cockpit view takes its hint from the aircraft's axes instead.
constexpr Vec3 world_up{0, 0, 1};

// The terrain under a point plus `clearance`, or the clearance alone
// without a world.
float ground_plus(const zorv_assets::CanonicalWorld* world, float x, float y, float clearance) {
    // Without a world the ground counts as z = 0, so the height limits of the callers still hold.
    if (world == nullptr) return clearance;
    return world->terrain_height_mm_at(x, y).first + clearance;
}

}  // namespace

// The result is null when neither aircraft exists, and callers have to check for that.
const zorv_protocol::AircraftSnapshot* followed_aircraft(const state::ClientState& client) {
    if (const auto* focus = client.presented_replay_focus_aircraft()) return focus;
    return client.presented_my_aircraft();
}

CameraPose overview_camera_pose(const zorv_assets::CanonicalWorld* world) {
    // The eye stays 8 m above the terrain but never below 40 m: terrain at 35000 puts it at 43000,
    // terrain at 20000 leaves it at 40000.
    const float eye_z = max_ignoring_nan(ground_plus(world, -70000.0f, -110000.0f, 8000.0f), 40000.0f);
    const float look_z = max_ignoring_nan(ground_plus(world, 0.0f, 0.0f, 2000.0f), 10000.0f);
    const Vec3 eye{-70000.0f, -110000.0f, eye_z};
    const Vec3 look{0.0f, 0.0f, look_z};
    return {eye, CameraBasis::from_forward_and_up_hint(look - eye, world_up)};
}

CameraPose pov_camera_pose(Vec3 position, const OrientationBasis& axes, std::uint8_t look_preset) {
    constexpr float cos15 = 0.9659258f;
    constexpr float sin15 = 0.25881904f;
    constexpr float half_sqrt2 = 0.70710677f;
    const Vec3 f = axes.forward, r = axes.right, u = axes.up;
    Vec3 forward = f;
    Vec3 hint = u;
    // Each case that tilts the view turns the hint along with it, keeping the two perpendicular. A
    // hint parallel to the view direction could not fix the camera's roll.
    switch (look_preset) {
        // Looks back and 15 degrees down. The hint tips by the same angle: the products of forward
        // and hint are +cos15 * sin15 and -cos15 * sin15, which cancel.
        case 0:
            forward = f * -cos15 - u * sin15;
            hint = u * cos15 - f * sin15;
            break;
        case 1: forward = r * -1.0f; break;
        case 2: forward = r; break;
        case 3:
            forward = (f + u) * half_sqrt2;
            hint = (u - f) * half_sqrt2;
            break;
        case 4:
            // Looks back and 45 degrees up, so the hint leans toward the nose.
            forward = (u - f) * half_sqrt2;
            hint = (u + f) * half_sqrt2;
            break;
        case 5:
            // Looking straight up makes the aircraft's up axis useless as a hint, so the tail
            // direction takes its place.
            forward = u;
            hint = f * -1.0f;
            break;
        default: break;
    }
    return {position + u * 500.0f, CameraBasis::from_forward_and_up_hint(forward, hint)};
}

CameraPose bomb_camera_pose(Vec3 position, const OrientationBasis& axes, Vec3 impact,
                            const zorv_assets::CanonicalWorld* world) {
    const float dx = impact.x - position.x;
    const float dy = impact.y - position.y;
    const float horizontal = std::sqrt(dx * dx + dy * dy);
    // With the impact directly below or above the aircraft there is no horizontal direction to
    // divide out, so the nose direction is used. It may have a vertical part, which is why
    // direction.z appears in the eye's height; otherwise that term is 0.
    const Vec3 direction = horizontal > f32_epsilon ? Vec3{dx / horizontal, dy / horizontal, 0.0f} : axes.forward;
    // The distance behind the impact point grows with the range within limits: 200 m of horizontal
    // range gives 96 m, anything below about 117 m gives 56 m, and anything above 312.5 m gives
    // 150 m.
    const float back_off = min_ignoring_nan(max_ignoring_nan(0.48f * horizontal, 56000.0f), 150000.0f);

    Vec3 eye{impact.x + back_off * direction.x, impact.y + back_off * direction.y,
             impact.z + back_off * direction.z + 70000.0f};
    // The terrain is sampled at the eye's own x and y, so this must follow their calculation.
    eye.z = max_ignoring_nan(eye.z, ground_plus(world, eye.x, eye.y, 8000.0f));

    // Aims 70% of the way from the aircraft to the impact point and 5 m higher, to keep both ends
    // in view.
    Vec3 look{position.x + 0.7f * (impact.x - position.x), position.y + 0.7f * (impact.y - position.y),
              position.z + 0.7f * (impact.z - position.z) + 5000.0f};
    look.z = max_ignoring_nan(look.z, ground_plus(world, look.x, look.y, 2000.0f));
    return {eye, CameraBasis::from_forward_and_up_hint(look - eye, world_up)};
}

Vec3 focus_aim_point(const state::ClientState& client, const zorv_protocol::AircraftSnapshot& followed, Vec3 position,
                     const OrientationBasis& axes) {
    const zorv_protocol::AircraftSnapshot* best = nullptr;
    float best_distance = 0;
    for (const auto& [id, record] : client.aircraft) {
        // The followed aircraft would win at distance 0, so it is left out by its id.
        if (record.aircraft_id == followed.aircraft_id) continue;
        const Vec3 d = world_point(record.position) - position;
        // Squared distances order the same way as real ones and save the square root. The first
        // candidate is accepted through the null test, so the initial best_distance is not
        // compared.
        const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
        if (best == nullptr || distance < best_distance) {
            best = &record;
            best_distance = distance;
        }
    }
    return best ? world_point(best->position) : position + axes.forward * 20000.0f;
}

CameraPose focus_camera_pose(Vec3 position, Vec3 aim, const zorv_assets::CanonicalWorld* world) {
    // The offset is in world axes, so the eye keeps its side of the aircraft, about 55 m away
    // horizontally, however the aircraft turns.
    Vec3 eye = position + Vec3{-43200.0f, -33600.0f, 13440.0f};
    eye.z = max_ignoring_nan(eye.z, ground_plus(world, eye.x, eye.y, 8000.0f));
    // With the aim 100 m away the camera looks at a point 36 m from the aircraft, which keeps the
    // aircraft near the middle of the view.
    Vec3 look = position + (aim - position) * 0.36f;
    look.z = max_ignoring_nan(look.z, ground_plus(world, look.x, look.y, 2000.0f));
    return {eye, CameraBasis::from_forward_and_up_hint(look - eye, world_up)};
}

CameraPose target_camera_pose_from_state(const state::ClientState& client, const zorv_assets::CanonicalWorld* world,
                                         const hud::WorldRenderFlags& flags) {
    const zorv_protocol::AircraftSnapshot* followed = followed_aircraft(client);
    if (followed == nullptr) return overview_camera_pose(world);

    const Vec3 position = world_point(followed->position);
    const OrientationBasis axes = OrientationBasis::from_snapshot(*followed);
    const std::uint8_t preset = flags.view_preset;
    const bool forward_look = preset >= look_preset_forward;

    // The cockpit view is tested without forward_look because it handles the look presets itself.
    // The bomb and focus views give way to the chase camera while another look direction is held.
    if (flags.camera_mode == camera_mode_pov) return pov_camera_pose(position, axes, preset);
    if (flags.camera_mode == camera_mode_bomb && forward_look && followed->bombs_remaining > 0) {
        // A bomb run without a predicted impact point also ends at the chase camera below.
        if (auto impact = state::predicted_bomb_impact_point(*followed, world))
            return bomb_camera_pose(position, axes, world_point(*impact), world);
    }
    if (flags.camera_mode == camera_mode_focus && forward_look)
        return focus_camera_pose(position, focus_aim_point(client, *followed, position, axes), world);
    return chase_camera_pose(position, axes, preset, world);
}

void push_pov_camera_debug_marker(std::vector<WorldSegment>& segments, Vec3 position, const OrientationBasis& axes) {
    // Must match the eye offset in pov_camera_pose, or the marker would show a place where the
    // cockpit camera does not stand.
    const Vec3 eye = position + axes.up * 500.0f;
    segments.push_back({eye, eye + axes.forward * 3000.0f, 0xFF84F066u});
    segments.push_back({eye, eye + axes.right * 3000.0f, 0xFF8080FFu});
    segments.push_back({eye, eye + axes.up * 3000.0f, 0xFFFFB480u});
    // One ring for each pair of axes, all centred on the eye, so that its attitude can be read
    // from any side.
    push_debug_ring(segments, eye, axes.right, axes.up);
    push_debug_ring(segments, eye, axes.forward, axes.up);
    push_debug_ring(segments, eye, axes.forward, axes.right);
    segments.push_back({position, eye, 0xAA78F6FFu});
}

DrawResult draw_pov_camera_debug_marker(SoftwarePresenter& presenter, canvas::Canvas& canvas,
                                        const state::ClientState& client, const Camera& camera) {
    // Uses the player's own aircraft even when the view follows a replay focus aircraft.
    const zorv_protocol::AircraftSnapshot* own = client.presented_my_aircraft();
    if (own == nullptr) return {};
    std::vector<WorldSegment> segments;
    // Three axes, three rings of 16 segments and the line to the origin: 3 + 48 + 1 = 52.
    segments.reserve(52);
    push_pov_camera_debug_marker(segments, world_point(own->position), OrientationBasis::from_snapshot(*own));
    const ViewportRect viewport{camera.viewport_x, camera.viewport_y, camera.viewport_width, camera.viewport_height};
    return draw_depth_tested_screen_geometry(presenter, canvas, camera, viewport, segments);
}

}  // namespace zorv_client::view3d
