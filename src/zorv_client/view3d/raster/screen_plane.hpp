// Screen-space planes: the value a(x, y) = A x + B y + C that takes given
// values at a triangle's three screen vertices. The fills interpolate
// inverse depth and colour channels through them.
#pragma once

#include <array>
#include <cmath>
#include <optional>

#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"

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

// The area test, the planes and their solution are defined here, inline:
// every triangle of a frame is set up with them.

// The area test's relative epsilon, 2^-19.
inline constexpr double triangle_area_relative_epsilon = 1.9073486328125e-6;

// Whether the double-precision area test keeps the triangle: a - b must be
// finite, non-zero and above (|a| + |b|) * 2^-19, with
// a = (x1 - x0)(y2 - y0) and b = (y1 - y0)(x2 - x0).
inline bool triangle_area_is_usable(const std::array<ScreenPoint2, 3>& p) {
    double x0 = p[0].x, y0 = p[0].y, x1 = p[1].x, y1 = p[1].y, x2 = p[2].x, y2 = p[2].y;
    double a = (x1 - x0) * (y2 - y0);
    double b = (y1 - y0) * (x2 - x0);
    double d = a - b;
    double sum = std::fabs(a) + std::fabs(b);
    if (!std::isfinite(d) || !std::isfinite(sum) || d == 0.0) return false;
    return std::fabs(d) > sum * triangle_area_relative_epsilon;
}

inline std::optional<TrianglePlanes> TrianglePlanes::of_usable(const std::array<ScreenPoint2, 3>& p, bool subpixel_planes) {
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
        if (!(std::fabs(t.e_) > f32_epsilon)) return std::nullopt;
    }
    return t;
}

inline std::optional<ScreenPlane> TrianglePlanes::plane(const std::array<float, 3>& k) const {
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

}  // namespace zorv_client::view3d
