#include "zorv_client/hud/status_boxes.hpp"

#include "zorv_client/hud/hud_colors.hpp"
#include "zorv_client/hud/text.hpp"
#include "zorv_client/hud/text_fit.hpp"

namespace zorv_client::hud {
namespace {

constexpr std::int32_t text_x = 7;

// The characters of a box's text that start on the screen, and one more:
// the rest can show nowhere, and with the one past the edge the box of a
// cut text still runs off the screen's right edge like that of the whole.
std::size_t shown_characters(const LayoutContext& layout) {
    return characters_starting_within(std::int64_t{layout(layout::Metric::SCREEN_WIDTH)} - text_x,
                                      layout.text_scale()) +
           1;
}

// A one-line box at (4, top) whose text sits 3 pixels in; fixed pixels at
// every render target. Only the part of the text that can show is measured
// and drawn.
Result draw_text_box(Canvas& canvas, const LayoutContext& layout, std::int32_t top, std::string_view whole,
                     Color outline, Color text_color) {
    const std::int32_t scale = layout.text_scale();
    const std::string_view text = prefix_of_characters(whole, shown_characters(layout));
    const Rect box{4, top, text::text_width(text, scale) + 6, 7 * scale + 6};
    if (auto r = fill_and_outline(canvas, box, colors::diagnostic_box, outline); !r) return r;
    return text_at(canvas, text_x, top + 3, text, text_color, scale);
}

}  // namespace

std::string replay_status_line(const ReplayStatus& s, std::size_t max_characters) {
    BoundedLine line(max_characters);
    line += "REPLAY ";
    line += s.playing ? "PLAY" : "PAUSE";
    line += " ";
    line += s.label;
    line += " tick " + std::to_string(s.current_tick) + "/" + std::to_string(s.first_tick) + "-" +
            std::to_string(s.last_tick);
    line += " speed=";
    line += s.speed_label;
    line += " focus=";
    line += s.focus_callsign.value_or("none");
    if (s.degraded) line += " DEGRADED";
    if (s.warnings != 0) line += " warnings=" + std::to_string(s.warnings);
    return line.take();
}

Result draw_performance_box(Canvas& canvas, const LayoutContext& layout, std::string_view text) {
    return draw_text_box(canvas, layout, 4, text, colors::rule, colors::light_blue);
}

Result draw_replay_status_box(Canvas& canvas, const LayoutContext& layout, const ReplayStatus& status) {
    return draw_text_box(canvas, layout, 22, replay_status_line(status, shown_characters(layout)), colors::amber,
                         colors::amber);
}

}  // namespace zorv_client::hud
