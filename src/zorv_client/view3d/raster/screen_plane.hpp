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
