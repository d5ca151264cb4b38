// Texture updates for the canvases the tests and tools draw on, which keep their
// textures' 0xAARRGGBB pixels in memory: checked like the window library's
// canvas checks them, then copied row by row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zorv_client/common/canvas.hpp"
#include "zorv_client/common/texture_update.hpp"

namespace recording_canvas {

namespace canvas = zorv_client::canvas;

// Writes `area` (all of it when none) of a texture of `size` whose pixels
// are `texture` (row-major), from rows of `pitch_pixels` pixels.
inline canvas::Result write_texture_pixels(std::vector<std::uint32_t>& texture, canvas::Size size,
                                           std::optional<canvas::Rect> area, std::span<const std::uint32_t> source,
                                           std::size_t pitch_pixels) {
    auto r = canvas::texture_update_area(size, area, source.size(), pitch_pixels);
    if (!r) return std::unexpected(std::move(r.error()));
    for (std::size_t row = 0; row < static_cast<std::size_t>(r->h); ++row)
        for (std::size_t column = 0; column < static_cast<std::size_t>(r->w); ++column)
            texture[(static_cast<std::size_t>(r->y) + row) * size.width + static_cast<std::size_t>(r->x) + column] =
                source[row * pitch_pixels + column];
    return {};
}

}  // namespace recording_canvas
