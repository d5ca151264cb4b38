/*
 * Builds camera and aircraft axes, places the outside camera and carries world points and segments
 * to the screen. The outside camera offsets its eye and look-at points along the aircraft's axes,
 * lifts both clear of the ground and only then derives its view direction. Projection first moves
 * points into camera space, where the near-plane test or cut happens before the division by depth.
 */
#include "zorv_client/view3d/raster/camera.hpp"

#include <algorithm>
#include <numbers>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_protocol/aircraft.hpp"

namespace zorv_client::view3d {

CameraBasis CameraBasis::from_forward_and_up_hint(Vec3 forward, Vec3 up_hint) {
    Vec3 f = normalize_or_zero(forward);
    Vec3 r = normalize_or_zero(cross(f, up_hint));
    if (!(length(r) > f32_epsilon)) {
        // Looking straight down with a z hint, the cross product vanishes; |f.z| = 1 then selects
        // the y hint, giving right = +x and up = +y. The negated test also catches NaN.
        Vec3 fallback = std::fabs(f.z) < 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
        r = normalize_or_zero(cross(f, fallback));
        // Reached with a zero forward, for instance; forward and up then stay zero.
        if (!(length(r) > f32_epsilon)) r = Vec3{1, 0, 0};
    }
    Vec3 u = normalize_or_zero(cross(r, f));
    return {f, r, u};
}

OrientationBasis OrientationBasis::from_snapshot(const zorv_protocol::AircraftSnapshot& aircraft) {
    auto basis = aircraft.orientation_basis();
    auto axis = [](const zorv_protocol::FixedVec3& v) {
        // Each axis is normalised on its own; they are not made perpendicular to each other again.
        return normalize_or_zero({static_cast<float>(v.x) / 1'000'000.0f, static_cast<float>(v.y) / 1'000'000.0f,
                                  static_cast<float>(v.z) / 1'000'000.0f});
    };
    return {axis(basis.forward), axis(basis.right), axis(basis.up)};
}

std::optional<ScreenPoint2> Camera::project(Vec3 p) const {
    Vec3 c = to_camera_space(p);
    // Written as a negation so that a NaN depth is refused too; a depth of exactly 1000 passes.
    if (!(c.z >= near_plane_mm)) return std::nullopt;
    return project_camera_space(c);
}

std::optional<ProjectedSegment> Camera::project_segment_with_camera_depth(Vec3 start, Vec3 end) const {
    Vec3 a = to_camera_space(start);
    Vec3 b = to_camera_space(end);
    if (a.z < near_plane_mm && b.z < near_plane_mm) return std::nullopt;
    // The moved end lies on the near plane; rounding can leave its depth a
    // unit below 1000, which would drop the whole segment, so it is kept at
    // 1000 at least.
    if (a.z < near_plane_mm) {
        // The other end is not nearer than the plane here, so the divisor is positive. Depths 500
        // and 2500 give t = 0.25, a quarter of the way toward b.
        const float t = (near_plane_mm - a.z) / (b.z - a.z);
        a = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, std::max(a.z + (b.z - a.z) * t, near_plane_mm)};
    } else if (b.z < near_plane_mm) {
        // Still measured from a: depths 3000 and 500 give t = -2000 / -2500 = 0.8.
        const float t = (near_plane_mm - a.z) / (b.z - a.z);
        b = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, std::max(a.z + (b.z - a.z) * t, near_plane_mm)};
    }
    if (a.z < near_plane_mm || b.z < near_plane_mm) return std::nullopt;
    const ScreenPoint2 pa = project_camera_space(a);
    const ScreenPoint2 pb = project_camera_space(b);
    return ProjectedSegment{screen_coordinate(pa.x), screen_coordinate(pa.y), a.z,
                            screen_coordinate(pb.x), screen_coordinate(pb.y), b.z};
}

namespace {

// Offsets from the target in millimetres along the aircraft's own axes; a negative forward value
// lies behind it.
struct PresetPlacement {
    float eye_forward, eye_right, eye_up;
    float look_forward, look_right, look_up;
};

PresetPlacement placement_for(std::uint8_t look_preset) {
    switch (look_preset) {
        case 0:
        case 4: return {34000, 0, 8640, -21000, 0, 2000};     // from ahead
        case 1: return {0, -43200, 16000, 0, 6000, 2000};     // from the left
        case 2: return {0, 43200, 16000, 0, -6000, 2000};     // from the right
        case 3:
        case 5: return {-11880, 0, 36640, 21000, 0, 9000};    // high behind
        default: return {-26400, 0, 8640, 21000, 0, 3000};   // behind
    }
}

Vec3 place(Vec3 target, const OrientationBasis& axes, float along_forward, float along_right, float along_up) {
    Vec3 p = target;
    if (along_forward != 0) p = p + axes.forward * along_forward;
    if (along_right != 0) p = p + axes.right * along_right;
    return p + axes.up * along_up;
}

}  // namespace

CameraPose chase_camera_pose(Vec3 target, const OrientationBasis& axes, std::uint8_t look_preset,
                             const zorv_assets::CanonicalWorld* world) {
    PresetPlacement p = placement_for(look_preset);
    Vec3 eye = place(target, axes, p.eye_forward, p.eye_right, p.eye_up);
    Vec3 look = place(target, axes, p.look_forward, p.look_right, p.look_up);
    float eye_ground = world ? world->terrain_height_mm_at(eye.x, eye.y).first : 0.0f;
    float look_ground = world ? world->terrain_height_mm_at(look.x, look.y).first : 0.0f;
    // Eye and look-at point use the ground under their own positions, and the limits only raise
    // them. Over ground at 1000, an eye at 8640 moves up to 9000.
    eye.z = std::max(eye.z, eye_ground + 8000.0f);
    look.z = std::max(look.z, look_ground + 2000.0f);
    // Built from the raised points, so the view still aims at the final look-at point. The hint is
    // the world's z, which keeps the camera from rolling with the aircraft.
    return {eye, CameraBasis::from_forward_and_up_hint(look - eye, {0, 0, 1})};
}

void push_debug_ring(std::vector<WorldSegment>& segments, Vec3 centre, Vec3 axis_a, Vec3 axis_b) {
    constexpr std::uint32_t colour = 0xFF78F6FFu;
    auto point = [&](int i) {
        // Steps of 22.5 degrees; i = 16 is a full turn, so the last segment closes the ring up to
        // rounding. The ring is round only if the axes are perpendicular unit vectors.
        float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / 16.0f;
        return centre + axis_a * (700.0f * std::cos(angle)) + axis_b * (700.0f * std::sin(angle));
    };
    for (int i = 0; i < 16; ++i) segments.push_back({point(i), point(i + 1), colour});
}

}  // namespace zorv_client::view3d
