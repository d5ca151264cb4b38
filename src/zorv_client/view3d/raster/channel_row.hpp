// The colour channels of a per-vertex coloured triangle along one pixel
// row: the channel plane a x + c, rounded once (a fused multiply-add) at
// each pixel centre x = column + 0.5, then rounded to 0..255.
#pragma once

#include <cstdint>

namespace zorv_client::view3d {

// colour[i] |= the channel value at column first + i, shifted left by
// `shift`, for i < count (count >= 1).
void or_channel_row(float slope, float offset, std::int32_t first, std::int32_t count, unsigned shift,
                    std::uint32_t* colour);

// The same values without the processor's fused multiply-add instruction,
// as on a processor without one; or_channel_row uses it there.
void or_channel_row_without_fma_instruction(float slope, float offset, std::int32_t first, std::int32_t count,
                                            unsigned shift, std::uint32_t* colour);

}  // namespace zorv_client::view3d
