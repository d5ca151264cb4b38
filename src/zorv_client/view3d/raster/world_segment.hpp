// A line in the world that a depth-tested or flat segment pass draws.
#pragma once

#include <cstdint>

#include "zorv_client/view3d/raster/vec3.hpp"

namespace zorv_client::view3d {

struct WorldSegment {
    Vec3 start;
    Vec3 end;
    std::uint32_t colour = 0;  // red in the low byte, then green, blue, alpha
    friend bool operator==(const WorldSegment&, const WorldSegment&) = default;
};

}  // namespace zorv_client::view3d
