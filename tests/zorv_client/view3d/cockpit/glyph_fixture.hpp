// Small synthetic cockpit glyph sheets: every glyph a cell of `w` x `h`
// bitmap pixels of which only the top-left one is lit, in one colour per
// sheet, so that each drawn glyph is exactly one fill in the draw log.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "zorv_client/assets/cockpit_glyphs.hpp"

namespace zorv_client::view3d::testing {

struct GlyphSpec {
    std::string name;
    std::int32_t advance = 4;
};

inline assets::CockpitGlyphSheet glyph_sheet(std::initializer_list<GlyphSpec> glyphs, std::uint8_t r, std::uint8_t g,
                                             std::uint8_t b, std::int32_t tracking = 0, std::int32_t w = 2,
                                             std::int32_t h = 2) {
    assets::CockpitGlyphSheet sheet;
    const auto count = static_cast<std::uint32_t>(glyphs.size());
    for (auto* image : {&sheet.core, &sheet.glow}) {
        image->width = count * static_cast<std::uint32_t>(w);
        image->height = static_cast<std::uint32_t>(h);
        image->pixels.assign(std::size_t{image->width} * image->height * 4, 0);
    }
    std::int32_t x = 0;
    for (const GlyphSpec& glyph : glyphs) {
        if (glyph.name != " ") {
            for (auto* image : {&sheet.core, &sheet.glow}) {
                std::uint8_t* p = &image->pixels[static_cast<std::size_t>(x) * 4];
                p[0] = r, p[1] = g, p[2] = b, p[3] = image == &sheet.core ? 255 : 128;
            }
        }
        sheet.glyphs.emplace(glyph.name, assets::CockpitGlyph{{x, 0, w, h}, glyph.advance});
        x += w;
    }
    sheet.recommended_tracking_px = tracking;
    return sheet;
}

// Digits, capitals and a space.
inline std::initializer_list<GlyphSpec> text_glyphs() {
    static const std::initializer_list<GlyphSpec> glyphs = {
        {" "}, {"0"}, {"1"}, {"2"}, {"3"}, {"4"}, {"5"}, {"6"}, {"7"}, {"8"}, {"9"}, {"A"}, {"B"}, {"D"},
        {"E"}, {"G"}, {"H"}, {"I"}, {"K"}, {"L"}, {"M"}, {"N"}, {"O"}, {"P"}, {"S"}, {"T"}, {"U"}, {"W"}};
    return glyphs;
}

}  // namespace zorv_client::view3d::testing
