// A canvas that hands every call on to another and counts the calls that
// draw or change a texture (not the draw colour, the blend mode or the
// questions): how many calls a scene left for the canvas under it, which
// on a window's renderer are queued and carried out at the present.
#pragma once

#include <cstddef>

#include "zorv_client/common/canvas.hpp"

namespace zorv_client::canvas {

// Calls that return a Result go through counted(), while those with another return type raise the
// count themselves before handing on. Either way the count rises by one per call, whether the
// inner canvas succeeds or fails, so it measures calls made and not work done. Arguments and
// answers pass unchanged.
class CountedCanvas final : public Canvas {
public:
    // `inner` must outlive the counter.
    explicit CountedCanvas(Canvas& inner) : inner_(inner) {}

    // The total since construction. Nothing sets it back to zero, so the calls of one scene are
    // the difference between two readings, or the reading of a counter made for that scene.
    std::size_t calls() const { return calls_; }

    // No size, colour or blend mode is kept here, so these answers stay right even when the inner
    // canvas is also used directly.
    Size logical_size() const override { return inner_.logical_size(); }
    void set_draw_color(Color color) override { inner_.set_draw_color(color); }
    BlendMode blend_mode() const override { return inner_.blend_mode(); }
    void set_blend_mode(BlendMode mode) override { inner_.set_blend_mode(mode); }
    Result clear() override { return counted(inner_.clear()); }
    Result fill_rect(Rect rect) override { return counted(inner_.fill_rect(rect)); }
    // A batch counts once however many rectangles it holds: three in one span add 1, where three
    // fill_rect calls add 3. An empty span adds 1 as well.
    Result fill_rects(std::span<const Rect> rects) override { return counted(inner_.fill_rects(rects)); }
    Result fill_colored_rects(std::span<const ColoredRect> rects) override {
        return counted(inner_.fill_colored_rects(rects));
    }
    Result draw_rect(Rect rect) override { return counted(inner_.draw_rect(rect)); }
    Result draw_line(Point from, Point to) override { return counted(inner_.draw_line(from, to)); }
    Result draw_lines(std::span<const Point> points) override { return counted(inner_.draw_lines(points)); }
    Result draw_point(Point point) override { return counted(inner_.draw_point(point)); }
    Result draw_points(std::span<const Point> points) override { return counted(inner_.draw_points(points)); }
    Result draw_polylines(std::span<const Point> points, std::size_t points_each) override {
        return counted(inner_.draw_polylines(points, points_each));
    }
    // Counted by hand, as counted() takes only a Result. A creation that fails is in the count
    // too. The id is the inner canvas's own, so the other texture calls can hand it on without
    // translation.
    std::expected<TextureId, std::string> create_texture(TextureAccess access, std::uint32_t width,
                                                         std::uint32_t height) override {
        ++calls_;
        return inner_.create_texture(access, width, height);
    }
    void destroy_texture(TextureId texture) override {
        ++calls_;
        inner_.destroy_texture(texture);
    }
    Result update_texture(TextureId texture, std::optional<Rect> area, std::span<const std::uint32_t> pixels,
                          std::size_t pitch_pixels) override {
        return counted(inner_.update_texture(texture, area, pixels, pitch_pixels));
    }
    Result set_texture_blend_mode(TextureId texture, BlendMode mode) override {
        return counted(inner_.set_texture_blend_mode(texture, mode));
    }
    Result set_texture_alpha(TextureId texture, std::uint8_t alpha) override {
        return counted(inner_.set_texture_alpha(texture, alpha));
    }
    Result copy_texture(TextureId texture, std::optional<Rect> source, std::optional<Rect> destination) override {
        return counted(inner_.copy_texture(texture, source, destination));
    }
    // Handed on as one banded copy, so it adds 1 whatever `bands` holds.
    Result copy_texture_in_bands(TextureId texture, std::optional<Rect> source, std::optional<Rect> destination,
                                 const RowBands& bands) override {
        return counted(inner_.copy_texture_in_bands(texture, source, destination, bands));
    }
    // The count rises before the answer is known, so a false still counts, and a caller that then
    // draws another way adds those calls on top.
    bool write_pixels(std::span<const std::uint32_t> pixels, std::size_t pitch_pixels, Rect destination) override {
        ++calls_;
        return inner_.write_pixels(pixels, pitch_pixels, destination);
    }
    bool write_layer(std::span<const std::uint32_t> pixels, std::size_t pitch_pixels, Rect destination,
                     const LayerWrite& how) override {
        ++calls_;
        return inner_.write_layer(pixels, pitch_pixels, destination, how);
    }
    // Counted at the request, also when the answer is none.
    std::optional<LentPixels> lend_pixels(Rect destination) override {
        ++calls_;
        return inner_.lend_pixels(destination);
    }
    // Left out of the count. The answer comes back in `rows`, the caller's own vector, which the
    // inner canvas receives directly.
    void rows_replaced_by(const TextureCopy& copy, Rect area, std::vector<std::uint8_t>& rows) override {
        inner_.rows_replaced_by(copy, area, rows);
    }
    // The marks around a text run add nothing; drawing calls made between them count as usual.
    void begin_text(const TextRun& run) override { inner_.begin_text(run); }
    void end_text() override { inner_.end_text(); }
    bool wants_drawn_layers() const override { return inner_.wants_drawn_layers(); }

private:
    // The argument is evaluated first, so the inner call has already run when the count rises. If
    // it threw, it would not be counted, unlike in the methods that count by hand.
    Result counted(Result result) {
        ++calls_;
        return result;
    }

    Canvas& inner_;
    // A plain integer without locking, so the counter must not be used from several threads at
    // once.
    std::size_t calls_ = 0;
};

}  // namespace zorv_client::canvas
