#include "zorv_client/map/terrain_row_sampler.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace zorv_client::map {

TerrainRowSampler::TerrainRowSampler(const zorv_assets::CanonicalWorld& world, std::int32_t x0, std::int32_t step,
                                     std::size_t count, std::vector<TerrainColumn>& columns)
    : world_(world) {
    const auto& t = world.definition.terrain;
    width_ = t.width;
    height_ = t.height;
    const std::uint64_t samples = width_ * height_;
    usable_ = t.width >= 2 && t.height >= 2 && t.cell_size_mm >= 1 && world.tri_byte_a.size() >= samples &&
              world.tri_byte_b.size() >= samples;
    columns.assign(count, TerrainColumn{});
    columns_ = columns;
    if (!usable_) return;
    cell_ = static_cast<float>(t.cell_size_mm);
    bias_y_ = static_cast<float>(t.world_y_bias_mm);
    max_y_ = static_cast<float>(t.height - 1) * cell_;

    const float c = cell_;
    const float bias_x = static_cast<float>(t.world_x_bias_mm);
    const float max_x = static_cast<float>(t.width - 1) * c;
    std::int64_t x = x0;
    constexpr std::int64_t x_max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t x_min = std::numeric_limits<std::int32_t>::min();
    for (TerrainColumn& column : columns) {
        const float gx = static_cast<float>(static_cast<std::int32_t>(x)) + bias_x;
        x = std::clamp(x + step, x_min, x_max);
        if (!(gx >= 0.0f) || gx > max_x) continue;
        const auto fcol = static_cast<std::uint64_t>(std::floor(gx / c));
        const std::uint64_t cell = std::min<std::uint64_t>(fcol, width_ - 2);
        column.cell = static_cast<std::uint32_t>(cell);
        column.offset = fcol < width_ - 1 ? gx - static_cast<float>(cell) * c : c;
    }
    for (std::size_t i = 0; i < count;) {
        std::size_t end = i + 1;
        bool rising = true;
        for (; end < count && columns[end].cell == columns[i].cell; ++end)
            rising = rising && columns[end].offset >= columns[end - 1].offset;
        columns[i].run_end = end;
        columns[i].rising = rising;
        i = end;
    }
}

void TerrainRowSampler::sample_row(std::int32_t y, std::span<const std::uint32_t, 256> colors, std::uint32_t outside,
                                   std::span<std::uint32_t> out) const {
    const float gy = static_cast<float>(y) + bias_y_;
    if (!usable_ || !(gy >= 0.0f) || gy > max_y_) {
        std::fill(out.begin(), out.end(), outside);
        return;
    }
    const float c = cell_;
    const auto frow = static_cast<std::uint64_t>(std::floor(gy / c));
    const std::uint64_t row = std::min<std::uint64_t>(frow, height_ - 2);
    const float fy = frow < height_ - 1 ? gy - static_cast<float>(row) * c : c;
    const std::uint64_t row_start = row * width_;
    const std::uint8_t* plane_a = world_.tri_byte_a.data();
    const std::uint8_t* plane_b = world_.tri_byte_b.data();
    const std::uint8_t* diagonal = world_.diagonal_selector.data();
    const std::uint64_t diagonal_size = world_.diagonal_selector.size();

    // A run of columns in one cell shares its samples' bytes; only which of
    // the cell's two triangles a column falls in is left to each. Where the
    // offsets rise along the run, so does fx + fy, and the columns on one
    // triangle come before those on the other: the run is two fills split
    // at the first column on the far side.
    //
    // Runs are filled left to right, each in blocks of eight that may run
    // on past its end into columns a later fill (of this run or the next)
    // writes again, but never past the row's last column: a few vector
    // stores for the dozen columns of a usual run.
    const std::size_t n = std::min(out.size(), columns_.size());
    std::uint32_t* const row_out = out.data();
    const auto fill = [&](std::size_t from, std::size_t to, std::uint32_t colour) {
        std::array<std::uint32_t, 8> block;
        block.fill(colour);
        std::size_t k = from;
        for (; k < to && k + block.size() <= n; k += block.size())
            __builtin_memcpy(row_out + k, block.data(), sizeof block);
        for (; k < to; ++k) row_out[k] = colour;
    };
    for (std::size_t i = 0; i < n;) {
        const TerrainColumn& head = columns_[i];
        const std::size_t end = std::min(head.run_end, n);
        if (head.cell == TerrainColumn::outside) {
            fill(i, end, outside);
            i = end;
            continue;
        }
        const std::uint64_t index = row_start + head.cell;
        const bool anti = index < diagonal_size && diagonal[index] != 0;
        const std::uint32_t colour_a = colors[plane_a[index]], colour_b = colors[plane_b[index]];
        const auto on_a = [&](float fx) { return anti ? fx + fy > c : !(fy < fx); };
        if (head.rising) {
            const auto run = columns_.subspan(i, end - i);
            // On a diagonal cell a column is on a past the split, else up to it.
            const auto split = std::partition_point(run.begin(), run.end(), [&](const TerrainColumn& column) {
                return on_a(column.offset) != anti;
            });
            const std::size_t at = i + static_cast<std::size_t>(split - run.begin());
            fill(i, at, anti ? colour_b : colour_a);
            fill(at, end, anti ? colour_a : colour_b);
            i = end;
            continue;
        }
        for (; i < end; ++i) row_out[i] = on_a(columns_[i].offset) ? colour_a : colour_b;
    }
}

}  // namespace zorv_client::map
