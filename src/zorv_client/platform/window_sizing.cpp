/*
 * Computes 4:3 window sizes in points, widening to 64 bits so the products cannot overflow.
 */
#include "zorv_client/platform/window_sizing.hpp"

#include <algorithm>

namespace zorv_client::render_target {

canvas::Size default_windowed_box(DisplayBounds bounds) {
    if (!bounds) return {1280, 960};
    std::uint64_t w = std::min<std::uint32_t>(bounds->width, 1280);
    std::uint64_t h = std::min<std::uint32_t>(bounds->height, 960);
    // The height is the tighter side: 1280x800 gives 800 * 4 / 3 = 1066, so 1066x800.
    if (h < w * 3 / 4) return {static_cast<std::uint32_t>(h * 4 / 3), static_cast<std::uint32_t>(h)};
    return {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(w * 3 / 4)};
}

canvas::Size windowed_window_points(DisplayBounds bounds, std::uint32_t pixels_per_point) {
    if (!bounds) return {1280, 960};
    if (pixels_per_point == 0) return default_windowed_box(bounds);
    const std::uint64_t scale = pixels_per_point;
    // At scale 3, 1440x900 points allow min(5, 6) = 5; 5 and 4 leave fractions of a point, so 3
    // gives 640x480.
    std::uint64_t n = std::min(std::uint64_t{bounds->height} * scale / 480, std::uint64_t{bounds->width} * scale / 640);
    while (n >= 2 && ((n * 640) % scale != 0 || (n * 480) % scale != 0)) --n;
    // A display below 640x480 pixels yields n = 0, which would make a 0x0 window.
    if (n < 2) n = 1;
    return {static_cast<std::uint32_t>(n * 640 / scale), static_cast<std::uint32_t>(n * 480 / scale)};
}

}  // namespace zorv_client::render_target
