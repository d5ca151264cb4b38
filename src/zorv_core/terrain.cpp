/*
 * Gives the ground height in whole millimetres at a world position: the height samples are read
 * first, then the strongest flattening pad blends that height towards the one at its reference
 * point. Grids of at least 2 by 2 samples are split into triangles and read 0 outside; thinner
 * ones are interpolated along a line and hold their edge values. Float results are saturated when
 * they become integers.
 */
#include "zorv_core/terrain.hpp"

#include <algorithm>
#include <cmath>

namespace zorv_core {

namespace {

// f32 to an unsigned index: NaN and negatives give 0, values past the range
// give the maximum.
std::uint64_t f32_to_u64_saturating(float v) {
    // Written as a negated test because NaN fails every comparison and must end here too; casting
    // it or a value past the range would be undefined.
    if (!(v > 0.0f)) return 0;
    if (v >= 18446744073709551616.0f) return UINT64_MAX;
    return static_cast<std::uint64_t>(v);
}

std::int32_t round_f32_to_i32(float v) {
    if (std::isnan(v)) return 0;
    const float r = std::round(v);  // halves away from zero
    if (r >= 2147483648.0f) return kI32Max;
    if (r <= -2147483648.0f) return kI32Min;
    return static_cast<std::int32_t>(r);
}

// Overflow gives UINT64_MAX, which the bounds test in sample_line rejects, instead of a wrapped
// index that could hit a real sample.
std::uint64_t sat_index(std::uint64_t row, std::uint64_t width, std::uint64_t col) {
    std::uint64_t product = 0;
    std::uint64_t sum = 0;
    if (__builtin_mul_overflow(row, width, &product)) return UINT64_MAX;
    if (__builtin_add_overflow(product, col, &sum)) return UINT64_MAX;
    return sum;
}

// NaN stays NaN, as with the comparisons written out.
float clamp_f32(float v, float lo, float hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

// Needs at least 2 samples each way, or width - 2 and height - 2 would wrap.
float sample_regular_grid(const WorldTerrain& t, float s, float gx, float gy) {
    const auto width = static_cast<std::uint64_t>(t.width);
    const auto height = static_cast<std::uint64_t>(t.height);
    if (gy > static_cast<float>(t.height - 1) * s) return 0.0f;
    if (gx > static_cast<float>(t.width - 1) * s) return 0.0f;
    if (gx < 0.0f || gy < 0.0f) return 0.0f;
    // NaN gets past the comparisons above, all of which are false for it.
    if (std::isnan(gx) || std::isnan(gy)) return 0.0f;

    const std::uint64_t ix = f32_to_u64_saturating(std::floor(gx / s));
    const std::uint64_t iy = f32_to_u64_saturating(std::floor(gy / s));
    const std::uint64_t col = std::min(ix, width - 2);
    const std::uint64_t row = std::min(iy, height - 2);
    // On the far edge the last cell is used at full width: with 5 columns and s = 1,000, gx =
    // 4,000 gives ix 4, col 3 and lx 1,000, hence the last column's height.
    const float lx = ix < width - 1 ? gx - s * static_cast<float>(col) : s;
    const float ly = iy < height - 1 ? gy - s * static_cast<float>(row) : s;

    const std::uint64_t count = t.height_samples.size();
    if (count < width * height) return 0.0f;
    const std::uint64_t i00 = row * width + col;
    const std::uint64_t i10 = i00 + 1;
    const std::uint64_t i01 = i00 + width;
    const std::uint64_t i11 = i01 + 1;
    if (i00 >= count || i10 >= count || i01 >= count || i11 >= count) return 0.0f;

    const auto h00 = static_cast<float>(t.height_samples[i00]);
    const auto h10 = static_cast<float>(t.height_samples[i10]);
    const auto h01 = static_cast<float>(t.height_samples[i01]);
    const auto h11 = static_cast<float>(t.height_samples[i11]);
    const float k = 1.0f / s;

    // The selector picks the diagonal that splits the cell; cells without an entry use the one
    // from h00 to h11. With s = 1,000, h00 0, h10 100, h01 200, h11 400 and a point at lx 500, ly
    // 250, that split gives 50 + 75 = 125, the other 50 + 50 = 100.
    const bool anti_diagonal = i00 < t.diagonal_selector.size() && t.diagonal_selector[i00] != 0;
    if (anti_diagonal) {
        if (lx + ly <= s) {
            return h00 + lx * (k * (h10 - h00)) + ly * (k * (h01 - h00));
        }
        return h01 + lx * (k * (h11 - h01)) + (s - ly) * (k * (h10 - h11));
    }
    if (ly < lx) {
        return h00 + lx * (k * (h10 - h00)) + ly * (k * (h11 - h10));
    }
    return h00 + lx * (k * (h11 - h01)) + ly * (k * (h01 - h00));
}

// For grids one sample wide or high, where ix1 or iy1 falls back on the same sample and that axis
// drops out. Past the ends the fractions clamp, so the nearest edge sample holds.
float sample_line(const WorldTerrain& t, float s, float gx, float gy) {
    if (t.height_samples.empty()) return 0.0f;
    const float u = gx / s;
    const float v = gy / s;
    const std::uint64_t ix0 = f32_to_u64_saturating(clamp_f32(std::floor(u), 0.0f, static_cast<float>(t.width - 1)));
    const std::uint64_t iy0 = f32_to_u64_saturating(clamp_f32(std::floor(v), 0.0f, static_cast<float>(t.height - 1)));
    const std::uint64_t ix1 = std::min<std::uint64_t>(ix0 + 1, t.width - 1);
    const std::uint64_t iy1 = std::min<std::uint64_t>(iy0 + 1, t.height - 1);
    const float fx = clamp_f32(u - static_cast<float>(ix0), 0.0f, 1.0f);
    const float fy = clamp_f32(v - static_cast<float>(iy0), 0.0f, 1.0f);

    auto sample = [&t](std::uint64_t col, std::uint64_t row) {
        const std::uint64_t index = sat_index(row, t.width, col);
        return index < t.height_samples.size() ? static_cast<float>(t.height_samples[index]) : 0.0f;
    };
    const float top = sample(ix0, iy0) + fx * (sample(ix1, iy0) - sample(ix0, iy0));
    const float bottom = sample(ix0, iy1) + fx * (sample(ix1, iy1) - sample(ix0, iy1));
    return top + fy * (bottom - top);
}

// How strongly a pad levels the point (x, y): 1 inside its rectangle, falling
// linearly to 0 across its margin.
float pad_weight(const TerrainFlatteningPad& pad, std::int32_t x, std::int32_t y) {
    if (pad.half_extent_x_mm < 1 || pad.half_extent_y_mm < 1) return 0.0f;
    const float dx = std::fabs(static_cast<float>(x) - static_cast<float>(pad.centre_x_mm)) -
                     static_cast<float>(pad.half_extent_x_mm);
    const float dy = std::fabs(static_cast<float>(y) - static_cast<float>(pad.centre_y_mm)) -
                     static_cast<float>(pad.half_extent_y_mm);
    // The larger overshoot counts, so the margin has square corners. With a margin of 10,000, a
    // point 2,500 past the x edge and inside in y gets 1 - 0.25 = 0.75.
    const float d = std::fmax(dx, dy);
    if (d <= 0.0f) return 1.0f;
    const auto margin = static_cast<float>(pad.falloff_margin_mm);
    if (pad.falloff_margin_mm < 1 || d >= margin) return 0.0f;
    return 1.0f - d / margin;
}

}  // namespace

float sample_natural_terrain_height_mm(const WorldTerrain& t, float x_mm, float y_mm) {
    if (t.width == 0 || t.height == 0 || t.cell_size_mm < 1) return 0.0f;
    const auto s = static_cast<float>(t.cell_size_mm);
    const float gx = x_mm + static_cast<float>(t.world_x_bias_mm);
    const float gy = y_mm + static_cast<float>(t.world_y_bias_mm);
    if (t.width >= 2 && t.height >= 2) return sample_regular_grid(t, s, gx, gy);
    return sample_line(t, s, gx, gy);
}

std::int32_t WorldTerrain::height_mm_at(std::int32_t x_mm, std::int32_t y_mm) const {
    const float natural = sample_natural_terrain_height_mm(*this, static_cast<float>(x_mm), static_cast<float>(y_mm));
    float best = 0.0f;
    float result = natural;
    for (const TerrainFlatteningPad& pad : flattening_pads) {
        const float w = pad_weight(pad, x_mm, y_mm);
        // Pads do not add up: the largest weight wins, and on a tie the earlier pad. Each blend
        // starts from the natural height, so natural 1,000, reference 3,000 and w 0.75 give 2,500.
        if (w > best) {
            const float reference = sample_natural_terrain_height_mm(
                *this, static_cast<float>(pad.reference_x_mm), static_cast<float>(pad.reference_y_mm));
            result = natural + w * (reference - natural);
            best = w;
        }
    }
    return round_f32_to_i32(result);
}

}  // namespace zorv_core
