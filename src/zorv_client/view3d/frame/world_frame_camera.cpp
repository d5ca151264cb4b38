/*
 * Chooses the world to draw and the camera pose of a frame. choose_world matches the loaded world
 * against the client's runtime state and derives label ranges, legend title and focal lengths.
 * choose_frame_camera then turns the target pose into the frame's pose, easing between camera
 * modes with state kept in CameraTransitionState, so it must run once per frame. A debug camera
 * can be parsed from text and lifted clear of the ground. Positions and distances are in
 * millimetres, and without a world the ground counts as height 0.
 */
#include "zorv_client/view3d/frame/world_frame_camera.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/common/text_util.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/view3d/context/camera_pose.hpp"
#include "zorv_client/view3d/raster/view_env.hpp"

namespace zorv_client::view3d {

namespace {

constexpr float max_target_range_mm = 700'000.0f;
constexpr float fallback_target_range_mm = 360'000.0f;
constexpr float fallback_scale_x = 350.0f;
constexpr float fallback_scale_y = 317.0f;
constexpr float camera_ground_clearance_mm = 8'000.0f;
constexpr float debug_target_clearance_mm = 2'000.0f;

float ground_at(const zorv_assets::CanonicalWorld* world, float x, float y) {
    return world ? world->terrain_height_mm_at(x, y).first : 0.0f;
}

// Seconds of a duration as f32: whole seconds plus the nanoseconds.
float seconds_f32(std::chrono::nanoseconds d) {
    // The whole seconds and the rest are converted apart: 2,500,000,000 ns becomes 2 + 0.5.
    const auto count = d.count();
    const auto seconds = count / 1'000'000'000;
    const auto nanos = count % 1'000'000'000;
    return static_cast<float>(seconds) + static_cast<float>(nanos) / 1'000'000'000.0f;
}

std::chrono::nanoseconds saturating_add(std::chrono::nanoseconds a, std::chrono::nanoseconds b) {
    using Rep = std::chrono::nanoseconds::rep;
    // Only overflow past the maximum is caught; the caller clamps `b` to zero or more, so the sum
    // cannot fall below the range.
    if (b.count() > 0 && a.count() > std::numeric_limits<Rep>::max() - b.count())
        return std::chrono::nanoseconds(std::numeric_limits<Rep>::max());
    return a + b;
}

// Mixes position, forward and up linearly; `e` 0 gives `from` and 1 gives `to`. Mixed axes are no
// longer unit length or at right angles, so the basis is rebuilt from them.
CameraPose blend_poses(const CameraPose& from, const CameraPose& to, float e) {
    const Vec3 position = from.position + (to.position - from.position) * e;
    const Vec3 forward = from.basis.forward + (to.basis.forward - from.basis.forward) * e;
    const Vec3 up = from.basis.up + (to.basis.up - from.basis.up) * e;
    return {position, CameraBasis::from_forward_and_up_hint(forward, up)};
}

// Three comma-separated numbers, each trimmed.
std::optional<Vec3> parse_point(std::string_view text) {
    float values[3];
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string_view piece =
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        // A fourth piece is refused before it is parsed, which also keeps the write below inside
        // the array.
        if (count == 3) return std::nullopt;
        const auto value = parse_f32_text(trim_whitespace(piece));
        if (!value) return std::nullopt;
        values[count++] = *value;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (count != 3) return std::nullopt;
    return Vec3{values[0], values[1], values[2]};
}

}  // namespace

// The scale holds for a viewport 640 wide and grows with the width: 1280 with the fallback 350
// gives 700. Height works the same way from 480.
float world_focal_x(const zorv_assets::CanonicalWorld* world, const ViewportRect& viewport) {
    const float scale =
        world ? static_cast<float>(world->definition.presentation.projection_scale_px[0]) : fallback_scale_x;
    return static_cast<float>(viewport.width) / 640.0f * scale;
}

float world_focal_y(const zorv_assets::CanonicalWorld* world, const ViewportRect& viewport) {
    const float scale =
        world ? static_cast<float>(world->definition.presentation.projection_scale_px[1]) : fallback_scale_y;
    return static_cast<float>(viewport.height) / 480.0f * scale;
}

WorldChoice choose_world(const state::ClientState& client, const assets::ClientRenderAssets& assets,
                         const ViewportRect& viewport) {
    WorldChoice choice;
    const zorv_protocol::WorldRuntimeSnapshot& runtime = client.world;
    // The loaded world is used only if terrain is enabled and the runtime names the same world id;
    // a mismatch falls back to no world, so foreign terrain is not shown.
    const bool drawn = assets.world && runtime.terrain_enabled && runtime.world_id &&
                       *runtime.world_id == assets.world->world.definition.world_id;
    if (drawn) {
        // Both pointers lead into `assets`, which must outlive the choice.
        choice.world = &assets.world->world;
        choice.rivers = assets.world->river_network ? &*assets.world->river_network : nullptr;
        const float range = std::min(
            static_cast<float>(choice.world->definition.presentation.contact_label_max_distance_mm),
            max_target_range_mm);
        // A label distance of 1,000,000 is capped to 700,000, giving a normal limit of 630,000 and
        // a sticky one of 700,000. The gap between the two keeps a distance near the limit from
        // counting as in and out by turns.
        choice.limits = {.normal = 0.9f * range, .sticky = range};
        choice.legend_title = runtime.fields.empty() ? legend_title_bundle_world : legend_title_auth_world;
    } else {
        choice.limits = {.normal = 0.9f * fallback_target_range_mm, .sticky = fallback_target_range_mm};
        choice.legend_title = legend_title_fallback;
    }
    choice.focal_x = world_focal_x(choice.world, viewport);
    choice.focal_y = world_focal_y(choice.world, viewport);
    return choice;
}

// Eases in and out: a quarter of the duration gives 0.15625, half gives 0.5. A zero duration
// counts as finished, which also avoids dividing by zero.
float camera_transition_progress(std::chrono::nanoseconds elapsed, std::chrono::nanoseconds duration) {
    float s = 1.0f;
    if (duration.count() != 0) s = std::min(seconds_f32(elapsed) / seconds_f32(duration), 1.0f);
    return s * s * (3.0f - 2.0f * s);
}

FrameCameraChoice choose_frame_camera(CameraTransitionState* transition, const CameraPose& target,
                                      std::uint8_t camera_mode, std::chrono::nanoseconds frame_delta,
                                      const zorv_assets::CanonicalWorld* world) {
    if (transition == nullptr) return {target, camera_mode};
    CameraTransitionState& t = *transition;
    // A change of mode, even during a move, starts again from the pose last shown, so the picture
    // does not jump. With no earlier pose the move starts at the target itself.
    if (camera_mode != t.current_mode) {
        t.from_pose = t.last_pose.value_or(target);
        t.elapsed = std::chrono::nanoseconds{0};
        t.duration = camera_transition_duration;
        t.from_mode = t.current_mode;
        t.current_mode = camera_mode;
    }

    CameraPose pose = target;
    float progress = 1.0f;
    if (t.elapsed) {
        *t.elapsed = saturating_add(*t.elapsed, std::max(frame_delta, std::chrono::nanoseconds{0}));
        // The frame that starts a move already counts its own time, so a frame as long as the
        // whole duration ends the move at once. The target is blended afresh each frame and may
        // itself be moving.
        progress = camera_transition_progress(*t.elapsed, t.duration);
        if (*t.elapsed < t.duration) {
            pose = blend_poses(t.from_pose, target, progress);
        } else {
            t.elapsed.reset();
        }
    }
    const bool running = t.elapsed.has_value();

    // The cockpit pose is not lifted, nor is a move out of the cockpit, which would otherwise jump
    // up at its start when the aircraft is low.
    if (camera_mode != camera_mode_pov && !(running && t.from_mode == camera_mode_pov)) {
        const float ground = ground_at(world, pose.position.x, pose.position.y);
        pose.position.z = std::fmax(pose.position.z, ground + camera_ground_clearance_mm);
    }
    // Stored after the ground clearance, so the next move begins at what was really shown.
    t.last_pose = pose;

    std::uint8_t effective = camera_mode;
    // Moving into the cockpit reports the old mode until the progress reaches the threshold, which
    // holds back the cockpit layers. Leaving it reports the new mode at once.
    if (running && camera_mode == camera_mode_pov && t.from_mode != camera_mode_pov &&
        !(progress >= cockpit_layers_progress))
        effective = t.from_mode;
    return {pose, effective};
}

// Reads text such as eye=0,0,9000;target=5000,0,2000, with the parts in either order. A repeated
// key takes its last value, and an unknown key or a trailing semicolon refuses the whole text.
std::optional<DebugCameraPoints> parse_debug_camera(std::string_view text) {
    std::optional<Vec3> eye;
    std::optional<Vec3> target;
    std::size_t start = 0;
    for (;;) {
        const std::size_t semicolon = text.find(';', start);
        const std::string_view part = trim_whitespace(
            text.substr(start, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - start));
        const std::size_t equals = part.find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        const std::string_view key = trim_whitespace(part.substr(0, equals));
        const std::string_view value = part.substr(equals + 1);
        if (key == "eye") {
            eye = parse_point(value);
        } else if (key == "target") {
            target = parse_point(value);
        } else {
            return std::nullopt;
        }
        if (semicolon == std::string_view::npos) break;
        start = semicolon + 1;
    }
    if (!eye || !target) return std::nullopt;
    const Vec3 d = *target - *eye;
    // Points 1 mm apart or less give no usable direction. Written as a negated comparison, it
    // refuses NaN as well.
    if (!(dot(d, d) > 1.0f)) return std::nullopt;
    return DebugCameraPoints{*eye, *target};
}

CameraPose debug_camera_pose(const DebugCameraPoints& points, const zorv_assets::CanonicalWorld* world) {
    Vec3 eye = points.eye;
    Vec3 target = points.target;
    // An eye at height 1,000 over ground at 3,000 is raised to 11,000, and a target there to
    // 5,000. Points already higher stay put.
    eye.z = std::fmax(eye.z, ground_at(world, eye.x, eye.y) + camera_ground_clearance_mm);
    target.z = std::fmax(target.z, ground_at(world, target.x, target.y) + debug_target_clearance_mm);
    return {eye, CameraBasis::from_forward_and_up_hint(target - eye, Vec3{0, 0, 1})};
}

}  // namespace zorv_client::view3d
