// The 3D viewport on the canvas, in canvas pixels.
#pragma once

#include <cstdint>

namespace zorv_client::view3d {

struct ViewportRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const ViewportRect&, const ViewportRect&) = default;
};

}  // namespace zorv_client::view3d
