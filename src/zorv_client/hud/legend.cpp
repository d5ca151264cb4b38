/*
 * Draws a filled and outlined box in the screen's top-left corner, wide enough for the wider of
 * two texts, with a large title and a smaller hint below it; the first failed draw ends the call
 * with its error.
 */
#include "zorv_client/hud/legend.hpp"

#include <algorithm>

#include "zorv_client/hud/text.hpp"

namespace zorv_client::hud {

using enum layout::Metric;

Result draw_world_legend(Canvas& canvas, const LayoutContext& layout, std::string_view title, std::string_view hint) {
    const std::int32_t large = layout.text_scale_large();
    const std::int32_t scale = layout.text_scale();
    const std::int32_t x = layout(PANEL_MARGIN);
    const std::int32_t y = layout(PANEL_MARGIN);
    const std::int32_t widest = std::max(text::text_width(title, large), text::text_width(hint, scale));
    // Each text is measured at the scale it is drawn with further down, so a change of scale has
    // to be made in both places.
    const std::int32_t width = std::max(layout(LEGEND_BOX_MIN_WIDTH), layout(LEGEND_BOX_PADDING) + widest);
    const std::int32_t height = layout.scale_y(34);
    if (auto r = fill_and_outline(canvas, Rect{x, y, width, height}, Color::argb(0xDC080C18), Color::argb(0xB4405C80));
        !r)
        return r;
    if (auto r = text_at(canvas, x + layout(SPACE_6), y + layout(SPACE_6), title, Color::argb(0xFFC4D8F0), large); !r)
        return r;
    return text_at(canvas, x + layout(SPACE_6), y + layout(SPACE_18), hint, Color::argb(0xFF7492BA), scale);
}

}  // namespace zorv_client::hud
