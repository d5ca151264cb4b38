/*
 * Paints the status column at the right of the screen from a RailView, top to bottom: state and
 * notice, gauges, armament, session and, when allowed, a damage section. RailPainter works out the
 * shared columns, scales and text limit once, and its section methods use them together with small
 * text helpers. Each section takes its top from a layout metric, so its height does not push the
 * next one down. The damage section is a free function that works out its own columns, so it can
 * be drawn without the painter. The first failed draw stops the rest and its error is returned.
 */
#include "zorv_client/hud/right_rail.hpp"

#include <algorithm>

#include "zorv_client/hud/hud_colors.hpp"
#include "zorv_client/hud/text.hpp"
#include "zorv_client/hud/text_fit.hpp"

namespace zorv_client::hud {
namespace {

using enum layout::Metric;
using text::text_width;

// The comparison is exact and case-sensitive, so it needs the state as received, not the
// upper-cased word on the badge. A state not listed here gets the neutral label colour.
Color state_color(std::string_view state) {
    if (state == "ready") return colors::light_blue;
    if (state == "spawned") return colors::green;
    if (state == "fatal" || state == "crashed") return colors::red;
    return colors::label;
}

// Does not limit its input; callers pass a fraction already held to the range they want. A
// throttle of 128 gives 128/255, about 0.502, and reads "50%".
std::string percent(float fraction) { return std::to_string(round_half_away(fraction * 100.0f)) + "%"; }

// The rail's drawing, one section after the other; the first failed draw
// ends it.
class RailPainter {
public:
    // Members are initialised in the order they are declared, not in the order of this list. Since
    // column_ and right_ are computed from x_, x_ must stay declared before them.
    RailPainter(Canvas& canvas, const LayoutContext& layout, const RailView& view)
        : canvas_(canvas), m_(layout), view_(view), x_(hud_rail_x(layout)), column_(x_ + layout(SPACE_6)),
          width_limit_(layout(RAIL_WIDTH) + layout(OFFSET_MINUS_12)), scale_(layout.text_scale()),
          large_(layout.text_scale_large()), right_(x_ + layout(RAIL_WIDTH) + layout(OFFSET_MINUS_6)) {}

    Result draw() {
        // The frame has to come first because its fill covers the whole rail, and later sections
        // are drawn over it.
        if (auto r = frame(); !r) return r;
        if (auto r = state_and_notice(); !r) return r;
        // Each border lies one pixel row above the top of the section it introduces, so it takes
        // no space from that section.
        if (auto r = draw_section_border(canvas_, m_, m_(RAIL_GAUGE_SECTION_TOP) - 1); !r) return r;
        if (auto r = gauges(); !r) return r;
        if (auto r = draw_section_border(canvas_, m_, m_(RAIL_ARMAMENT_SECTION_TOP) - 1); !r) return r;
        if (auto r = armament(); !r) return r;
        if (auto r = draw_section_border(canvas_, m_, m_(RAIL_SESSION_SECTION_TOP) - 1); !r) return r;
        if (auto r = session(); !r) return r;
        if (view_.debug_damage_allowed)
            return draw_rail_section_damage_debug(canvas_, m_, view_.recent_hit_countdown, m_(RAIL_DAMAGE_SECTION_TOP),
                                                  m_(SCREEN_HEIGHT));
        return {};
    }

private:
    Result text(std::int32_t x, std::int32_t y, std::string_view s, Color color) {
        return text_at(canvas_, x, y, s, color, scale_);
    }
    // Upper-cased and cut to the rail's text width.
    Result fitted(std::int32_t y, std::string_view s, Color color) {
        return text(column_, y, truncate_to_width_uppercase(s, width_limit_, scale_), color);
    }
    Result right_aligned(std::int32_t y, std::string_view s, Color color) {
        return text(right_ - text_width(s, scale_), y, s, color);
    }
    Result label_value(std::int32_t y, std::string_view label, std::string_view value) {
        // Whatever the call yields on success is dropped here; only its error is passed on, to fit
        // the Result of the other helpers.
        auto r = draw_label_value(canvas_, column_, y, label, value, colors::value, scale_);
        if (!r) return std::unexpected(r.error());
        return {};
    }

    Result frame() {
        if (auto r = fill(canvas_, Rect{x_, 0, m_(RAIL_WIDTH), m_(SCREEN_HEIGHT)}, colors::strip_fill); !r) return r;
        return line(canvas_, {x_, 0}, {x_, m_(SCREEN_BOTTOM)}, colors::rule);
    }

    Result state_and_notice() {
        if (auto r = text(column_, m_(SPACE_4), "STATE", colors::label); !r) return r;
        const std::string word = truncate_uppercase(view_.player_state, 8);
        // The badge is the word plus a padding of large_ on each side. Its height is the 7 cells
        // of a text line plus the same padding: with a body scale of 1 and a large scale of 2 that
        // is 2 * 2 + 7 = 11 pixels.
        const std::int32_t badge_w = text_width(word, scale_) + 2 * large_;
        const Rect badge{right_ - badge_w, large_, badge_w, 2 * large_ + 7 * scale_};
        if (auto r = fill(canvas_, badge, colors::with_alpha(state_color(view_.player_state), 255)); !r) return r;
        if (auto r = text(badge.x + large_, 2 * large_, word, colors::dark_text); !r) return r;

        if (auto r = text(column_, m_(TEXT_HEIGHT) + m_(SPACE_4) + large_, "NOTICE", colors::label); !r) return r;
        // The ticks are unsigned, so a notice stamped ahead of the current tick has to be caught
        // here. With ticks 100 and 103 the plain difference would wrap to a huge age and the
        // notice would show fully dimmed instead of new.
        const std::uint32_t age =
            view_.current_tick > view_.notice_tick ? view_.current_tick - view_.notice_tick : 0;
        return fitted(2 * large_ + 2 * m_(TEXT_HEIGHT) + m_(SPACE_4), view_.notice,
                      colors::with_alpha(colors::light_blue, notice_alpha(age)));
    }

    Result gauges() {
        const std::int32_t top = m_(RAIL_GAUGE_SECTION_TOP);
        const std::int32_t rail_w = m_(RAIL_WIDTH);
        // The gauges are centred at one and three quarters of the rail. Each division drops its
        // remainder: a width of 90 gives offsets of 22 and 22 + 45 = 67.
        const std::int32_t left = x_ + rail_w / 4;
        const std::int32_t right = x_ + rail_w / 4 + rail_w / 2;
        const auto* aircraft = view_.aircraft;
        // Without an aircraft the gauge shows the player's own throttle input, so it still moves
        // before a spawn; height, fuel and bombs fall back to 0.
        const std::uint32_t throttle =
            aircraft != nullptr ? std::min<std::uint32_t>(aircraft->controls.throttle, 255) : view_.input_throttle;
        const std::int32_t height = aircraft != nullptr ? std::max(aircraft->height_above_ground_mm, 0) : 0;

        auto centred = [&](std::int32_t centre, std::int32_t y, std::string_view s, Color color) {
            return text(centre - text_width(s, scale_) / 2, y, s, color);
        };
        if (auto r = centred(left, top + m_(SPACE_6), "THR", colors::label); !r) return r;
        if (auto r = centred(right, top + m_(SPACE_6), "AGL", colors::label); !r) return r;
        const std::int32_t bar_w = m_(SPACE_8);
        const std::int32_t bar_h = m_(RAIL_GAUGE_BAR_HEIGHT);
        const std::int32_t bar_y = top + m_(SPACE_16);
        const float throttle_fraction = static_cast<float>(throttle) / 255.0f;
        if (auto r = draw_v_bar(canvas_, Rect{left - bar_w / 2, bar_y, bar_w, bar_h}, colors::light_blue,
                                throttle_fraction);
            !r)
            return r;
        // The integer division drops part metres before the scale is applied, and the bar is full
        // from 500 m up: 250,900 mm counts as 250 m and fills half. The text below is made from
        // the unrounded millimetres and goes on past 500 m.
        const float height_fraction = std::min(static_cast<float>(height / 1000) / 500.0f, 1.0f);
        if (auto r = draw_v_bar(canvas_, Rect{right - bar_w / 2, bar_y, bar_w, bar_h}, colors::green, height_fraction);
            !r)
            return r;
        const std::int32_t value_y = bar_y + bar_h + m_(SPACE_4);
        if (auto r = centred(left, value_y, percent(throttle_fraction), colors::value); !r) return r;
        return centred(right, value_y, height_text(height), colors::value);
    }

    // The pill width comes from 16-bit patterns. For a rail of 90 with insets of -12 (65524) and a
    // gap of -4 (65532), the sum is 131146, half is 65573, and the low 15 bits are 37, the same as
    // (90 - 16) / 2.
    Result armament() {
        const std::int32_t top = m_(RAIL_ARMAMENT_SECTION_TOP);
        const auto* aircraft = view_.aircraft;
        if (auto r = text(column_, top + m_(SPACE_4), "ARMAMENT", colors::label); !r) return r;
        const std::int32_t fuel_y = top + m_(SPACE_14) - 1;
        if (auto r = text(column_, fuel_y, "FUE", colors::label); !r) return r;
        // A full bar stands for 100,000 milli-units: 45,000 gives 0.45 and reads "45%". Negative
        // amounts count as 0 and larger ones as full.
        const float fuel = aircraft != nullptr
                               ? std::min(static_cast<float>(std::max(aircraft->fuel_remaining_milli, 0)) / 100000.0f,
                                          1.0f)
                               : 0.0f;
        const Rect fuel_bar{column_ + text_width("FUE", scale_) + m_(SPACE_4), top + m_(SPACE_14),
                            m_(RAIL_FUEL_BAR_WIDTH), m_(SPACE_6)};
        // The limit is inclusive, so exactly 10% is already red, as is the empty bar shown without
        // an aircraft.
        if (auto r = draw_h_bar(canvas_, fuel_bar, fuel <= 0.1f ? colors::red : colors::amber, fuel); !r) return r;
        if (auto r = right_aligned(fuel_y, percent(fuel), colors::value); !r) return r;

        const bool ignition = aircraft != nullptr && aircraft->ignition_on;
        const Rect badge{column_, top + m_(SPACE_28), text_width("IGN", scale_) + 2 * large_, 2 * large_ + 7 * scale_};
        if (auto r = fill(canvas_, badge, ignition ? colors::green : colors::unlit); !r) return r;
        if (auto r = text(badge.x + large_, badge.y + large_, "IGN", ignition ? colors::dark_text : colors::label); !r)
            return r;
        const unsigned bombs = aircraft != nullptr ? aircraft->bombs_remaining : 0;
        if (auto r = text(column_ + text_width("IGN", scale_) + m_(SPACE_8), badge.y + scale_,
                          "BMB " + std::to_string(bombs) + "/4", colors::value);
            !r)
            return r;

        // The two pill terms are 16-bit patterns: the sum's half keeps its
        // low 15 bits.
        const std::int32_t pill_w = ((m_(RAIL_WIDTH) + m_(RAIL_PILL_INSETS) + m_(RAIL_PILL_GAP)) / 2) & 0x7FFF;
        const std::int32_t pill_y = top + m_(SPACE_42);
        const std::int32_t pill_h = m_(PANEL_MARGIN);
        // Both pills follow the view's trigger flags and do not ask for an aircraft, so they also
        // light up while there is none.
        if (auto r = draw_pill(canvas_, m_, Rect{column_, pill_y, pill_w, pill_h}, "PRI", view_.primary_trigger_held,
                               colors::red);
            !r)
            return r;
        return draw_pill(canvas_, m_, Rect{column_ + m_(SPACE_4) + pill_w, pill_y, pill_w, pill_h}, "SEC",
                         view_.secondary_release_requested, colors::amber);
    }

    Result session() {
        // One pitch serves all seven rows, which sit at multiples 0 to 6 of it; inserting a row
        // means renumbering those after it.
        const std::int32_t pitch = m_(TEXT_HEIGHT) + m_(SPACE_3);
        const std::int32_t y0 = m_(RAIL_SESSION_SECTION_TOP) + m_(SPACE_4);
        if (auto r = text(column_, y0, "SESSION", colors::label); !r) return r;
        // Ids and the identity can be of any length, so they go through fitted, which cuts them to
        // the rail; the counters are drawn uncut.
        if (auto r = fitted(y0 + pitch, view_.session_id.value_or("pending"), colors::value); !r) return r;
        if (auto r = label_value(y0 + 2 * pitch, "TICK", std::to_string(view_.current_tick)); !r) return r;
        if (auto r = fitted(y0 + 3 * pitch, view_.my_aircraft_id.value_or("ready"), colors::value); !r) return r;
        if (auto r = text(column_, y0 + 4 * pitch, "3D/" + std::string(camera_mode_name(view_.camera_mode)),
                          colors::label);
            !r)
            return r;
        if (auto r = label_value(y0 + 5 * pitch, "RESETS", std::to_string(view_.session_reset_count)); !r) return r;
        return fitted(y0 + 6 * pitch, view_.identity.empty() ? "placeholder" : view_.identity, colors::label);
    }

    // The painter holds references only, so canvas, layout and view must outlive it;
    // draw_hud_right_rail uses it as a temporary within one call.
    Canvas& canvas_;
    const LayoutContext& m_;
    const RailView& view_;
    const std::int32_t x_;
    const std::int32_t column_;
    const std::int32_t width_limit_;
    const std::int32_t scale_;
    const std::int32_t large_;
    const std::int32_t right_;  // right edge of right-aligned texts
};

}  // namespace

// Full strength up to an age of 60 ticks, then a straight fall to 40% at 180, where it stays. An
// age of 100 gives 1 - 0.6 * 40 / 120 = 0.8 and an alpha of 204; from 180 on the alpha is 102, so
// an old notice stays readable.
std::uint8_t notice_alpha(std::uint32_t age) {
    float factor = 1.0f;
    if (age >= 180) {
        factor = 0.4f;
    } else if (age > 60) {
        factor = 1.0f - 0.6f * static_cast<float>(age - 60) / 120.0f;
    }
    factor = std::clamp(factor, 0.4f, 1.0f);
    return static_cast<std::uint8_t>(std::min<std::int64_t>(round_half_away(factor * 255.0f), 255));
}

// Below 1000 m the text has no decimals, from there on one decimal in kilometres: 850,000 mm reads
// "850M" and 1,500,000 mm reads "1.5KM". Negative heights read as 0.
std::string height_text(std::int32_t height_above_ground_mm) {
    const float metres = static_cast<float>(std::max(height_above_ground_mm, 0)) / 1000.0f;
    if (metres < 1000.0f) return format_fixed(metres, 0) + "M";
    return format_fixed(metres / 1000.0f, 1) + "KM";
}

std::string_view camera_mode_name(std::uint8_t camera_mode) {
    // Any other code, 0 included, reads as CHASE, so an unknown mode still gets a label.
    switch (camera_mode) {
        case 1: return "BOMB";
        case 2: return "POV";
        case 3: return "FOCUS";
        default: return "CHASE";
    }
}

Result draw_hud_right_rail(Canvas& canvas, const LayoutContext& layout, const RailView& view) {
    return RailPainter(canvas, layout, view).draw();
}

Result draw_rail_section_damage_debug(Canvas& canvas, const LayoutContext& layout, std::int32_t countdown,
                                      std::int32_t top, std::int32_t bottom) {
    const std::int32_t x = hud_rail_x(layout);
    const std::int32_t scale = layout.text_scale();
    const std::int32_t column = x + layout(SPACE_6);
    // Equal top and bottom still give a strip one pixel high instead of an empty rectangle.
    const std::int32_t height = bottom == top ? 1 : bottom - top;
    if (auto r = fill(canvas, Rect{x + 1, top, layout(RAIL_WIDTH_MINUS_ONE), height}, colors::pink_tint); !r) return r;
    canvas.set_draw_color(colors::rule);
    // Draws a dotted top edge, a point in every second column. Like the fill, it starts at x + 1
    // and leaves the rail's left edge line untouched.
    for (std::int32_t dot = x + 1; dot < layout(SCREEN_WIDTH); dot += 2)
        if (auto r = canvas.draw_point({dot, top}); !r) return r;
    if (auto r = text_at(canvas, column, top + layout(SPACE_4), "DMG DEBUG", colors::pink, scale); !r) return r;
    // A countdown of 12 or more fills the bar, 6 gives half and "50%", and 0 or less empties it.
    const float fraction = std::clamp(static_cast<float>(countdown) / 12.0f, 0.0f, 1.0f);
    if (auto r = draw_h_bar(canvas, Rect{column, top + layout(SPACE_16), layout(RAIL_WIDTH) + layout(OFFSET_MINUS_12),
                                         layout(SPACE_6)},
                            colors::red, fraction);
        !r)
        return r;
    const std::string value = percent(fraction);
    // Ends at the same right edge as RailPainter's right_; the sum is repeated here because this
    // function has no painter.
    return text_at(canvas, x + layout(RAIL_WIDTH) + layout(OFFSET_MINUS_6) - text::text_width(value, scale),
                   top + layout(RAIL_DAMAGE_ROW_PITCH), value, colors::pink, scale);
}

}  // namespace zorv_client::hud
