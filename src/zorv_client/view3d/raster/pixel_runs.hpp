// Rows and runs of pixels that a drawing step is limited to or has
// touched. A RowStrip is a range of canvas rows: the frame is drawn a strip
// at a time, each strip by one render worker, and every rasteriser keeps
// to the strip it is given. A PixelRun is a run of pixels of one layer row:
// the coverage a pass records and the union of the aircraft shadows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "zorv_client/view3d/raster/viewport.hpp"

namespace zorv_client::view3d {

// The canvas rows first..=last; empty when first > last.
struct RowStrip {
    std::int64_t first = 0;
    std::int64_t last = 0;
    static RowStrip whole(const ViewportRect& viewport) {
        return {viewport.y, static_cast<std::int64_t>(viewport.y) + viewport.height - 1};
    }
    // Every row: drawing is not limited.
    static constexpr RowStrip all() {
        return {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
    }
    bool holds(std::int64_t row) const { return first <= row && row <= last; }
    bool empty() const { return first > last; }
    RowStrip within(RowStrip other) const { return {std::max(first, other.first), std::min(last, other.last)}; }
    friend bool operator==(const RowStrip&, const RowStrip&) = default;
};

// Rows per strip: a strip of the 1920 pixel wide render target holds 60,000
// pixels, its colours and depths about half a megabyte.
inline constexpr std::int64_t strip_rows = 32;

// Columns first..=last of layer row `row`.
struct PixelRun {
    std::int32_t row = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    friend bool operator==(const PixelRun&, const PixelRun&) = default;
};

// Sorts the runs by row and first column and joins the runs of a row that
// overlap or touch: afterwards every pixel of the union lies in exactly one
// run.
inline void merge_pixel_runs(std::vector<PixelRun>& runs) {
    std::sort(runs.begin(), runs.end(), [](const PixelRun& a, const PixelRun& b) {
        return a.row != b.row ? a.row < b.row : a.first < b.first;
    });
    std::size_t out = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (out > 0 && runs[out - 1].row == runs[i].row &&
            static_cast<std::int64_t>(runs[i].first) <= static_cast<std::int64_t>(runs[out - 1].last) + 1) {
            runs[out - 1].last = std::max(runs[out - 1].last, runs[i].last);
            continue;
        }
        runs[out++] = runs[i];
    }
    runs.resize(out);
}

}  // namespace zorv_client::view3d
