// Screen-space planes: the value a(x, y) = A x + B y + C that takes given
// values at a triangle's three screen vertices. The fills interpolate
// inverse depth and colour channels through them.
#pragma once

#include <array>
#include <optional>

#include "zorv_client/view3d/raster/camera.hpp"

namespace zorv_client::view3d {

struct ScreenPlane {
    float a = 0;
    float b = 0;
    float c = 0;
    friend bool operator==(const ScreenPlane&, const ScreenPlane&) = default;
};

// The terms of one triangle that every plane through its vertices shares
// (its edges and its doubled area), worked out once for all the values
// interpolated over it. Each plane comes out exactly as
// screen_scalar_plane_from_triangle_values gives it.
class TrianglePlanes {
public:
    // None for non-finite positions or a (nearly) degenerate triangle.
    static std::optional<TrianglePlanes> of(const std::array<ScreenPoint2, 3>& positions, bool subpixel_planes);
    // The same for positions already known finite and to pass
    // triangle_area_is_usable.
    static std::optional<TrianglePlanes> of_usable(const std::array<ScreenPoint2, 3>& positions, bool subpixel_planes);
    // None for non-finite values or a plane that does not fit in f32.
    std::optional<ScreenPlane> plane(const std::array<float, 3>& values) const;

private:
    bool subpixel_ = false;
    // Double precision: the vertex 0 and its edges to vertices 1 and 2, and
    // the doubled area.
    double x0_ = 0, y0_ = 0, dx1_ = 0, dy1_ = 0, dx2_ = 0, dy2_ = 0, area_ = 0;
    // Single precision: the weights of the three values in A, B and C, and
    // the doubled area.
    std::array<float, 3> wa_{}, wb_{}, wc_{};
    float e_ = 0;
};

// None for non-finite input or a (nearly) degenerate triangle. With
// `subpixel_planes` the coefficients are solved in double precision and
// rounded to f32; otherwise in f32 throughout.
std::optional<ScreenPlane> screen_scalar_plane_from_triangle_values(const std::array<ScreenPoint2, 3>& positions,
                                                                    const std::array<float, 3>& values,
                                                                    bool subpixel_planes);

// Whether the double-precision area test keeps the triangle: a - b must be
// finite, non-zero and above (|a| + |b|) * 2^-19, with
// a = (x1 - x0)(y2 - y0) and b = (y1 - y0)(x2 - x0).
bool triangle_area_is_usable(const std::array<ScreenPoint2, 3>& positions);

}  // namespace zorv_client::view3d
