#include "zorv_client/map/terrain_row_sampler.hpp"

#include <algorithm>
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
    // the cell's two triangles a column falls in is left to each.
    const std::size_t n = std::min(out.size(), columns_.size());
    for (std::size_t i = 0; i < n;) {
        const std::uint32_t cell = columns_[i].cell;
        std::size_t end = i + 1;
        while (end < n && columns_[end].cell == cell) ++end;
        if (cell == TerrainColumn::outside) {
            std::fill(out.begin() + static_cast<std::ptrdiff_t>(i), out.begin() + static_cast<std::ptrdiff_t>(end),
                      outside);
            i = end;
            continue;
        }
        const std::uint64_t index = row_start + cell;
        const bool anti = index < diagonal_size && diagonal[index] != 0;
        const std::uint32_t colour_a = colors[plane_a[index]], colour_b = colors[plane_b[index]];
        for (; i < end; ++i) {
            const float fx = columns_[i].offset;
            const bool on_a = anti ? fx + fy > c : !(fy < fx);
            out[i] = on_a ? colour_a : colour_b;
        }
    }
}

}  // namespace zorv_client::map
