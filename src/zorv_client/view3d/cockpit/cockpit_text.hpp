// Text and icons of the cockpit instruments, drawn from the bundle's glyph
// sheets in the 640 x 480 logical cockpit space stretched over the
// viewport: each text a glow halo under a sharp core, each bitmap pixel one
// filled rectangle, optionally tinted. Every element fades in with its own
// delay after the instruments power up and out when they power down.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "zorv_client/assets/cockpit_glyphs.hpp"
#include "zorv_client/common/canvas.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/view3d/raster/draw_result.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"

namespace zorv_client::view3d {

// The instruments' power transition: powering down since its tick (tested
// first) or powered up since its tick, with the ticks elapsed since.
struct CockpitPower {
    bool powering_down = false;
    std::uint32_t elapsed = 0;
    friend bool operator==(const CockpitPower&, const CockpitPower&) = default;
};
std::optional<CockpitPower> cockpit_power(const state::ClientState& client);

// The fade of an element appearing `delay` ticks into the transition:
// powering up 0 before the delay, then (e - delay + 1) / 18 up to 1;
// powering down 1 before the delay, then falling the same way to 0.
float cockpit_element_fade(const CockpitPower& power, std::uint32_t delay);

struct CockpitTextElement {
    std::string_view sheet;
    float x = 0;
    float y = 0;
    float scale = 1;
    std::uint32_t delay = 0;
    bool centred = true;
};

struct CockpitTint {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// A logical point to screen pixels: round(x * vw / 640 + vx), and the same
// for y with 480 rows.
std::int32_t cockpit_screen_x(const ViewportRect& viewport, float x);
std::int32_t cockpit_screen_y(const ViewportRect& viewport, float y);

// The glyph of a character, else the space's glyph, else none.
const assets::CockpitGlyph* cockpit_glyph_or_space(const assets::CockpitGlyphSheet& sheet, std::string_view character);

// The drawn width of a text in logical units, before centring.
float cockpit_text_width(const assets::CockpitGlyphSheet& sheet, std::string_view text, float scale);

// The element's text: glow at (x - 1, y + 63) at 0.42 of the fade and at
// (x, y + 62) at 0.75 (both added), then the core at (x, y + 62).
DrawResult draw_cockpit_text(canvas::Canvas& canvas, const ViewportRect& viewport,
                             const assets::CockpitGlyphAssets& glyphs, const CockpitTextElement& element,
                             std::string_view text, float fade);

// One layer of a text: each glyph's cell of `bitmap` at the pen, the pen
// moving by scale x (advance + tracking).
DrawResult draw_cockpit_text_layer(canvas::Canvas& canvas, const ViewportRect& viewport,
                                   const assets::CockpitGlyphSheet& sheet, const assets::RgbaImage& bitmap,
                                   std::string_view text, float x, float y, float scale, float alpha);

// Every pixel of a bitmap cell with non-zero alpha as one filled rectangle
// at logical (x, y) and `scale` logical units per pixel; alpha scaled by
// `alpha` (and the tint's alpha), colours by `alpha` clamped to [0, 1].
DrawResult draw_cockpit_bitmap_region_with_tint(canvas::Canvas& canvas, const ViewportRect& viewport,
                                                const assets::RgbaImage& bitmap, const std::array<std::int32_t, 4>& cell,
                                                std::optional<CockpitTint> tint, float x, float y, float scale,
                                                float alpha);

}  // namespace zorv_client::view3d
