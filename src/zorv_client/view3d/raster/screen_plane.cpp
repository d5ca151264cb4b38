#include "zorv_client/view3d/raster/screen_plane.hpp"

#include <cmath>

namespace zorv_client::view3d {

namespace {

constexpr double relative_area_epsilon = 1.9073486328125e-6;  // 2^-19

}  // namespace

bool triangle_area_is_usable(const std::array<ScreenPoint2, 3>& p) {
    double x0 = p[0].x, y0 = p[0].y, x1 = p[1].x, y1 = p[1].y, x2 = p[2].x, y2 = p[2].y;
    double a = (x1 - x0) * (y2 - y0);
    double b = (y1 - y0) * (x2 - x0);
    double d = a - b;
    double sum = std::fabs(a) + std::fabs(b);
    if (!std::isfinite(d) || !std::isfinite(sum) || d == 0.0) return false;
    return std::fabs(d) > sum * relative_area_epsilon;
}

std::optional<ScreenPlane> screen_scalar_plane_from_triangle_values(const std::array<ScreenPoint2, 3>& p,
                                                                    const std::array<float, 3>& k,
                                                                    bool subpixel_planes) {
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y) || !std::isfinite(k[i])) return std::nullopt;
    }
    if (!triangle_area_is_usable(p)) return std::nullopt;
    ScreenPlane plane;
    if (subpixel_planes) {
        double x0 = p[0].x, y0 = p[0].y, x1 = p[1].x, y1 = p[1].y, x2 = p[2].x, y2 = p[2].y;
        double k0 = k[0], k1 = k[1], k2 = k[2];
        double d = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
        double a = ((k1 - k0) * (y2 - y0) - (k2 - k0) * (y1 - y0)) / d;
        double b = ((k2 - k0) * (x1 - x0) - (k1 - k0) * (x2 - x0)) / d;
        double c = k0 - a * x0 - b * y0;
        if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) return std::nullopt;
        plane = {static_cast<float>(a), static_cast<float>(b), static_cast<float>(c)};
    } else {
        float x0 = p[0].x, y0 = p[0].y, x1 = p[1].x, y1 = p[1].y, x2 = p[2].x, y2 = p[2].y;
        float k0 = k[0], k1 = k[1], k2 = k[2];
        float e = x0 * (y1 - y2) + x1 * (y2 - y0) + x2 * (y0 - y1);
        if (!(std::fabs(e) > 1.1920929e-7f)) return std::nullopt;
        plane.a = (k0 * (y1 - y2) + k1 * (y2 - y0) + k2 * (y0 - y1)) / e;
        plane.b = (k0 * (x2 - x1) + k1 * (x0 - x2) + k2 * (x1 - x0)) / e;
        plane.c = (k0 * (x1 * y2 - y1 * x2) + k1 * (y0 * x2 - x0 * y2) + k2 * (x0 * y1 - y0 * x1)) / e;
    }
    if (!std::isfinite(plane.a) || !std::isfinite(plane.b) || !std::isfinite(plane.c)) return std::nullopt;
    return plane;
}

}  // namespace zorv_client::view3d
