#include "zorv_client/view3d/structures_effects/hangar_impostors.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "zorv_client/view3d/raster/argb.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/raster/screen_geometry.hpp"
#include "zorv_client/view3d/context/world_instance_rules.hpp"

namespace zorv_client::view3d {

namespace {


// ceil(factor * size) clamped to [lo, hi] (a NaN size gives lo).
std::int32_t size_step(float factor, float size, std::int32_t lo, std::int32_t hi) {
    // Saturates before the clamp, so a huge size cannot overflow the integer. With factor 0.35,
    // size 10 and limits 2 to 5 the product 3.5 becomes 4.
    return std::clamp(saturating_i32(std::ceil(factor * size)), lo, hi);
}

// The viewport's depth buffer and layer, seen from canvas pixels, with the
// shapes' slack test.
struct ShapeTarget {
    // Must stay declared before the pixel pointer, whose initializer reads it.
    SoftFramebuffer& layer;
    const ViewportRect& viewport;
    std::span<const float> depth;
    // The layer's pixels, looked up once for the shape's writes.
    std::uint32_t* pixels = layer.data();

    // False for an empty viewport or a depth buffer that does not cover it.
    bool usable() const {
        // Widened before multiplying, so a large viewport cannot wrap 32 bits and pass the size
        // test with too short a buffer.
        const std::size_t count = std::size_t{viewport.width} * viewport.height;
        return count != 0 && depth.size() >= count;
    }

    // The depth element of a canvas pixel, or none outside the viewport.
    const float* depth_at(std::int64_t x, std::int64_t y) const {
        const std::int64_t column = x - viewport.x;
        const std::int64_t row = y - viewport.y;
        // The bounds are tested in 64 bits with the sign kept; only then is it sound to convert to
        // an unsigned index.
        if (column < 0 || row < 0 || column >= viewport.width || row >= viewport.height) return nullptr;
        return &depth[static_cast<std::size_t>(row) * viewport.width + static_cast<std::size_t>(column)];
    }

    // Whether something drawn in the 5 x 5 block around the base is no more
    // than the slack in front of it.
    bool base_is_on_drawn_surface(const HangarImpostorProjection& p) const {
        for (std::int64_t y = std::int64_t{p.base_y} - 2; y <= std::int64_t{p.base_y} + 2; ++y) {
            for (std::int64_t x = std::int64_t{p.base_x} - 2; x <= std::int64_t{p.base_x} + 2; ++x) {
                const float* entry = depth_at(x, y);
                // Entries that are not finite do not count as a surface: an infinite depth would
                // otherwise accept a base at any distance. One matching pixel is enough, so a base
                // whose own pixel is hidden can still pass through a neighbour.
                if (entry != nullptr && std::isfinite(*entry) && p.base_depth <= *entry + impostor_depth_slack_mm)
                    return true;
            }
        }
        return false;
    }

    // Writes one pixel (0xAARRGGBB) when it lies inside the viewport and
    // no more than the slack behind the depth there.
    void write(std::int64_t x, std::int64_t y, float d, std::uint32_t argb) const {
        const float* entry = depth_at(x, y);
        // Written as a negated test so that a NaN depth draws nothing. An infinite entry does pass
        // here, unlike in the base test, so a shape standing on a surface may rise above it
        // against an undrawn background.
        if (entry == nullptr || !(d <= *entry + impostor_depth_slack_mm)) return;
        const std::size_t column = static_cast<std::size_t>(x - viewport.x);
        const std::size_t row = static_cast<std::size_t>(y - viewport.y);
        // The layer's size is held separately from the viewport's, so the write is bounded by
        // both.
        if (column >= layer.width || row >= layer.height) return;
        pixels[row * layer.width + column] = argb;
    }
};

// The position of step `i` of `n` from the base towards the top: x rounded
// half away from zero, the depth interpolated.
struct Interpolated {
    std::int64_t x;
    float depth;
};
Interpolated toward_top(const HangarImpostorProjection& p, std::int32_t i, std::int32_t n) {
    // Both painters pass an n from 2 to 8, so the division is never by zero. Step 0 gives the base
    // and step n exactly the top's x and depth, even when n is smaller than the distance in rows.
    const float f = std::min(static_cast<float>(i) / static_cast<float>(n), 1.0f);
    const float x = static_cast<float>(p.base_x) + static_cast<float>(p.top_x - std::int64_t{p.base_x}) * f;
    return {screen_coordinate(x), p.base_depth + (p.top_depth - p.base_depth) * f};
}

}  // namespace

std::uint32_t structure_damage_tint(std::uint32_t colour, std::uint16_t damage) {
    // The cap keeps the weight at 650 or less, so some of the original colour remains. Damage 350
    // gives 325: red 150 becomes (150 * 675 + 28 * 325 + 500) / 1000 = 110. At 700 and above it
    // becomes 71.
    const std::uint32_t w = std::min<std::uint32_t>(damage, 700) * 650 / 700;
    auto channel = [&](unsigned shift, std::uint32_t target) {
        const std::uint32_t c = (colour >> shift) & 0xFF;
        return std::min<std::uint32_t>((c * (1000 - w) + target * w + 500) / 1000, 255) << shift;
    };
    return (colour & 0xFF000000u) | channel(0, 28) | channel(8, 26) | channel(16, 24);
}

std::optional<HangarImpostorProjection> airfield_hangar_impostor_projection(const zorv_assets::CanonicalWorld* world,
                                                                            float height_scale, const Camera& camera,
                                                                            const assets::WorldModelInstance& instance,
                                                                            float projected_size) {
    const float ground = instance.position_mm[2] + world_instance_terrain_offset(world, height_scale, instance) +
                         world_instance_lift(instance);
    Vec3 base{instance.position_mm[0], instance.position_mm[1], ground};
    Vec3 top = world_instance_visual_center(world, height_scale, instance);
    // Without mesh bounds the base is the instance's own position on the ground and the top its
    // visual centre. With bounds, the box centre is turned by the yaw about the instance's origin:
    // an offset of (1000, 0) at a quarter turn becomes (0, 1000). Both ends then share one x and y
    // and differ only in height.
    if (auto box = mesh_local_bounds(instance)) {
        const float bx = (box->min.x + box->max.x) / 2.0f;
        const float by = (box->min.y + box->max.y) / 2.0f;
        const float c = std::cos(instance.yaw_rad);
        const float s = std::sin(instance.yaw_rad);
        base.x = instance.position_mm[0] + (bx * c - by * s);
        base.y = instance.position_mm[1] + (bx * s + by * c);
        top = {base.x, base.y, ground + box->max.z};
        base.z = ground + box->min.z;
    }
    const Vec3 base_camera = camera.to_camera_space(base);
    const Vec3 top_camera = camera.to_camera_space(top);
    // There is no clipping: one end nearer than the near plane drops the whole shape, before
    // either end is projected.
    if (base_camera.z < near_plane_mm || top_camera.z < near_plane_mm) return std::nullopt;
    const ScreenPoint2 base_screen = camera.project_camera_space(base_camera);
    const ScreenPoint2 top_screen = camera.project_camera_space(top_camera);
    return HangarImpostorProjection{screen_coordinate(base_screen.x), screen_coordinate(base_screen.y),
                                    screen_coordinate(top_screen.x),  screen_coordinate(top_screen.y),
                                    base_camera.z,                    top_camera.z,
                                    projected_size};
}

void raster_airfield_hangar_impostor(SoftFramebuffer& layer, const ViewportRect& viewport,
                                     const HangarImpostorProjection& p, ServiceSlotCondition condition,
                                     std::uint16_t damage, std::span<const float> depth) {
    const ShapeTarget target{layer, viewport, depth};
    if (!target.usable() || !target.base_is_on_drawn_surface(p)) return;
    const std::int32_t t = size_step(0.35f, p.projected_size, 2, 5);
    const std::int32_t u = size_step(0.25f, p.projected_size, 1, 4);
    const std::uint32_t colour = condition == ServiceSlotCondition::Damaged
                                     ? structure_damage_tint(hangar_impostor_colour, damage)
                                     : hangar_impostor_colour;
    // The colour has red in its low byte while the layer takes 0xAARRGGBB, so the tint comes first
    // and the swap last.
    const std::uint32_t argb = swap_red_blue(colour);
    const std::int64_t rise = std::llabs(std::int64_t{p.base_y} - p.top_y);
    // The bar has n + 1 rows, at least 2u + 1 and at most 9. Size 10 gives t = 4 and u = 3: a rise
    // of 3 rows is stretched to n = 6, and a rise of 20 is cut to n = 8.
    const std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(std::max<std::int64_t>(rise, 2 * u), 8));
    // Canvas rows grow downwards, so a top with the smaller y is above the base; equal rows count
    // as upward.
    const bool upward = p.top_y <= p.base_y;
    for (std::int32_t g = 0; g <= n; ++g) {
        const std::int64_t row = upward ? std::int64_t{p.base_y} - g : std::int64_t{p.base_y} + g;
        if (row < viewport.y || row >= std::int64_t{viewport.y} + viewport.height) continue;
        const Interpolated at = toward_top(p, g, n);
        // The last row is one pixel narrower on each side: with t = 4 the rows are 9 pixels wide
        // and the last one 7.
        const std::int32_t half = g == n ? t - 1 : t;
        for (std::int64_t x = at.x - half; x <= at.x + half; ++x) target.write(x, row, at.depth, argb);
    }
}

void raster_destroyed_hangar_outline(SoftFramebuffer& layer, const ViewportRect& viewport,
                                     const HangarImpostorProjection& p, std::span<const float> depth) {
    const ShapeTarget target{layer, viewport, depth};
    if (!target.usable() || !target.base_is_on_drawn_surface(p)) return;
    const std::int64_t step = p.base_y < p.top_y ? 1 : -1;
    const std::int32_t v = 2 * size_step(0.25f, p.projected_size, 1, 4);
    const std::int64_t rise = std::llabs(std::int64_t{p.base_y} - p.top_y);
    const std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(std::max<std::int64_t>(rise, v), 8));
    const std::int32_t half = size_step(0.35f, p.projected_size, 2, 5);
    auto row_inside = [&](std::int64_t row) {
        return row >= viewport.y && row < std::int64_t{viewport.y} + viewport.height;
    };
    // Red and blue are equal in this pixel value, so it needs no channel swap.
    const std::uint32_t argb = destroyed_hangar_outline_pixel;

    // Uses the limited height n rather than the projected top row, while x and depth there are
    // still those of the true top.
    const std::int64_t top_row = std::int64_t{p.base_y} + step * n;
    // One loop draws both horizontal edges; base pixels outside the viewport are refused by the
    // write itself. The other branch is for a top edge that is out of view while the base edge is
    // not.
    if (row_inside(top_row)) {
        for (std::int64_t c = -half; c <= half; ++c) {
            target.write(std::int64_t{p.top_x} + c, top_row, p.top_depth, argb);
            target.write(std::int64_t{p.base_x} + c, p.base_y, p.base_depth, argb);
        }
    } else if (row_inside(p.base_y)) {
        for (std::int64_t c = -half; c <= half; ++c) target.write(std::int64_t{p.base_x} + c, p.base_y, p.base_depth, argb);
    }
    // Rows 0 and n belong to the horizontal edges, so the sides fill only the rows between them.
    for (std::int32_t i = 1; i < n; ++i) {
        const Interpolated at = toward_top(p, i, n);
        const std::int64_t row = std::int64_t{p.base_y} + step * i;
        target.write(at.x - half, row, at.depth, argb);
        target.write(at.x + half, row, at.depth, argb);
    }
}

void raster_world_instance_screen_items(SoftFramebuffer& layer, const ViewportRect& viewport,
                                        std::span<const WorldInstanceScreenItem> items, std::span<const float> depth,
                                        std::int32_t line_width) {
    for (const WorldInstanceScreenItem& item : items) {
        if (const auto* impostor = std::get_if<HangarImpostorItem>(&item)) {
            raster_airfield_hangar_impostor(layer, viewport, impostor->projection, impostor->condition,
                                            impostor->damage, depth);
        } else if (const auto* outline = std::get_if<DestroyedHangarOutlineItem>(&item)) {
            raster_destroyed_hangar_outline(layer, viewport, outline->projection, depth);
        } else {
            // The point is the only alternative left. A new type in the variant needs a branch of
            // its own, because std::get throws on a mismatch.
            const auto& point = std::get<InstancePointItem>(item);
            // Widened and clamped, so a point at the right coordinate limit does not overflow; its
            // second point then falls on the first.
            const std::int32_t next_x = static_cast<std::int32_t>(
                std::clamp(std::int64_t{point.x} + 1, screen_coordinate_min, screen_coordinate_max));
            raster_depth_tested_point(layer, viewport, point.x, point.y, point.colour, depth, point.depth, line_width);
            raster_depth_tested_point(layer, viewport, next_x, point.y, point.colour, depth, point.depth, line_width);
        }
    }
}

}  // namespace zorv_client::view3d
