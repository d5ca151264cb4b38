// Drawing of each gate block kind at its laid-out rectangle.
#include <algorithm>
#include <cstdint>

#include "zorv_client/auth/unicode_text.hpp"
#include "zorv_client/gates/gate_blocks.hpp"
#include "zorv_client/hud/text.hpp"

namespace zorv_client::gate_ui {

namespace {

using canvas::Color;
using canvas::Rect;
using canvas::Result;

constexpr Color accent{126, 200, 227, 255};
constexpr Color light_text{220, 231, 239, 255};
constexpr Color label_color{92, 113, 131, 255};
constexpr Color muted{143, 163, 180, 255};
constexpr Color dim{70, 89, 107, 255};
constexpr Color dark_rule{46, 67, 84, 255};
constexpr Color green{155, 224, 122, 255};
constexpr Color red{232, 111, 92, 255};
constexpr Color amber{232, 184, 75, 255};
constexpr Color input_fill{14, 20, 27, 255};
constexpr Color idle_border{34, 48, 64, 255};
constexpr Color section_rule{22, 32, 43, 255};
constexpr Color notice_fill{23, 19, 8, 255};
constexpr Color notice_text{240, 220, 168, 255};
constexpr Color text_on_green{8, 11, 15, 255};

constexpr std::string_view check_mark = "\xE2\x9C\x93 ";   // "✓ "
constexpr std::string_view focus_glyph = "\xE2\x96\xB8";  // "▸"

// Pairs a canvas with the metrics for the length of one draw call; it holds references, so both
// must outlive it. Each shape sets its own colour first, so no call depends on the colour the last
// one left. Results are handed back unchanged, and callers stop at the first failure.
class Painter {
public:
    Painter(canvas::Canvas& canvas, const GateMetrics& m) : canvas_(canvas), m_(m) {}

    Result fill(Rect rect, Color color) {
        canvas_.set_draw_color(color);
        return canvas_.fill_rect(rect);
    }
    Result outline(Rect rect, Color color) {
        canvas_.set_draw_color(color);
        return canvas_.draw_rect(rect);
    }
    Result line(canvas::Point from, canvas::Point to, Color color) {
        canvas_.set_draw_color(color);
        return canvas_.draw_line(from, to);
    }
    // Scale 0 stands for the metrics' text_scale.
    Result text(std::int32_t x, std::int32_t y, std::string_view s, Color color, bool upper, std::int32_t scale = 0) {
        return text::draw_text_with_case(canvas_, x, y, s, color, scale == 0 ? m_.text_scale : scale, upper);
    }
    // Measures at text_scale only, so it places text correctly just when that text is drawn at the
    // default scale.
    std::int32_t width(std::string_view s) const { return text::text_width(s, m_.text_scale); }
    // Wrapped lines at the rectangle's x and y, one line height apart.
    Result lines(Rect rect, std::string_view s, Color color, std::int32_t scale) {
        // The wrap must use the scale the lines are drawn with, or they would not fit the width.
        // The rectangle's height is not consulted.
        auto wrapped = gates::wrap_native_gate_text_with_case(s, rect.w, scale, false);
        for (std::size_t n = 0; n < wrapped.size(); ++n) {
            // Computed in 64 bits and capped, so a very long text cannot overflow the 32-bit
            // coordinate. With y 100 and a line height of 20, the third line sits at 140.
            auto y = static_cast<std::int64_t>(rect.y) + static_cast<std::int64_t>(n) * m_.line_height;
            if (auto r = text(rect.x, static_cast<std::int32_t>(std::min<std::int64_t>(y, INT32_MAX)), wrapped[n],
                              color, false, scale);
                !r) {
                return r;
            }
        }
        return {};
    }
    // The y that puts one text line at the vertical centre of a box.
    std::int32_t centred_line_y(Rect box) const { return box.y + (box.h + m_.line_centre_adjustment) / 2; }

    canvas::Canvas& canvas() { return canvas_; }
    const GateMetrics& m() const { return m_; }

private:
    canvas::Canvas& canvas_;
    const GateMetrics& m_;
};

// The characters of `text` from character `first`, `count` of them.
std::string_view char_range(std::string_view text, std::size_t first, std::size_t count) {
    // Counts are in characters but substr wants bytes, so both are converted; raw counts could
    // split a multi-byte UTF-8 character. In "éab", character 1 begins at byte 2.
    std::size_t begin = auth::byte_offset_of_char(text, first);
    std::string_view rest = text.substr(begin);
    return rest.substr(0, auth::byte_offset_of_char(rest, count));
}

// Draws the label and optional status along the top of the outer rectangle and the value inside
// the inner box. A value that fits is drawn whole; a longer one is cut to a window that keeps the
// caret in view while focused, or to its end otherwise.
Result draw_field(Painter& p, const Field& f, const GateBlockLayout& l) {
    const GateMetrics& m = p.m();
    Rect r = l.outer;
    if (auto d = p.text(r.x, r.y, f.label, label_color, true); !d) return d;
    if (f.status) {
        // The match is on the exact text, check mark included, so rewording it where the field is
        // built would lose the green.
        Color color = *f.status == "\xE2\x9C\x93 AVAILABLE" ? green : label_color;
        if (auto d = p.text(r.x + r.w - p.width(*f.status), r.y, *f.status, color, true); !d) return d;
    }
    Rect box = l.inner;
    if (auto d = p.fill(box, input_fill); !d) return d;
    if (auto d = p.outline(box, f.error ? red : f.focused ? accent : idle_border); !d) return d;

    // Counted in characters, the unit that the mask, the caret and the visible width below all
    // share. The mask therefore gets one star per character, not per byte.
    std::size_t length = auth::char_count(f.value);
    std::string masked;
    if (f.masked) masked.assign(length, '*');
    std::string_view shown = f.masked ? std::string_view(masked) : std::string_view(f.value);

    // Each character is taken to be 6 units wide per scale step, so 12 at scale 2. The minimum of
    // 1 keeps the division below from dividing by zero.
    std::int32_t advance = std::max(1, 6 * m.text_scale);
    std::int64_t room = std::int64_t{box.w} + m.marker_offset + (f.focused ? m.caret_reserve : 0);
    // A negative room is raised to 0 first, as it would turn into a huge unsigned count. Room 100
    // with an advance of 12 gives 8 characters; more than 32 are not shown.
    std::size_t visible = std::min<std::size_t>(32, static_cast<std::size_t>(std::max<std::int64_t>(0, room) / advance));
    // A caret beyond the end is treated as standing just after the last character.
    std::size_t caret = std::min(f.caret, length);

    std::string drawn;
    std::size_t column = 0;
    if (length <= visible) {
        drawn = shown;
        column = caret;
    } else if (room < advance) {
        // Not even one character fits, so visible is 0 and nothing but the caret can be drawn.
        // This case must come before the focused one, where visible - 1 would wrap around.
        column = 0;
    } else if (f.focused) {
        // The window scrolls just far enough to keep the caret in it. With length 40 and visible
        // 10, caret 5 gives start 0, caret 25 gives start 16 and column 9, and caret 40 gives
        // start 30 and column 10, one past the last character drawn.
        std::size_t start = std::min(length - visible, caret > visible - 1 ? caret - (visible - 1) : 0);
        drawn = char_range(shown, start, visible);
        column = caret - start;
    } else if (visible < 4) {
        // Below four columns the dots would leave no room for the value, so its last characters
        // stand alone.
        drawn = char_range(shown, length - visible, visible);
    } else {
        drawn = "...";
        // With length 40 and visible 10 this shows "..." and the last 7 characters.
        drawn += char_range(shown, length - (visible - 3), visible - 3);
    }

    // The metric bar_block_height serves as the horizontal inset here, as it does in draw_notice.
    std::int32_t text_x = box.x + m.bar_block_height;
    std::int32_t text_y = p.centred_line_y(box);
    if (!drawn.empty()) {
        if (auto d = p.text(text_x, text_y, drawn, light_text, false); !d) return d;
    }
    if (f.focused) {
        // The caret's column counts from the start of the drawn window, not of the value, so it
        // lines up with the text above.
        auto caret_x = static_cast<std::int32_t>(text_x + static_cast<std::int64_t>(column) * advance);
        if (auto d = p.text(caret_x, text_y, "_", green, false); !d) return d;
    }
    return {};
}

Result draw_button_label(Painter& p, Rect r, std::string_view label, Color color) {
    // A label wider than the button starts at its left edge instead of spilling out on both sides.
    // In a button 100 wide, a label of 60 starts 20 in, while one of 140 would start at -20 and is
    // held at 0.
    std::int32_t x = std::max(r.x, r.x + (r.w - p.width(label)) / 2);
    return p.text(x, p.centred_line_y(r), label, color, true);
}

Result draw_notice(Painter& p, const Notice& n, Rect r) {
    const GateMetrics& m = p.m();
    if (auto d = p.fill(r, notice_fill); !d) return d;
    // Drawn after the background, which would otherwise cover the bar.
    if (auto d = p.fill(Rect{r.x, r.y, m.large_scale, r.h}, amber); !d) return d;
    auto wrapped = gates::wrap_native_gate_text_with_case(n.text, std::max(1, r.w + m.notice_text_width_adjustment),
                                                          m.text_scale, false);
    std::int32_t x = r.x + m.bar_block_height;
    // y moves down with each text line and is left one line below the last, which is where the row
    // of chips goes.
    std::int64_t y = std::int64_t{r.y} + m.tight_gap;
    for (const auto& line : wrapped) {
        if (auto d = p.text(x, static_cast<std::int32_t>(y), line, notice_text, false); !d) return d;
        y += m.line_height;
    }
    std::int64_t chip_x = x;
    for (const auto& chip : n.chips) {
        if (auto d = p.text(static_cast<std::int32_t>(chip_x), static_cast<std::int32_t>(y), chip.text,
                            chip.lit ? amber : dim, true);
            !d) {
            return d;
        }
        // Each chip starts three character widths after the end of the one before.
        chip_x += std::int64_t{p.width(chip.text)} + m.three_char_width;
    }
    return {};
}

// Draws a segment sweeping along a track. Its position comes from the clock alone, so no state is
// kept between frames.
Result draw_activity(Painter& p, Rect r, WallTime now) {
    const GateMetrics& m = p.m();
    if (auto d = p.fill(Rect{r.x, r.y, r.w, m.bar_thickness}, idle_border); !d) return d;
    // At least 1, so the remainder below is not taken by zero when the width is 0.
    std::int64_t segment = std::max(1, r.w / 3);
    auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // One step every 12 ms. The count is cut to 32 bits before the division, so the sweep jumps
    // once about every 49.7 days; a clock before 1970 holds it at the start.
    std::uint32_t phase = since < 0 ? 0 : static_cast<std::uint32_t>(static_cast<std::uint64_t>(since)) / 12;
    // With width 300 and segment 100 a round has 400 steps, or 4.8 seconds. The segment rests at
    // the left for the first 100 steps, then moves: step 250 puts it at 150.
    std::int64_t offset = std::max<std::int64_t>(0, static_cast<std::int64_t>(phase % (r.w + segment)) - segment);
    return p.fill(Rect{static_cast<std::int32_t>(r.x + offset), r.y, static_cast<std::int32_t>(segment),
                       m.bar_thickness},
                  accent);
}

Result draw_progress(Painter& p, const Progress& g, Rect r) {
    const GateMetrics& m = p.m();
    std::int32_t label_width = p.width(g.label);
    if (auto d = p.text(r.x + r.w - label_width, r.y, g.label, dim, true); !d) return d;
    // The bar gets what the label and a two-character gap leave over, and at least 1.
    std::int32_t bar_width = std::max(1, r.w - label_width - m.two_char_width);
    if (auto d = p.fill(Rect{r.x, r.y + m.text_scale, bar_width, m.bar_thickness}, idle_border); !d) return d;
    // Values above 1000 count as full, so the fill cannot outgrow its track. The product is taken
    // in 64 bits; 250 thousandths of a bar 200 wide is 50.
    auto filled = static_cast<std::int32_t>(std::int64_t{std::min<std::uint16_t>(g.thousandths, 1000)} * bar_width / 1000);
    // A small share can round down to nothing, such as 4 thousandths of 200, and then no fill is
    // drawn.
    if (filled == 0) return {};
    return p.fill(Rect{r.x, r.y + m.text_scale, filled, m.bar_thickness}, green);
}

Result draw_section(Painter& p, const Section& s, Rect r) {
    const GateMetrics& m = p.m();
    if (auto d = p.line({r.x, r.y}, {r.x + r.w, r.y}, section_rule); !d) return d;
    std::int32_t y = r.y + m.bar_thickness;
    if (auto d = p.text(r.x, y, s.heading, accent, true); !d) return d;
    std::int32_t hint_width = p.width(s.hint);
    if (auto d = p.text(r.x + r.w - hint_width, y, s.hint, s.hint_lit ? dim : dark_rule, true); !d) return d;
    if (s.badge) {
        // Without a hint the badge ends at the right edge itself. With a hint 60 wide and a
        // two-character width of 24, it ends 84 to the left of that edge.
        std::int32_t right = r.x + r.w - (s.hint.empty() ? 0 : hint_width + m.two_char_width);
        if (auto d = p.text(right - p.width(*s.badge), y, *s.badge, red, true); !d) return d;
    }
    return {};
}

// Picks the drawing by the block's type at compile time. The last branch asserts that only Section
// is left, so a type added to the variant fails to compile until it gets a branch here. Only Field
// uses the inner rectangle; the others draw from the outer one.
Result draw_block(Painter& p, const GateBlock& block, const GateBlockLayout& l, WallTime now) {
    const GateMetrics& m = p.m();
    Rect r = l.outer;
    return std::visit(
        [&](const auto& b) -> Result {
            using B = std::decay_t<decltype(b)>;
            if constexpr (std::is_same_v<B, Title>) {
                return text::draw_tracked_text(p.canvas(), r.x, r.y, b.text, accent, m.text_scale, m.large_scale);
            } else if constexpr (std::is_same_v<B, Step>) {
                std::string s = "STEP " + std::to_string(b.current) + " OF " + std::to_string(b.total);
                return p.text(r.x + r.w - p.width(s), r.y, s, b.current == b.total ? accent : label_color, true);
            } else if constexpr (std::is_same_v<B, Heading>) {
                return p.lines(r, b.text, light_text, m.large_scale);
            } else if constexpr (std::is_same_v<B, Caption>) {
                return p.text(r.x, r.y, b.text, label_color, true);
            } else if constexpr (std::is_same_v<B, Body>) {
                return p.lines(r, b.text, light_text, m.text_scale);
            } else if constexpr (std::is_same_v<B, Muted> || std::is_same_v<B, Note>) {
                return p.lines(r, b.text, muted, m.text_scale);
            } else if constexpr (std::is_same_v<B, Field>) {
                return draw_field(p, b, l);
            } else if constexpr (std::is_same_v<B, Status>) {
                switch (b.tone) {
                    case StatusTone::Neutral: return p.lines(r, b.text, muted, m.text_scale);
                    // The mark is joined to the text before wrapping, so its width counts towards
                    // the first line.
                    case StatusTone::Met: return p.lines(r, std::string(check_mark) + b.text, green, m.text_scale);
                    // Problem leaves the switch for the red line below it.
                    case StatusTone::Problem: break;
                }
                return p.lines(r, b.text, red, m.text_scale);
            } else if constexpr (std::is_same_v<B, FieldError>) {
                return p.lines(r, b.text, red, m.text_scale);
            } else if constexpr (std::is_same_v<B, Warning>) {
                return p.lines(r, b.text, amber, m.text_scale);
            } else if constexpr (std::is_same_v<B, Primary>) {
                if (auto d = p.fill(r, b.enabled ? green : input_fill); !d) return d;
                if (auto d = p.outline(r, green); !d) return d;
                return draw_button_label(p, r, b.label, b.enabled ? text_on_green : label_color);
            } else if constexpr (std::is_same_v<B, Secondary>) {
                if (auto d = p.outline(r, dark_rule); !d) return d;
                return draw_button_label(p, r, b.label, light_text);
            } else if constexpr (std::is_same_v<B, Link>) {
                return p.text(r.x, r.y, b.text, b.enabled ? label_color : dim, false);
            } else if constexpr (std::is_same_v<B, Notice>) {
                return draw_notice(p, b, r);
            } else if constexpr (std::is_same_v<B, Dim>) {
                return p.lines(r, b.text, dim, m.text_scale);
            } else if constexpr (std::is_same_v<B, Activity>) {
                return draw_activity(p, r, now);
            } else if constexpr (std::is_same_v<B, Progress>) {
                return draw_progress(p, b, r);
            } else {
                static_assert(std::is_same_v<B, Section>);
                return draw_section(p, b, r);
            }
        },
        block);
}

Result draw_focus_marker(Painter& p, Rect inner) {
    // One unit outside the box on each side, so the block's own border stays visible: a box at
    // 10,10 sized 100 by 20 is framed at 9,9 with 102 by 22.
    if (auto d = p.outline(Rect{inner.x - 1, inner.y - 1, inner.w + 2, inner.h + 2}, accent); !d) return d;
    return p.text(inner.x + p.m().marker_offset, p.centred_line_y(inner), focus_glyph, accent, false);
}

}  // namespace

// Blocks and layouts are paired by index, and surplus entries of the longer span are ignored. The
// first failure ends the drawing and is returned, with the earlier blocks already on the canvas.
Result draw_blocks_into(canvas::Canvas& canvas, std::span<const GateBlock> blocks,
                        std::span<const GateBlockLayout> layouts, const GateMetrics& metrics, WallTime now) {
    Painter painter(canvas, metrics);
    std::size_t count = std::min(blocks.size(), layouts.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (auto drawn = draw_block(painter, blocks[i], layouts[i], now); !drawn) return drawn;
        // The marker follows its block, so the block's own fill cannot cover it.
        if (layouts[i].focused) {
            if (auto marked = draw_focus_marker(painter, layouts[i].inner); !marked) return marked;
        }
    }
    return {};
}

// Gives callers outside this namespace block the same wrapping and line spacing that the text
// blocks use.
Result draw_case_preserving_lines(canvas::Canvas& canvas, Rect rect, std::string_view text, Color color,
                                  std::int32_t scale, const GateMetrics& metrics) {
    Painter painter(canvas, metrics);
    return painter.lines(rect, text, color, scale);
}

}  // namespace zorv_client::gate_ui
