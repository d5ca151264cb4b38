// Height, material and extent queries of the canonical world. They run for
// every aircraft every tick and for every terrain vertex the renderer
// builds, so they allocate nothing.
#include <cmath>
#include <limits>

#include "zorv_assets/canonical_world.hpp"

namespace zorv_assets {

namespace {

// Offsets are in millimetres from the cell's low corner and run from 0 to the cell size inclusive;
// they are not scaled to 0..1.
struct Cell {
    std::uint64_t index;  // row x width + column
    float fx;             // position within the cell
    float fy;
    bool anti;  // the split runs from corner (1,0) to corner (0,1)
};

// The world position is shifted by the bias so that the grid starts at 0. Gives nothing for a
// position outside the grid.
std::optional<Cell> locate_cell(const CanonicalWorld& world, float x, float y) {
    const auto& t = world.definition.terrain;
    const std::uint32_t w = t.width;
    const std::uint32_t h = t.height;
    // Two samples per axis are the least that form a cell. The test also keeps w - 2 and h - 2
    // from wrapping below zero and the divisor from being zero.
    if (w < 2 || h < 2 || t.cell_size_mm < 1) return std::nullopt;
    const float c = static_cast<float>(t.cell_size_mm);
    const float gx = x + static_cast<float>(t.world_x_bias_mm);
    const float gy = y + static_cast<float>(t.world_y_bias_mm);
    // Written so that a position that is not a number is outside too.
    if (!(gx >= 0.0f) || !(gy >= 0.0f)) return std::nullopt;
    if (gy > static_cast<float>(h - 1) * c || gx > static_cast<float>(w - 1) * c) return std::nullopt;
    const auto fcol = static_cast<std::uint64_t>(std::floor(gx / c));
    const auto frow = static_cast<std::uint64_t>(std::floor(gy / c));
    // A position on the far edge belongs to the last cell. With 5 samples 1000 mm apart, gx = 4000
    // gives fcol 4, which is clamped to column 3 with fx = 1000. The sample to the right of and
    // below the cell thus always exists.
    const std::uint64_t column = std::min<std::uint64_t>(fcol, w - 2);
    const std::uint64_t row = std::min<std::uint64_t>(frow, h - 2);
    Cell cell{};
    cell.fx = fcol < w - 1 ? gx - static_cast<float>(column) * c : c;
    cell.fy = frow < h - 1 ? gy - static_cast<float>(row) * c : c;
    cell.index = row * w + column;
    // A cell beyond the end of the selector takes the other split, from corner (0,0) to corner
    // (1,1).
    cell.anti = cell.index < world.diagonal_selector.size() && world.diagonal_selector[cell.index] != 0;
    return cell;
}

std::uint64_t sample_count(const CanonicalWorld& world) {
    // The width is widened first, so that the product is formed in 64 bits.
    return static_cast<std::uint64_t>(world.definition.terrain.width) * world.definition.terrain.height;
}

}  // namespace

// Interpolates linearly over the triangle of the cell that holds the position. Outside the grid,
// or with too few samples, the result is 0, which a caller cannot tell from a real height of 0.
float CanonicalWorld::natural_terrain_height_mm_at(float x, float y) const {
    auto cell = locate_cell(*this, x, y);
    if (!cell || height_samples.size() < sample_count(*this)) return 0.0f;
    const std::uint64_t w = definition.terrain.width;
    const float c = static_cast<float>(definition.terrain.cell_size_mm);
    const float h00 = static_cast<float>(height_samples[cell->index]);
    const float h10 = static_cast<float>(height_samples[cell->index + 1]);
    const float h01 = static_cast<float>(height_samples[cell->index + w]);
    const float h11 = static_cast<float>(height_samples[cell->index + w + 1]);
    const float k = 1.0f / c;
    const float fx = cell->fx;
    const float fy = cell->fy;
    // Take corner heights h00 = 0, h10 = 100, h01 = 200, h11 = 400, a 1000 mm cell and the
    // position (750, 500). The anti split gives about 200 + 150 - 150 = 200, the other split about
    // 75 + 150 = 225.
    if (cell->anti) {
        if (fx + fy <= c) return h00 + fx * (k * (h10 - h00)) + fy * (k * (h01 - h00));
        return h01 + fx * (k * (h11 - h01)) + (c - fy) * (k * (h10 - h11));
    }
    if (fy < fx) return h00 + fx * (k * (h10 - h00)) + fy * (k * (h11 - h10));
    return h00 + fx * (k * (h11 - h01)) + fy * (k * (h01 - h00));
}

// Returns the height and the weight of the plan applied, 0 if none. Plans are not added up: the
// one with the greatest weight wins, and the first of equals.
std::pair<float, float> CanonicalWorld::terrain_height_mm_at(float x, float y) const {
    const float base = natural_terrain_height_mm_at(x, y);
    float best = 0.0f;
    float result = base;
    for (const auto& plan : field_flattening_plans) {
        float weight = 0.0f;
        if (plan.half_extent_x_mm >= 1 && plan.half_extent_y_mm >= 1) {
            const float dx = std::fabs(x - static_cast<float>(plan.center_x_mm)) - static_cast<float>(plan.half_extent_x_mm);
            const float dy = std::fabs(y - static_cast<float>(plan.center_y_mm)) - static_cast<float>(plan.half_extent_y_mm);
            // Distance outside the rectangle along the worse axis, zero or less inside it. With
            // falloff 200 and d = 50 the weight is 0.75, which moves a base of 100 towards a
            // reference of 300 to 250.
            const float d = std::max(dx, dy);
            if (d <= 0.0f) weight = 1.0f;
            else if (plan.falloff_mm < 1 || d >= static_cast<float>(plan.falloff_mm)) weight = 0.0f;
            else weight = 1.0f - d / static_cast<float>(plan.falloff_mm);
        }
        if (weight > best) {
            const float reference = natural_terrain_height_mm_at(static_cast<float>(plan.reference_x_mm),
                                                                 static_cast<float>(plan.reference_y_mm));
            // The blend starts from the natural height, not from an earlier plan's result, so a
            // stronger plan replaces a weaker one completely.
            result = base + weight * (reference - base);
            best = weight;
        }
    }
    return {result, best};
}

std::optional<std::uint8_t> CanonicalWorld::terrain_map_material_index_at(float x, float y) const {
    auto cell = locate_cell(*this, x, y);
    const std::uint64_t count = sample_count(*this);
    if (!cell || tri_byte_a.size() < count || tri_byte_b.size() < count) return std::nullopt;
    const float c = static_cast<float>(definition.terrain.cell_size_mm);
    // Must split the cell as natural_terrain_height_mm_at does, so that material and height come
    // from the same triangle. Positions on the diagonal itself follow the same side in both.
    bool plane_a = cell->anti ? cell->fx + cell->fy > c : !(cell->fy < cell->fx);
    return plane_a ? tri_byte_a[cell->index] : tri_byte_b[cell->index];
}

std::pair<std::int32_t, std::int32_t> CanonicalWorld::terrain_size_mm() const {
    const auto& t = definition.terrain;
    auto axis = [&](std::uint32_t count, std::int32_t bias) {
        // Cells number one fewer than samples; a count of 0 is kept from becoming -1.
        const std::int64_t n = count == 0 ? 0 : static_cast<std::int64_t>(count) - 1;
        const std::int64_t far = n * t.cell_size_mm - bias;
        const std::int32_t far32 = far > std::numeric_limits<std::int32_t>::max() ||
                                           far < std::numeric_limits<std::int32_t>::min()
                                       ? std::numeric_limits<std::int32_t>::max()
                                       : static_cast<std::int32_t>(far);
        // The bias taken off above is added back in unsigned arithmetic, where overflow wraps
        // instead of being undefined. For 5 samples, 1000 mm cells and a bias of 2000, far is 2000
        // and the extent 4000.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(far32) + static_cast<std::uint32_t>(bias));
    };
    return {axis(t.width, t.world_x_bias_mm), axis(t.height, t.world_y_bias_mm)};
}

}  // namespace zorv_assets
