#include "zorv_client/platform/memory_copies.hpp"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "zorv_client/platform/point_lines.hpp"

namespace zorv_client::platform {

namespace {

std::uint32_t channel(std::uint32_t pixel, unsigned shift) { return (pixel >> shift) & 0xFFu; }

// Which kind of run a pixel belongs to: 0 not drawn, 1 opaque, 2 translucent.
int coverage_class(std::uint32_t pixel) {
    const std::uint32_t alpha = pixel >> 24;
    return alpha == 0 ? 0 : alpha == 255 ? 1 : 2;
}

// Sets `count` pixels to `value`: a few one by one, then copies of those
// already set, doubling.
void set_pixels(std::uint32_t* out, std::size_t count, std::uint32_t value) {
    constexpr std::size_t single = 16;
    std::size_t done = std::min(count, single);
    std::fill_n(out, done, value);
    while (done < count) {
        const std::size_t more = std::min(done, count - done);
        std::memcpy(out + done, out, more * sizeof(std::uint32_t));
        done += more;
    }
}

// Adds the four bytes of `x` and `y` pairwise, each sum held at 255: the
// low seven bits of each byte added without carrying into the next byte,
// then the top bit and the carry out of it worked out per byte.
std::uint32_t saturating_byte_add(std::uint32_t x, std::uint32_t y) {
    constexpr std::uint32_t low = 0x7F7F7F7Fu, top = 0x80808080u;
    const std::uint32_t low_sum = (x & low) + (y & low);
    const std::uint32_t sum = low_sum ^ ((x ^ y) & top);
    const std::uint32_t carried = ((x & y) | (low_sum & (x | y))) & top;
    return sum | ((carried >> 7) * 0xFFu);
}

// For a word holding two bytes x and y in its halves (0x00XX00YY), the word
// of x * factor / 255 and y * factor / 255 (factor at most 255), rounded
// down as integer division does: v / 255 == (v + 1 + (v >> 8)) >> 8 for
// every v up to 255 * 255.
std::uint32_t halves_times_over_255(std::uint32_t halves, std::uint32_t factor) {
    const std::uint32_t v = halves * factor;
    return (v + 0x00010001u + (v >> 8 & 0x00FF00FFu)) >> 8 & 0x00FF00FFu;
}

// How many rows ahead the blended pixels are asked for.
constexpr std::uint32_t prefetch_rows = 4;

}  // namespace

std::uint32_t nearest_source_index(std::uint32_t index, std::uint32_t source, std::uint32_t destination) {
    const std::uint64_t step = (std::uint64_t{source} << 16) / destination;
    return static_cast<std::uint32_t>((step / 2 + std::uint64_t{index} * step) >> 16);
}

std::uint32_t stretched_blend_pixel(std::uint32_t source, std::uint32_t destination) {
    const std::uint32_t alpha = source >> 24;
    if (alpha == 0) return destination;
    if (alpha == 255) return source;
    // Each channel s * alpha / 255 + keep * d / 255 (the alpha alpha +
    // keep * d / 255), two channels at a time: no sum passes 255.
    const std::uint32_t keep = 255 - alpha;
    const std::uint32_t red_blue =
        halves_times_over_255(source & 0x00FF00FFu, alpha) + halves_times_over_255(destination & 0x00FF00FFu, keep);
    const std::uint32_t alpha_green = (alpha << 16) + halves_times_over_255(source >> 8 & 0xFFu, alpha) +
                                      halves_times_over_255(destination >> 8 & 0x00FF00FFu, keep);
    return alpha_green << 8 | red_blue;
}

std::uint32_t unscaled_blend_pixel(std::uint32_t source, std::uint32_t destination) {
    const std::uint32_t alpha = source >> 24;
    if (alpha == 0) return destination;
    if (alpha == 255) return source;
    // Each product shifted down on its own, two channels at a time (no
    // product reaches the next channel); the source alpha counts as 255.
    const std::uint32_t keep = 255 - alpha;
    const std::uint32_t red_blue = ((source & 0x00FF00FFu) * alpha >> 8 & 0x00FF00FFu) +
                                   ((destination & 0x00FF00FFu) * keep >> 8 & 0x00FF00FFu);
    const std::uint32_t alpha_green = (((source >> 8 & 0xFFu) | 0x00FF0000u) * alpha >> 8 & 0x00FF00FFu) +
                                      ((destination >> 8 & 0x00FF00FFu) * keep >> 8 & 0x00FF00FFu);
    return alpha_green << 8 | red_blue;
}

std::uint32_t additive_pixel(std::uint32_t source, std::uint32_t destination, std::uint8_t alpha) {
    std::uint32_t a = source >> 24;
    if (alpha != 255) a = a * alpha / 255;
    std::uint32_t out = destination & 0xFF000000u;
    for (unsigned shift : {16u, 8u, 0u}) {
        std::uint32_t c = channel(source, shift);
        if (a < 255) c = c * a / 255;
        out |= std::min<std::uint32_t>(255, channel(destination, shift) + c) << shift;
    }
    return out;
}

CopyPlan::CopyPlan(std::span<const std::uint32_t> texture, std::uint32_t texture_width, canvas::Rect source,
                   std::uint32_t width, std::uint32_t height)
    : source_(source), width_(width), height_(height) {
    const auto source_w = static_cast<std::uint32_t>(source.w);
    const auto source_h = static_cast<std::uint32_t>(source.h);
    std::vector<std::uint32_t> columns(width);
    for (std::uint32_t x = 0; x < width; ++x)
        columns[x] = static_cast<std::uint32_t>(source.x) + nearest_source_index(x, source_w, width);
    row_of_line_.resize(height);
    std::vector<std::uint32_t> lines_per_row(source_h, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        row_of_line_[y] = nearest_source_index(y, source_h, height);
        ++lines_per_row[row_of_line_[y]];
    }
    rows_.resize(source_h);
    for (std::uint32_t sy = 0; sy < source_h; ++sy) {
        if (lines_per_row[sy] == 0) continue;
        const std::uint32_t* line =
            texture.data() + (static_cast<std::size_t>(source.y) + sy) * static_cast<std::size_t>(texture_width);
        Row& row = rows_[sy];
        row.first_run = static_cast<std::uint32_t>(runs_.size());
        std::uint32_t x = 0;
        while (x < width) {
            const int kind = coverage_class(line[columns[x]]);
            if (kind == 0) {
                ++x;
                continue;
            }
            Run run{x, 0, static_cast<std::uint32_t>(pixels_.size()), kind == 1};
            while (x < width && coverage_class(line[columns[x]]) == kind) pixels_.push_back(line[columns[x++]]);
            run.length = x - run.x;
            translucent_ = translucent_ || kind == 2;
            covered_ += std::size_t{run.length} * lines_per_row[sy];
            runs_.push_back(run);
        }
        row.runs = static_cast<std::uint32_t>(runs_.size()) - row.first_run;
    }
}

template <typename Pixel>
void CopyPlan::draw(const MemoryTarget& target, std::int32_t x, std::int32_t y, std::uint32_t first,
                    std::uint32_t count, Pixel&& pixel, bool copy_opaque) const {
    const std::uint32_t end = first + count;
    const auto row_start = [&](std::uint32_t line) {
        return target.pixels + static_cast<std::size_t>(std::int64_t{y} + line) * target.pitch_pixels +
               static_cast<std::size_t>(x);
    };
    // The lines that lie inside the target, for the look ahead.
    const auto inside = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(std::int64_t{target.height} - y, 0, std::int64_t{height_}));
    for (std::uint32_t line = first; line < end; ++line) {
        std::uint32_t* out = row_start(line);
        // The pixels read back (those not copied) are scattered over the
        // target, most of them out of the cache: asked for a few rows ahead.
        if (const std::uint32_t ahead = line + prefetch_rows; ahead < inside) {
            std::uint32_t* later = row_start(ahead);
            for (const Run& run : runs_of_line(ahead))
                if (!(copy_opaque && run.opaque)) __builtin_prefetch(later + run.x, 1);
        }
        const Row& row = rows_[row_of_line_[line]];
        for (std::uint32_t r = row.first_run; r < row.first_run + row.runs; ++r) {
            const Run& run = runs_[r];
            const std::uint32_t* from = pixels_.data() + run.first;
            std::uint32_t* to = out + run.x;
            if (copy_opaque && run.opaque) {
                std::memcpy(to, from, std::size_t{run.length} * sizeof(std::uint32_t));
                continue;
            }
            for (std::uint32_t k = 0; k < run.length; ++k) to[k] = pixel(from[k], to[k]);
        }
    }
}

void CopyPlan::draw_blended_rows(const MemoryTarget& target, std::int32_t x, std::int32_t y, std::uint32_t first,
                                 std::uint32_t count) const {
    draw(target, x, y, first, count, [](std::uint32_t s, std::uint32_t d) { return stretched_blend_pixel(s, d); },
         true);
}

void CopyPlan::draw_unscaled_blended_rows(const MemoryTarget& target, std::int32_t x, std::int32_t y,
                                          std::uint32_t first, std::uint32_t count) const {
    draw(target, x, y, first, count, [](std::uint32_t s, std::uint32_t d) { return unscaled_blend_pixel(s, d); },
         true);
}

void CopyPlan::draw_added(const MemoryTarget& target, std::int32_t x, std::int32_t y, std::uint8_t alpha) const {
    draw_added_rows(target, x, y, 0, height_, alpha);
}

void CopyPlan::draw_added_rows(const MemoryTarget& target, std::int32_t x, std::int32_t y, std::uint32_t first,
                               std::uint32_t count, std::uint8_t alpha) const {
    draw(target, x, y, first, count,
         [alpha](std::uint32_t s, std::uint32_t d) { return additive_pixel(s, d, alpha); }, false);
}

namespace {

// What a fill of one colour makes of each pixel under the blend mode.
template <canvas::BlendMode mode>
struct PixelRule {
    std::uint32_t argb = 0, keep = 0, alpha_green = 0, red_blue = 0, added = 0;

    static PixelRule of(canvas::Color colour) {
        const std::uint32_t a = colour.a;
        const std::uint32_t r = colour.r * a / 255, g = colour.g * a / 255, b = colour.b * a / 255;
        return {colour.to_argb(), 255 - a, a << 16 | g, r << 16 | b, r << 16 | g << 8 | b};
    }
    std::uint32_t operator()(std::uint32_t d) const {
        if constexpr (mode == canvas::BlendMode::blend) {
            // Each channel c + keep * d / 255: two channels at a time, one
            // in each half of a word (no sum reaches the next channel, as
            // c <= a and keep * d / 255 <= 255 - a).
            return (alpha_green + halves_times_over_255(d >> 8 & 0x00FF00FFu, keep)) << 8 |
                   (red_blue + halves_times_over_255(d & 0x00FF00FFu, keep));
        } else if constexpr (mode == canvas::BlendMode::add) {
            // Each colour channel min(255, d + c), the alpha kept: the
            // channels added side by side in one word, saturating.
            return saturating_byte_add(d, added);
        } else {
            return argb;
        }
    }
};

// fill_rect with its blend mode and the colour's rule given.
template <canvas::BlendMode mode>
[[gnu::always_inline]] inline void fill_rect_as(const MemoryTarget& target, canvas::Rect rect, PixelRule<mode> rule) {
    const std::int64_t left = std::max<std::int64_t>(rect.x, 0);
    const std::int64_t top = std::max<std::int64_t>(rect.y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{rect.x} + rect.w, target.width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{rect.y} + rect.h, target.height);
    if (left >= right || top >= bottom) return;
    if constexpr (mode == canvas::BlendMode::none) {
        // The first row set, the others copied from it.
        const auto width = static_cast<std::size_t>(right - left);
        const std::uint32_t* first = target.pixels + static_cast<std::size_t>(top) * target.pitch_pixels + left;
        set_pixels(target.pixels + static_cast<std::size_t>(top) * target.pitch_pixels + left, width, rule.argb);
        for (std::int64_t y = top + 1; y < bottom; ++y)
            std::memcpy(target.pixels + static_cast<std::size_t>(y) * target.pitch_pixels + left, first,
                        width * sizeof(std::uint32_t));
        return;
    }
    for (std::int64_t y = top; y < bottom; ++y) {
        std::uint32_t* row = target.pixels + static_cast<std::size_t>(y) * target.pitch_pixels;
        for (std::int64_t x = left; x < right; ++x) row[x] = rule(row[x]);
    }
}

// fill_rect of each rectangle with the blend mode fixed, so that a batch
// chooses the mode once; a colour's rule is worked out when the colour
// changes (the texels of a glyph are runs of one colour), and a rectangle
// of one pixel inside the target (the texels of small text) is written
// without the clipping and the loops.
template <canvas::BlendMode mode>
void fill_rects_as(const MemoryTarget& target, std::span<const canvas::ColoredRect> rects) {
    if (rects.empty()) return;
    canvas::Color colour = rects.front().color;
    PixelRule<mode> rule = PixelRule<mode>::of(colour);
    for (const canvas::ColoredRect& each : rects) {
        if (!(each.color == colour)) {
            colour = each.color;
            rule = PixelRule<mode>::of(colour);
        }
        const canvas::Rect rect = each.rect;
        if (rect.w == 1 && rect.h == 1 && static_cast<std::uint32_t>(rect.x) < target.width &&
            static_cast<std::uint32_t>(rect.y) < target.height) {
            std::uint32_t* row = target.pixels + static_cast<std::size_t>(rect.y) * target.pitch_pixels;
            row[rect.x] = rule(row[rect.x]);
            continue;
        }
        fill_rect_as<mode>(target, rect, rule);
    }
}

// Calls fill(tag) with the mode as a compile-time constant.
template <typename Fill>
void with_mode(canvas::BlendMode mode, Fill&& fill) {
    switch (mode) {
        case canvas::BlendMode::none: fill(std::integral_constant<canvas::BlendMode, canvas::BlendMode::none>{}); return;
        case canvas::BlendMode::blend: fill(std::integral_constant<canvas::BlendMode, canvas::BlendMode::blend>{}); return;
        case canvas::BlendMode::add: fill(std::integral_constant<canvas::BlendMode, canvas::BlendMode::add>{}); return;
    }
}

}  // namespace

void fill_rect(const MemoryTarget& target, canvas::Rect rect, canvas::Color colour, canvas::BlendMode mode) {
    with_mode(mode, [&](auto fixed) {
        constexpr canvas::BlendMode fixed_mode = decltype(fixed)::value;
        fill_rect_as<fixed_mode>(target, rect, PixelRule<fixed_mode>::of(colour));
    });
}

void fill_colored_rects(const MemoryTarget& target, std::span<const canvas::ColoredRect> rects,
                        canvas::BlendMode mode) {
    with_mode(mode, [&](auto fixed) { fill_rects_as<decltype(fixed)::value>(target, rects); });
}

void draw_point_polylines(const MemoryTarget& target, std::span<const canvas::Point> points, std::size_t points_each,
                          canvas::Color colour, canvas::BlendMode mode) {
    if (points_each < 2) return;
    with_mode(mode, [&](auto fixed) {
        constexpr canvas::BlendMode fixed_mode = decltype(fixed)::value;
        const PixelRule<fixed_mode> rule = PixelRule<fixed_mode>::of(colour);
        const auto point = [&](std::int32_t x, std::int32_t y) {
            if (static_cast<std::uint32_t>(x) >= target.width || static_cast<std::uint32_t>(y) >= target.height) return;
            std::uint32_t* pixel = target.pixels + static_cast<std::size_t>(y) * target.pitch_pixels + x;
            *pixel = rule(*pixel);
        };
        const auto rect = [&](canvas::Rect r) {
            r.w = std::max(r.w, 1);
            r.h = std::max(r.h, 1);
            fill_rect_as<fixed_mode>(target, r, rule);
        };
        for (; points.size() >= points_each; points = points.subspan(points_each))
            walk_polyline(points.first(points_each), point, rect);
    });
}

void draw_points(const MemoryTarget& target, std::span<const canvas::Point> points, canvas::Color colour,
                 canvas::BlendMode mode) {
    with_mode(mode, [&](auto fixed) {
        constexpr canvas::BlendMode fixed_mode = decltype(fixed)::value;
        const PixelRule<fixed_mode> rule = PixelRule<fixed_mode>::of(colour);
        for (const canvas::Point p : points) {
            if (static_cast<std::uint32_t>(p.x) >= target.width || static_cast<std::uint32_t>(p.y) >= target.height)
                continue;
            std::uint32_t* pixel = target.pixels + static_cast<std::size_t>(p.y) * target.pitch_pixels + p.x;
            *pixel = rule(*pixel);
        }
    });
}

void write_rows(const MemoryTarget& target, std::int32_t x, std::int32_t y, std::span<const std::uint32_t> pixels,
                std::size_t pitch_pixels, std::uint32_t columns, std::uint32_t rows) {
    for (std::uint32_t row = 0; row < rows; ++row)
        std::memcpy(target.pixels + (static_cast<std::size_t>(y) + row) * target.pitch_pixels + static_cast<std::size_t>(x),
                    pixels.data() + row * pitch_pixels, std::size_t{columns} * sizeof(std::uint32_t));
}

bool scales_exactly(canvas::Rect rect) {
    constexpr std::int64_t exact = std::int64_t{1} << 24;
    const auto within = [](std::int64_t v) { return v > -exact && v < exact; };
    return within(rect.x) && within(rect.y) && within(rect.w) && within(rect.h) &&
           within(std::int64_t{rect.x} + rect.w) && within(std::int64_t{rect.y} + rect.h);
}

canvas::Rect scaled_rect(canvas::Rect rect, float scale_x, float scale_y, bool fill) {
    const auto times = [](std::int32_t v, float scale) {
        const float product = static_cast<float>(v) * scale;
        return static_cast<std::int32_t>(product);
    };
    canvas::Rect out{times(rect.x, scale_x), times(rect.y, scale_y), times(rect.w, scale_x), times(rect.h, scale_y)};
    if (fill) {
        out.w = std::max(out.w, 1);
        out.h = std::max(out.h, 1);
    }
    return out;
}

void write_stretched_rows(const MemoryTarget& target, canvas::Rect to, std::span<const std::uint32_t> pixels,
                          std::size_t pitch_pixels, std::uint32_t rows, std::span<const std::uint32_t> column_of,
                          std::uint32_t first, std::uint32_t count) {
    const auto height = static_cast<std::uint32_t>(to.h);
    const auto width = static_cast<std::size_t>(to.w);
    for (std::uint32_t line = first; line < first + count; ++line) {
        const std::uint32_t* in = pixels.data() + nearest_source_index(line, rows, height) * pitch_pixels;
        std::uint32_t* out = target.pixels + (static_cast<std::size_t>(to.y) + line) * target.pitch_pixels +
                             static_cast<std::size_t>(to.x);
        for (std::size_t x = 0; x < width; ++x) out[x] = in[column_of[x]];
    }
}

void write_rows_around(const MemoryTarget& target, std::int32_t x, std::int32_t y,
                       std::span<const std::uint32_t> pixels, std::size_t pitch_pixels, std::uint32_t columns,
                       std::uint32_t rows, const PlannedCover& cover) {
    const CopyPlan& plan = *cover.plan;
    const std::int64_t right = std::int64_t{x} + columns;
    for (std::uint32_t row = 0; row < rows; ++row) {
        const std::int64_t target_y = std::int64_t{y} + row;
        std::uint32_t* out = target.pixels + static_cast<std::size_t>(target_y) * target.pitch_pixels;
        const std::uint32_t* in = pixels.data() + row * pitch_pixels;
        // Copies target columns [from, to) of the row from the layer.
        const auto copy = [&](std::int64_t from, std::int64_t to) {
            if (from < to)
                std::memcpy(out + from, in + (from - x), static_cast<std::size_t>(to - from) * sizeof(std::uint32_t));
        };
        const std::int64_t line = target_y - cover.y;
        if (line < 0 || line >= std::int64_t{plan.height()}) {
            copy(x, right);
            continue;
        }
        std::int64_t next = x;
        for (const CopyPlan::Run& run : plan.runs_of_line(static_cast<std::uint32_t>(line))) {
            if (!run.opaque) continue;
            const std::int64_t first = std::int64_t{cover.x} + run.x;
            const std::int64_t end = first + run.length;
            if (end <= next) continue;
            if (first >= right) break;
            copy(next, first);
            next = end;
        }
        copy(next, right);
    }
}

}  // namespace zorv_client::platform
