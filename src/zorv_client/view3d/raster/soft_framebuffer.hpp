// The CPU pixel layer of the 3D view: one 0xAARRGGBB pixel (straight alpha)
// per viewport pixel, row by row from the top. Column 0, row 0 is the
// viewport's top-left pixel; callers in canvas coordinates subtract the
// viewport origin first.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zorv_client/view3d/raster/argb.hpp"

namespace zorv_client::view3d {

struct SoftFramebuffer {
    // The layer's own pixels, row after row. While memory is lent to the
    // layer (see lend) its pixels are there instead: the drawing code reads
    // and writes them through data() and size().
    std::vector<std::uint32_t> pixels;
    std::size_t width = 0;
    std::size_t height = 0;

    // Records a new size when it differs, keeping the storage: pixels below
    // the new count keep their values (at their old linear positions), new
    // ones are 0. Does not clear. A new size ends a loan.
    void resize(std::size_t new_width, std::size_t new_height);
    // Every pixel to 0x00000000 (transparent black).
    void clear();

    std::uint32_t* data() { return lent_ ? lent_ : pixels.data(); }
    const std::uint32_t* data() const { return lent_ ? lent_ : pixels.data(); }
    std::size_t size() const { return lent_ ? width * height : pixels.size(); }

    // Draws into `memory` (width x height pixels, rows packed) instead of
    // the own pixels until the loan ends: where the layer is shown, so that
    // it need not be copied there. The own pixels keep their size.
    void lend(std::uint32_t* memory) { lent_ = memory; }
    bool lent() const { return lent_ != nullptr; }
    // Back to the own pixels: with a copy of the lent memory when the layer
    // is read after the memory is drawn on by others, else as they were.
    void end_loan(bool keep_pixels);

    // Pixels x0..=x1 of one row, clipped to the layer, blended by the
    // colour's alpha. Never touches a pixel outside the layer.
    void fill_span(std::int32_t row, std::int32_t x0, std::int32_t x1, std::uint32_t colour);

private:
    std::uint32_t* lent_ = nullptr;
};

// A layer's pixels as columns, for what is drawn down them run by run (the
// fallback ground's stripes, the horizon band's segments): the layer's
// storage and size taken once for all the runs.
class LayerColumns {
public:
    // The rows held are those whose every pixel lies within the layer's
    // pixels (its height, unless it holds fewer).
    explicit LayerColumns(SoftFramebuffer& layer)
        : pixels_(layer.data()),
          width_(static_cast<std::int64_t>(layer.width)),
          rows_(layer.width == 0 ? 0 : static_cast<std::int64_t>(std::min(layer.height, layer.size() / layer.width))) {}

    // Blends colour_of(row) over the pixels of layer column `column` in
    // layer rows first..=last, top down; what lies outside the layer's
    // pixels is left out. Inlined where it is called before the caller's
    // loops are optimised, and counting its rows down: left to the
    // compiler's later inlining, or counting up to the last row, the
    // fallback ground took up to a sixth more instructions.
    template <class ColourOf>
    [[gnu::always_inline]] inline void blend(std::int64_t column, std::int64_t first, std::int64_t last,
                                             ColourOf colour_of) const {
        if (column < 0 || column >= width_) return;
        first = std::max<std::int64_t>(first, 0);
        last = std::min(last, rows_ - 1);
        if (first > last) return;
        const std::int64_t width = width_;
        std::uint32_t* pixel = pixels_ + first * width + column;
        for (std::int64_t row = first, rows = last - first + 1; rows != 0; ++row, --rows, pixel += width)
            *pixel = blend_pixel(*pixel, colour_of(row));
    }
    // One colour over the whole run.
    [[gnu::always_inline]] inline void blend(std::int64_t column, std::int64_t first, std::int64_t last,
                                             std::uint32_t colour) const {
        blend(column, first, last, [colour](std::int64_t) { return colour; });
    }

private:
    std::uint32_t* pixels_;
    std::int64_t width_;
    std::int64_t rows_;
};

// How many rows a run down one column of a layer may cover before the next
// column is drawn, for rows `row_stride_bytes` apart. Each row of the run
// is a cache line of its own; a first-level data cache keeps a line in one
// of a few sets picked by its address within 4 KiB, and holds at least
// eight lines of a set. A stride of a multiple of 4 KiB (a 1024-pixel row)
// puts every row in the same set: column after column would then miss on
// every pixel. The rows returned put at most eight lines in any set; at
// most 256, at least 1.
std::int64_t column_block_rows(std::size_t row_stride_bytes);

// Sets `count` consecutive values starting at `first` to `value`, in the
// widest stores the processor has.
void fill_values(std::uint32_t* first, std::size_t count, std::uint32_t value);
void fill_values(float* first, std::size_t count, float value);

// Blends `colour` over `count` consecutive pixels starting at `first`.
void blend_run(std::uint32_t* first, std::size_t count, std::uint32_t colour);

}  // namespace zorv_client::view3d
