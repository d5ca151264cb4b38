/*
 * Estimates how much of the screen a box or a line covers, and keeps a running allowance of items
 * and pixels. The two estimates err high when a coordinate is not finite, returning the whole
 * viewport or an infinite length, and return 0 for what lies outside the view. DrawBudget adds up
 * the pixel counts passed to take and refuses an item that would exceed either limit.
 */
#include "zorv_client/view3d/context/draw_budget.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace zorv_client::view3d {

std::uint64_t box_screen_pixels(const Camera& camera, Vec3 low, Vec3 high) {
    const std::uint64_t whole = std::uint64_t{camera.viewport_width} * camera.viewport_height;
    std::array<Vec3, 8> corners;
    for (std::size_t corner = 0; corner < corners.size(); ++corner) {
        // The three bits of the corner number choose low or high on x, y and z, so flipping one
        // bit gives the neighbour along an edge. The clipping below relies on this numbering.
        const Vec3 p{corner & 1 ? high.x : low.x, corner & 2 ? high.y : low.y, corner & 4 ? high.z : low.z};
        const Vec3 c = camera.to_camera_space(p);
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) return whole;
        corners[corner] = c;
    }
    float left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
    bool beyond = false;
    const auto take_in = [&](Vec3 c) {
        const ScreenPoint2 s = camera.project_camera_space(c);
        if (!std::isfinite(s.x) || !std::isfinite(s.y)) return false;
        left = std::min(left, s.x);
        right = std::max(right, s.x);
        top = std::min(top, s.y);
        bottom = std::max(bottom, s.y);
        beyond = true;
        return true;
    };
    for (std::size_t corner = 0; corner < corners.size(); ++corner) {
        const Vec3 a = corners[corner];
        if (a.z >= near_plane_mm) {
            if (!take_in(a)) return whole;
            continue;
        }
        // The box's part beyond the near plane ends, on this corner's
        // edges, where each crosses the plane.
        for (std::size_t axis = 1; axis < corners.size(); axis <<= 1) {
            const Vec3 b = corners[corner ^ axis];
            if (!(b.z >= near_plane_mm)) continue;
            // a is in front of the near plane and b on or beyond it, so the divisor is positive.
            // With a 100 short of the plane and b 300 past it, t is 0.25.
            const float t = (near_plane_mm - a.z) / (b.z - a.z);
            if (!take_in({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, near_plane_mm})) return whole;
        }
    }
    // No corner reaches the near plane, so the bounds are still infinite and must not be used.
    if (!beyond) return 0;
    const float x0 = static_cast<float>(camera.viewport_x), y0 = static_cast<float>(camera.viewport_y);
    const float x1 = x0 + static_cast<float>(camera.viewport_width), y1 = y0 + static_cast<float>(camera.viewport_height);
    const float width = std::min(right, x1) - std::max(left, x0);
    const float height = std::min(bottom, y1) - std::max(top, y0);
    if (!(width > 0.0f) || !(height > 0.0f)) return 0;
    // Whole pixels touched, at least one.
    const auto cover = [](float extent) { return static_cast<std::uint64_t>(std::ceil(extent)) + 1; };
    return std::min(whole, cover(width) * cover(height));
}

float segment_screen_length(const ViewportRect& viewport, ScreenPoint2 a, ScreenPoint2 b) {
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return INFINITY;
    // The segment a + (b - a) t, 0 <= t <= 1, cut to the viewport's
    // rectangle one side at a time.
    const double dx = double{b.x} - a.x, dy = double{b.y} - a.y;
    const double left = viewport.x, top = viewport.y;
    const double right = left + viewport.width, bottom = top + viewport.height;
    double t0 = 0.0, t1 = 1.0;
    // Each side as p t <= q: the part of the segment within it.
    const double sides[4][2] = {{-dx, a.x - left}, {dx, right - a.x}, {-dy, a.y - top}, {dy, bottom - a.y}};
    for (const auto& [p, q] : sides) {
        // The segment runs parallel to this side, so it is either wholly outside it or not limited
        // by it; dividing by p would fail.
        if (p == 0.0) {
            if (q < 0.0) return 0.0f;
            continue;
        }
        const double t = q / p;
        // A negative p means the segment enters through this side, a positive p that it leaves. In
        // a viewport 100 wide, a level line from x = -50 to 150 gets t0 = 0.25 and t1 = 0.75, so
        // 100 of its 200 pixels count.
        if (p < 0.0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
    }
    if (!(t1 > t0)) return 0.0f;
    return static_cast<float>(std::hypot(dx, dy) * (t1 - t0));
}

DrawBudget::DrawBudget(const ViewportRect& viewport, std::size_t most_items, std::uint32_t most_screens)
    : most_items_(most_items), most_pixels_(std::uint64_t{viewport.width} * viewport.height * most_screens) {}

DrawBudget::DrawBudget(const Camera& camera, std::size_t most_items, std::uint32_t most_screens)
    : DrawBudget(ViewportRect{camera.viewport_x, camera.viewport_y, camera.viewport_width, camera.viewport_height},
                 most_items, most_screens) {}

bool DrawBudget::take(std::uint64_t pixels) {
    // The first item is accepted whatever its size, so pixels_ may pass the limit; the min then
    // keeps the unsigned subtraction from wrapping. A refusal changes nothing, so a smaller item
    // can still fit: with a limit of 100, after 60 a request for 50 fails and one for 40 succeeds.
    if (taken_ > 0 && (taken_ >= most_items_ || pixels > most_pixels_ - std::min(pixels_, most_pixels_))) return false;
    ++taken_;
    pixels_ += pixels;
    return true;
}

}  // namespace zorv_client::view3d
