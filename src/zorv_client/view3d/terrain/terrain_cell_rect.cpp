/*
 * Turns a position and radius in millimetres into a square of terrain cells clamped to the world,
 * plus solid and outer radii counted in cells.
 */
#include "zorv_client/view3d/terrain/terrain_cell_rect.hpp"

#include <algorithm>
#include <cmath>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/raster/view_env.hpp"

namespace zorv_client::view3d {

float terrain_solid_radius_fraction(const Environment& env) {
    return env_f32_clamped(env, "ZORV_TERRAIN_SOLID_RADIUS_FRACTION", 0.8f, 0.0f, 1.0f);
}

std::optional<TerrainCellRect> terrain_cell_rect_for_radius_mm(const zorv_assets::CanonicalWorld& world, float x_mm,
                                                               float y_mm, float radius_mm, float solid_fraction) {
    const auto& t = world.definition.terrain;
    // A cell needs two neighbouring samples per axis; with fewer, the unsigned minus 2 below would
    // wrap.
    if (t.width < 2 || t.height < 2 || t.cell_size_mm < 1) return std::nullopt;
    const float cell = static_cast<float>(t.cell_size_mm);
    TerrainCellRect r;
    if (std::isfinite(radius_mm)) {
        // Rounds up so a partly reached cell counts: 2500 mm over 1000 mm cells gives 3, and a 0.8
        // fraction then makes the solid radius round(2.4) = 2.
        r.radius = std::max(saturating_i32(std::ceil(radius_mm / cell)), 0);
        if (r.radius >= 1) {
            r.solid_radius =
                std::clamp(saturating_i32(std::round(solid_fraction * static_cast<float>(r.radius))), 0, r.radius);
        }
    }
    auto centre = [cell](float position, std::int32_t bias, std::uint32_t samples) {
        const double c = std::floor(static_cast<double>((position + static_cast<float>(bias)) / cell));
        const double last = static_cast<double>(samples - 2);
        // Negated so that NaN also lands on cell 0 instead of reaching the integer cast.
        if (!(c > 0.0)) return std::size_t{0};
        return static_cast<std::size_t>(std::min(c, last));
    };
    r.center_x = centre(x_mm, t.world_x_bias_mm, t.width);
    r.center_y = centre(y_mm, t.world_y_bias_mm, t.height);
    const std::size_t radius = static_cast<std::size_t>(r.radius);
    // Compared before subtracting, since the unsigned difference would wrap near the low edge.
    r.min_x = r.center_x > radius ? r.center_x - radius : 0;
    r.max_x = std::min<std::size_t>(r.center_x + radius, t.width - 2);
    r.min_y = r.center_y > radius ? r.center_y - radius : 0;
    r.max_y = std::min<std::size_t>(r.center_y + radius, t.height - 2);
    auto three_halves = [](std::int32_t v) {
        // Tripled in 64 bits so a huge radius cannot overflow; halves are dropped, so 3 gives 4.
        return static_cast<std::int32_t>(std::min<std::int64_t>(3 * static_cast<std::int64_t>(v) / 2, 0x7FFFFFFF));
    };
    r.outer_radius = three_halves(r.radius);
    r.solid_outer_radius = three_halves(r.solid_radius);
    return r;
}

}  // namespace zorv_client::view3d
