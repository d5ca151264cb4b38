#include "zorv_client/view3d/context/draw_budget.hpp"

#include <algorithm>
#include <cmath>

namespace zorv_client::view3d {

std::uint64_t box_screen_pixels(const Camera& camera, Vec3 low, Vec3 high) {
    const std::uint64_t whole = std::uint64_t{camera.viewport_width} * camera.viewport_height;
    float left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
    for (int corner = 0; corner < 8; ++corner) {
        const Vec3 p{corner & 1 ? high.x : low.x, corner & 2 ? high.y : low.y, corner & 4 ? high.z : low.z};
        const Vec3 c = camera.to_camera_space(p);
        if (!(c.z >= near_plane_mm)) return whole;
        const ScreenPoint2 s = camera.project_camera_space(c);
        if (!std::isfinite(s.x) || !std::isfinite(s.y)) return whole;
        left = std::min(left, s.x);
        right = std::max(right, s.x);
        top = std::min(top, s.y);
        bottom = std::max(bottom, s.y);
    }
    const float x0 = static_cast<float>(camera.viewport_x), y0 = static_cast<float>(camera.viewport_y);
    const float x1 = x0 + static_cast<float>(camera.viewport_width), y1 = y0 + static_cast<float>(camera.viewport_height);
    const float width = std::min(right, x1) - std::max(left, x0);
    const float height = std::min(bottom, y1) - std::max(top, y0);
    if (!(width > 0.0f) || !(height > 0.0f)) return 0;
    // Whole pixels touched, at least one.
    const auto cover = [](float extent) { return static_cast<std::uint64_t>(std::ceil(extent)) + 1; };
    return std::min(whole, cover(width) * cover(height));
}

DrawBudget::DrawBudget(const ViewportRect& viewport, std::size_t most_items, std::uint32_t most_screens)
    : most_items_(most_items), most_pixels_(std::uint64_t{viewport.width} * viewport.height * most_screens) {}

DrawBudget::DrawBudget(const Camera& camera, std::size_t most_items, std::uint32_t most_screens)
    : DrawBudget(ViewportRect{camera.viewport_x, camera.viewport_y, camera.viewport_width, camera.viewport_height},
                 most_items, most_screens) {}

bool DrawBudget::take(std::uint64_t pixels) {
    if (taken_ > 0 && (taken_ >= most_items_ || pixels > most_pixels_ - std::min(pixels_, most_pixels_))) return false;
    ++taken_;
    pixels_ += pixels;
    return true;
}

}  // namespace zorv_client::view3d
