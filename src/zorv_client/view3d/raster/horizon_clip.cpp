/*
 * Narrows the rows on which a terrain triangle has to be scanned, using a linear function of the
 * screen position whose zero line is the horizon. A clip is built from a camera and a margin
 * setting and then only read, so one clip can answer for many triangles. With finite coefficients
 * the range comes from solving for the horizon row at both ends of the widened column range;
 * otherwise each row is tested on its own. The result also carries the number of rows left out.
 */
#include "zorv_client/view3d/raster/horizon_clip.hpp"

#include <algorithm>
#include <cmath>

#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/raster/view_env.hpp"

namespace zorv_client::view3d {

namespace {


std::int32_t clamp_i64(std::int64_t value, std::int32_t lo, std::int32_t hi) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, lo, hi));
}

float row_centre(std::int32_t row) { return static_cast<float>(row) + 0.5f; }

std::optional<RowRange> with_skipped(std::int32_t row_min, std::int32_t row_max, std::int32_t first,
                                     std::int32_t last) {
    if (first > last) return std::nullopt;
    // Counted in 64 bits so that extreme rows cannot overflow. Rows 10..20 narrowed to 15..20 give
    // 11 - 6 = 5 skipped.
    std::int64_t all = std::max<std::int64_t>(static_cast<std::int64_t>(row_max) - row_min + 1, 0);
    std::int64_t kept = static_cast<std::int64_t>(last) - first + 1;
    return RowRange{first, last, static_cast<std::uint32_t>(std::max<std::int64_t>(all - kept, 0))};
}

}  // namespace

std::int32_t horizon_clip_margin_from_text(std::optional<std::string_view> text) {
    if (!text) return 24;
    auto value = parse_f32_text(*text);
    if (!value || !std::isfinite(*value)) return 24;
    // Clamped before the cast, which keeps the conversion in range: 300 gives 256, -4 gives 0 and
    // 2.5 rounds to 3.
    return static_cast<std::int32_t>(std::round(std::clamp(*value, 0.0f, 256.0f)));
}

TerrainHorizonClip TerrainHorizonClip::from_camera(const Camera& camera, const Environment& env) {
    auto text = env.text("ZORV_TERRAIN_HORIZON_CLIP_MARGIN_PX");
    std::optional<std::string_view> view;
    if (text) view = *text;
    return {
        .center_x = static_cast<float>(camera.viewport_x) + static_cast<float>(camera.viewport_width) / 2.0f,
        .center_y = static_cast<float>(camera.viewport_y) + static_cast<float>(camera.viewport_height) / 2.0f,
        .x_coef = camera.right.z / camera.focal_x,
        .y_coef = -camera.up.z / camera.focal_y,
        .base = camera.forward.z,
        .margin_px = horizon_clip_margin_from_text(view),
    };
}

std::optional<RowRange> TerrainHorizonClip::clip_triangle_y_range(std::int32_t viewport_x, std::int32_t viewport_width,
                                                                  std::int32_t row_min, std::int32_t row_max,
                                                                  std::int32_t col_min, std::int32_t col_max) const {
    const std::int32_t margin = std::max(margin_px, 0);
    const bool finite = std::isfinite(center_x) && std::isfinite(center_y) && std::isfinite(x_coef) &&
                        std::isfinite(y_coef) && std::isfinite(base);
    if (row_max < row_min) return std::nullopt;

    if (!finite) {
        // A degenerate camera: scan the rows one by one.
        const std::int32_t left = viewport_x;
        const std::int32_t right = clamp_i64(static_cast<std::int64_t>(viewport_x) + viewport_width - 1,
                                             std::numeric_limits<std::int32_t>::min(),
                                             std::numeric_limits<std::int32_t>::max());
        std::optional<std::int32_t> first, last;
        // The 64-bit counter can step past a row_max at the 32-bit maximum, where a 32-bit one
        // would overflow.
        for (std::int64_t r = row_min; r <= row_max; ++r) {
            float v = row_centre(static_cast<std::int32_t>(r));
            float hl = value_at(static_cast<float>(left), v);
            float hr = value_at(static_cast<float>(right), v);
            bool qualifies = false;
            if (std::fabs(x_coef) > f32_epsilon) {
                if (hl >= 0 && hr >= 0) continue;
                std::int64_t span_first = left, span_last = right;
                if (!(hl <= 0 && hr <= 0)) {
                    // value_at solved for the column where it is 0 in this row. The ground span
                    // runs from the end with the negative value to this column, widened by the
                    // margin but kept inside the viewport.
                    float crossing = center_x - (base + y_coef * (v - center_y)) / x_coef;
                    if (hl < 0)
                        span_last = std::min<std::int64_t>(right, static_cast<std::int64_t>(saturating_i32(std::floor(crossing))) + margin);
                    else
                        span_first = std::max<std::int64_t>(left, static_cast<std::int64_t>(saturating_i32(std::ceil(crossing))) - margin);
                }
                if (span_first > span_last) continue;
                qualifies = span_first <= col_max && span_last >= col_min;
            } else {
                // Without a horizontal slope the columns do not affect the value, so a triangle
                // beside the viewport fails in every row alike.
                if (std::min(right, col_max) < std::max(left, col_min)) return std::nullopt;
                qualifies = !(hl >= 0 && hr >= 0) && ((hl <= 0 && hr <= 0) || value_at(center_x, v) <= 0);
            }
            if (qualifies) {
                if (!first) first = static_cast<std::int32_t>(r);
                last = static_cast<std::int32_t>(r);
            }
        }
        if (!first) return std::nullopt;
        // Rows between the first and last match stay in the range even if they did not qualify
        // themselves.
        return with_skipped(row_min, row_max, *first, *last);
    }

    if (col_min > col_max) return std::nullopt;
    // The margin widens the columns, and the viewport limits them: columns 100..110 with margin 24
    // become 76..134 in a viewport of 0..799.
    const std::int64_t l64 = std::max<std::int64_t>(static_cast<std::int64_t>(col_min) - margin, viewport_x);
    const std::int64_t r64 =
        std::min<std::int64_t>(static_cast<std::int64_t>(col_max) + margin, static_cast<std::int64_t>(viewport_x) + viewport_width - 1);
    if (l64 > r64) return std::nullopt;
    // The value is linear along a row, so its least value over the columns lies at one of these
    // two ends.
    const float columns[2] = {static_cast<float>(l64), static_cast<float>(r64)};

    // Here the value is the same in every row, so one row decides for all; it also avoids dividing
    // by a near-zero slope below.
    if (std::fabs(y_coef) <= f32_epsilon) {
        float v = row_centre(row_min);
        if (value_at(columns[0], v) <= 0 || value_at(columns[1], v) <= 0) return RowRange{row_min, row_max, 0};
        return std::nullopt;
    }

    std::optional<std::int32_t> chosen;
    for (float q : columns) {
        float crossing = center_y - (base + x_coef * (q - center_x)) / y_coef;
        if (!std::isfinite(crossing)) continue;
        std::int32_t row;
        std::int32_t other_end;
        if (y_coef < 0) {
            // Ground below the horizon: the first ground row, widened by one.
            row = clamp_i64(static_cast<std::int64_t>(saturating_i32(std::ceil(crossing - 0.5f))) - 1, row_min, row_max);
            other_end = row_max;
        } else {
            // Upside down: the last ground row, widened by one.
            row = clamp_i64(static_cast<std::int64_t>(saturating_i32(std::floor(crossing - 0.5f))) + 1, row_min, row_max);
            other_end = row_min;
        }
        // Clamping can land on a row that is still sky when the crossing lies outside the
        // triangle's rows. If the far end is sky as well, this column has no ground and must not
        // set the range.
        if (value_at(q, row_centre(row)) > 0 && value_at(q, row_centre(other_end)) > 0) continue;
        // Keeps the wider of the two answers, so that ground at either end of the columns stays in
        // range.
        if (!chosen) chosen = row;
        else chosen = y_coef < 0 ? std::min(*chosen, row) : std::max(*chosen, row);
    }
    if (!chosen) return std::nullopt;
    if (y_coef < 0) return with_skipped(row_min, row_max, *chosen, row_max);
    return with_skipped(row_min, row_max, row_min, *chosen);
}

}  // namespace zorv_client::view3d
