#include "zorv_client/view3d/raster/soft_framebuffer.hpp"

#include <algorithm>

#include "zorv_client/view3d/raster/argb.hpp"

namespace zorv_client::view3d {

void SoftFramebuffer::resize(std::size_t new_width, std::size_t new_height) {
    if (new_width == width && new_height == height) return;
    pixels.resize(new_width * new_height, 0u);
    width = new_width;
    height = new_height;
}

void SoftFramebuffer::clear() { std::fill(pixels.begin(), pixels.end(), 0u); }

void blend_run(std::uint32_t* first, std::size_t count, std::uint32_t colour) {
    std::uint32_t alpha = colour >> 24;
    if (alpha == 0) return;
    if (alpha == 255) {
        std::fill_n(first, count, colour);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) first[i] = blend_over_translucent(first[i], colour);
}

void SoftFramebuffer::fill_span(std::int32_t row, std::int32_t x0, std::int32_t x1, std::uint32_t colour) {
    if (x0 > x1 || x1 < 0 || row < 0) return;
    if (x0 >= 0 && static_cast<std::uint64_t>(x0) >= width) return;
    if (static_cast<std::uint64_t>(row) >= height || width == 0) return;
    std::uint64_t first = x0 < 0 ? 0 : static_cast<std::uint64_t>(x0);
    std::uint64_t last = std::min<std::uint64_t>(width - 1, static_cast<std::uint64_t>(x1));
    std::uint64_t start = static_cast<std::uint64_t>(row) * width + first;
    if (first > last || start + (last - first) >= pixels.size()) return;
    blend_run(pixels.data() + start, last - first + 1, colour);
}

void SoftFramebuffer::fill_column(std::int32_t column, std::int32_t y0, std::int32_t y1, std::uint32_t colour) {
    if (y0 > y1 || y1 < 0 || column < 0) return;
    if (y0 >= 0 && static_cast<std::uint64_t>(y0) >= height) return;
    if (static_cast<std::uint64_t>(column) >= width) return;
    if ((colour >> 24) == 0 || height == 0) return;
    std::uint64_t first = y0 < 0 ? 0 : static_cast<std::uint64_t>(y0);
    std::uint64_t last = std::min<std::uint64_t>(height - 1, static_cast<std::uint64_t>(y1));
    if (last * width + static_cast<std::size_t>(column) >= pixels.size()) return;
    for (std::uint64_t r = first; r <= last; ++r) {
        std::uint32_t& p = pixels[r * width + static_cast<std::size_t>(column)];
        p = blend_pixel(p, colour);
    }
}

}  // namespace zorv_client::view3d
