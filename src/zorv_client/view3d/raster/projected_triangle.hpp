// Screen triangles made from world or camera-space geometry: back-face and
// frustum tests, clipping against the near and side planes, projection, and
// the drop of triangles that cannot cover a pixel centre of the viewport.
// The batch passes sort the records far to near and fill them.
//
// Camera space: x along right, y along up, z along forward (the depth), in
// millimetres from the camera; the near plane is z = 1000.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/triangle_fill.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"

namespace zorv_client::view3d {

struct RenderStats;

struct ProjectedTriangle {
    // Terrain tags, written by the terrain cell pushers and read only by
    // the terrain slice pass and its clip diagnostics.
    std::uint64_t cell_x = 0;
    std::uint64_t cell_y = 0;
    std::uint64_t triangle_number = 0;
    std::uint8_t band = 0;
    std::uint8_t authored_palette = 0;
    std::uint8_t base_palette = 0;
    bool touches_sky = false;
    std::uint8_t crosses_horizon = 2;  // 0 no, 1 yes, 2 not classified
    bool preserve_sky_side = false;

    std::array<ScreenPoint2, 3> screen{};
    // Far-to-near sort tie-breaker, smaller first: the caller's id shifted
    // left by 3 with the fan piece in the low bits.
    std::uint64_t sort_id = 0;
    std::uint32_t color = 0;  // flat colour, RGBA bytes (0xAABBGGRR)
    // max(mean of the raw vertex depths, 1000.001)
    float sort_depth = 0;
    std::array<float, 3> depths{};  // each max(z, 1000.001)
    // Flat (the fill then uses `color`) or per-vertex colours.
    TriangleColors vertex_colors;
    bool subpixel_planes = false;

    friend bool operator==(const ProjectedTriangle&, const ProjectedTriangle&) = default;
};

// The sort id of fan piece `fan_index` of a caller's triangle. Clipping
// against five planes leaves at most 8 vertices, so fan pieces 0..6 fit in
// the 3 low bits and pieces of two caller ids never interleave.
constexpr std::uint64_t fan_sort_id(std::uint64_t caller_id, std::uint32_t fan_index) {
    return (caller_id << 3) | (fan_index & 7u);
}

enum class FrustumClass : std::uint8_t { Inside = 0, Outside = 1, Crossing = 2 };

// The slopes of the side planes of a viewport of this size seen with these
// focal lengths: a camera-space point p is inside the left and right planes
// while p.x + e p.z >= 0 and -p.x + e p.z >= 0, the bottom and top ones
// likewise with y and f.
struct FrustumSlopes {
    float e = 0;  // half width over focal_x (at least f32 epsilon)
    float f = 0;  // half height over focal_y (at least f32 epsilon)

    static FrustumSlopes of(std::uint32_t viewport_width, std::uint32_t viewport_height, float focal_x, float focal_y);
};

// Against the near plane and the four side planes of a viewport of this
// size seen with these focal lengths; `points` holds 3 or 4 camera-space
// points.
FrustumClass classify_polygon_against_frustum(std::uint32_t viewport_width, std::uint32_t viewport_height,
                                              const Vec3* points, std::size_t point_count, float focal_x,
                                              float focal_y);
// One bit per plane (near, left, right, bottom, top) that a camera-space
// point lies outside of.
inline unsigned frustum_outcode(const FrustumSlopes& slopes, Vec3 p) {
    const float ez = slopes.e * p.z, fz = slopes.f * p.z;
    return (p.z < near_plane_mm ? 1u : 0u) | (p.x + ez < 0.0f ? 2u : 0u) | (-p.x + ez < 0.0f ? 4u : 0u) |
           (p.y + fz < 0.0f ? 8u : 0u) | (-p.y + fz < 0.0f ? 16u : 0u);
}

// A polygon from its points' outcodes, their AND and their OR: outside when
// all its points lie outside one plane, crossing when some point lies
// outside any.
inline FrustumClass frustum_class_of_outcodes(unsigned outside_all, unsigned outside_any) {
    if (outside_all != 0) return FrustumClass::Outside;
    return outside_any != 0 ? FrustumClass::Crossing : FrustumClass::Inside;
}

// The same with the slopes worked out once for many polygons. Inline: the
// terrain classifies every cell and every triangle it pushes.
inline FrustumClass classify_polygon_against_frustum(const FrustumSlopes& slopes, const Vec3* points,
                                                     std::size_t point_count) {
    unsigned outside_all = 0x1F, outside_any = 0;
    for (std::size_t i = 0; i < point_count; ++i) {
        const unsigned outside = frustum_outcode(slopes, points[i]);
        outside_all &= outside;
        outside_any |= outside;
    }
    return frustum_class_of_outcodes(outside_all, outside_any);
}

struct CameraSpaceVertex {
    Vec3 position;
    std::uint32_t colour = 0;  // RGBA bytes
    friend bool operator==(const CameraSpaceVertex&, const CameraSpaceVertex&) = default;
};

// Where the segment a-b crosses z = 1000, with the colour interpolated at
// the same fraction. The result does not depend on the order of a and b.
CameraSpaceVertex intersect_near_plane_color(const CameraSpaceVertex& a, const CameraSpaceVertex& b);

// One world triangle: counted as submitted; dropped as a back face when
// asked (vertices clockwise on screen); classified against the frustum, and
// clipped and fanned when it crosses a plane. Appends 0 or more records.
void push_projected_triangle_with_sort_id_and_depth_bias_and_projection(
    std::vector<ProjectedTriangle>& list, RenderStats& stats, const Camera& camera, const ViewportRect& viewport,
    const std::array<Vec3, 3>& world, std::uint32_t colour, std::uint64_t sort_id, bool cull_back_faces,
    bool subpixel_planes);

// One camera-space triangle wholly beyond the near plane: projected (to
// whole pixels unless `subpixel_planes`), dropped when it cannot cover a
// pixel centre of the viewport, else appended.
void push_projected_triangle_fan_segment_with_vertex_colors(std::vector<ProjectedTriangle>& list, const Camera& camera,
                                                            const ViewportRect& viewport,
                                                            const std::array<Vec3, 3>& camera_space,
                                                            const TriangleColors& vertex_colors,
                                                            std::uint32_t fan_index, std::uint32_t colour,
                                                            std::uint64_t sort_id, bool subpixel_planes);

// The same push for a triangle whose flat colour is worked out only when
// the triangle may be drawn: of(context) after a triangle inside the view
// is found to cover a pixel centre, before a crossing one is clipped.
struct DeferredColour {
    std::uint32_t (*of)(const void* context);
    const void* context;
};
void push_projected_triangle_with_deferred_colour(std::vector<ProjectedTriangle>& list, RenderStats& stats,
                                                  const Camera& camera, const ViewportRect& viewport,
                                                  const std::array<Vec3, 3>& world, DeferredColour colour,
                                                  std::uint64_t sort_id, bool cull_back_faces, bool subpixel_planes);
// The same with the view's slopes (FrustumSlopes::of the viewport and the
// camera's focal lengths) worked out by the caller, once for many triangles.
void push_projected_triangle_with_deferred_colour(std::vector<ProjectedTriangle>& list, RenderStats& stats,
                                                  const Camera& camera, const ViewportRect& viewport,
                                                  const FrustumSlopes& slopes, const std::array<Vec3, 3>& world,
                                                  DeferredColour colour, std::uint64_t sort_id, bool cull_back_faces,
                                                  bool subpixel_planes);

// The screen position of a camera-space point at least 1000 mm deep,
// rounded half away from zero to whole pixels. Inline: the terrain projects
// every vertex it draws.
inline ScreenPoint2 whole_pixel_projection(const Camera& camera, Vec3 camera_space) {
    const ScreenPoint2 screen = camera.project_camera_space(camera_space);
    return {round_half_away(screen.x), round_half_away(screen.y)};
}

// For a camera-space triangle whose vertices' whole-pixel projections
// (whole_pixel_projection of each) are known already, in two steps, so
// that a caller spends nothing more on the triangles it drops: whether it
// is drawn (wholly beyond the near plane and covering a pixel centre of the
// viewport), and its append.
bool whole_pixel_triangle_is_drawn(const ViewportRect& viewport, const std::array<Vec3, 3>& camera_space,
                                   const std::array<ScreenPoint2, 3>& screen);
void append_whole_pixel_triangle(std::vector<ProjectedTriangle>& list, const std::array<Vec3, 3>& camera_space,
                                 const std::array<ScreenPoint2, 3>& screen, const TriangleColors& vertex_colors,
                                 std::uint32_t fan_index, std::uint32_t colour, std::uint64_t sort_id);

}  // namespace zorv_client::view3d
