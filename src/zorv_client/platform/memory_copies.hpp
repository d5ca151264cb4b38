// Texture copies drawn straight into the memory of a software renderer's
// output, pixel for pixel as the window library's software renderer draws
// them, for the copies it is slow at: an image stretched over the screen
// with alpha blending, or added. A copy is planned once per texture and
// destination size: for every destination row the runs of pixels the
// texture actually covers (alpha not 0), with their source pixels already
// picked by the library's nearest-pixel stepping; drawing it then copies
// the opaque runs and blends only the others.
//
// The rules below were taken from the library's output (SDL 2.26's
// software renderer), value by value:
// - Nearest scaling of a source span of s pixels onto d pixels: with
//   step = (s << 16) / d (integer division), destination pixel i takes
//   source pixel (step / 2 + i * step) >> 16. Rows and columns alike.
// - A stretched alpha blend of source s (alpha a) over destination d, per
//   colour channel: (a < 255 ? s * a / 255 : s) + (255 - a) * d / 255, and
//   the alpha a + (255 - a) * d_alpha / 255; every division truncating. A
//   pixel of alpha 0 leaves the destination as it is, one of alpha 255
//   replaces it.
// - An additive copy with the texture's alpha m: a' = a * m / 255 when
//   m < 255; each colour channel min(255, d + (a' < 255 ? s * a' / 255 : s));
//   the destination alpha stays.
// - An unscaled alpha blend takes another, processor-dependent route in the
//   library. The one of this machine's processors gives per colour channel
//   (s * a >> 8) + (d * (255 - a) >> 8) and the alpha
//   (255 * a >> 8) + (d_alpha * (255 - a) >> 8), alpha 0 and 255 as above;
//   a canvas checks its library against it before drawing unscaled blends
//   here (see library_blends_unscaled_as_drawn_here).
// - A filled rectangle in the colour (r, g, b, a): without blending every
//   pixel becomes the colour. Blended or added, the colour channels are
//   first scaled, c' = c * a / 255; a blend then gives per channel
//   c' + (255 - a) * d / 255 and the alpha a + (255 - a) * d_alpha / 255,
//   an addition min(255, d + c') with the destination alpha kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zorv_client/common/canvas.hpp"

namespace zorv_client::platform {

// Rows of 32-bit pixels to draw into: the output of the renderer.
struct MemoryTarget {
    std::uint32_t* pixels = nullptr;
    std::size_t pitch_pixels = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    // The whole target as a rectangle.
    canvas::Rect area() const { return {0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)}; }
};

// The source pixel that destination pixel `index` of a span of
// `destination` pixels takes from a span of `source` pixels.
std::uint32_t nearest_source_index(std::uint32_t index, std::uint32_t source, std::uint32_t destination);

// The library's stretched alpha blend of `source` over `destination`.
std::uint32_t stretched_blend_pixel(std::uint32_t source, std::uint32_t destination);
// The unscaled alpha blend of `source` over `destination` that the library
// draws on this machine's processors.
std::uint32_t unscaled_blend_pixel(std::uint32_t source, std::uint32_t destination);
// The library's additive copy of `source` onto `destination` with the
// texture alpha `alpha`.
std::uint32_t additive_pixel(std::uint32_t source, std::uint32_t destination, std::uint8_t alpha);

// A planned copy of `source` (a rectangle of the texture) onto a
// destination of `width` x `height` pixels.
class CopyPlan {
public:
    // Plans the copy from the texture's pixels (rows of `texture_width`);
    // `source` must lie inside the texture and every size be from 1.
    CopyPlan(std::span<const std::uint32_t> texture, std::uint32_t texture_width, canvas::Rect source,
             std::uint32_t width, std::uint32_t height);

    canvas::Rect source() const { return source_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    // Some covered pixel is neither transparent nor opaque.
    bool has_translucent() const { return translucent_; }
    // Pixels drawn per frame (those whose alpha is not 0).
    std::size_t covered_pixels() const { return covered_; }

    // Draws `count` destination rows from row `first` of the copy at (x, y)
    // of the target, which must hold those rows (y may lie above the
    // target when the first rows drawn lie inside it): opaque
    // pixels replace, translucent ones blend as the library's stretched
    // blend does.
    void draw_blended_rows(const MemoryTarget& target, std::int32_t x, std::int32_t y, std::uint32_t first,
                           std::uint32_t count) const;
    // The same unscaled: translucent pixels blend as the library's unscaled
    // blend does (unscaled_blend_pixel).
    void draw_unscaled_blended_rows(const MemoryTarget& target, std::int32_t x, std::int32_t y, std::uint32_t first,
                                    std::uint32_t count) const;
    // Draws the copy at (x, y) added with the texture alpha `alpha`.
    void draw_added(const MemoryTarget& target, std::int32_t x, std::int32_t y, std::uint8_t alpha) const;
    // The same for `count` destination rows from row `first`.
    void draw_added_rows(const MemoryTarget& target, std::int32_t x, std::int32_t y, std::uint32_t first,
                         std::uint32_t count, std::uint8_t alpha) const;

    // A run of covered pixels in one destination row: its first column
    // and length, where its source pixels start in `pixels_`, and whether
    // they are all opaque.
    struct Run {
        std::uint32_t x = 0;
        std::uint32_t length = 0;
        std::uint32_t first = 0;
        bool opaque = false;
    };
    // The runs of destination row `line` (below height()), left to right.
    std::span<const Run> runs_of_line(std::uint32_t line) const {
        const Row& row = rows_[row_of_line_[line]];
        return std::span<const Run>(runs_).subspan(row.first_run, row.runs);
    }

private:
    // The runs of one source row, shared by every destination row that
    // takes that source row.
    struct Row {
        std::uint32_t first_run = 0;
        std::uint32_t runs = 0;
    };

    template <typename Pixel>
    void draw(const MemoryTarget& target, std::int32_t x, std::int32_t y, std::uint32_t first, std::uint32_t count,
              Pixel&& pixel, bool copy_opaque) const;

    canvas::Rect source_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    bool translucent_ = false;
    std::size_t covered_ = 0;
    std::vector<std::uint32_t> row_of_line_;  // per destination row, its source row
    std::vector<Row> rows_;                   // per source row
    std::vector<Run> runs_;
    std::vector<std::uint32_t> pixels_;
};

// Fills the part of `rect` inside the target in `colour` as the library's
// fill with the blend mode does.
void fill_rect(const MemoryTarget& target, canvas::Rect rect, canvas::Color colour, canvas::BlendMode mode);
// fill_rect of each rectangle in its colour, in order.
void fill_colored_rects(const MemoryTarget& target, std::span<const canvas::ColoredRect> rects,
                        canvas::BlendMode mode);

// Draws polylines of `points_each` points each (at least 2; the points a
// whole number of them) in `colour` as a window's renderer draws lines by
// default (point_lines.hpp), every point and rectangle it works them out
// into filled as fill_rect fills (a rectangle at least a pixel wide and
// high, as the software renderer takes it). Every point must be exact
// (exact_line_points).
void draw_point_polylines(const MemoryTarget& target, std::span<const canvas::Point> points, std::size_t points_each,
                          canvas::Color colour, canvas::BlendMode mode);
// Each point as fill_rect fills its pixel.
void draw_points(const MemoryTarget& target, std::span<const canvas::Point> points, canvas::Color colour,
                 canvas::BlendMode mode);

// Copies `rows` rows of `columns` pixels, each `pitch_pixels` apart in
// `pixels`, to (x, y) of the target, which must hold them.
void write_rows(const MemoryTarget& target, std::int32_t x, std::int32_t y, std::span<const std::uint32_t> pixels,
                std::size_t pitch_pixels, std::uint32_t columns, std::uint32_t rows);

// Whether every side and corner of `rect` lies within 2^24, where single
// precision still holds every integer: the rectangles scaled_rect places.
bool scales_exactly(canvas::Rect rect);
// Where the library's software renderer draws a rectangle given at the
// logical size when it shrinks the logical size by (scale_x, scale_y):
// each of x, y, width and height multiplied in single precision and cut
// towards zero. A filled rectangle (`fill`) keeps at least a pixel of width
// and height. `rect` must scale exactly (scales_exactly).
canvas::Rect scaled_rect(canvas::Rect rect, float scale_x, float scale_y, bool fill);

// Rows [first, first + count) of the destination rectangle `to` (inside
// the target) from a picture of `columns` x `rows` pixels (rows
// `pitch_pixels` apart) stretched onto it as the library stretches a copy
// without blending: destination pixel (x, y) takes the picture's pixel
// (column_of[x], nearest_source_index(y, rows, to.h)). `column_of` holds
// nearest_source_index(x, columns, to.w) for every column of `to`.
void write_stretched_rows(const MemoryTarget& target, canvas::Rect to, std::span<const std::uint32_t> pixels,
                          std::size_t pitch_pixels, std::uint32_t rows, std::span<const std::uint32_t> column_of,
                          std::uint32_t first, std::uint32_t count);

// Where a planned blended copy will be drawn: its plan and the target
// pixel of its top left corner (the copy must lie inside the target).
struct PlannedCover {
    const CopyPlan* plan = nullptr;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// write_rows, leaving alone the target pixels that the cover's opaque runs
// replace when it is drawn (they take the same value whatever is under
// them).
void write_rows_around(const MemoryTarget& target, std::int32_t x, std::int32_t y,
                       std::span<const std::uint32_t> pixels, std::size_t pitch_pixels, std::uint32_t columns,
                       std::uint32_t rows, const PlannedCover& cover);

}  // namespace zorv_client::platform
