// Airfield flattening plans: one pad per airfield, bounded by its own
// geometry, its layout's pad, its service slots and the structures nearest
// to it, snapped to whole grid cells. Bounds are 32-bit and wrap, as the
// simulation's copy of this rule does.
#include <algorithm>
#include <cstdint>

#include "zorv_assets/canonical_world.hpp"

namespace zorv_assets {

namespace {

std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t wrap_sub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

struct Bounds {
    std::int32_t min_x, max_x, min_y, max_y;
    bool extent = false;
    void grow(std::int32_t px, std::int32_t py) {
        min_x = std::min(min_x, px);
        max_x = std::max(max_x, px);
        min_y = std::min(min_y, py);
        max_y = std::max(max_y, py);
    }
};

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
std::int64_t ceil_div(std::int64_t a, std::int64_t b) { return -floor_div(-a, b); }

// Moves [lo, hi] to whole cells of size c: the lower bound down to the edge
// of the first cell whose upper edge lies at least c/3 above it, the upper
// bound to the far edge of the last cell whose lower edge lies at least c/3
// below it; unchanged when no cell is left.
void snap(std::int32_t& lo_bound, std::int32_t& hi_bound, std::int32_t c, std::int32_t bias) {
    if (hi_bound <= lo_bound) return;
    const std::int64_t t = c / 3;
    const std::int64_t lo = ceil_div(static_cast<std::int64_t>(lo_bound) + bias + t, c) - 1;
    const std::int64_t hi = floor_div(static_cast<std::int64_t>(hi_bound) + bias - t, c);
    if (hi < lo) return;
    lo_bound = static_cast<std::int32_t>(lo * c - bias);
    hi_bound = static_cast<std::int32_t>((hi + 1) * c - bias);
}

std::int64_t abs_diff32(std::int32_t a, std::int32_t b) {
    std::int64_t d = wrap_sub(a, b);
    return d < 0 ? -d : d;
}

}  // namespace

void CanonicalWorld::populate_field_flattening_plans(const WorldScaleContractDefinition* contract) {
    constexpr std::int64_t structure_reach_mm = 500'000;
    const auto& terrain = definition.terrain;
    const std::int32_t c = std::max(terrain.cell_size_mm, 1);
    std::vector<FieldFlatteningPlan> plans;
    for (const auto& field : definition.fields) {
        const std::int32_t cx = field.center_mm[0];
        const std::int32_t cy = field.center_mm[1];
        Bounds b{cx, cx, cy, cy};

        if (field.rectangle_min_mm && field.rectangle_size_mm) {
            const auto [mx, my] = *field.rectangle_min_mm;
            const auto [sx, sy] = *field.rectangle_size_mm;
            if (sx >= 1 && sy >= 1) {
                b.grow(mx, my);
                b.grow(wrap_add(mx, sx), wrap_add(my, sy));
                b.extent = true;
            }
        } else if (field.detail_half_extents_mm) {
            const auto [hx, hy] = *field.detail_half_extents_mm;
            if (hx >= 1 && hy >= 1) {
                b.grow(wrap_sub(cx, hx), wrap_sub(cy, hy));
                b.grow(wrap_add(cx, hx), wrap_add(cy, hy));
                b.extent = true;
            }
        }

        if (contract && !contract->field_layout_assignments.empty()) {
            if (const auto* layout = find_field_layout(*contract, field.field_id)) {
                const auto [px, py] = layout->field_pad_size_mm;
                if (px >= 1 && py >= 1) {
                    b.grow(wrap_sub(cx, px / 2), wrap_sub(cy, py / 2));
                    b.grow(wrap_add(cx, px / 2), wrap_add(cy, py / 2));
                    b.extent = true;
                }
            }
        }

        for (const auto& slot : field.service_slots) {
            b.grow(wrap_add(cx, slot.offset_mm[0]), wrap_add(cy, slot.offset_mm[1]));
            b.extent = true;
        }

        for (const auto& construct : definition.constructs) {
            const std::int32_t ax = construct.anchor_mm[0];
            const std::int32_t ay = construct.anchor_mm[1];
            if (abs_diff32(ax, cx) > structure_reach_mm || abs_diff32(ay, cy) > structure_reach_mm) continue;
            auto distance = [&](const WorldFieldDefinition& f) {
                const __int128 dx = static_cast<std::int64_t>(ax) - f.center_mm[0];
                const __int128 dy = static_cast<std::int64_t>(ay) - f.center_mm[1];
                return dx * dx + dy * dy;
            };
            const WorldFieldDefinition* nearest = &field;
            __int128 best = distance(field);
            for (const auto& other : definition.fields) {
                __int128 d = distance(other);
                if (d < best) {
                    best = d;
                    nearest = &other;
                }
            }
            if (nearest->field_id != field.field_id) continue;
            b.grow(ax, ay);
            for (const auto& child : construct.children)
                b.grow(wrap_add(ax, child.offset_mm[0]), wrap_add(ay, child.offset_mm[1]));
            b.extent = true;
        }

        if (!b.extent) continue;
        snap(b.min_x, b.max_x, c, terrain.world_x_bias_mm);
        snap(b.min_y, b.max_y, c, terrain.world_y_bias_mm);

        FieldFlatteningPlan plan;
        plan.reference_x_mm = cx;
        plan.reference_y_mm = cy;
        plan.center_x_mm = wrap_add(b.min_x, b.max_x) / 2;
        plan.center_y_mm = wrap_add(b.min_y, b.max_y) / 2;
        plan.half_extent_x_mm = std::max(wrap_sub(b.max_x, b.min_x) / 2, 1);
        plan.half_extent_y_mm = std::max(wrap_sub(b.max_y, b.min_y) / 2, 1);
        plan.falloff_mm = static_cast<std::int32_t>(static_cast<std::uint32_t>(c) * 3u);
        plans.push_back(plan);
    }
    field_flattening_plans = std::move(plans);
}

}  // namespace zorv_assets
