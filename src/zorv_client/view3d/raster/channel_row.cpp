#include "zorv_client/view3d/raster/channel_row.hpp"

#include <cmath>

#include "zorv_client/view3d/raster/exact_float.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"

namespace zorv_client::view3d {

namespace {

float pixel_centre(std::int32_t column) { return static_cast<float>(column) + 0.5f; }

#if defined(__x86_64__) && !defined(__FMA__)
// The build targets x86-64 processors without the fused multiply-add
// instruction, where fused_multiply_add emulates it with a dozen double
// operations. Most processors have it, though (with AVX2): this copy of the
// loop is compiled for them and chosen at run time. std::fma becomes the
// instruction here, which rounds once exactly as the emulation does, so
// both copies give the same values.
[[gnu::target("avx2,fma")]] void or_values_with_fma_instruction(float slope, float offset, std::int32_t first,
                                                                 std::int32_t count, unsigned shift,
                                                                 std::uint32_t* colour) {
    for (std::int32_t i = 0; i < count; ++i)
        colour[i] |= channel_from_float(std::fma(slope, pixel_centre(first + i), offset)) << shift;
}

bool has_fma_instruction() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }
#endif

}  // namespace

void or_channel_row_without_fma_instruction(float slope, float offset, std::int32_t first, std::int32_t count,
                                            unsigned shift, std::uint32_t* colour) {
    auto value = [&](std::int32_t i) {
        return channel_from_float(fused_multiply_add(slope, pixel_centre(first + i), offset));
    };
    // Along a row the value is monotonic in the column (the product, the
    // sum, its rounding and the rounding to 0..255 each are), so it is a
    // staircase: its steps are found by comparing the ends and bisecting, a
    // few emulated multiply-adds per step instead of one per pixel. Where
    // it changes more than once per 8 pixels, pixel by pixel is cheaper;
    // planes that are not finite are not known to be monotonic and are
    // worked pixel by pixel too.
    const std::uint32_t first_value = value(0), last_value = value(count - 1);
    const std::uint32_t levels = first_value > last_value ? first_value - last_value : last_value - first_value;
    if (!std::isfinite(slope) || !std::isfinite(offset) || levels * 8 > static_cast<std::uint32_t>(count)) {
        for (std::int32_t i = 0; i < count; ++i) colour[i] |= value(i) << shift;
        return;
    }
    for (std::int32_t i = 0; i < count;) {
        const std::uint32_t v = i == 0 ? first_value : value(i);
        std::int32_t end = count - 1;  // the step's last pixel
        if (v != last_value) {
            std::int32_t lo = i, hi = count - 1;  // value(lo) == v, value(hi) != v
            while (hi - lo > 1) {
                const std::int32_t mid = lo + (hi - lo) / 2;
                (value(mid) == v ? lo : hi) = mid;
            }
            end = lo;
        }
        for (std::int32_t j = i; j <= end; ++j) colour[j] |= v << shift;
        i = end + 1;
    }
}

void or_channel_row(float slope, float offset, std::int32_t first, std::int32_t count, unsigned shift,
                    std::uint32_t* colour) {
    if (slope == 0.0f) {
        // a * x + c with a = 0 is c exactly, at every pixel.
        const std::uint32_t value = channel_from_float(offset) << shift;
        for (std::int32_t i = 0; i < count; ++i) colour[i] |= value;
        return;
    }
#if defined(__x86_64__) && !defined(__FMA__)
    if (has_fma_instruction()) {
        or_values_with_fma_instruction(slope, offset, first, count, shift, colour);
        return;
    }
#elif defined(__aarch64__) || defined(__FMA__)
    // fused_multiply_add is the instruction here.
    for (std::int32_t i = 0; i < count; ++i)
        colour[i] |= channel_from_float(fused_multiply_add(slope, pixel_centre(first + i), offset)) << shift;
    return;
#endif
    or_channel_row_without_fma_instruction(slope, offset, first, count, shift, colour);
}

}  // namespace zorv_client::view3d
