// Airfield flattening plans: one pad per airfield, bounded by its own
// geometry, its layout's pad, its service slots and the structures nearest
// to it, snapped to whole grid cells. Bounds are 32-bit and wrap, as the
// simulation's copy of this rule does. The work grows with the fields, the
// structures and the pairs of them that count, not with their product.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_assets/nearest_points.hpp"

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

// The fields each construct counts for: those within reach of its anchor
// whose nearest field by the rule (the field itself, unless a strictly
// nearer one comes first; compared by field id) is the field itself. With
// T the fields at the least distance from the anchor and N the first of
// them, that is every field of T, and every field whose id is N's (the
// nearest of a field farther than T's is N). Each construct's anchor and
// children grow those fields' bounds, through the box around them.
void grow_by_nearest_constructs(const CanonicalWorldDefinition& definition, std::vector<Bounds>& bounds) {
    constexpr std::int64_t structure_reach_mm = 500'000;
    const auto& fields = definition.fields;
    if (fields.empty() || definition.constructs.empty()) return;
    std::vector<NearestPoints::Point> centres;
    centres.reserve(fields.size());
    for (const auto& field : fields) centres.push_back(field.center_mm);
    const NearestPoints nearest_fields(centres);
    // The fields of each id that more than one field has, in order.
    std::unordered_map<std::string_view, std::vector<std::uint32_t>> shared_ids;
    {
        std::unordered_map<std::string_view, std::vector<std::uint32_t>> by_id;
        for (std::uint32_t f = 0; f < fields.size(); ++f) by_id[fields[f].field_id].push_back(f);
        for (auto& [id, indices] : by_id)
            if (indices.size() > 1) shared_ids.emplace(id, std::move(indices));
    }
    std::vector<std::uint32_t> nearest;
    for (const auto& construct : definition.constructs) {
        const std::int32_t ax = construct.anchor_mm[0];
        const std::int32_t ay = construct.anchor_mm[1];
        Bounds box{ax, ax, ay, ay};
        for (const auto& child : construct.children)
            box.grow(wrap_add(ax, child.offset_mm[0]), wrap_add(ay, child.offset_mm[1]));
        const auto count_for = [&](std::uint32_t f) {
            const auto& centre = fields[f].center_mm;
            if (abs_diff32(ax, centre[0]) > structure_reach_mm || abs_diff32(ay, centre[1]) > structure_reach_mm) return;
            Bounds& b = bounds[f];
            b.grow(box.min_x, box.min_y);
            b.grow(box.max_x, box.max_y);
            b.extent = true;
        };
        nearest_fields.nearest({ax, ay}, nearest);
        for (const std::uint32_t f : nearest) count_for(f);
        if (const auto shared = shared_ids.find(fields[nearest.front()].field_id); shared != shared_ids.end())
            for (const std::uint32_t f : shared->second) count_for(f);
    }
}

}  // namespace

void CanonicalWorld::populate_field_flattening_plans(const WorldScaleContractDefinition* contract) {
    const auto& terrain = definition.terrain;
    const std::int32_t c = std::max(terrain.cell_size_mm, 1);
    std::optional<FieldLayoutIndex> layouts;
    if (contract && !contract->field_layout_assignments.empty()) layouts.emplace(*contract);

    std::vector<Bounds> bounds;
    bounds.reserve(definition.fields.size());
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

        if (layouts) {
            if (const auto* layout = layouts->find(field.field_id)) {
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
        bounds.push_back(b);
    }

    grow_by_nearest_constructs(definition, bounds);

    std::vector<FieldFlatteningPlan> plans;
    for (std::size_t f = 0; f < definition.fields.size(); ++f) {
        Bounds& b = bounds[f];
        if (!b.extent) continue;
        snap(b.min_x, b.max_x, c, terrain.world_x_bias_mm);
        snap(b.min_y, b.max_y, c, terrain.world_y_bias_mm);

        FieldFlatteningPlan plan;
        plan.reference_x_mm = definition.fields[f].center_mm[0];
        plan.reference_y_mm = definition.fields[f].center_mm[1];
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
