/*
 * Carries out canvas calls in software on a single ARGB image. Shapes and texture copies all end
 * in plot, which drops pixels outside the image and blends the rest, while clear and write_pixels
 * store their colours directly. The draw colour and blend mode are state that later shape calls
 * use; textures carry their own blend mode and alpha instead, and live in a map keyed by id until
 * they are destroyed.
 */
#include "tests/zorv_client/view3d/pixel_canvas.hpp"

#include <algorithm>
#include <cstdlib>

#include "tools/recording_canvas/cpu_texture.hpp"

namespace zorv_client::view3d::testing {

namespace {

std::uint32_t channel(std::uint32_t c, unsigned shift) { return (c >> shift) & 0xFFu; }

// Adding 127 before dividing by 255 rounds to the nearest value. Blending 0x80FF0000 over
// 0xFF000000 gives red (255 * 128 + 0 * 127 + 127) / 255 = 128 and alpha 128 + 127 = 255, so
// 0xFF800000.
std::uint32_t blended(std::uint32_t dst, std::uint32_t src, canvas::BlendMode mode) {
    const std::uint32_t sa = src >> 24;
    if (mode == canvas::BlendMode::none) return src;
    std::uint32_t out = 0;
    if (mode == canvas::BlendMode::blend) {
        for (unsigned shift : {16u, 8u, 0u})
            out |= ((channel(src, shift) * sa + channel(dst, shift) * (255 - sa) + 127) / 255) << shift;
        return out | ((sa + (channel(dst, 24) * (255 - sa) + 127) / 255) << 24);
    }
    // Add mode scales the source by its alpha, caps the sum so that it can't spill into the next
    // channel, and keeps the destination's alpha. With source alpha 255, 200 + 100 becomes 255.
    for (unsigned shift : {16u, 8u, 0u})
        out |= std::min<std::uint32_t>(255, channel(dst, shift) + (channel(src, shift) * sa + 127) / 255) << shift;
    return out | (dst & 0xFF000000u);
}

}  // namespace

PixelCanvas::PixelCanvas(std::uint32_t width, std::uint32_t height) {
    image_.resize(width, height);
    std::fill(image_.pixels.begin(), image_.pixels.end(), 0xFF000000u);
}

// Coordinates are 64 bits wide so that shapes reaching past the 32-bit range are clipped here
// instead of wrapping back into the image.
void PixelCanvas::plot(std::int64_t x, std::int64_t y, std::uint32_t argb, canvas::BlendMode mode) {
    if (x < 0 || y < 0 || x >= static_cast<std::int64_t>(image_.width) || y >= static_cast<std::int64_t>(image_.height))
        return;
    std::uint32_t& pixel = image_.pixels[static_cast<std::size_t>(y) * image_.width + static_cast<std::size_t>(x)];
    pixel = blended(pixel, argb, mode);
}

// Replaces every pixel, alpha included, whatever the blend mode is.
canvas::Result PixelCanvas::clear() {
    std::fill(image_.pixels.begin(), image_.pixels.end(), color_.to_argb());
    return {};
}

// The right and bottom edges are exclusive, and a zero or negative size draws nothing.
canvas::Result PixelCanvas::fill_rect(canvas::Rect rect) {
    for (std::int64_t y = rect.y; y < std::int64_t{rect.y} + rect.h; ++y)
        for (std::int64_t x = rect.x; x < std::int64_t{rect.x} + rect.w; ++x) plot(x, y, color_.to_argb(), blend_);
    return {};
}

canvas::Result PixelCanvas::fill_rects(std::span<const canvas::Rect> rects) {
    for (const canvas::Rect& r : rects) fill_rect(r);
    return {};
}

canvas::Result PixelCanvas::draw_rect(canvas::Rect rect) {
    if (rect.w <= 0 || rect.h <= 0) return {};
    // The outline lies inside the rectangle: {10, 20, 4, 3} has its sides at columns 10 and 13 and
    // rows 20 and 22.
    const std::int32_t right = rect.x + rect.w - 1, bottom = rect.y + rect.h - 1;
    draw_line({rect.x, rect.y}, {right, rect.y});
    draw_line({rect.x, bottom}, {right, bottom});
    draw_line({rect.x, rect.y}, {rect.x, bottom});
    return draw_line({right, rect.y}, {right, bottom});
}

// Bresenham's algorithm with both end points drawn. dy is held negative so that one error term
// serves both axes and all directions. From (0, 0) to (3, 1) the error starts at 2 and the pixels
// are (0, 0), (1, 0), (2, 1) and (3, 1).
canvas::Result PixelCanvas::draw_line(canvas::Point from, canvas::Point to) {
    std::int64_t x = from.x, y = from.y;
    const std::int64_t dx = std::abs(std::int64_t{to.x} - from.x), dy = -std::abs(std::int64_t{to.y} - from.y);
    const std::int64_t sx = from.x < to.x ? 1 : -1, sy = from.y < to.y ? 1 : -1;
    std::int64_t error = dx + dy;
    // Lines far off the image are not walked pixel by pixel.
    if (std::max(dx, -dy) > 1 << 16) return {};
    for (;;) {
        plot(x, y, color_.to_argb(), blend_);
        // Testing after the plot makes a line whose ends coincide draw one pixel.
        if (x == to.x && y == to.y) break;
        const std::int64_t e2 = 2 * error;
        if (e2 >= dy) error += dy, x += sx;
        if (e2 <= dx) error += dx, y += sy;
    }
    return {};
}

// Joins neighbouring points without closing the shape; fewer than two points draw nothing.
canvas::Result PixelCanvas::draw_lines(std::span<const canvas::Point> points) {
    for (std::size_t i = 1; i < points.size(); ++i) draw_line(points[i - 1], points[i]);
    return {};
}

canvas::Result PixelCanvas::draw_point(canvas::Point point) {
    plot(point.x, point.y, color_.to_argb(), blend_);
    return {};
}

canvas::Result PixelCanvas::draw_points(std::span<const canvas::Point> points) {
    for (const canvas::Point& p : points) draw_point(p);
    return {};
}

// A new texture is fully transparent black and is copied without blending until a blend mode is
// set. The access kind makes no difference here.
std::expected<canvas::TextureId, std::string> PixelCanvas::create_texture(canvas::TextureAccess, std::uint32_t width,
                                                                          std::uint32_t height) {
    Texture t;
    t.width = width;
    t.height = height;
    t.pixels.assign(std::size_t{width} * height, 0);
    // The counter moves on only after the id has been used as the key and returned, so both agree.
    // Ids start at 1 and aren't reused after a texture is destroyed.
    textures_.emplace(next_texture_, std::move(t));
    return canvas::TextureId{next_texture_++};
}

void PixelCanvas::destroy_texture(canvas::TextureId texture) { textures_.erase(texture.value); }

canvas::Result PixelCanvas::update_texture(canvas::TextureId texture, std::optional<canvas::Rect> area,
                                           std::span<const std::uint32_t> pixels, std::size_t pitch_pixels) {
    auto it = textures_.find(texture.value);
    if (it == textures_.end()) return std::unexpected("unknown texture");
    Texture& t = it->second;
    return recording_canvas::write_texture_pixels(t.pixels, {t.width, t.height}, area, pixels, pitch_pixels);
}

// An unknown id is ignored and still counts as success, here and in set_texture_alpha, unlike in
// update_texture and copy_texture, which report an error.
canvas::Result PixelCanvas::set_texture_blend_mode(canvas::TextureId texture, canvas::BlendMode mode) {
    if (auto it = textures_.find(texture.value); it != textures_.end()) it->second.blend = mode;
    return {};
}

canvas::Result PixelCanvas::set_texture_alpha(canvas::TextureId texture, std::uint8_t alpha) {
    if (auto it = textures_.find(texture.value); it != textures_.end()) it->second.alpha = alpha;
    return {};
}

canvas::Result PixelCanvas::copy_texture(canvas::TextureId texture, std::optional<canvas::Rect> source,
                                         std::optional<canvas::Rect> destination) {
    auto it = textures_.find(texture.value);
    if (it == textures_.end()) return std::unexpected("unknown texture");
    const Texture& t = it->second;
    // A missing source means the whole texture, and a missing destination the whole image. A given
    // source has to lie inside the texture.
    const canvas::Rect src = source.value_or(canvas::Rect{0, 0, static_cast<std::int32_t>(t.width),
                                                          static_cast<std::int32_t>(t.height)});
    const canvas::Rect dst = destination.value_or(canvas::Rect{0, 0, static_cast<std::int32_t>(image_.width),
                                                               static_cast<std::int32_t>(image_.height)});
    if (dst.w <= 0 || dst.h <= 0 || src.w <= 0 || src.h <= 0) return {};
    for (std::int64_t y = 0; y < dst.h; ++y) {
        // Samples the texel under the centre of the destination pixel, using doubled values to
        // stay in integers. Shrinking 4 rows to 2 picks rows 1 and 3; stretching 2 rows to 4 picks
        // 0, 0, 1, 1. The offset stays below src.h, since 2 * y + 1 is less than 2 * dst.h.
        const std::int64_t ty = src.y + (2 * y + 1) * src.h / (2 * std::int64_t{dst.h});
        for (std::int64_t x = 0; x < dst.w; ++x) {
            const std::int64_t tx = src.x + (2 * x + 1) * src.w / (2 * std::int64_t{dst.w});
            std::uint32_t texel = t.pixels[static_cast<std::size_t>(ty) * t.width + static_cast<std::size_t>(tx)];
            // The texture's alpha scales only the texel's alpha: 200 at texture alpha 128 becomes
            // 100. The colour stays unscaled because blended multiplies it by that alpha later.
            const std::uint32_t a = ((texel >> 24) * t.alpha + 127) / 255;
            texel = (a << 24) | (texel & 0x00FFFFFFu);
            plot(dst.x + x, dst.y + y, texel, t.blend);
        }
    }
    return {};
}

bool PixelCanvas::write_pixels(std::span<const std::uint32_t> pixels, std::size_t pitch_pixels,
                               canvas::Rect destination) {
    // Checked as a texture of the image's size would check the update.
    if (!canvas::texture_update_area(logical_size(), destination, pixels.size(), pitch_pixels)) return false;
    // The pitch counts pixels, not bytes, and may exceed the width copied. Rows overwrite the
    // image without blending.
    for (std::size_t row = 0; row < static_cast<std::size_t>(destination.h); ++row)
        std::copy_n(pixels.data() + row * pitch_pixels, static_cast<std::size_t>(destination.w),
                    image_.pixels.data() + (static_cast<std::size_t>(destination.y) + row) * image_.width +
                        static_cast<std::size_t>(destination.x));
    return true;
}

}  // namespace zorv_client::view3d::testing
