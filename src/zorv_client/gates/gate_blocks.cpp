/*
 * Measures a list of gate blocks, places them in a panel and draws the full-screen form of that
 * panel. GateMetrics is taken from the layout first, and heights, gaps and rectangles are all
 * derived from it. Sizing the panel and laying out its content go through the same height and gap
 * rules, so the two agree on how much room the blocks need. When the panel is still too short, the
 * layout tightens the gaps first and then cuts blocks off at the panel's bottom edge. The layouts
 * come back in block order, one per block, which lets the drawing pair the two lists by index.
 */
#include "zorv_client/gates/gate_blocks.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "zorv_client/auth/unicode_text.hpp"

namespace zorv_client::gate_ui {

namespace {

using layout::Metric;

// The values of the gate drawing alone, by render target.
using PerTarget = std::array<std::int32_t, layout::target_count>;
constexpr PerTarget field_block_heights = {31, 50, 62, 93};
constexpr PerTarget panel_widths = {400, 640, 800, 1200};
// The adjustments are stored as negative numbers and added, not subtracted.
constexpr PerTarget content_width_adjustments = {-48, -77, -96, -144};
constexpr PerTarget available_height_adjustments = {-40, -64, -80, -120};
// Equal to the panel width plus the content width adjustment at the same target: 400 - 48 = 352,
// 640 - 77 = 563, 800 - 96 = 704, 1200 - 144 = 1056. Change the three tables together, or texts
// are measured at another width than the panel's content has.
constexpr PerTarget wrap_widths_for_heights = {352, 563, 704, 1056};
constexpr PerTarget step_offsets = {-10, -16, -20, -30};
constexpr PerTarget caret_reserves = {-5, -10, -10, -15};
constexpr PerTarget two_char_widths = {11, 22, 22, 33};
constexpr PerTarget three_char_widths = {17, 34, 34, 51};
constexpr PerTarget line_centre_adjustments = {-7, -14, -14, -21};

// About a quarter of the 32-bit range each way, so that a position plus an extent, at most 2^31 -
// 2, still fits in an int32.
constexpr std::int64_t coordinate_min = -(std::int64_t{1} << 30);
constexpr std::int64_t coordinate_max = (std::int64_t{1} << 30) - 1;

std::int32_t block_coordinate(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp(v, coordinate_min, coordinate_max));
}
// At least 1, so no rectangle ends up with an empty or negative side.
std::int32_t clamp_extent(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 1, coordinate_max)); }
std::int32_t saturate(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

bool is_step(const GateBlock& block) { return std::holds_alternative<Step>(block); }

// The gap after `block` when `next` follows it (normal gaps not tightened).
std::int32_t gap_between(const GateBlock& block, const GateBlock* next, const GateMetrics& m) {
    // A step has no height and shares the line of the block above, so nothing may come between
    // them. The gap is applied after the step instead: a title, a step and a heading take up one
    // normal gap in all.
    if (next == nullptr || is_step(*next)) return 0;
    // Buttons and links that follow one another are drawn close together as a group. The rule
    // depends on the order: a primary after a secondary gets the tight gap, while two primaries in
    // a row keep the normal one.
    bool next_is_button_or_link = std::holds_alternative<Primary>(*next) || std::holds_alternative<Secondary>(*next) ||
                                  std::holds_alternative<Link>(*next);
    bool block_is_secondary_or_link = std::holds_alternative<Secondary>(block) || std::holds_alternative<Link>(block);
    bool next_is_secondary_or_link = std::holds_alternative<Secondary>(*next) || std::holds_alternative<Link>(*next);
    if (block_is_secondary_or_link && next_is_button_or_link) return m.tight_gap;
    if (std::holds_alternative<Primary>(block) && next_is_secondary_or_link) return m.tight_gap;
    // Holds for directly adjacent fields; a FieldError pushed between them brings normal gaps on
    // both sides of the message.
    if (std::holds_alternative<Field>(block) && std::holds_alternative<Field>(*next)) return m.tight_gap;
    return m.normal_gap;
}

std::int64_t total_height(std::span<const GateBlock> blocks, const GateMetrics& m) {
    std::int64_t total = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const GateBlock* next = i + 1 < blocks.size() ? &blocks[i + 1] : nullptr;
        total += block_height(blocks[i], m) + gap_between(blocks[i], next, m);
    }
    return total;
}

}  // namespace

GateMetrics GateMetrics::at(const layout::LayoutContext& layout) {
    // An unknown target index uses the first column of the tables in this file; the other sizes
    // come from the layout itself.
    std::size_t t = layout.active_target_index < layout::target_count ? layout.active_target_index : 0;
    return GateMetrics{
        .text_scale = layout(Metric::TEXT_SCALE),
        .large_scale = layout(Metric::TEXT_SCALE_LARGE),
        .line_height = layout(Metric::MAP_MARKER_BOX_HEIGHT),
        .title_height = layout(Metric::PANEL_MARGIN),
        .heading_height = layout(Metric::SPACE_20),
        .field_block_height = field_block_heights[t],
        .field_box_offset = layout(Metric::MAP_MARKER_BOX_WIDTH),
        .field_box_height = layout(Metric::SPACE_18),
        .button_height = layout(Metric::SPACE_22),
        .bar_block_height = layout(Metric::SPACE_8),
        .normal_gap = layout(Metric::SPACE_12),
        .tight_gap = layout(Metric::SPACE_6),
        .bar_thickness = layout(Metric::SPACE_4),
        .panel_width = panel_widths[t],
        .panel_extra_height = layout(Metric::SPACE_40),
        .panel_left_inset = layout(Metric::SPACE_24),
        .content_width_adjustment = content_width_adjustments[t],
        .available_height_adjustment = available_height_adjustments[t],
        .wrap_width_for_heights = wrap_widths_for_heights[t],
        .step_offset = step_offsets[t],
        .marker_offset = layout(Metric::OFFSET_MINUS_16),
        .caret_reserve = caret_reserves[t],
        .two_char_width = two_char_widths[t],
        .three_char_width = three_char_widths[t],
        .line_centre_adjustment = line_centre_adjustments[t],
        .notice_text_width_adjustment = layout(Metric::OFFSET_MINUS_14),
        .screen_width = layout(Metric::SCREEN_WIDTH),
        .screen_height = layout(Metric::SCREEN_HEIGHT),
    };
}

void push_field(std::vector<GateBlock>& blocks, const gates::GateState& form, gates::GateField field,
                std::string label, std::string value, bool masked, bool focused, std::optional<std::string> status) {
    // The form holds a single error, and error_target decides which field shows it; other fields
    // are pushed without an error mark.
    bool error = form.form_error && form.form_error->error_field == gates::error_target(field);
    blocks.push_back(Field{std::move(value), std::move(status), std::move(label), focused ? form.caret_position() : 0,
                           masked, focused, error});
    if (error) blocks.push_back(FieldError{form.form_error->message});
}

std::int32_t text_block_height(std::string_view text, bool keep_case, const GateMetrics& m) {
    // An empty text still takes one line, while a text of white space alone wraps to no lines and
    // has height 0.
    auto lines = gates::wrap_native_gate_text_with_case(text, m.wrap_width_for_heights, m.text_scale, !keep_case);
    return saturate(static_cast<std::int64_t>(lines.size()) * m.line_height);
}

// The final branch takes each kind not named above it and reads its `text`. A new block kind
// without that member fails to compile here, but one that has it is silently measured as wrapped
// text.
std::int32_t block_height(const GateBlock& block, const GateMetrics& m) {
    return std::visit(
        [&](const auto& b) -> std::int32_t {
            using B = std::decay_t<decltype(b)>;
            if constexpr (std::is_same_v<B, Title>) return m.title_height;
            else if constexpr (std::is_same_v<B, Step>) return 0;
            else if constexpr (std::is_same_v<B, Heading>) return m.heading_height;
            else if constexpr (std::is_same_v<B, Caption>) return m.line_height;
            else if constexpr (std::is_same_v<B, Field>) return m.field_block_height;
            else if constexpr (std::is_same_v<B, Primary> || std::is_same_v<B, Secondary>) return m.button_height;
            else if constexpr (std::is_same_v<B, Link>) return text_block_height(b.text, false, m);
            else if constexpr (std::is_same_v<B, Notice>) {
                // The extra line and gap are added whether or not the notice carries chips.
                return saturate(std::int64_t{text_block_height(b.text, true, m)} + m.line_height + m.normal_gap);
            } else if constexpr (std::is_same_v<B, Activity> || std::is_same_v<B, Progress>) return m.bar_block_height;
            else if constexpr (std::is_same_v<B, Section>) return m.normal_gap;
            else return text_block_height(b.text, true, m);  // the wrapped texts, a status without its mark
        },
        block);
}

std::int64_t gate_blocks_height(std::span<const GateBlock> blocks, const GateMetrics& metrics) {
    return total_height(blocks, metrics);
}

// Works in two passes, because the gaps can be settled only once the total height is known: the
// first measures all blocks, the second walks down the panel and gives out rectangles. Positions
// are kept in 64 bits and clamped when a rectangle is made.
std::vector<GateBlockLayout> block_layout_in(canvas::Rect panel, std::span<const GateBlock> blocks,
                                             const GateMetrics& m) {
    std::vector<std::int32_t> heights(blocks.size());
    std::vector<std::int32_t> gaps(blocks.size());
    std::int64_t total = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        heights[i] = block_height(blocks[i], m);
        gaps[i] = gap_between(blocks[i], i + 1 < blocks.size() ? &blocks[i + 1] : nullptr, m);
        total += std::int64_t{heights[i]} + gaps[i];
    }
    // At the first target a panel 300 high offers 300 - 40 = 260. Content of 270 exceeds that, so
    // each normal gap shrinks to the tight one; gaps of 0 around steps stay 0. This is done once,
    // and what still does not fit is cut off below.
    if (total > std::max<std::int64_t>(0, std::int64_t{panel.h} + m.available_height_adjustment)) {
        for (auto& gap : gaps) {
            if (gap == m.normal_gap) gap = m.tight_gap;
        }
    }

    std::int64_t x = std::int64_t{panel.x} + m.panel_left_inset;
    std::int64_t width = std::max<std::int64_t>(1, std::int64_t{panel.w} + m.content_width_adjustment);
    // The heading height doubles as the top inset of the content.
    std::int64_t cursor = std::int64_t{panel.y} + m.heading_height;
    std::int64_t bottom = std::int64_t{panel.y} + panel.h;

    std::vector<GateBlockLayout> layouts;
    layouts.reserve(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const GateBlock& block = blocks[i];
        // Limits the block to what is left above the panel's bottom: with 12 pixels left, a block
        // 22 high gets 12. A block that starts at or past the bottom still gets a rectangle 1
        // high, because dropping it would shift the later layouts against their blocks.
        std::int64_t h = std::min<std::int64_t>(heights[i], std::max<std::int64_t>(0, bottom - cursor));
        if (h == 0) h = 1;
        canvas::Rect outer{block_coordinate(x), block_coordinate(cursor), clamp_extent(width), clamp_extent(h)};
        // The offset is negative and lifts the step onto the line above: with the cursor at 100 on
        // the first target, it lands at 90. The cursor itself does not move for it.
        if (is_step(block)) outer = {block_coordinate(x), block_coordinate(cursor + m.step_offset), clamp_extent(width), 1};
        canvas::Rect inner = outer;
        if (std::holds_alternative<Field>(block)) {
            // The input box below the label, which the focus marker surrounds. Its height comes
            // from the metrics and is not cut at the panel's bottom as the outer one is.
            inner = {block_coordinate(x), block_coordinate(cursor + m.field_box_offset), clamp_extent(width),
                     clamp_extent(m.field_box_height)};
        }
        bool focused = std::visit(
            [](const auto& b) {
                using B = std::decay_t<decltype(b)>;
                if constexpr (std::is_same_v<B, Field> || std::is_same_v<B, Primary> || std::is_same_v<B, Secondary>) {
                    return b.focused;
                } else if constexpr (std::is_same_v<B, Link>) {
                    // A disabled link loses its focus marker, whereas a disabled primary button
                    // keeps its own.
                    return b.focused && b.enabled;
                } else {
                    return false;
                }
            },
            block);
        layouts.push_back({outer, inner, focused});
        // Moves on by the full height, not the cut one, so blocks that overflow do not pile up on
        // each other.
        cursor += heights[i] + gaps[i];  // the gap is 0 before a step and after the last block
    }
    return layouts;
}

canvas::Result draw_gate_blocks(canvas::Canvas& canvas, std::span<const GateBlock> blocks,
                                const layout::LayoutContext& layout, WallTime now) {
    GateMetrics m = GateMetrics::at(layout);
    canvas.set_draw_color(canvas::Color{8, 11, 15, 255});
    if (auto cleared = canvas.clear(); !cleared) return cleared;

    std::int64_t total = total_height(blocks, m);
    // Sized with untightened gaps but never taller than the screen. When that limit applies,
    // block_layout_in finds too little room and tightens the gaps.
    std::int32_t panel_height =
        static_cast<std::int32_t>(std::max<std::int64_t>(1, std::min<std::int64_t>(m.screen_height, total + m.panel_extra_height)));
    canvas::Rect panel{(m.screen_width - m.panel_width) / 2, (m.screen_height - panel_height) / 2, m.panel_width,
                       panel_height};
    auto layouts = block_layout_in(panel, blocks, m);

    canvas.set_draw_color(canvas::Color{11, 15, 20, 255});
    if (auto filled = canvas.fill_rect(panel); !filled) return filled;
    canvas.set_draw_color(canvas::Color{28, 39, 51, 255});
    if (auto outlined = canvas.draw_rect(panel); !outlined) return outlined;
    return draw_blocks_into(canvas, blocks, layouts, m, now);
}

}  // namespace zorv_client::gate_ui
