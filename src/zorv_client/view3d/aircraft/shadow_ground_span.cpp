#include "zorv_client/view3d/aircraft/shadow_ground_span.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "zorv_assets/canonical_world.hpp"

namespace zorv_client::view3d {

GroundHeightBounds GroundHeightBounds::of(const zorv_assets::CanonicalWorld* world, float height_scale) {
    GroundHeightBounds bounds;
    bounds.scale_ = std::max(height_scale, 0.0f);
    if (world == nullptr) return bounds;
    const TerrainGrid grid = TerrainGrid::of(*world);
    const std::size_t w = grid.width, h = grid.height;
    // The world's queries give 0 everywhere without a whole grid.
    if (w < 2 || h < 2 || grid.cell_size_mm < 1 || world->height_samples.size() < w * h) return bounds;
    bounds.grid_ = grid;
    // Block (i, j) holds cells i * 16 .. i * 16 + 15 across, whose heights
    // come from samples i * 16 .. i * 16 + 16.
    bounds.blocks_across_ = (w - 2) / block_cells + 1;
    const std::size_t blocks_down = (h - 2) / block_cells + 1;
    bounds.block_low_.assign(bounds.blocks_across_ * blocks_down, 0.0f);
    bounds.block_high_.assign(bounds.blocks_across_ * blocks_down, 0.0f);
    for (std::size_t by = 0; by < blocks_down; ++by) {
        for (std::size_t bx = 0; bx < bounds.blocks_across_; ++bx) {
            float low = static_cast<float>(world->height_samples[by * block_cells * w + bx * block_cells]);
            float high = low;
            for (std::size_t y = by * block_cells; y <= std::min(by * block_cells + block_cells, h - 1); ++y) {
                for (std::size_t x = bx * block_cells; x <= std::min(bx * block_cells + block_cells, w - 1); ++x) {
                    const float sample = static_cast<float>(world->height_samples[y * w + x]);
                    low = std::min(low, sample);
                    high = std::max(high, sample);
                }
            }
            bounds.block_low_[by * bounds.blocks_across_ + bx] = low;
            bounds.block_high_[by * bounds.blocks_across_ + bx] = high;
        }
    }
    for (const zorv_assets::FieldFlatteningPlan& plan : world->field_flattening_plans) {
        // A plan weighs in where a point is nearer its rectangle than the
        // falloff (inside it, without a falloff).
        if (plan.half_extent_x_mm < 1 || plan.half_extent_y_mm < 1) continue;
        const double reach_x = static_cast<double>(plan.half_extent_x_mm) + std::max(plan.falloff_mm, 0);
        const double reach_y = static_cast<double>(plan.half_extent_y_mm) + std::max(plan.falloff_mm, 0);
        const double slack_x = 1e-4 * (std::fabs(static_cast<double>(plan.center_x_mm)) + reach_x) + 16.0;
        const double slack_y = 1e-4 * (std::fabs(static_cast<double>(plan.center_y_mm)) + reach_y) + 16.0;
        bounds.pads_.push_back({plan.center_x_mm - reach_x - slack_x, plan.center_x_mm + reach_x + slack_x,
                                plan.center_y_mm - reach_y - slack_y, plan.center_y_mm + reach_y + slack_y,
                                world->natural_terrain_height_mm_at(static_cast<float>(plan.reference_x_mm),
                                                                    static_cast<float>(plan.reference_y_mm))});
    }
    return bounds;
}

std::optional<GroundHeightSpan> GroundHeightBounds::over(const GroundBox& box) const {
    if (!std::isfinite(box.min_x) || !std::isfinite(box.max_x) || !std::isfinite(box.min_y) ||
        !std::isfinite(box.max_y))
        return std::nullopt;
    // Off the grid, and everywhere without one, the height is 0.
    float low = 0.0f, high = 0.0f;
    if (grid_) {
        // The cells the box can reach, one more on each side for the
        // rounding of the world's own cell lookup.
        const TerrainGrid& grid = *grid_;
        const double cell = grid.cell_size_mm;
        const double first_column = std::floor((box.min_x + grid.x_bias_mm) / cell) - 1.0;
        const double last_column = std::floor((box.max_x + grid.x_bias_mm) / cell) + 1.0;
        const double first_row = std::floor((box.min_y + grid.y_bias_mm) / cell) - 1.0;
        const double last_row = std::floor((box.max_y + grid.y_bias_mm) / cell) + 1.0;
        const double last_cell_column = static_cast<double>(grid.cells_across() - 1);
        const double last_cell_row = static_cast<double>(grid.cells_down() - 1);
        const bool within_grid =
            first_column >= 0 && first_row >= 0 && last_column <= last_cell_column && last_row <= last_cell_row;
        const bool reaches_grid =
            last_column >= 0 && last_row >= 0 && first_column <= last_cell_column && first_row <= last_cell_row;
        if (within_grid) {
            low = std::numeric_limits<float>::infinity();
            high = -std::numeric_limits<float>::infinity();
        }
        if (reaches_grid) {
            const auto block_of = [](double cell, double last) {
                return static_cast<std::size_t>(std::clamp(cell, 0.0, last)) / block_cells;
            };
            for (std::size_t by = block_of(first_row, last_cell_row); by <= block_of(last_row, last_cell_row); ++by) {
                for (std::size_t bx = block_of(first_column, last_cell_column);
                     bx <= block_of(last_column, last_cell_column); ++bx) {
                    low = std::min(low, block_low_[by * blocks_across_ + bx]);
                    high = std::max(high, block_high_[by * blocks_across_ + bx]);
                }
            }
        }
        // Near a field the ground is pulled toward the plan's reference.
        for (const Pad& pad : pads_) {
            if (box.max_x < pad.min_x || box.min_x > pad.max_x || box.max_y < pad.min_y || box.min_y > pad.max_y)
                continue;
            low = std::min(low, pad.reference);
            high = std::max(high, pad.reference);
        }
    }
    // Interpolated and flattened heights lie between those but for a few
    // roundings each of a millionth or less.
    const float slack = 1e-4f * std::max(std::fabs(low), std::fabs(high)) + 1.0f;
    // Scaling by a factor of at least 0 keeps the order of the heights.
    const GroundHeightSpan span{scale_ * (low - slack), scale_ * (high + slack)};
    if (!std::isfinite(span.low) || !std::isfinite(span.high)) return std::nullopt;
    return span;
}

const GroundHeightBounds& GroundHeightBoundsCache::of(const zorv_assets::CanonicalWorld* world, float height_scale) {
    Key key;
    key.scale_bits = std::bit_cast<std::uint32_t>(height_scale);
    if (world != nullptr) {
        key.has_world = true;
        key.world = TerrainWorldKey::of(*world);
        key.plans = world->field_flattening_plans.data();
        key.plan_count = world->field_flattening_plans.size();
    }
    if (key_ != key) {
        key_ = key;
        bounds_ = GroundHeightBounds::of(world, height_scale);
    }
    return bounds_;
}

bool ground_box_outside_view(const Camera& camera, const FrustumSlopes& slopes, const GroundBox& box,
                             const GroundHeightSpan& heights) {
    // Per plane (near, left, right, bottom, top), whether every corner lies
    // outside it by the margin.
    bool outside[5] = {true, true, true, true, true};
    const double e = slopes.e, f = slopes.f;
    const Vec3 eye = camera.position;
    for (const float x : {box.min_x, box.max_x}) {
        for (const float y : {box.min_y, box.max_y}) {
            for (const float z : {heights.low, heights.high}) {
                const Vec3 c = camera.to_camera_space({x, y, z});
                const double values[5] = {double{c.z} - near_plane_mm, c.x + e * c.z, -c.x + e * c.z,
                                          c.y + f * c.z, -c.y + f * c.z};
                // The camera transform rounds relative to the coordinates
                // it subtracts and to the offsets it sums; each margin is
                // thousands of times that.
                const double margin = 1e-4 * (std::fabs(c.x) + std::fabs(c.y) + (1.0 + e + f) * std::fabs(c.z)) +
                                      1e-4 * (std::fabs(x) + std::fabs(y) + std::fabs(z) + std::fabs(eye.x) +
                                              std::fabs(eye.y) + std::fabs(eye.z)) +
                                      1.0;
                for (int plane = 0; plane < 5; ++plane) {
                    if (!std::isfinite(values[plane]) || !std::isfinite(margin)) return false;
                    outside[plane] = outside[plane] && values[plane] < -margin;
                }
            }
        }
    }
    return std::ranges::any_of(outside, [](bool b) { return b; });
}

}  // namespace zorv_client::view3d
