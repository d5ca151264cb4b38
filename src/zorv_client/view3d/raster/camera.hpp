// The geometric vocabulary every pass shares: camera axes built from a
// forward direction and an up hint, aircraft axes from an aircraft record,
// the outside camera of each look preset, the per-frame Camera and its
// projection of world points onto the viewport.
//
// World frame: right-handed, z up, millimetres. Screen y grows downwards;
// the near plane lies 1000 mm along the camera's forward axis.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "zorv_client/view3d/raster/vec3.hpp"
#include "zorv_client/view3d/raster/world_segment.hpp"

namespace zorv_assets {
struct CanonicalWorld;
}
namespace zorv_protocol {
struct AircraftSnapshot;
}

namespace zorv_client::view3d {

inline constexpr float near_plane_mm = 1000.0f;

struct CameraBasis {
    Vec3 forward;
    Vec3 right;
    Vec3 up;

    // Forward normalised; right = forward x hint normalised (falling back
    // to another hint when they are parallel, and to +x); up = right x
    // forward normalised.
    static CameraBasis from_forward_and_up_hint(Vec3 forward, Vec3 up_hint);
    friend bool operator==(const CameraBasis&, const CameraBasis&) = default;
};

struct OrientationBasis {
    Vec3 forward;
    Vec3 right;
    Vec3 up;

    // The record's orientation basis (integers scaled by 1,000,000) as unit
    // vectors; an axis of (near) zero length stays zero.
    static OrientationBasis from_snapshot(const zorv_protocol::AircraftSnapshot& aircraft);
    friend bool operator==(const OrientationBasis&, const OrientationBasis&) = default;
};

struct CameraPose {
    Vec3 position;
    CameraBasis basis;
    friend bool operator==(const CameraPose&, const CameraPose&) = default;
};

// A screen position in canvas pixels (pixel centres at integer + 0.5).
struct ScreenPoint2 {
    float x = 0;
    float y = 0;
    friend bool operator==(const ScreenPoint2&, const ScreenPoint2&) = default;
};

// A world segment on the screen: whole-pixel end points and the camera
// depths of its (near-clipped) ends.
struct ProjectedSegment {
    std::int32_t x0 = 0, y0 = 0;
    float depth0 = 0;
    std::int32_t x1 = 0, y1 = 0;
    float depth1 = 0;
    friend bool operator==(const ProjectedSegment&, const ProjectedSegment&) = default;
};

struct Camera {
    std::int32_t viewport_x = 0;
    std::int32_t viewport_y = 0;
    std::uint32_t viewport_width = 0;
    std::uint32_t viewport_height = 0;
    Vec3 position;
    Vec3 right;
    Vec3 up;
    Vec3 forward;
    float focal_x = 0;
    float focal_y = 0;
    std::uint8_t camera_mode = 0;  // 0 CHASE, 1 BOMB, 2 POV, 3 FOCUS
    std::uint8_t pov_camera_debug = 0;

    // The projection centre: viewport origin plus half its size.
    float center_x() const { return static_cast<float>(viewport_x) + static_cast<float>(viewport_width) * 0.5f; }
    float center_y() const { return static_cast<float>(viewport_y) + static_cast<float>(viewport_height) * 0.5f; }
    // forward . (p - position)
    float depth_of(Vec3 p) const { return dot(p - position, forward); }
    // The screen position of a world point, or none when it lies nearer
    // than the near plane (depth below 1000 mm).
    std::optional<ScreenPoint2> project(Vec3 p) const;
    // The screen position of a point given in camera space (x along right,
    // y along up, z = depth); the caller has checked the depth.
    // Inline: the terrain projects every vertex it draws.
    ScreenPoint2 project_camera_space(Vec3 c) const {
        return {center_x() + focal_x * c.x / c.z, center_y() - focal_y * c.y / c.z};
    }
    // World point to camera space (x along right, y along up, z forward).
    // Inline: the terrain moves every cell corner and vertex it draws.
    Vec3 to_camera_space(Vec3 p) const {
        const Vec3 rel = p - position;
        return {dot(rel, right), dot(rel, up), dot(rel, forward)};
    }
    // The segment cut where it passes nearer than the near plane, projected
    // and rounded to whole pixels; none when no part lies beyond it.
    std::optional<ProjectedSegment> project_segment_with_camera_depth(Vec3 start, Vec3 end) const;
};

// The outside camera for a look preset: eye and look-at points around the
// aircraft, kept clear of the terrain (or of fixed floors without a world).
CameraPose chase_camera_pose(Vec3 target, const OrientationBasis& axes, std::uint8_t look_preset,
                             const zorv_assets::CanonicalWorld* world);

// Appends the 16 segments of a 700 mm ring around `centre` in the plane of
// the two axes (the point-of-view debug marker).
void push_debug_ring(std::vector<WorldSegment>& segments, Vec3 centre, Vec3 axis_a, Vec3 axis_b);

}  // namespace zorv_client::view3d
