/*
 * Turns a segment or a five-point outline into a thick stroke or a halo by drawing the same shape
 * several times at small pixel shifts. The public functions set the canvas colour first, then hand
 * the shape to a pen loop or a halo loop; both feed a fixed-size batch that goes out when full and
 * once more at the end. The colour is state of the canvas, so it has to be set before the first
 * batch leaves. An error passes back up as the returned `Result`, and nothing more is drawn.
 */
#include "zorv_client/map/map_strokes.hpp"

#include <span>
#include <utility>

#include "zorv_client/map/map_geometry.hpp"

namespace zorv_client::map {

namespace {

// Pen offsets per axis by render target; the pen is their square.
std::span<const std::int32_t> pen_offsets(const LayoutContext& layout) {
    // Static because the returned span only points at these arrays. The two-pixel pen has no
    // middle and grows towards smaller x and y: a point at (10, 10) covers 9 to 10 on both axes.
    static constexpr std::int32_t single[] = {0};
    static constexpr std::int32_t two[] = {-1, 0};
    static constexpr std::int32_t three[] = {-1, 0, 1};
    switch (layout.active_target_index) {
        case 1:
        case 2: return two;
        case 3: return three;
        default: return single;
    }
}

// Widened before the addition, so a shift at an extreme coordinate cannot overflow before the
// clamp.
Point shifted(Point p, std::int32_t dx, std::int32_t dy) {
    return clamped_point(std::int64_t{p.x} + dx, std::int64_t{p.y} + dy);
}

// Copies of a line or outline at a few offsets, gathered so that the canvas
// is handed them in one call (draw_polylines) and sent on when full.
template <std::size_t Points>
class ShiftedCopies {
public:
    // Keeps references only: canvas and shape must outlive this object. The temporary arrays of
    // the line functions last until the whole drawing call has returned.
    ShiftedCopies(Canvas& canvas, const std::array<Point, Points>& shape) : canvas_(canvas), shape_(shape) {}

    Result add(std::int32_t dx, std::int32_t dy) {
        // A full batch leaves only when another copy arrives, so callers must end with `flush()`
        // or lose the rest. A 3x3 pen makes 9 copies and one call; a halo of 4 pixels makes 16 and
        // goes out as 12 and 4.
        if (count_ == copies) {
            if (auto r = flush(); !r) return r;
        }
        for (std::size_t i = 0; i < Points; ++i) points_[count_ * Points + i] = shifted(shape_[i], dx, dy);
        ++count_;
        return {};
    }
    Result flush() {
        // The count is reset before drawing, so the batch is empty even when the canvas reports an
        // error.
        const std::size_t count = std::exchange(count_, 0);
        return canvas_.draw_polylines(std::span<const Point>(points_.data(), count * Points), Points);
    }

private:
    // Room for a 3x3 pen or a halo three pixels thick.
    static constexpr std::size_t copies = 12;
    Canvas& canvas_;
    const std::array<Point, Points>& shape_;
    std::array<Point, copies * Points> points_{};
    std::size_t count_ = 0;
};

// The shape once per pen offset, y outer, x inner.
template <std::size_t Points>
Result draw_with_pen(Canvas& canvas, const LayoutContext& layout, const std::array<Point, Points>& shape) {
    ShiftedCopies<Points> copies(canvas, shape);
    const auto offsets = pen_offsets(layout);
    for (const std::int32_t dy : offsets) {
        for (const std::int32_t dx : offsets) {
            if (auto r = copies.add(dx, dy); !r) return r;
        }
    }
    return copies.flush();
}

// The shape shifted by the four families of halo shifts: left, right, up,
// down, each 1..n pixels.
template <std::size_t Points>
Result draw_halo(Canvas& canvas, const LayoutContext& layout, const std::array<Point, Points>& shape) {
    ShiftedCopies<Points> copies(canvas, shape);
    const std::int32_t n = layout.text_scale();
    static constexpr std::int32_t directions[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& d : directions) {
        // With n = 2 this gives eight copies, at 1 and 2 pixels along each direction; diagonals
        // are left out.
        for (std::int32_t i = 1; i <= n; ++i) {
            if (auto r = copies.add(d[0] * i, d[1] * i); !r) return r;
        }
    }
    return copies.flush();
}

}  // namespace

Result draw_map_line_with_stroke(Canvas& canvas, const LayoutContext& layout, Point from, Point to, Color color) {
    canvas.set_draw_color(color);
    return draw_with_pen(canvas, layout, std::array<Point, 2>{from, to});
}

Result draw_map_polyline_with_stroke(Canvas& canvas, const LayoutContext& layout, const ClosedPolyline& points,
                                     Color color) {
    canvas.set_draw_color(Color{color.r, color.g, color.b, 255});
    return draw_with_pen(canvas, layout, points);
}

Result draw_offset_line(Canvas& canvas, const LayoutContext& layout, Point from, Point to) {
    canvas.set_draw_color(line_halo_color);
    return draw_halo(canvas, layout, std::array<Point, 2>{from, to});
}

Result draw_offset_polyline(Canvas& canvas, const LayoutContext& layout, const ClosedPolyline& points, Color color) {
    canvas.set_draw_color(color);
    return draw_halo(canvas, layout, points);
}

Result draw_map_corner_brackets(Canvas& canvas, const LayoutContext& layout, Point centre, std::uint16_t width,
                                std::uint16_t height, std::uint16_t arm, Color color) {
    // Scaled in 64-bit arithmetic: 16-bit products would wrap at 1920x1440.
    const std::int64_t hw = layout.scale_x(width / 2);
    // Halved in whole units before scaling: a size of 15 reaches 7 units to either side.
    const std::int64_t hh = layout.scale_y(height / 2);
    const std::int64_t ax = layout.scale_x(arm);
    const std::int64_t ay = layout.scale_y(arm);
    // The corners are clamped before the arms are added, so both arms of a bracket start from the
    // corner that is really drawn. Keeping 64 bits lets the arm sums go past the range until they
    // are clamped too.
    const std::int64_t l = clamp_coordinate(std::int64_t{centre.x} - hw);
    const std::int64_t t = clamp_coordinate(std::int64_t{centre.y} - hh);
    const std::int64_t r = clamp_coordinate(std::int64_t{centre.x} + hw);
    const std::int64_t b = clamp_coordinate(std::int64_t{centre.y} + hh);
    // Two segments per corner, clockwise from the top left, each starting at the corner. The signs
    // turn the arms inward; their length is not limited by the box, so long arms can pass its
    // middle.
    const std::array<std::array<Point, 2>, 8> segments{{
        {clamped_point(l, t), clamped_point(l + ax, t)},
        {clamped_point(l, t), clamped_point(l, t + ay)},
        {clamped_point(r, t), clamped_point(r - ax, t)},
        {clamped_point(r, t), clamped_point(r, t + ay)},
        {clamped_point(r, b), clamped_point(r - ax, b)},
        {clamped_point(r, b), clamped_point(r, b - ay)},
        {clamped_point(l, b), clamped_point(l + ax, b)},
        {clamped_point(l, b), clamped_point(l, b - ay)},
    }};
    for (const auto& [from, to] : segments) {
        if (auto drawn = draw_map_line_with_stroke(canvas, layout, from, to, color); !drawn) return drawn;
    }
    return {};
}

}  // namespace zorv_client::map
