/*
 * Turns a pre-game state into eight lines and paints such lines on a panel. The two steps meet
 * only in PreGameLines, where position carries meaning: index 0 is the title, index 1 the heading
 * and index 7 the detail, and the drawing picks scale and colour by these indexes.
 */
#include "zorv_client/gates/pre_game_status.hpp"

#include "zorv_client/hud/text.hpp"
#include "zorv_client/hud/text_fit.hpp"

namespace zorv_client::gates {

PreGameLines native_pre_game_gate_lines(const NativePreGameGateState& state) {
    if (auto* blocked = std::get_if<NativePreGameGateState::UpdateBlocked>(&state.value)) {
        return {"SKARNVEIL",
                blocked->title,
                "INSTALLED " + blocked->installed_version + "  " + blocked->protocol_line,
                "LATEST " + blocked->latest_version + "  REQUIRED " + blocked->required_version,
                "PLATFORM " + blocked->platform_line,
                blocked->action_hint,
                "ESC         QUIT",
                blocked->detail};
    }
    // With two alternatives, a state that is not UpdateBlocked must be this one. A third
    // alternative would make this std::get throw until it had its own branch.
    const auto& unavailable = std::get<NativePreGameGateState::ServerUnavailable>(state.value);
    return {"SKARNVEIL",
            "SERVER UNAVAILABLE",
            "MAP SPAWN GAMEPLAY LOCKED",
            "R           RETRY BOOTSTRAP",
            "ESC         QUIT",
            "SERVER MAY BE OFFLINE",
            "OR IN MAINTENANCE",
            unavailable.reason};
}

canvas::Result draw_pre_game_status(canvas::Canvas& canvas, const layout::LayoutContext& layout,
                                    const PreGameLines& lines) {
    using layout::Metric;
    canvas::Rect panel{layout(Metric::PANEL_MARGIN), layout(Metric::SPACE_48), layout(Metric::STARTUP_PANEL_WIDTH),
                       layout(Metric::STARTUP_PANEL_HEIGHT)};
    std::int32_t text_x = panel.x + layout(Metric::SPACE_12);
    std::int32_t text_y = panel.y + layout(Metric::SPACE_18);
    std::int32_t pitch = layout(Metric::STARTUP_LINE_PITCH);
    // The offset is added, so it has to be negative to keep the text inside the panel's right
    // edge.
    std::int32_t text_width = panel.w + layout(Metric::OFFSET_MINUS_24);
    std::int32_t title_scale = layout(Metric::SPACE_4);
    std::int32_t line_scale = layout(Metric::SPACE_2_WIDE);

    // Must come before the panel fill, whose alpha of 209 lets about 18% of the clear colour
    // through: red becomes 13 * 209/255 + 8 * 46/255, about 12.
    canvas.set_blend_mode(canvas::BlendMode::blend);
    canvas.set_draw_color(canvas::Color{8, 12, 18, 255});
    if (auto cleared = canvas.clear(); !cleared) return cleared;
    canvas.set_draw_color(canvas::Color{13, 20, 24, 209});
    if (auto filled = canvas.fill_rect(panel); !filled) return filled;
    canvas.set_draw_color(canvas::Color{42, 57, 66, 255});
    if (auto outlined = canvas.draw_rect(panel); !outlined) return outlined;

    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::int32_t scale = i == 0 ? title_scale : line_scale;
        canvas::Color color = i == 0   ? canvas::Color{111, 195, 223, 255}
                              : i == 1 ? canvas::Color{216, 166, 87, 255}
                              : i == 7 ? canvas::Color{107, 125, 135, 255}
                                       : canvas::Color{200, 212, 220, 255};
        // Fitted at the scale it is drawn with, so the title and the smaller lines are each cut by
        // their own glyph size.
        std::string fitted = truncate_to_width_uppercase(lines[i], text_width, scale);
        if (auto drawn = text::draw_text_with_case(canvas, text_x, text_y + static_cast<std::int32_t>(i) * pitch, fitted,
                                                   color, scale, true);
            !drawn) {
            return drawn;
        }
    }
    return {};
}

}  // namespace zorv_client::gates
