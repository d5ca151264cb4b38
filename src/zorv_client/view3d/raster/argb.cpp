/*
 * Blends two packed colours one byte at a time in floating point.
 */
#include "zorv_client/view3d/raster/argb.hpp"

#include <initializer_list>

#include "zorv_client/view3d/raster/numeric.hpp"

namespace zorv_client::view3d {

std::uint32_t blend_argb_toward(std::uint32_t from, std::uint32_t to, float t) {
    if (!(t > 0.0f)) return from;  // below 0 (or NaN) clamps to 0
    if (t >= 1.0f) return to;
    std::uint32_t out = 0;
    for (unsigned shift : {24u, 16u, 8u, 0u}) {
        float c_from = static_cast<float>((from >> shift) & 0xFF);
        float c_to = static_cast<float>((to >> shift) & 0xFF);
        float product = (c_to - c_from) * t;
        float value = product + c_from;
        // For example, from 10 to 13 with t = 0.5 gives 1.5 + 10 = 11.5, stored as 12.
        out |= channel_from_float(value) << shift;
    }
    return out;
}

}  // namespace zorv_client::view3d
