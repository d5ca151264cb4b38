// Pixel arithmetic of the tactical map: the canvas coordinate range, the
// map scale and centre, and the projection from world millimetres (x east,
// y north) to map pixels (y down).
#pragma once

#include <cstdint>

#include "zorv_client/common/canvas.hpp"
#include "zorv_protocol/world_runtime.hpp"

namespace zorv_client::map {

using canvas::Point;
using canvas::Rect;

// The coordinates the canvas accepts: -2^30 .. 2^30 - 1.
inline constexpr std::int64_t canvas_min = -(std::int64_t{1} << 30);
inline constexpr std::int64_t canvas_max = (std::int64_t{1} << 30) - 1;

constexpr std::int32_t clamp_coordinate(std::int64_t v) {
    return static_cast<std::int32_t>(v < canvas_min ? canvas_min : v > canvas_max ? canvas_max : v);
}
constexpr Point clamped_point(std::int64_t x, std::int64_t y) { return {clamp_coordinate(x), clamp_coordinate(y)}; }

// 32-bit arithmetic that stops at the signed limits.
std::int32_t saturating_add(std::int32_t a, std::int32_t b);
std::int32_t saturating_sub(std::int32_t a, std::int32_t b);
std::int32_t saturating_mul(std::int32_t a, std::int32_t b);

// World millimetres per map pixel for a viewport of `width` x `height`
// pixels at a zoom level (1 to 4; 0 counts as 1 and levels past 4 as 4):
// 24 km across the viewport, or enough to show every airfield with a margin
// or the whole terrain, halved per zoom step down to a 4.8 km floor.
std::int32_t map_scale(std::int32_t width, std::int32_t height, std::uint8_t zoom_level,
                       const zorv_protocol::WorldRuntimeSnapshot& world);

struct WorldPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend constexpr bool operator==(WorldPoint, WorldPoint) = default;
};

// The map centre without the player's aircraft: the mean airfield centre,
// else the middle of the terrain bounds.
WorldPoint map_centre_without_aircraft(const zorv_protocol::WorldRuntimeSnapshot& world);

// A viewport showing `centre` at its middle, `scale` millimetres per pixel.
struct MapProjection {
    Rect viewport;
    WorldPoint centre;
    std::int32_t scale = 1;

    // The map pixel of a world point, clamped to the canvas range.
    Point to_pixel(std::int64_t world_x, std::int64_t world_y) const;
    std::int32_t centre_x() const { return viewport.x + viewport.w / 2; }
    std::int32_t centre_y() const { return viewport.y + viewport.h / 2; }
};

}  // namespace zorv_client::map
