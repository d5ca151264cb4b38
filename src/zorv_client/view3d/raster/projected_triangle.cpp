/*
 * Turns world-space triangles into screen-space records appended to a caller's list. A triangle is
 * moved to camera space, optionally culled by its facing, and classified against the view frustum:
 * one inside is projected whole, one outside is dropped, and one that crosses is clipped near
 * plane first, then split into a fan of triangles that are projected separately. Triangles found
 * unable to cover a pixel centre are not appended. The entry points taking world positions also
 * count each triangle's outcome in the caller's statistics. The whole-pixel functions split the
 * test from the append, so their caller must run the test first.
 */
#include "zorv_client/view3d/raster/projected_triangle.hpp"

#include <bit>
#include <cmath>

#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/raster/render_stats.hpp"
#include "zorv_client/view3d/raster/screen_plane.hpp"
#include "zorv_client/view3d/raster/triangle_rows.hpp"

namespace zorv_client::view3d {

namespace {

constexpr float guard_band_px = 24.0f;

// The five clip planes, in clipping order; a point is inside at value >= 0.
enum class Plane { Near, Left, Right, Bottom, Top };
// The near plane is missing because it is clipped separately beforehand, so the side planes work
// on what is left in front of the camera.
constexpr Plane side_planes[] = {Plane::Left, Plane::Right, Plane::Bottom, Plane::Top};

// Signed measure of how far a point lies inside a plane. It is not a true distance, but
// crossing_fraction uses only ratios of two values from the same plane, so the scale cancels. With
// slopes.e = 0.5 and z = 2000, the left plane gives 0 at x = -1000 and the right plane at x =
// 1000.
float plane_value(const FrustumSlopes& slopes, Plane plane, Vec3 p) {
    switch (plane) {
        case Plane::Near: return p.z - near_plane_mm;
        case Plane::Left: return p.x + slopes.e * p.z;
        case Plane::Right: return -p.x + slopes.e * p.z;
        case Plane::Bottom: return p.y + slopes.f * p.z;
        case Plane::Top: return -p.y + slopes.f * p.z;
    }
    return 0;
}

// Whether a comes first in the canonical order of an edge's ends: by the
// unsigned bit patterns of x, then y, then z.
bool canonically_first(Vec3 a, Vec3 b) {
    // Comparing bits gives a fixed order for any values, not a numeric one: the sign bit is the
    // highest, so negative numbers come after positive ones. Callers need only that the answer
    // does not depend on which end is passed first.
    auto key = [](Vec3 v) {
        return std::array<std::uint32_t, 3>{std::bit_cast<std::uint32_t>(v.x), std::bit_cast<std::uint32_t>(v.y),
                                            std::bit_cast<std::uint32_t>(v.z)};
    };
    return key(a) <= key(b);
}

// The fraction from `first` toward `second` where the distance crosses 0.
float crossing_fraction(float s1, float s2) {
    const float denominator = s1 - s2;
    // Ends with almost equal values, or a NaN, have no usable crossing; the second end is taken
    // instead of dividing. The negated comparison is what catches the NaN.
    if (!(std::fabs(denominator) > f32_epsilon)) return 1.0f;
    // Values -500 and 1500 give -500 / -2000 = 0.25, a quarter of the way from the first end. The
    // clamps below keep the point on the edge.
    float t = s1 / denominator;
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    return t;
}

// A crossing of the near plane lies on it; rounding can leave its depth a
// unit below 1000, and the projection would then drop the piece (about one
// crossing in twenty), leaving holes next to the camera. It is kept at 1000.
float on_near_plane(float z) { return z < near_plane_mm ? near_plane_mm : z; }

Vec3 lerp(Vec3 a, Vec3 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// A small polygon of camera-space points, without allocation: clipping a
// triangle against five planes leaves at most 8 vertices.
struct ClipPolygon {
    std::array<Vec3, 16> points{};
    std::size_t count = 0;
    void push(Vec3 p) {
        // A point past the capacity is dropped rather than written beyond the array; 16 leaves
        // ample room over the bound of 8.
        if (count < points.size()) points[count++] = p;
    }
};

// Clips a polygon against one plane by walking its edges, the closing edge first. An edge that
// changes side contributes its crossing, and then its end point is kept if inside, so the winding
// order is preserved. A triangle with one vertex outside becomes four points, and with two outside
// it stays at three.
ClipPolygon clip_against(const ClipPolygon& in, Plane plane, const FrustumSlopes& slopes) {
    ClipPolygon out;
    // Without this, count - 1 would wrap around and index far outside the array.
    if (in.count == 0) return out;
    Vec3 previous = in.points[in.count - 1];
    float previous_value = plane_value(slopes, plane, previous);
    for (std::size_t i = 0; i < in.count; ++i) {
        const Vec3 current = in.points[i];
        const float current_value = plane_value(slopes, plane, current);
        // A value of exactly 0 counts as inside, so a vertex on the plane is kept. An edge from it
        // to the outside still adds a crossing at or next to the same spot, which can leave a fan
        // piece without area.
        const bool previous_inside = previous_value >= 0.0f;
        const bool current_inside = current_value >= 0.0f;
        if (previous_inside != current_inside) {
            // Two triangles sharing an edge usually walk it in opposite directions. Interpolating
            // from the same end both times makes the rounding identical, so both get the same
            // crossing point and no crack opens between them.
            const bool previous_first = canonically_first(previous, current);
            const Vec3 first = previous_first ? previous : current;
            const Vec3 second = previous_first ? current : previous;
            const float s1 = previous_first ? previous_value : current_value;
            const float s2 = previous_first ? current_value : previous_value;
            Vec3 crossing = lerp(first, second, crossing_fraction(s1, s2));
            if (plane == Plane::Near) crossing.z = on_near_plane(crossing.z);
            out.push(crossing);
        }
        if (current_inside) out.push(current);
        previous = current;
        previous_value = current_value;
    }
    return out;
}

bool all_finite(const std::array<ScreenPoint2, 3>& s) {
    for (const auto& p : s)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    return true;
}

// Whether the triangle can reach the viewport, judged by its vertices and a
// 24-pixel guard band around it.
bool reaches_viewport(const std::array<ScreenPoint2, 3>& s, const ViewportRect& viewport) {
    const float left = static_cast<float>(static_cast<std::int64_t>(viewport.x) - 24);
    const float right = static_cast<float>(static_cast<std::int64_t>(viewport.x) + viewport.width) + guard_band_px;
    const float top = static_cast<float>(static_cast<std::int64_t>(viewport.y) - 24);
    const float bottom = static_cast<float>(static_cast<std::int64_t>(viewport.y) + viewport.height) + guard_band_px;
    for (const auto& p : s) {
        if (p.x >= left && p.x <= right && p.y >= top && p.y <= bottom) return true;
    }
    // A viewport corner inside the triangle or on its edges.
    const double last_x = static_cast<double>(last_of(viewport.x, viewport.width));
    const double last_y = static_cast<double>(last_of(viewport.y, viewport.height));
    const double corners[4][2] = {{static_cast<double>(viewport.x), static_cast<double>(viewport.y)},
                                  {last_x, static_cast<double>(viewport.y)},
                                  {last_x, last_y},
                                  {static_cast<double>(viewport.x), last_y}};
    for (const auto& c : corners) {
        double e[3];
        for (int i = 0; i < 3; ++i) {
            const ScreenPoint2& a = s[i];
            const ScreenPoint2& b = s[(i + 1) % 3];
            // The sign tells on which side of edge a-b the corner lies. For vertices (0,0),
            // (10,0), (0,10) and corner (2,2) the values are 20, 60 and 20, so the corner is
            // inside. Both all-positive and all-negative are accepted, because the winding on
            // screen may be either.
            e[i] = (static_cast<double>(b.x) - a.x) * (c[1] - a.y) - (static_cast<double>(b.y) - a.y) * (c[0] - a.x);
        }
        if ((e[0] >= 0 && e[1] >= 0 && e[2] >= 0) || (e[0] <= 0 && e[1] <= 0 && e[2] <= 0)) return true;
    }
    // An edge that is not wholly beyond one side of the guard band.
    for (int i = 0; i < 3; ++i) {
        const ScreenPoint2& a = s[i];
        const ScreenPoint2& b = s[(i + 1) % 3];
        // Only edges with both ends beyond the same side are ruled out; one that cuts past a
        // corner of the band still passes.
        const bool beyond = (a.x < left && b.x < left) || (a.x > right && b.x > right) ||
                            (a.y < top && b.y < top) || (a.y > bottom && b.y > bottom);
        if (!beyond) return true;
    }
    return false;
}

// Whether the triangle, its positions finite, covers a pixel centre of the
// viewport: at once for triangles at least three pixels across both ways,
// else by the fill's own row and span rules (its rows are those between the
// vertices' least and greatest y, as triangle_rows gives them).
bool covers_a_pixel_centre(const std::array<ScreenPoint2, 3>& s, const ViewportRect& viewport) {
    const float xmin = std::min({s[0].x, s[1].x, s[2].x}), xmax = std::max({s[0].x, s[1].x, s[2].x});
    const float ymin = std::min({s[0].y, s[1].y, s[2].y}), ymax = std::max({s[0].y, s[1].y, s[2].y});
    // Both ends are clamped to the viewport, so a triangle entirely to one side collapses onto the
    // border column and gives a difference of 0 instead of a large width.
    const std::int64_t columns = static_cast<std::int64_t>(clamp_to_range(last_covered(xmax), viewport.x, viewport.width)) -
                                 clamp_to_range(first_covered(xmin), viewport.x, viewport.width);
    const std::int32_t first_row = clamp_to_range(first_covered(ymin), viewport.y, viewport.height);
    const std::int32_t last_row = clamp_to_range(last_covered(ymax), viewport.y, viewport.height);
    const std::int64_t rows = static_cast<std::int64_t>(last_row) - first_row;
    // A difference of 2 means three columns or rows, such as 10..12. Only smaller boxes pay for
    // the row-by-row scan below.
    if (columns >= 2 && rows >= 2) return true;
    // The row count is negative when the first covered row comes after the last, as for a flat
    // triangle lying between two rows of pixel centres.
    if (rows < 0 || !triangle_area_is_usable(s)) return false;
    for (std::int64_t row = first_row; row <= last_row; ++row) {
        if (triangle_row_span(s, static_cast<float>(row) + 0.5f, viewport)) return true;
    }
    return false;
}

}  // namespace

FrustumSlopes FrustumSlopes::of(std::uint32_t viewport_width, std::uint32_t viewport_height, float focal_x,
                                float focal_y) {
    // Half the viewport size over the focal length: width 800 and focal length 400 give 1, so at
    // depth z the view reaches from x = -z to z. The lower bound keeps a zero, negative or NaN
    // focal length from producing a division by zero or a negative slope.
    return {static_cast<float>(viewport_width) * 0.5f / max_ignoring_nan(focal_x, f32_epsilon),
            static_cast<float>(viewport_height) * 0.5f / max_ignoring_nan(focal_y, f32_epsilon)};
}

FrustumClass classify_polygon_against_frustum(std::uint32_t viewport_width, std::uint32_t viewport_height,
                                              const Vec3* points, std::size_t point_count, float focal_x,
                                              float focal_y) {
    return classify_polygon_against_frustum(FrustumSlopes::of(viewport_width, viewport_height, focal_x, focal_y),
                                            points, point_count);
}

CameraSpaceVertex intersect_near_plane_color(const CameraSpaceVertex& a, const CameraSpaceVertex& b) {
    // The ends are put in canonical order as in clip_against, so the position and the rounded
    // colour do not depend on the argument order.
    const bool a_first = canonically_first(a.position, b.position);
    const CameraSpaceVertex& first = a_first ? a : b;
    const CameraSpaceVertex& second = a_first ? b : a;
    const float s1 = first.position.z - near_plane_mm;
    const float s2 = second.position.z - near_plane_mm;
    // The ends should lie on opposite sides of the plane; otherwise the clamped fraction selects
    // one of them. Depths 500 and 1500 give 0.5, and a channel going from 0 to 200 then becomes
    // 100.
    const float t = crossing_fraction(s1, s2);
    CameraSpaceVertex out;
    out.position = lerp(first.position, second.position, t);
    out.position.z = on_near_plane(out.position.z);
    out.colour = lerp_channels(first.colour, second.colour, t);
    return out;
}

namespace {

// Whether the projected triangle can cover a pixel centre of the viewport.
bool screen_triangle_is_drawn(const ViewportRect& viewport, const std::array<ScreenPoint2, 3>& screen) {
    // The finite test must come first, since the later tests compare the positions and convert
    // them to pixel indices. The row scan, the costliest part, comes last.
    return all_finite(screen) && reaches_viewport(screen, viewport) && covers_a_pixel_centre(screen, viewport);
}

// Appends the projected triangle.
void append_screen_triangle(std::vector<ProjectedTriangle>& list, const std::array<Vec3, 3>& c,
                            const std::array<ScreenPoint2, 3>& screen, const TriangleColors& vertex_colors,
                            std::uint32_t fan_index, std::uint32_t colour, std::uint64_t sort_id,
                            bool subpixel_planes) {
    // Every member given (the tags by their defaults), so that the compiler
    // writes them one by one rather than clearing the whole record first
    // with a string store, which costs more than the rest here.
    list.push_back(ProjectedTriangle{
        .screen = screen,
        .sort_id = fan_sort_id(sort_id, fan_index),
        .color = colour,
        .sort_depth = max_ignoring_nan((c[0].z + c[1].z + c[2].z) / 3.0f, min_stored_depth_mm),
        .depths = {max_ignoring_nan(c[0].z, min_stored_depth_mm), max_ignoring_nan(c[1].z, min_stored_depth_mm),
                   max_ignoring_nan(c[2].z, min_stored_depth_mm)},
        .vertex_colors = vertex_colors,
        .subpixel_planes = subpixel_planes,
    });
}

// Appends the projected triangle unless it cannot cover a pixel centre of
// the viewport.
void push_screen_triangle(std::vector<ProjectedTriangle>& list, const ViewportRect& viewport,
                          const std::array<Vec3, 3>& c, const std::array<ScreenPoint2, 3>& screen,
                          const TriangleColors& vertex_colors, std::uint32_t fan_index, std::uint32_t colour,
                          std::uint64_t sort_id, bool subpixel_planes) {
    if (!screen_triangle_is_drawn(viewport, screen)) return;
    append_screen_triangle(list, c, screen, vertex_colors, fan_index, colour, sort_id, subpixel_planes);
}

// A depth of exactly near_plane_mm passes, which is the value on_near_plane leaves on clipped
// crossings.
bool beyond_near_plane(const std::array<Vec3, 3>& c) {
    for (const Vec3& v : c)
        if (v.z < near_plane_mm) return false;
    return true;
}

// The screen positions of a triangle beyond the near plane: whole pixels
// unless `subpixel_planes`.
std::array<ScreenPoint2, 3> projected(const Camera& camera, const std::array<Vec3, 3>& c, bool subpixel_planes) {
    std::array<ScreenPoint2, 3> screen;
    for (int i = 0; i < 3; ++i)
        screen[i] = subpixel_planes ? camera.project_camera_space(c[i]) : whole_pixel_projection(camera, c[i]);
    return screen;
}

}  // namespace

void push_projected_triangle_fan_segment_with_vertex_colors(std::vector<ProjectedTriangle>& list, const Camera& camera,
                                                            const ViewportRect& viewport,
                                                            const std::array<Vec3, 3>& c,
                                                            const TriangleColors& vertex_colors,
                                                            std::uint32_t fan_index, std::uint32_t colour,
                                                            std::uint64_t sort_id, bool subpixel_planes) {
    // This does not clip: one vertex nearer than the plane drops the whole segment, so callers
    // must clip against the near plane before splitting into a fan.
    if (!beyond_near_plane(c)) return;
    push_screen_triangle(list, viewport, c, projected(camera, c, subpixel_planes), vertex_colors, fan_index, colour,
                         sort_id, subpixel_planes);
}

bool whole_pixel_triangle_is_drawn(const ViewportRect& viewport, const std::array<Vec3, 3>& c,
                                   const std::array<ScreenPoint2, 3>& screen) {
    // `screen` must hold the projections of `c` in the same order; the depth test is made on `c`
    // and the coverage test on `screen`.
    return beyond_near_plane(c) && screen_triangle_is_drawn(viewport, screen);
}

void append_whole_pixel_triangle(std::vector<ProjectedTriangle>& list, const std::array<Vec3, 3>& c,
                                 const std::array<ScreenPoint2, 3>& screen, const TriangleColors& vertex_colors,
                                 std::uint32_t fan_index, std::uint32_t colour, std::uint64_t sort_id) {
    // Nothing is tested here, so the triangle should already have passed
    // whole_pixel_triangle_is_drawn. The final false records that the positions are whole pixels.
    append_screen_triangle(list, c, screen, vertex_colors, fan_index, colour, sort_id, false);
}

void push_projected_triangle_with_sort_id_and_depth_bias_and_projection(
    std::vector<ProjectedTriangle>& list, RenderStats& stats, const Camera& camera, const ViewportRect& viewport,
    const std::array<Vec3, 3>& world, std::uint32_t colour, std::uint64_t sort_id, bool cull_back_faces,
    bool subpixel_planes) {
    // Wraps the ready colour as a deferred one, so that both kinds share a single path. The
    // context points at this function's own parameter, which is fine because the colour is read
    // before the call below returns and the list stores only its value.
    const DeferredColour given{[](const void* context) { return *static_cast<const std::uint32_t*>(context); },
                               &colour};
    push_projected_triangle_with_deferred_colour(list, stats, camera, viewport, world, given, sort_id, cull_back_faces,
                                                 subpixel_planes);
}

void push_projected_triangle_with_deferred_colour(std::vector<ProjectedTriangle>& list, RenderStats& stats,
                                                  const Camera& camera, const ViewportRect& viewport,
                                                  const std::array<Vec3, 3>& world, DeferredColour deferred,
                                                  std::uint64_t sort_id, bool cull_back_faces, bool subpixel_planes) {
    // The slopes depend only on the viewport size and focal lengths, so a caller with many
    // triangles can compute them once and use the overload below.
    const FrustumSlopes slopes = FrustumSlopes::of(viewport.width, viewport.height, camera.focal_x, camera.focal_y);
    push_projected_triangle_with_deferred_colour(list, stats, camera, viewport, slopes, world, deferred, sort_id,
                                                 cull_back_faces, subpixel_planes);
}

void push_projected_triangle_with_deferred_colour(std::vector<ProjectedTriangle>& list, RenderStats& stats,
                                                  const Camera& camera, const ViewportRect& viewport,
                                                  const FrustumSlopes& slopes, const std::array<Vec3, 3>& world,
                                                  DeferredColour deferred, std::uint64_t sort_id, bool cull_back_faces,
                                                  bool subpixel_planes) {
    const std::array<Vec3, 3> c = {camera.to_camera_space(world[0]), camera.to_camera_space(world[1]),
                                   camera.to_camera_space(world[2])};
    // Counts every triangle received. After it exactly one of backface_culled, inside, outside or
    // straddle rises, even if the triangle later proves too small to be drawn.
    stats.submitted = saturating_add(stats.submitted, 1);
    // The camera sits at the origin, so c[0] points from it to the triangle and the sign of its
    // product with the normal gives the facing. Zero, a triangle seen edge-on or without area, is
    // culled too. This works before clipping, as it needs no projection.
    if (cull_back_faces && dot(c[0], cross(c[1] - c[0], c[2] - c[0])) <= 0.0f) {
        stats.backface_culled = saturating_add(stats.backface_culled, 1);
        return;
    }
    switch (classify_polygon_against_frustum(slopes, c.data(), 3)) {
        case FrustumClass::Inside: {
            stats.inside = saturating_add(stats.inside, 1);
            if (!beyond_near_plane(c)) return;
            const std::array<ScreenPoint2, 3> screen = projected(camera, c, subpixel_planes);
            if (!screen_triangle_is_drawn(viewport, screen)) return;
            // The colour is worked out only once the triangle is known to be drawn, so rejected
            // ones never pay for it.
            const std::uint32_t colour = deferred.of(deferred.context);
            // Fan index 0 marks an unclipped triangle; pieces of a clipped one start at 1.
            append_screen_triangle(list, c, screen, TriangleColors::flat(colour), 0, colour, sort_id, subpixel_planes);
            return;
        }
        case FrustumClass::Outside: stats.outside = saturating_add(stats.outside, 1); return;
        case FrustumClass::Crossing: break;
    }
    stats.straddle = saturating_add(stats.straddle, 1);
    // Computed once, before clipping, and shared by all pieces, even though clipping may still
    // leave nothing to draw.
    const std::uint32_t colour = deferred.of(deferred.context);
    const TriangleColors flat = TriangleColors::flat(colour);
    ClipPolygon polygon;
    for (const Vec3& v : c) polygon.push(v);
    polygon = clip_against(polygon, Plane::Near, slopes);
    // Fewer than three points enclose no area, so the remaining planes can be skipped.
    if (polygon.count < 3) return;
    for (Plane plane : side_planes) {
        polygon = clip_against(polygon, plane, slopes);
        if (polygon.count < 3) return;
    }
    // The clipped polygon is convex, so a fan from its first point covers it without overlap. Five
    // points give (0,1,2), (0,2,3) and (0,3,4) with fan indices 1, 2 and 3. Each piece is tested
    // separately, so one may be dropped while the others stay.
    for (std::size_t j = 2; j < polygon.count; ++j) {
        push_projected_triangle_fan_segment_with_vertex_colors(
            list, camera, viewport, {polygon.points[0], polygon.points[j - 1], polygon.points[j]}, flat,
            static_cast<std::uint32_t>(j - 1), colour, sort_id, subpixel_planes);
    }
}

}  // namespace zorv_client::view3d
