/*
 * Guards the way to the inline plane solver: positions must be finite and pass the area test
 * before of_usable works out the shared terms, and a failure at any stage gives an empty result.
 */
#include "zorv_client/view3d/raster/screen_plane.hpp"

#include <cmath>

namespace zorv_client::view3d {

std::optional<TrianglePlanes> TrianglePlanes::of(const std::array<ScreenPoint2, 3>& p, bool subpixel_planes) {
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y)) return std::nullopt;
    }
    if (!triangle_area_is_usable(p)) return std::nullopt;
    return of_usable(p, subpixel_planes);
}

std::optional<ScreenPlane> screen_scalar_plane_from_triangle_values(const std::array<ScreenPoint2, 3>& p,
                                                                    const std::array<float, 3>& k,
                                                                    bool subpixel_planes) {
    for (int i = 0; i < 3; ++i) {
        // Tested again in plane(), but here it spares the triangle setup.
        if (!std::isfinite(k[i])) return std::nullopt;
    }
    const auto planes = TrianglePlanes::of(p, subpixel_planes);
    if (!planes) return std::nullopt;
    return planes->plane(k);
}

}  // namespace zorv_client::view3d
