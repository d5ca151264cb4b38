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

std::optional<TrianglePlanes> TrianglePlanes::of(const std::array<ScreenPoint2, 3>& p, bool subpixel_planes) {
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y)) return std::nullopt;
    }
    if (!triangle_area_is_usable(p)) return std::nullopt;
    return of_usable(p, subpixel_planes);
}

std::optional<TrianglePlanes> TrianglePlanes::of_usable(const std::array<ScreenPoint2, 3>& p, bool subpixel_planes) {
    TrianglePlanes t;
    t.subpixel_ = subpixel_planes;
    if (subpixel_planes) {
        double x0 = p[0].x, y0 = p[0].y, x1 = p[1].x, y1 = p[1].y, x2 = p[2].x, y2 = p[2].y;
        t.x0_ = x0;
        t.y0_ = y0;
        t.dx1_ = x1 - x0;
        t.dy1_ = y1 - y0;
        t.dx2_ = x2 - x0;
        t.dy2_ = y2 - y0;
        t.area_ = t.dx1_ * t.dy2_ - t.dy1_ * t.dx2_;
    } else {
        float x0 = p[0].x, y0 = p[0].y, x1 = p[1].x, y1 = p[1].y, x2 = p[2].x, y2 = p[2].y;
        t.wa_ = {y1 - y2, y2 - y0, y0 - y1};
        t.wb_ = {x2 - x1, x0 - x2, x1 - x0};
        t.wc_ = {x1 * y2 - y1 * x2, y0 * x2 - x0 * y2, x0 * y1 - y0 * x1};
        t.e_ = x0 * t.wa_[0] + x1 * t.wa_[1] + x2 * t.wa_[2];
        if (!(std::fabs(t.e_) > 1.1920929e-7f)) return std::nullopt;
    }
    return t;
}

std::optional<ScreenPlane> TrianglePlanes::plane(const std::array<float, 3>& k) const {
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(k[i])) return std::nullopt;
    }
    ScreenPlane plane;
    if (subpixel_) {
        double k0 = k[0], k1 = k[1], k2 = k[2];
        double a = ((k1 - k0) * dy2_ - (k2 - k0) * dy1_) / area_;
        double b = ((k2 - k0) * dx1_ - (k1 - k0) * dx2_) / area_;
        double c = k0 - a * x0_ - b * y0_;
        if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) return std::nullopt;
        plane = {static_cast<float>(a), static_cast<float>(b), static_cast<float>(c)};
    } else {
        float k0 = k[0], k1 = k[1], k2 = k[2];
        plane.a = (k0 * wa_[0] + k1 * wa_[1] + k2 * wa_[2]) / e_;
        plane.b = (k0 * wb_[0] + k1 * wb_[1] + k2 * wb_[2]) / e_;
        plane.c = (k0 * wc_[0] + k1 * wc_[1] + k2 * wc_[2]) / e_;
    }
    if (!std::isfinite(plane.a) || !std::isfinite(plane.b) || !std::isfinite(plane.c)) return std::nullopt;
    return plane;
}

std::optional<ScreenPlane> screen_scalar_plane_from_triangle_values(const std::array<ScreenPoint2, 3>& p,
                                                                    const std::array<float, 3>& k,
                                                                    bool subpixel_planes) {
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(k[i])) return std::nullopt;
    }
    const auto planes = TrianglePlanes::of(p, subpixel_planes);
    if (!planes) return std::nullopt;
    return planes->plane(k);
}

}  // namespace zorv_client::view3d
