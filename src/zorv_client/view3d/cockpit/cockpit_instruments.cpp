/*
 * Formats the player's aircraft state into short readouts and paints them, with rings, gauges and
 * icons, over the viewport in a fixed order. draw_cockpit_instruments is the entry point: it takes
 * the aircraft and the power state once, derives a fade per element from its delay, and hands that
 * fade to the helpers, which turn it into alpha. Coordinates are logical and become pixels in
 * cockpit_logical_rect and the cockpit_screen_x and cockpit_screen_y mappings. The canvas's blend
 * mode and draw colour are shared state, so a helper sets them before it fills. A failed draw ends
 * the sequence and its result is passed up, while an empty result means there was nothing to draw
 * and the panel goes on.
 */
#include "zorv_client/view3d/cockpit/cockpit_instruments.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "zorv_client/state/basics/session_time.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"

namespace zorv_client::view3d {

namespace {

// Alpha is rounded and capped at 255, but has no lower bound, so callers must pass a value that is
// not negative. The power light at fade 0.5 gives 0.5 * 210 = 105.
canvas::Color cyan(float alpha) {
    return {0x5E, 0xF2, 0xFF, static_cast<std::uint8_t>(std::min(std::round(alpha), 255.0f))};
}

// Each cast keeps the low byte of the shifted value, so 0xBCFFFF splits into 0xBC, 0xFF and 0xFF.
// Alpha follows the same rule as in cyan.
canvas::Color with_alpha(std::uint32_t rgb, float alpha) {
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb),
            static_cast<std::uint8_t>(std::min(std::round(alpha), 255.0f))};
}

// Paints with whatever draw colour and blend mode the canvas holds, so both must be set before the
// call.
DrawResult fill_logical(canvas::Canvas& canvas, const ViewportRect& viewport, float x, float y, float w, float h) {
    return canvas.fill_rect(cockpit_logical_rect(viewport, x, y, w, h));
}

// An icon of a sheet: its glow at 0.75 of the fade (added), then its core.
DrawResult draw_icon(canvas::Canvas& canvas, const ViewportRect& viewport, const assets::CockpitGlyphAssets& glyphs,
                     std::string_view sheet_id, std::string_view icon, float x, float y, float fade) {
    const assets::CockpitGlyphSheet* sheet = glyphs.sheet(sheet_id);
    // A missing sheet or icon returns the empty result, which callers take as success, so one
    // absent picture does not stop the rest of the panel.
    if (sheet == nullptr) return {};
    auto glyph = sheet->glyphs.find(icon);
    if (glyph == sheet->glyphs.end()) return {};
    canvas.set_blend_mode(canvas::BlendMode::add);
    if (auto r = draw_cockpit_bitmap_region_with_tint(canvas, viewport, sheet->glow, glyph->second.cell_px,
                                                      std::nullopt, x, y, 0.78f, fade * 0.75f);
        !r)
        return r;
    // Back to normal blending before the core, or the core would be added to its own glow. If the
    // glow fails, the mode stays on add until draw_cockpit_instruments restores it.
    canvas.set_blend_mode(canvas::BlendMode::blend);
    return draw_cockpit_bitmap_region_with_tint(canvas, viewport, sheet->core, glyph->second.cell_px, std::nullopt, x,
                                                y, 0.78f, fade);
}

// Works from the outside in, with alpha rising from 80 to 120 to 180 at full fade. Neighbouring
// rings share a radius and both limits are inclusive, so a cell at exactly 10, such as (10, 0) or
// (6, 8), is painted by the first two rings.
DrawResult draw_power_rings(canvas::Canvas& canvas, const ViewportRect& viewport, float h) {
    canvas.set_blend_mode(canvas::BlendMode::add);
    if (auto r = draw_cockpit_logical_ring(canvas, viewport, 12, 10, cyan(h * 80.0f)); !r) return r;
    if (auto r = draw_cockpit_logical_ring(canvas, viewport, 10, 8, cyan(h * 120.0f)); !r) return r;
    canvas.set_blend_mode(canvas::BlendMode::blend);
    return draw_cockpit_logical_ring(canvas, viewport, 8, 6, cyan(h * 180.0f));
}

DrawResult draw_power_light(canvas::Canvas& canvas, const ViewportRect& viewport, float u) {
    canvas.set_blend_mode(canvas::BlendMode::blend);
    canvas.set_draw_color(cyan(u * 210.0f));
    // Each row is x, y, width, height. The first four form a frame from y 401.5 to 414.5, and the
    // last three are upright bars inside it, 3.5 apart.
    const float rects[][4] = {{445, 401.5f, 12, 1.5f}, {445, 413, 12, 1.5f},   {445, 401.5f, 1.5f, 13},
                              {456, 401.5f, 1.5f, 13}, {448, 403.5f, 1.5f, 9}, {451.5f, 403.5f, 1.5f, 9},
                              {455, 403.5f, 1.5f, 9}};
    for (const auto& r : rects) {
        if (auto result = fill_logical(canvas, viewport, r[0], r[1], r[2], r[3]); !result) return result;
    }
    return {};
}

DrawResult draw_fuel_gauge(canvas::Canvas& canvas, const ViewportRect& viewport, std::int32_t fuel_milli, float v) {
    // A full gauge is 100000 and 38 logical units long, so 50000 gives 0.5 and a fill of 19. The
    // clamp keeps a negative or larger amount inside the gauge.
    const float fraction = std::clamp(static_cast<float>(fuel_milli) / 100000.0f, 0.0f, 1.0f);
    const float w = fraction * 38.0f;
    // The glow reaches 3 units past the fill at both ends: it starts at 461 against 464 and is 6
    // longer. It is left out for a fill of half a unit or less, where it would be nearly all
    // margin.
    if (w > 0.5f) {
        canvas.set_blend_mode(canvas::BlendMode::add);
        canvas.set_draw_color(cyan(v * 58.0f));
        if (auto r = fill_logical(canvas, viewport, 461, 400, w + 6.0f, 12); !r) return r;
    }
    // The five marks stand at the quarters of the 38 unit scale, 9.5 apart. They go down before
    // the backing, which then darkens their middle (404 to 408) and leaves the ends clear.
    canvas.set_blend_mode(canvas::BlendMode::blend);
    canvas.set_draw_color(cyan(v * 68.0f));
    for (float x : {464.0f, 473.5f, 483.0f, 492.5f, 502.0f}) {
        if (auto r = fill_logical(canvas, viewport, x, 401, 1.2f, 10); !r) return r;
    }
    canvas.set_draw_color(with_alpha(gauge_backing, v * 135.0f));
    if (auto r = fill_logical(canvas, viewport, 464, 404, 38, 4); !r) return r;
    // Drawn last so that the fill lies on top of the backing. An empty tank gives w = 0, which the
    // callee skips.
    return draw_cockpit_logical_rect(canvas, viewport, with_alpha(0xBCFFFFu, v * 150.0f), w);
}

}  // namespace

std::string cockpit_speed_readout(const zorv_protocol::AircraftSnapshot& aircraft) {
    // Converted before squaring, so the squares are not computed in the field's own type. All
    // three axes count, so a climb or dive adds to the speed shown.
    const float x = static_cast<float>(aircraft.linear_velocity.x);
    const float y = static_cast<float>(aircraft.linear_velocity.y);
    const float z = static_cast<float>(aircraft.linear_velocity.z);
    // 447.04 mm/s is one mile per hour: a speed of 44704 reads "100". The cap is applied before
    // the cast, so a huge value cannot overflow the integer.
    const float mph = std::round(std::sqrt(x * x + y * y + z * z) / 447.04f);
    return std::to_string(static_cast<std::uint32_t>(std::min(mph, 999.0f)));
}

std::string cockpit_altitude_readout(const zorv_protocol::AircraftSnapshot& aircraft) {
    // 3048 mm is ten feet, so a height of 30480 reads "10", meaning 100 feet. A height below
    // ground reads "0".
    const double tens_of_feet = std::round(std::max(aircraft.height_above_ground_mm, 0) / 3048.0);
    return std::to_string(static_cast<std::uint32_t>(std::min(tens_of_feet, 999999.0)));
}

std::string cockpit_compass_readout(const zorv_protocol::AircraftSnapshot& aircraft) {
    // Yaw is in thousandths of a degree and turns the opposite way to the compass, with zero at
    // east: yaw 0 gives 90, yaw 90000 gives 0 and yaw 180000 gives -90.
    double heading = std::fmod(static_cast<double>(aircraft.attitude.yaw) / -1000.0 + 90.0, 360.0);
    // fmod keeps the sign of its first argument, so -90 has to be lifted to 270 here.
    if (heading < 0) heading += 360.0;
    // The second wrap is for rounding: 359.6 rounds to 360 and must read 000.
    const int degrees = static_cast<int>(std::round(heading)) % 360;
    // Quarters are centred on the four points: N is 315 to 44, E 45 to 134, S 135 to 224, W the
    // rest. The tests run in that order, and each relies on the earlier ones having failed.
    const char letter = degrees >= 315 || degrees <= 44 ? 'N' : degrees <= 134 ? 'E' : degrees <= 224 ? 'S' : 'W';
    char text[16];
    std::snprintf(text, sizeof text, "  %c %03d", letter, degrees);
    return text;
}

std::string cockpit_guns_readout_for_state(const state::ClientState& client,
                                           const zorv_protocol::AircraftSnapshot& aircraft) {
    const std::string* own = client.my_aircraft_id();
    if (own != nullptr && *own == aircraft.aircraft_id) {
        // With no predicted count the code falls through to the record's count, as it does for
        // another aircraft.
        if (auto effective = client.effective_primary_ammo_remaining()) return std::to_string(*effective);
    }
    return std::to_string(aircraft.primary_ammo_remaining);
}

canvas::Rect cockpit_logical_rect(const ViewportRect& viewport, float x, float y, float w, float h) {
    const float sw = std::round(w * static_cast<float>(viewport.width) / 640.0f);
    const float sh = std::round(h * static_cast<float>(viewport.height) / 480.0f);
    // The floor of one pixel keeps thin lines visible: a 1.2 wide gauge mark in a viewport 240
    // wide comes to 0.45, rounds to 0 and is lifted to 1. It also turns a zero size into one
    // pixel, so callers must drop empty shapes themselves.
    return {cockpit_screen_x(viewport, x), cockpit_screen_y(viewport, y), std::max(saturating_i32(sw), 1),
            std::max(saturating_i32(sh), 1)};
}

DrawResult draw_cockpit_logical_rect(canvas::Canvas& canvas, const ViewportRect& viewport, canvas::Color colour,
                                     float width) {
    // Without the width test an empty gauge would still show a one pixel sliver. The negated form
    // also rejects NaN.
    if (!(width > 0.0f) || colour.a == 0) return {};
    canvas.set_draw_color(colour);
    return fill_logical(canvas, viewport, 464, 406.5f, width, 1.5f);
}

DrawResult draw_cockpit_logical_ring(canvas::Canvas& canvas, const ViewportRect& viewport, std::int32_t outer,
                                     std::int32_t inner, canvas::Color colour) {
    if (colour.a == 0) return {};
    // Rounded up so that a cell is not narrower than the step to the next one: at 800 wide the
    // step is 1.25 pixels and the cell is 2.
    const std::int32_t cell_w = saturating_i32(std::ceil(static_cast<float>(viewport.width) / 640.0f));
    const std::int32_t cell_h = saturating_i32(std::ceil(static_cast<float>(viewport.height) / 480.0f));
    // Taking the smaller radius keeps the lower limit from passing the upper one when inner
    // exceeds outer.
    const std::int64_t least = std::min(inner, outer);
    // Both passes go through this one walk, so the count and the cells pushed must agree and the
    // reserve is exact.
    auto each_cell = [&](auto&& take) {
        for (std::int32_t dy = -outer; dy <= outer; ++dy)
            for (std::int32_t dx = -outer; dx <= outer; ++dx) {
                const std::int64_t d2 = std::int64_t{dx} * dx + std::int64_t{dy} * dy;
                // Compares squared distances, both ends included: for radii 12 and 10 the range is
                // 100 to 144, so (10, 0) is in and (9, 4), at 97, is out.
                if (d2 >= least * least && d2 <= std::int64_t{outer} * outer) take(dx, dy);
            }
    };
    // Counted first: one allocation a ring, not one per doubling.
    std::size_t count = 0;
    each_cell([&](std::int32_t, std::int32_t) { ++count; });
    std::vector<canvas::Rect> cells;
    cells.reserve(count);
    each_cell([&](std::int32_t dx, std::int32_t dy) {
        cells.push_back({cockpit_screen_x(viewport, static_cast<float>(465 + dx)),
                         cockpit_screen_y(viewport, static_cast<float>(444 + dy)), cell_w, cell_h});
    });
    // A negative outer radius, for one, leaves the loops without a step and the list empty.
    if (cells.empty()) return {};
    canvas.set_draw_color(colour);
    return canvas.fill_rects(cells);
}

// Shows one thing at a time, by priority: a recent kill, then current damage figures, then the
// aircraft's condition. Each branch returns, so a later one is reached only when those before it
// do not apply.
DrawResult draw_cockpit_mfd(canvas::Canvas& canvas, const ViewportRect& viewport, const state::ClientState& client,
                            const zorv_protocol::AircraftSnapshot& aircraft, const assets::CockpitGlyphAssets& glyphs,
                            float fade) {
    if (!(fade > 0.0f)) return {};
    const CockpitTextElement& mfd = mfd_element;
    // A recent kill takes the whole display: the skull, blinking every 30
    // ticks.
    if (client.damage_feedback_tick && state::tick_age(client.tick, *client.damage_feedback_tick) < 180) {
        const assets::CockpitGlyphSheet* sheet = glyphs.sheet("kill_skull");
        // The kill branch does not fall back to the texts: without the sheet or the glyph the
        // display stays blank until the 180 ticks are over.
        if (sheet == nullptr) return {};
        const std::uint32_t age = state::tick_age(client.tick, *client.damage_feedback_tick);
        // Ages 0 to 29 show the closed skull, 30 to 59 the open one, and so on, ending on the open
        // one at 150 to 179.
        auto glyph = sheet->glyphs.find((age / 30) % 2 == 1 ? "kill_skull_open" : "kill_skull_closed");
        if (glyph == sheet->glyphs.end()) return {};
        // The cell is x, y, width and height in the sheet. The box below starts inverted (low
        // corner at the far edge, high corner at -1), so the first visible pixel sets all four
        // sides.
        const auto& cell = glyph->second.cell_px;
        // The box of the cell's visible pixels, centred on (308, 393).
        std::int32_t x0 = cell[2], y0 = cell[3], x1 = -1, y1 = -1;
        for (std::int32_t r = 0; r < cell[3]; ++r)
            for (std::int32_t k = 0; k < cell[2]; ++k) {
                const std::int64_t bx = std::int64_t{cell[0]} + k, by = std::int64_t{cell[1]} + r;
                // A cell may reach past the sheet's edge; those pixels are skipped so that the
                // read below stays inside the image.
                if (bx < 0 || by < 0 || bx >= sheet->core.width || by >= sheet->core.height) continue;
                // Four bytes a pixel, the last being alpha; zero means the pixel does not count
                // towards the box.
                if (sheet->core.pixels[(static_cast<std::size_t>(by) * sheet->core.width + bx) * 4 + 3] == 0) continue;
                x0 = std::min(x0, k), y0 = std::min(y0, r), x1 = std::max(x1, k), y1 = std::max(y1, r);
            }
        // x1 still at -1 means no visible pixel was found, so the whole cell serves as the box.
        if (x1 < 0) x0 = 0, y0 = 0, x1 = cell[2] - 1, y1 = cell[3] - 1;
        // The high side is inclusive, hence the + 1: visible columns 10 to 29 have their centre at
        // (10 + 30) / 2 = 20. At scale 0.82 that puts the cell's left edge at 308 - 16.4 = 291.6.
        const float box_cx = (static_cast<float>(x0) + static_cast<float>(x1 + 1)) / 2.0f;
        const float box_cy = (static_cast<float>(y0) + static_cast<float>(y1 + 1)) / 2.0f;
        const float x = 308.0f - box_cx * mfd.scale;
        const float y = 393.0f - box_cy * mfd.scale;
        canvas.set_blend_mode(canvas::BlendMode::blend);
        return draw_cockpit_bitmap_region_with_tint(canvas, viewport, sheet->core, cell, CockpitTint{0x5E, 0xF2, 0xFF, 0xFF},
                                                    x, y, mfd.scale, fade);
    }

    // The readouts of damage taken and hits scored; with both current they
    // take turns every 60 ticks.
    const std::optional<state::DamageFeedback>* slots[] = {&client.incoming_damage_feedback,
                                                           &client.outgoing_damage_feedback};
    // Slot 0 is damage taken, slot 1 hits scored; a slot stays null when its feedback is absent or
    // no longer visible.
    const state::DamageFeedback* current[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i) {
        if (*slots[i] && state::damage_feedback_visible(**slots[i], client.tick)) current[i] = &**slots[i];
    }
    const state::DamageFeedback* shown = current[0] ? current[0] : current[1];
    // The turn comes from the client tick, not from the age of either feedback: ticks 0 to 59 show
    // damage taken, 60 to 119 hits scored.
    if (current[0] && current[1]) shown = current[(client.tick / 60) % 2];
    if (shown != nullptr) {
        // A copy, because the shared element is constant: the two lines need a smaller scale and
        // sit 8 units above and below its y, at 318 and 334.
        CockpitTextElement line = mfd;
        line.scale = 0.7f;
        line.y = mfd.y - 8.0f;
        const char* label = shown->direction == state::DamageFeedbackDirection::Incoming ? "DMG IN" : "HIT OUT";
        if (auto r = draw_cockpit_text(canvas, viewport, glyphs, line, label, fade); !r) return r;
        line.y = mfd.y + 8.0f;
        return draw_cockpit_text(canvas, viewport, glyphs, line, std::to_string(std::min(shown->damage_total, 999u)),
                                 fade);
    }
    const auto& status = aircraft.status;
    // The worst condition is tested first, so a crashed aircraft that also smokes reads "DMG BAD".
    const char* state_text = status.fatal || status.crashed ? "DMG BAD"
                             : status.smoke_present         ? "DMG SMK"
                             : status.damage_present        ? "DMG HIT"
                                                            : "DMG OK";
    return draw_cockpit_text(canvas, viewport, glyphs, mfd, state_text, fade);
}

DrawResult draw_cockpit_ammo_icon(canvas::Canvas& canvas, const ViewportRect& viewport, float fade) {
    if (!(fade > 0.0f)) return {};
    const canvas::BlendMode previous = canvas.blend_mode();
    // Wrapped in a lambda so that an early return on a failed fill still passes through the blend
    // mode's restoration below.
    auto draw = [&]() -> DrawResult {
        canvas.set_blend_mode(canvas::BlendMode::add);
        canvas.set_draw_color(cyan(fade * 80.0f));
        // Three cartridges 6.16 apart, centred on 399. Each glow is two overlapping strips,
        // brighter where they overlap because their light is added, and as tall as the cartridge:
        // 379 to 403.
        for (int k = -1; k <= 1; ++k) {
            const float column = 399.0f + 6.16f * static_cast<float>(k);
            for (float left : {2.8f, 1.68f}) {
                if (auto r = fill_logical(canvas, viewport, column - left, 379, 3.36f, 24); !r) return r;
            }
        }
        canvas.set_blend_mode(canvas::BlendMode::blend);
        canvas.set_draw_color(cyan(fade * 220.0f));
        for (int k = -1; k <= 1; ++k) {
            const float column = 399.0f + 6.16f * static_cast<float>(k);
            // Bullet, case and rim of one cartridge.
            const float parts[][4] = {{column - 0.8f, 379, 1.6f, 5}, {column - 1.4f, 384, 2.8f, 16},
                                      {column - 1.7f, 400, 3.4f, 3}};
            for (const auto& p : parts) {
                if (auto r = fill_logical(canvas, viewport, p[0], p[1], p[2], p[3]); !r) return r;
            }
        }
        return {};
    };
    DrawResult result = draw();
    canvas.set_blend_mode(previous);
    return result;
}

DrawResult draw_cockpit_bombs(canvas::Canvas& canvas, const ViewportRect& viewport,
                              const assets::CockpitGlyphAssets& glyphs, std::uint8_t bombs_remaining, float fade) {
    if (!(fade > 0.0f)) return {};
    const float at[4][2] = {{383, 430}, {399, 430}, {383, 445}, {399, 445}};
    // Counts from 1 so that k compares directly with the load: 2 bombs fill the top row and leave
    // the bottom one unfilled, and a load above 4 looks like 4.
    for (int k = 1; k <= 4; ++k) {
        const char* icon = bombs_remaining >= k ? "bomb_filled" : "bomb_unfilled";
        if (auto r = draw_icon(canvas, viewport, glyphs, "bomb_loadout_icons", icon, at[k - 1][0], at[k - 1][1], fade);
            !r)
            return r;
    }
    return {};
}

DrawResult draw_cockpit_instruments(canvas::Canvas& canvas, const ViewportRect& viewport,
                                    const state::ClientState& client, const assets::CockpitGlyphAssets& glyphs,
                                    std::uint8_t autopilot_mode) {
    const zorv_protocol::AircraftSnapshot* own = client.presented_my_aircraft();
    const std::optional<CockpitPower> power = cockpit_power(client);
    if (own == nullptr || !power) return {};
    const canvas::BlendMode previous = canvas.blend_mode();
    // Every fade comes from the same power value, so the elements differ only by their delay.
    auto fade = [&](std::uint32_t delay) { return cockpit_element_fade(*power, delay); };
    auto draw = [&]() -> DrawResult {
        if (float h = fade(0); h > 0.0f) {
            if (auto r = draw_power_rings(canvas, viewport, h); !r) return r;
        }
        if (float u = fade(19); u > 0.0f) {
            if (auto r = draw_power_light(canvas, viewport, u); !r) return r;
        }
        if (float v = fade(21); v > 0.0f) {
            if (auto r = draw_fuel_gauge(canvas, viewport, own->fuel_remaining_milli, v); !r) return r;
        }
        if (auto r = draw_cockpit_text(canvas, viewport, glyphs, compass_element, cockpit_compass_readout(*own),
                                       fade(compass_element.delay));
            !r)
            return r;
        static constexpr const char* autopilot_icons[] = {"autopilot_level", "autopilot_climb", "autopilot_orbit"};
        // The mode is checked before it indexes the three icons; a value above 2 draws no icon.
        if (float i = fade(31); autopilot_mode <= 2 && i > 0.0f) {
            if (auto r = draw_icon(canvas, viewport, glyphs, "cockpit_icons", autopilot_icons[autopilot_mode], 257, 443, i);
                !r)
                return r;
        }
        // The table holds pointers to the namespace-level elements, so each text is drawn with
        // that element's own place and delay.
        const std::pair<const CockpitTextElement*, std::string> texts[] = {
            {&speed_label_element, "SPD"},
            {&speed_value_element, cockpit_speed_readout(*own)},
            {&altitude_label_element, "ALT"},
            {&altitude_value_element, cockpit_altitude_readout(*own)},
        };
        for (const auto& [element, text] : texts) {
            if (auto r = draw_cockpit_text(canvas, viewport, glyphs, *element, text, fade(element->delay)); !r) return r;
        }
        if (auto r = draw_cockpit_mfd(canvas, viewport, client, *own, glyphs, fade(mfd_element.delay)); !r) return r;
        if (auto r = draw_cockpit_text(canvas, viewport, glyphs, gun_ammo_element,
                                       cockpit_guns_readout_for_state(client, *own), fade(gun_ammo_element.delay));
            !r)
            return r;
        if (auto r = draw_cockpit_ammo_icon(canvas, viewport, fade(64)); !r) return r;
        return draw_cockpit_bombs(canvas, viewport, glyphs, own->bombs_remaining, fade(70));
    };
    DrawResult result = draw();
    // Reached on success and on failure alike. Only the blend mode is put back; the draw colour
    // stays as the last element left it.
    canvas.set_blend_mode(previous);
    return result;
}

}  // namespace zorv_client::view3d
