/*
 * Draws UTF-8 text as filled rectangles from the 5x7 font and measures it by character count
 * alone. The drawing routines cut the text to the drawing bound, and walk it scalar by scalar with
 * a 64-bit pen that is narrowed only when a position is handed on. Tracked and additive text are
 * built on the plain routine, so each of their pieces is its own text run and sets its own colour.
 * The first failed fill ends a call, leaving what was already drawn.
 */
#include "zorv_client/hud/text.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "zorv_client/hud/font5x7.hpp"
#include "zorv_client/hud/text_fit.hpp"
#include "zorv_client/hud/utf8_walk.hpp"

namespace zorv_client::text {
namespace {

using canvas::Canvas;
using canvas::Color;
using canvas::Rect;
using canvas::Result;

constexpr std::int64_t int32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t int32_max = std::numeric_limits<std::int32_t>::max();

// For sizes, where a wrapped value could turn negative; positions go through wrap() instead.
std::int32_t saturate(std::int64_t v) { return static_cast<std::int32_t>(std::clamp(v, int32_min, int32_max)); }
// Positions far off the canvas wrap like 32-bit arithmetic instead of
// overflowing.
std::int32_t wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// For drawing only. Measuring takes the scale as given, so a text at scale 0 draws at 1 but
// measures 0.
std::int32_t drawing_scale(std::int32_t scale) { return scale < 1 ? 1 : scale; }

// The part of a text a drawing call draws (see max_drawn_characters).
std::string_view drawn_part(std::string_view text) { return prefix_of_characters(text, max_drawn_characters); }

// Folds ASCII letters only; an accented letter passes through unchanged.
char32_t folded(char32_t c, bool fold) { return fold && c >= U'a' && c <= U'z' ? c - U'a' + U'A' : c; }

// Tells a describing canvas which text its next calls draw.
class TextBracket {
public:
    TextBracket(Canvas& canvas, std::int32_t x, std::int32_t y, std::string_view text, std::int32_t scale, bool fold)
        : canvas_(canvas) {
        canvas_.begin_text(canvas::TextRun{x, y, text, scale, fold});
    }
    // Ends the run on every way out of a drawing call, a failed fill included, so begin and end
    // stay paired.
    ~TextBracket() { canvas_.end_text(); }
    TextBracket(const TextBracket&) = delete;
    TextBracket& operator=(const TextBracket&) = delete;

private:
    Canvas& canvas_;
};

// Collects rectangles and fills them in batches.
class FillBatch {
public:
    explicit FillBatch(Canvas& canvas) : canvas_(canvas) {}
    Result add(Rect rect) {
        // There is always room here, because a full array is flushed before add() returns.
        rects_[count_++] = rect;
        if (count_ == rects_.size()) return flush();
        return {};
    }
    // Must be called after the last add(): nothing flushes on destruction, so up to 255 rectangles
    // would go undrawn.
    Result flush() {
        if (count_ == 0) return {};
        std::span<const Rect> rects(rects_.data(), count_);
        // Reset before the fill, so a failed batch is dropped rather than sent again; the span
        // keeps its own count.
        count_ = 0;
        return canvas_.fill_rects(rects);
    }

private:
    Canvas& canvas_;
    std::array<Rect, 256> rects_;
    std::size_t count_ = 0;
};

}  // namespace

Result draw_text_with_case(Canvas& canvas, std::int32_t x, std::int32_t y, std::string_view whole, Color color,
                           std::int32_t scale, bool fold) {
    const std::string_view text = drawn_part(whole);
    // Opened before the empty check, so even an empty text is announced as a run.
    TextBracket bracket(canvas, x, y, text, scale, fold);
    canvas.set_draw_color(color);
    if (text.empty()) return {};
    const std::int64_t s = drawing_scale(scale);
    FillBatch batch(canvas);
    std::int64_t pen_x = x;
    for (std::size_t pos = 0; pos < text.size();) {
        std::uint8_t slot = glyph_slot(folded(next_scalar(text, pos), fold));
        for (const CellRect& cell : slot_cell_rects(slot)) {
            Rect rect{wrap(pen_x + cell.x * s), wrap(y + cell.y * s), saturate(cell.w * s), saturate(cell.h * s)};
            if (auto r = batch.add(rect); !r) return r;
        }
        pen_x += 6 * s;
    }
    // The last batch is sent before `bracket` is destroyed, so its fills still fall inside the
    // text run.
    return batch.flush();
}

Result draw_text_cell_by_cell(Canvas& canvas, std::int32_t x, std::int32_t y, std::string_view whole, Color color,
                              std::int32_t scale, bool fold) {
    const std::string_view text = drawn_part(whole);
    TextBracket bracket(canvas, x, y, text, scale, fold);
    canvas.set_draw_color(color);
    const std::int64_t s = drawing_scale(scale);
    std::int64_t pen_x = x;
    for (std::size_t pos = 0; pos < text.size();) {
        const GlyphRows& rows = slot_rows(glyph_slot(folded(next_scalar(text, pos), fold)));
        // Bit 4 of a row is its leftmost cell: k = 0 tests 16 and k = 4 tests 1, so a row of 17
        // lights the two outer columns.
        for (std::int64_t r = 0; r < 7; ++r)
            for (std::int64_t k = 0; k < 5; ++k)
                if ((rows[static_cast<std::size_t>(r)] & (16 >> k)) != 0) {
                    Rect cell{wrap(pen_x + k * s), wrap(y + r * s), saturate(s), saturate(s)};
                    if (auto result = canvas.fill_rect(cell); !result) return result;
                }
        pen_x += 6 * s;
    }
    return {};
}

Result draw_tracked_text(Canvas& canvas, std::int32_t x, std::int32_t y, std::string_view whole, Color color,
                         std::int32_t scale, std::int32_t tracking) {
    const std::string_view text = drawn_part(whole);
    // At scale 2 with tracking -3 the pen moves 12 - 3 = 9 pixels a character.
    const std::int64_t step = 6 * std::int64_t{drawing_scale(scale)} + tracking;
    std::int64_t pen_x = x;
    for (std::size_t pos = 0; pos < text.size();) {
        // next_scalar moves `pos` past one whole character, so the piece cut out keeps all bytes
        // of a multi-byte one. An empty text never gets here and leaves the draw colour alone.
        std::size_t start = pos;
        next_scalar(text, pos);
        if (auto r = draw_text_with_case(canvas, wrap(pen_x), y, text.substr(start, pos - start), color, scale, true);
            !r)
            return r;
        pen_x += step;
    }
    return {};
}

Result draw_additive_text(Canvas& canvas, std::int32_t x, std::int32_t y, std::string_view text, Color color,
                          std::int32_t scale, std::span<const std::pair<std::int32_t, std::int32_t>> halo_offsets,
                          Color halo_color) {
    // Must stay a named local: the mode lasts as long as this object, which has to cover the halo
    // and the final draw.
    canvas::BlendModeScope additive(canvas, canvas::BlendMode::add);
    for (const auto& [dx, dy] : halo_offsets)
        if (auto r = draw_text_with_case(canvas, wrap(std::int64_t{x} + dx), wrap(std::int64_t{y} + dy), text,
                                         halo_color, scale, true);
            !r)
            return r;
    return draw_text_with_case(canvas, x, y, text, color, scale, true);
}

std::int32_t text_width_of_count(std::size_t characters, std::int32_t scale) {
    // Beyond 2^29 characters every non-zero scale saturates anyway; the
    // bound keeps the product inside 64 bits.
    std::int64_t n = static_cast<std::int64_t>(std::min<std::size_t>(characters, std::size_t{1} << 29));
    // Three characters at scale 2 give 36 - 2 = 34.
    return saturate(n * 6 * scale - scale);
}

std::int32_t text_width(std::string_view text, std::int32_t scale) {
    return text_width_of_count(scalar_count(text), scale);
}

std::int32_t text_width_up_to(std::string_view text, std::int32_t scale, std::int32_t limit) {
    if (scale <= 0) return text_width(text, scale);  // widths do not grow: measure it all
    std::size_t count = 0;
    // Starts from the empty text's width, -scale, so a limit below that reads no character at all.
    std::int32_t width = text_width_of_count(0, scale);
    for (std::size_t pos = 0; pos < text.size() && width <= limit;) {
        next_scalar(text, pos);
        // Computed afresh from the count so that it agrees with text_width(), saturation included.
        // At scale 2 and limit 30 the widths run 10, 22, 34, and 34 is returned after three
        // characters.
        width = text_width_of_count(++count, scale);
    }
    return width;
}

}  // namespace zorv_client::text
