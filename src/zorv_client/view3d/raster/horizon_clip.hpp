// The flat-horizon row clip of the terrain rasteriser: the screen line along
// which view rays are horizontal. Rows of a terrain triangle that lie wholly
// on the sky side of it need not be scanned.
#pragma once

#include <cstdint>
#include <optional>

#include "zorv_client/common/environment.hpp"
#include "zorv_client/view3d/raster/camera.hpp"

namespace zorv_client::view3d {

struct RowRange {
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::uint32_t rows_skipped = 0;
    friend bool operator==(const RowRange&, const RowRange&) = default;
};

struct TerrainHorizonClip {
    float center_x = 0;
    float center_y = 0;
    float x_coef = 0;
    float y_coef = 0;
    float base = 0;
    std::int32_t margin_px = 0;

    // From the camera; the margin from ZORV_TERRAIN_HORIZON_CLIP_MARGIN_PX
    // (default 24, clamped to 0..256, rounded), read on every call.
    static TerrainHorizonClip from_camera(const Camera& camera, const Environment& env);

    // The vertical component of the view ray through screen point (x, y):
    // above 0 is the sky side.
    float value_at(float x, float y) const { return base + x_coef * (x - center_x) + y_coef * (y - center_y); }

    // The rows of a triangle (rows and columns inclusive) that can hold a
    // ground pixel, or none when no row can.
    std::optional<RowRange> clip_triangle_y_range(std::int32_t viewport_x, std::int32_t viewport_width,
                                                  std::int32_t row_min, std::int32_t row_max, std::int32_t col_min,
                                                  std::int32_t col_max) const;

    friend bool operator==(const TerrainHorizonClip&, const TerrainHorizonClip&) = default;
};

// The margin setting's value from the variable's text (none: unset).
std::int32_t horizon_clip_margin_from_text(std::optional<std::string_view> text);

}  // namespace zorv_client::view3d
