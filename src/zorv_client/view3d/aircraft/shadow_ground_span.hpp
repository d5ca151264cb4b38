// Which aircraft shadows can be passed over without laying them on the
// ground: a shadow's corners take their x and y from the aircraft and their
// height from the terrain under them. The terrain's heights under the box
// of those x and y are bounded from a coarse table of the world's heights;
// when the box with those heights lies wholly outside one plane of the
// view, every shadow triangle does, whatever the terrain under it, and the
// shadow is counted without asking the terrain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/projected_triangle.hpp"
#include "zorv_client/view3d/raster/vec3.hpp"
#include "zorv_client/view3d/terrain/terrain_caches.hpp"
#include "zorv_client/view3d/terrain/terrain_cell.hpp"

namespace zorv_assets {
struct CanonicalWorld;
}

namespace zorv_client::view3d {

// World x and y bounds.
struct GroundBox {
    float min_x, max_x, min_y, max_y;
};

// Drawn ground heights, lowest and highest.
struct GroundHeightSpan {
    float low = 0;
    float high = 0;
};

// Bounds of the drawn ground height (max(scale, 0) times the world's
// terrain height, 0 without a world or off its grid) under any box: the
// lowest and highest height samples of each block of 16 x 16 cells, and
// the reference heights of the flattening plans, which pull the ground
// toward them near their fields.
class GroundHeightBounds {
public:
    static GroundHeightBounds of(const zorv_assets::CanonicalWorld* world, float height_scale);

    // Heights every ground point with x and y in the box lies between,
    // widened by far more than the rounding of the terrain's
    // interpolation. None where they would not be finite numbers.
    std::optional<GroundHeightSpan> over(const GroundBox& box) const;

    static constexpr std::size_t block_cells = 16;

private:
    struct Pad {
        double min_x, max_x, min_y, max_y;  // where the plan's weight can be above 0
        float reference;                    // the natural height it pulls toward
    };
    float scale_ = 0;
    // Without a whole grid of samples every height is 0.
    std::optional<TerrainGrid> grid_;
    std::size_t blocks_across_ = 0;
    std::vector<float> block_low_, block_high_;
    std::vector<Pad> pads_;
};

// The bounds of the last world and height scale asked for, kept between
// frames (making them reads every height sample) and, like the terrain's
// caches, made again when the world's samples or plans are stored anew.
class GroundHeightBoundsCache {
public:
    const GroundHeightBounds& of(const zorv_assets::CanonicalWorld* world, float height_scale);

private:
    struct Key {
        bool has_world = false;
        TerrainWorldKey world;
        const void* plans = nullptr;
        std::size_t plan_count = 0;
        std::uint32_t scale_bits = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };
    std::optional<Key> key_;
    GroundHeightBounds bounds_;
};

// Whether every point with x and y in `box` and a height in `heights`
// lies outside one plane of the view (the near plane or a side plane of
// `slopes`), by a margin far wider than the rounding of the camera
// transform: then the classification of every shadow triangle there finds
// it outside. False where a value is not finite.
bool ground_box_outside_view(const Camera& camera, const FrustumSlopes& slopes, const GroundBox& box,
                             const GroundHeightSpan& heights);

}  // namespace zorv_client::view3d
