// A canvas that draws into a CPU layer, for scene images that include the
// 3D view's 2D layers (the cockpit): fills, lines and points in the draw
// colour, textures copied with nearest sampling, each blended the way the
// window library's renderer blends (copy, alpha blend, or add), layers
// written in place. Only for
// regression goldens: tests assert the 2D layers as draw-call logs.
#pragma once

#include <map>

#include "zorv_client/common/canvas.hpp"
#include "zorv_client/view3d/raster/soft_framebuffer.hpp"

namespace zorv_client::view3d::testing {

class PixelCanvas final : public canvas::Canvas {
public:
    PixelCanvas(std::uint32_t width, std::uint32_t height);

    const SoftFramebuffer& image() const { return image_; }

    canvas::Size logical_size() const override { return {static_cast<std::uint32_t>(image_.width),
                                                         static_cast<std::uint32_t>(image_.height)}; }
    void set_draw_color(canvas::Color color) override { color_ = color; }
    canvas::BlendMode blend_mode() const override { return blend_; }
    void set_blend_mode(canvas::BlendMode mode) override { blend_ = mode; }
    canvas::Result clear() override;
    canvas::Result fill_rect(canvas::Rect rect) override;
    canvas::Result fill_rects(std::span<const canvas::Rect> rects) override;
    canvas::Result draw_rect(canvas::Rect rect) override;
    canvas::Result draw_line(canvas::Point from, canvas::Point to) override;
    canvas::Result draw_lines(std::span<const canvas::Point> points) override;
    canvas::Result draw_point(canvas::Point point) override;
    canvas::Result draw_points(std::span<const canvas::Point> points) override;
    std::expected<canvas::TextureId, std::string> create_texture(canvas::TextureAccess access, std::uint32_t width,
                                                                 std::uint32_t height) override;
    void destroy_texture(canvas::TextureId texture) override;
    canvas::Result update_texture(canvas::TextureId texture, std::optional<canvas::Rect> area,
                                  std::span<const std::uint32_t> pixels, std::size_t pitch_pixels) override;
    canvas::Result set_texture_blend_mode(canvas::TextureId texture, canvas::BlendMode mode) override;
    canvas::Result set_texture_alpha(canvas::TextureId texture, std::uint8_t alpha) override;
    canvas::Result copy_texture(canvas::TextureId texture, std::optional<canvas::Rect> source,
                                std::optional<canvas::Rect> destination) override;
    bool write_pixels(std::span<const std::uint32_t> pixels, std::size_t pitch_pixels,
                      canvas::Rect destination) override;

private:
    struct Texture {
        std::uint32_t width = 0, height = 0;
        std::vector<std::uint32_t> pixels;
        canvas::BlendMode blend = canvas::BlendMode::none;
        std::uint8_t alpha = 255;
    };
    void plot(std::int64_t x, std::int64_t y, std::uint32_t argb, canvas::BlendMode mode);

    SoftFramebuffer image_;
    canvas::Color color_{0, 0, 0, 255};
    canvas::BlendMode blend_ = canvas::BlendMode::none;
    std::map<std::uint32_t, Texture> textures_;
    std::uint32_t next_texture_ = 1;
};

}  // namespace zorv_client::view3d::testing
