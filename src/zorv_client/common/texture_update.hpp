// The checks of a canvas texture update, shared by every canvas so that they
// all refuse the same calls with the same text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "zorv_client/common/canvas.hpp"

namespace zorv_client::canvas {

// The area an update_texture call writes: `area`, or the whole texture when
// none, checked to lie inside a texture of `texture` size and to be covered
// by `pixel_count` pixels in rows of `pitch_pixels`.
inline std::expected<Rect, std::string> texture_update_area(Size texture, std::optional<Rect> area,
                                                            std::size_t pixel_count, std::size_t pitch_pixels) {
    const auto width = static_cast<std::int64_t>(texture.width);
    const auto height = static_cast<std::int64_t>(texture.height);
    const Rect r = area.value_or(Rect{0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)});
    if (r.x < 0 || r.y < 0 || r.w <= 0 || r.h <= 0 || r.x + std::int64_t{r.w} > width ||
        r.y + std::int64_t{r.h} > height)
        return std::unexpected("texture update area outside the texture");
    const auto columns = static_cast<std::size_t>(r.w);
    const auto rows = static_cast<std::size_t>(r.h);
    if (pitch_pixels < columns || pixel_count < pitch_pixels * (rows - 1) + columns)
        return std::unexpected("texture update given too few pixels");
    return r;
}

}  // namespace zorv_client::canvas
