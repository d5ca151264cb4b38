/*
 * Keeps the layer's size and storage and writes solid or blended runs into it, in the own vector
 * or in lent memory, both reached through data() and size(). A span is first clipped to the layer
 * by fill_span, then blend_run skips, overwrites or blends it according to the colour's alpha, and
 * overwriting goes on to the fill loop chosen for the processor. column_block_rows stands apart:
 * it is arithmetic on a row stride and touches no pixels.
 */
#include "zorv_client/view3d/raster/soft_framebuffer.hpp"

#include <algorithm>
#include <array>

#include "zorv_client/view3d/raster/argb.hpp"

namespace zorv_client::view3d {

void SoftFramebuffer::resize(std::size_t new_width, std::size_t new_height) {
    if (new_width == width && new_height == height) return;
    lent_ = nullptr;
    pixels.resize(new_width * new_height, 0u);
    width = new_width;
    height = new_height;
}

void SoftFramebuffer::clear() { std::fill(data(), data() + size(), 0u); }

void SoftFramebuffer::end_loan(bool keep_pixels) {
    if (lent_ && keep_pixels) {
        // Gives the copy below exactly width x height pixels of room; whatever the vector held
        // before is overwritten.
        pixels.resize(width * height);
        std::copy(lent_, lent_ + width * height, pixels.begin());
    }
    lent_ = nullptr;
}

namespace {

template <class T>
inline void fill_loop(T* first, std::size_t count, T value) {
    for (std::size_t i = 0; i < count; ++i) first[i] = value;
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__AVX2__)
// Long fills (rows of pixels, strips of depth) are bound by the number of
// stores: with AVX2 a store takes eight values instead of four.
#pragma GCC push_options
#pragma GCC target("avx2")
void fill_loop_avx2(std::uint32_t* first, std::size_t count, std::uint32_t value) { fill_loop(first, count, value); }
void fill_loop_avx2(float* first, std::size_t count, float value) { fill_loop(first, count, value); }
#pragma GCC pop_options

template <class T>
void fill_dispatched(T* first, std::size_t count, T value) {
    // Asked at run time because this build does not assume AVX2: the wider loop would stop with an
    // illegal instruction on a processor without it.
    if (__builtin_cpu_supports("avx2")) fill_loop_avx2(first, count, value);
    else fill_loop(first, count, value);
}
#else
template <class T>
void fill_dispatched(T* first, std::size_t count, T value) {
    fill_loop(first, count, value);
}
#endif

}  // namespace

std::int64_t column_block_rows(std::size_t row_stride_bytes) {
    constexpr std::size_t line_bytes = 64, way_bytes = 4096, lines_per_set = 8;
    constexpr std::int64_t most = 256;
    std::array<std::size_t, way_bytes / line_bytes> in_set{};
    std::int64_t rows = 0;
    for (; rows < most; ++rows) {
        // A stride of 4096 bytes gives set 0 for every row, so the ninth row breaks the loop and 8
        // is returned. A stride of 5120 steps 16 sets at a time, uses four sets and returns 32.
        const std::size_t set = static_cast<std::size_t>(rows) * row_stride_bytes / line_bytes % in_set.size();
        if (++in_set[set] > lines_per_set) break;
    }
    return std::max<std::int64_t>(rows, 1);
}

void fill_values(std::uint32_t* first, std::size_t count, std::uint32_t value) { fill_dispatched(first, count, value); }
void fill_values(float* first, std::size_t count, float value) { fill_dispatched(first, count, value); }

void blend_run(std::uint32_t* first, std::size_t count, std::uint32_t colour) {
    std::uint32_t alpha = colour >> 24;
    if (alpha == 0) return;
    if (alpha == 255) {
        fill_values(first, count, colour);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) first[i] = blend_over_translucent(first[i], colour);
}

void SoftFramebuffer::fill_span(std::int32_t row, std::int32_t x0, std::int32_t x1, std::uint32_t colour) {
    if (x0 > x1 || x1 < 0 || row < 0) return;
    if (x0 >= 0 && static_cast<std::uint64_t>(x0) >= width) return;
    if (static_cast<std::uint64_t>(row) >= height || width == 0) return;
    // The tests above have ruled out a negative x1 and row, so these casts cannot wrap. With width
    // 10, x0 = -3 and x1 = 4 become 0 and 4, five pixels.
    std::uint64_t first = x0 < 0 ? 0 : static_cast<std::uint64_t>(x0);
    std::uint64_t last = std::min<std::uint64_t>(width - 1, static_cast<std::uint64_t>(x1));
    std::uint64_t start = static_cast<std::uint64_t>(row) * width + first;
    if (first > last || start + (last - first) >= size()) return;
    blend_run(data() + start, last - first + 1, colour);
}

}  // namespace zorv_client::view3d
