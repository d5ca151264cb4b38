// A canvas that passes every call on to another one, for test canvases that
// change or watch a few calls and leave the rest as they are.
#pragma once

#include "zorv_client/common/canvas.hpp"

namespace zorv_client::testing {

// Hands each call with its arguments to the wrapped canvas and returns that canvas's answer
// unchanged, keeping no drawing state of its own. A subclass overrides the calls it cares about
// and reaches the wrapped canvas through inner_. Calls the wrapped canvas makes on itself do not
// come back through the subclass, so a test that watches all drawing has to override each call
// that can draw.
class ForwardingCanvas : public canvas::Canvas {
public:
    // Passing an object whose type is ForwardingCanvas or a subclass selects the copy constructor
    // instead of wrapping it. To stack two, pass the lower one as a canvas::Canvas&.
    explicit ForwardingCanvas(canvas::Canvas& inner) : inner_(inner) {}

    canvas::Size logical_size() const override { return inner_.logical_size(); }
    void set_draw_color(canvas::Color color) override { inner_.set_draw_color(color); }
    canvas::BlendMode blend_mode() const override { return inner_.blend_mode(); }
    void set_blend_mode(canvas::BlendMode mode) override { inner_.set_blend_mode(mode); }
    canvas::Result clear() override { return inner_.clear(); }
    canvas::Result fill_rect(canvas::Rect rect) override { return inner_.fill_rect(rect); }
    // A batch stays a batch: three rectangles make one fill_rects call and no fill_rect call, so
    // an override of fill_rect alone misses them.
    canvas::Result fill_rects(std::span<const canvas::Rect> rects) override { return inner_.fill_rects(rects); }
    canvas::Result draw_rect(canvas::Rect rect) override { return inner_.draw_rect(rect); }
    canvas::Result draw_line(canvas::Point from, canvas::Point to) override { return inner_.draw_line(from, to); }
    canvas::Result draw_lines(std::span<const canvas::Point> points) override { return inner_.draw_lines(points); }
    canvas::Result draw_point(canvas::Point point) override { return inner_.draw_point(point); }
    canvas::Result draw_points(std::span<const canvas::Point> points) override { return inner_.draw_points(points); }
    // The id is the wrapped canvas's own, so it means the same on both. Nothing here records it,
    // and destroying the wrapper destroys no texture; the caller still has to call
    // destroy_texture.
    std::expected<canvas::TextureId, std::string> create_texture(canvas::TextureAccess access, std::uint32_t width,
                                                                 std::uint32_t height) override {
        return inner_.create_texture(access, width, height);
    }
    void destroy_texture(canvas::TextureId texture) override { inner_.destroy_texture(texture); }
    // The span is passed on without copying the pixels. A subclass that wants to look at them
    // after the call has to copy them during it.
    canvas::Result update_texture(canvas::TextureId texture, std::optional<canvas::Rect> area,
                                  std::span<const std::uint32_t> pixels, std::size_t pitch_pixels) override {
        return inner_.update_texture(texture, area, pixels, pitch_pixels);
    }
    canvas::Result set_texture_blend_mode(canvas::TextureId texture, canvas::BlendMode mode) override {
        return inner_.set_texture_blend_mode(texture, mode);
    }
    canvas::Result set_texture_alpha(canvas::TextureId texture, std::uint8_t alpha) override {
        return inner_.set_texture_alpha(texture, alpha);
    }
    canvas::Result copy_texture(canvas::TextureId texture, std::optional<canvas::Rect> source,
                                std::optional<canvas::Rect> destination) override {
        return inner_.copy_texture(texture, source, destination);
    }
    canvas::Result fill_colored_rects(std::span<const canvas::ColoredRect> rects) override {
        return inner_.fill_colored_rects(rects);
    }
    bool write_pixels(std::span<const std::uint32_t> pixels, std::size_t pitch_pixels,
                      canvas::Rect destination) override {
        return inner_.write_pixels(pixels, pitch_pixels, destination);
    }
    canvas::Result copy_texture_in_bands(canvas::TextureId texture, std::optional<canvas::Rect> source,
                                         std::optional<canvas::Rect> destination,
                                         const canvas::RowBands& bands) override {
        return inner_.copy_texture_in_bands(texture, source, destination, bands);
    }
    // What is lent comes straight from the wrapped canvas. This class sees the request, not what
    // the caller then does with the result.
    std::optional<canvas::LentPixels> lend_pixels(canvas::Rect destination) override {
        return inner_.lend_pixels(destination);
    }
    bool write_layer(std::span<const std::uint32_t> pixels, std::size_t pitch_pixels, canvas::Rect destination,
                     const canvas::LayerWrite& how) override {
        return inner_.write_layer(pixels, pitch_pixels, destination, how);
    }
    // The caller's own vector goes through by reference, neither cleared nor resized here.
    void rows_replaced_by(const canvas::TextureCopy& copy, canvas::Rect area, std::vector<std::uint8_t>& rows) override {
        inner_.rows_replaced_by(copy, area, rows);
    }
    // A subclass that holds back one of this pair has to hold back the other, or the wrapped
    // canvas gets a beginning without an end, or the reverse.
    void begin_text(const canvas::TextRun& run) override { inner_.begin_text(run); }
    void end_text() override { inner_.end_text(); }

protected:
    // Not owned: the wrapped canvas has to outlive this object. Being a reference, it cannot be
    // pointed at another canvas later.
    canvas::Canvas& inner_;
};

}  // namespace zorv_client::testing
