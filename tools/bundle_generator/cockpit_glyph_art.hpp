// The cockpit glyph sheets' art: letters and digits from the built-in 5x7
// font, scaled up by whole pixels and centred in their cells (a cell of
// 11 x 15 gives two pixels a font dot, 16 x 22 three), and small pictures
// for the icons (autopilot modes, kill skulls, bombs) drawn two pixels thick.
// Integer arithmetic only, so the sheets come out the same byte for byte.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "zorv_client/hud/font5x7.hpp"

namespace bundle_generator {

// The lit pixels of a cell of w x h, row by row.
class GlyphMask {
public:
    GlyphMask(int w, int h) : w_(w), h_(h), lit_(static_cast<std::size_t>(w * h), false) {}
    int width() const { return w_; }
    int height() const { return h_; }
    bool at(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_ && lit_[y * w_ + x]; }
    void set(int x, int y) {
        if (x >= 0 && y >= 0 && x < w_ && y < h_) lit_[y * w_ + x] = true;
    }
    void clear(int x, int y) {
        if (x >= 0 && y >= 0 && x < w_ && y < h_) lit_[y * w_ + x] = false;
    }
    void fill(int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) set(x, y);
    }
    // Pixels whose centre lies within the ellipse (cx, cy, rx, ry), all in
    // half pixels: (2x + 1 - cx)^2 ry^2 + (2y + 1 - cy)^2 rx^2 <= rx^2 ry^2.
    void ellipse(int cx2, int cy2, int rx2, int ry2, bool set_pixels = true) {
        const std::int64_t a = std::int64_t{rx2} * rx2, b = std::int64_t{ry2} * ry2;
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                const std::int64_t dx = 2 * x + 1 - cx2, dy = 2 * y + 1 - cy2;
                if (dx * dx * b + dy * dy * a <= a * b) set_pixels ? set(x, y) : clear(x, y);
            }
    }

private:
    int w_, h_;
    std::vector<bool> lit_;
};

// A character of the 5x7 font, scaled by the whole factors that fit the
// cell less a one-pixel gap, centred.
inline GlyphMask font_glyph(char c, int w, int h) {
    GlyphMask mask(w, h);
    const auto& rows = zorv_client::text::slot_rows(zorv_client::text::glyph_slot(static_cast<unsigned char>(c)));
    const int sx = std::max(1, (w - 1) / 5);
    const int sy = std::max(1, (h - 1) / 7);
    const int ox = (w - 5 * sx) / 2;
    const int oy = (h - 7 * sy) / 2;
    for (int row = 0; row < 7; ++row)
        for (int column = 0; column < 5; ++column) {
            if (((rows[row] >> (4 - column)) & 1u) == 0) continue;
            mask.fill(ox + column * sx, oy + row * sy, ox + (column + 1) * sx - 1, oy + (row + 1) * sy - 1);
        }
    return mask;
}

inline GlyphMask icon_glyph(const std::string& name, int w, int h) {
    GlyphMask m(w, h);
    const int cx = w / 2;
    if (name == "autopilot_level") {  // wings level over a horizon tick
        m.fill(2, h / 2 - 1, w - 3, h / 2);
        m.fill(cx - 1, h / 2 - 4, cx, h / 2 + 2);
        m.fill(cx - 3, h - 4, cx + 2, h - 3);
    } else if (name == "autopilot_climb") {  // an arrow up
        m.fill(cx - 1, 3, cx, h - 3);
        for (int i = 0; i < 5; ++i) {  // the head, two pixels thick
            m.fill(cx - 2 - i, 3 + i, cx - 1 - i, 4 + i);
            m.fill(cx + i, 3 + i, cx + 1 + i, 4 + i);
        }
    } else if (name == "autopilot_orbit") {  // a ring with a marker on it
        m.ellipse(w, h, w - 3, h - 3);
        m.ellipse(w, h, w - 7, h - 7, false);
        m.fill(w - 5, cx - 1, w - 2, cx);
    } else if (name == "kill_skull_closed" || name == "kill_skull_open") {
        m.ellipse(w, 2 * (h * 5 / 12), w * 3 / 4, h * 3 / 4);  // the head
        m.ellipse(w * 2 / 3, h * 5 / 6, w / 5, h / 5, false);  // eyes
        m.ellipse(w * 4 / 3, h * 5 / 6, w / 5, h / 5, false);
        m.clear(cx - 1, h / 2 + 1), m.clear(cx, h / 2 + 1);  // nose
        const int jaw = h * 3 / 4;
        m.fill(cx - w / 4, jaw, cx + w / 4 - 1, h - 3);
        for (int x = cx - w / 4 + 1; x < cx + w / 4 - 1; x += 2) m.clear(x, h - 3);  // teeth
        if (name == "kill_skull_open") {  // the jaw dropped: a gap across it
            for (int x = cx - w / 4; x < cx + w / 4; ++x) m.clear(x, jaw + 1);
        }
    } else if (name == "bomb_filled" || name == "bomb_unfilled") {
        m.ellipse(w, h * 4 / 5, w - 4, h * 6 / 5);  // the body
        if (name == "bomb_unfilled") m.ellipse(w, h * 4 / 5, w - 8, h * 6 / 5 - 4, false);
        m.fill(cx - 3, h - 3, cx + 2, h - 2);  // fins
        m.fill(cx - 1, h - 5, cx, h - 3);
    } else {
        m.fill(1, 1, w - 2, h - 2);  // an icon this program has no picture for
    }
    return m;
}

// A text glyph (one character) or an icon.
inline GlyphMask glyph_art(const std::string& name, int w, int h) {
    if (name.size() == 1) return font_glyph(name[0], w, h);
    return icon_glyph(name, w, h);
}

}  // namespace bundle_generator
