#include "tools/bundle_generator/overlay_art.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "tools/bundle_generator/png_writer.hpp"

namespace bundle_generator {

namespace {

using i64 = std::int64_t;

// Points are in eighths of a pixel of the 640 x 480 space.
constexpr i64 unit = 8;
constexpr int width = 640;
constexpr int height = 480;

enum Paint : std::uint8_t {
    clear = 0,
    frame,
    frame_edge,
    panel,
    coaming,
    bezel,
    dial,
    cowl,
    cowl_shade,
    barrel,
    interior,
    armour,
    paint_count
};

using Colors = std::array<std::array<std::uint8_t, 3>, paint_count>;

Colors colors_of(int type) {
    static constexpr Colors all[3] = {
        {{{0, 0, 0}, {62, 54, 50}, {128, 112, 100}, {52, 45, 41}, {96, 74, 62}, {150, 140, 120}, {18, 18, 18}, {156, 70, 58},
          {112, 48, 40}, {34, 34, 36}, {74, 82, 70}, {46, 46, 44}}},
        {{{0, 0, 0}, {56, 62, 70}, {116, 126, 140}, {40, 46, 54}, {72, 82, 96}, {150, 156, 164}, {16, 18, 20}, {164, 178, 190},
          {118, 132, 146}, {34, 34, 36}, {70, 78, 86}, {44, 46, 50}}},
        {{{0, 0, 0}, {58, 60, 50}, {118, 122, 100}, {48, 52, 40}, {86, 92, 68}, {146, 146, 128}, {18, 18, 16}, {128, 132, 100},
          {94, 98, 72}, {34, 34, 36}, {80, 86, 68}, {46, 48, 42}}},
    };
    return all[std::clamp(type, 0, 2)];
}

// Whether (x, y) lies within `half` of the segment from (ax, ay) to (bx, by);
// everything in pixels scaled by `unit`.
bool near_segment(i64 x, i64 y, i64 ax, i64 ay, i64 bx, i64 by, i64 half) {
    const i64 ex = bx - ax, ey = by - ay;
    const i64 len2 = ex * ex + ey * ey;
    i64 t = len2 == 0 ? 0 : ((x - ax) * ex + (y - ay) * ey) * 1024 / len2;
    t = std::clamp<i64>(t, 0, 1024);
    const i64 cx = ax + ex * t / 1024, cy = ay + ey * t / 1024;
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= half * half;
}

bool in_circle(i64 x, i64 y, i64 cx, i64 cy, i64 r) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }

bool in_box(i64 x, i64 y, i64 x0, i64 y0, i64 x1, i64 y1) { return x >= x0 && x < x1 && y >= y0 && y < y1; }

constexpr i64 px(i64 pixels) { return pixels * unit; }

// A round dial: dark face, light bezel ring, a needle.
Paint dial_at(i64 x, i64 y, i64 cx, i64 cy, i64 r, int angle_step) {
    if (!in_circle(x, y, px(cx), px(cy), px(r))) return clear;
    if (!in_circle(x, y, px(cx), px(cy), px(r) - px(3))) return bezel;
    static constexpr int needle[4][2] = {{-700, -700}, {0, -1000}, {700, -700}, {1000, 0}};
    const auto& d = needle[angle_step % 4];
    if (near_segment(x, y, px(cx), px(cy), px(cx) + px(r - 6) * d[0] / 1000, px(cy) + px(r - 6) * d[1] / 1000, px(1)))
        return bezel;
    return dial;
}

// The instrument panel's recesses, in pixels of the 640 x 480 cockpit space:
// each a plain dark face inside a bezel, framing the place where the client
// draws one instrument (its text and icons over the face alone, with a few
// pixels to spare at every render target).
struct Recess {
    int x0, y0, x1, y1;
};
constexpr Recess panel_recesses[] = {
    {108, 393, 244, 431},  // speed and altitude with their labels
    {266, 374, 352, 412},  // the multi-function display
    {250, 438, 273, 461},  // the autopilot mode icon
    {275, 438, 342, 462},  // the compass
    {382, 373, 418, 418},  // the cartridge icon with the gun ammunition count below it
    {376, 424, 416, 463},  // the bomb load
    {439, 395, 511, 420},  // the power indicator and the fuel gauge
};
constexpr i64 recess_bezel = 2;

// The power-up rings' round recess, centred on the rings (their cells of
// one unit around (465, 444) span 453 to 478 and 432 to 457).
constexpr i64 rings_centre_x2 = 931, rings_centre_y2 = 889;  // in half pixels
constexpr i64 rings_face_radius = 17;

// The round dials beside the instruments: x, y, radius, needle.
constexpr std::array<std::array<int, 4>, 3> panel_dials{{{52, 428, 30, 0}, {535, 447, 17, 3}, {586, 440, 28, 2}}};

// The forward view: windscreen posts, top bow, panel with its recesses and
// dials, the cowling ahead and the two gun barrels on it.
Paint forward(i64 x, i64 y) {
    const i64 dx = x - px(320);
    const i64 panel_top = px(345) + dx * dx / px(2600);
    if (y >= panel_top) {
        if (y < panel_top + px(6)) return coaming;
        for (const auto& [cx, cy, r, step] : panel_dials)
            if (Paint p = dial_at(x, y, cx, cy, r, step); p != clear) return p;
        const i64 rx = rings_centre_x2 * unit / 2, ry = rings_centre_y2 * unit / 2;
        if (in_circle(x, y, rx, ry, px(rings_face_radius))) return dial;
        if (in_circle(x, y, rx, ry, px(rings_face_radius + 3))) return bezel;
        for (const Recess& f : panel_recesses)
            if (in_box(x, y, px(f.x0), px(f.y0), px(f.x1), px(f.y1))) return dial;
        for (const Recess& f : panel_recesses)
            if (in_box(x, y, px(f.x0 - recess_bezel), px(f.y0 - recess_bezel), px(f.x1 + recess_bezel),
                       px(f.y1 + recess_bezel)))
                return bezel;
        return panel;
    }
    // Gun barrels from the muzzles down into the cowling.
    for (int gun_x : {overlay_left_gun_x, overlay_right_gun_x}) {
        if (y >= px(overlay_gun_muzzle_y) && std::abs(x - px(gun_x)) <= px(3)) return barrel;
        if (y >= px(overlay_gun_muzzle_y + 12) && std::abs(x - px(gun_x)) <= px(6)) return cowl_shade;
    }
    const i64 cowl_top = px(262) + dx * dx / px(240);
    if (y >= cowl_top && std::abs(dx) <= px(140)) return std::abs(dx) > px(95) || y < cowl_top + px(3) ? cowl_shade : cowl;
    // The reflector sight's mount.
    if (in_box(x, y, px(302), px(318), px(338), px(346))) return frame;
    // Windscreen posts, the top bow and the side rails.
    if (near_segment(x, y, px(150), px(360), px(38), px(0), px(8))) return frame;
    if (near_segment(x, y, px(490), px(360), px(602), px(0), px(8))) return frame;
    if (near_segment(x, y, px(150), px(360), px(38), px(0), px(11))) return frame_edge;
    if (near_segment(x, y, px(490), px(360), px(602), px(0), px(11))) return frame_edge;
    const i64 bow = px(20) + dx * dx / px(9000);
    if (y < bow) return frame;
    if (y < bow + px(3)) return frame_edge;
    if (x < px(10) || x >= px(630)) return frame;
    return clear;
}

// The left view (the right one is its mirror): the cockpit rim along the
// bottom, the windscreen post towards the nose and a rear frame bar.
Paint side(i64 x, i64 y) {
    const i64 rim = px(420) - x * 40 / 640;
    if (y >= rim) return y < rim + px(6) ? coaming : interior;
    if (near_segment(x, y, px(600), px(400), px(520), px(0), px(9))) return frame;
    if (near_segment(x, y, px(600), px(400), px(520), px(0), px(12))) return frame_edge;
    if (near_segment(x, y, px(40), px(420), px(110), px(0), px(7))) return frame;
    if (near_segment(x, y, px(40), px(420), px(110), px(0), px(10))) return frame_edge;
    if (y < px(24)) return frame;
    if (y < px(27)) return frame_edge;
    return clear;
}

// Looking back and down: the armour plate and headrest behind the seat,
// the canopy's rear bars and its sill.
Paint rear_down(i64 x, i64 y) {
    const i64 dx = x - px(320);
    if (in_circle(x, y, px(320), px(300), px(70)) || in_box(x, y, px(250), px(300), px(390), px(480)))
        return in_circle(x, y, px(320), px(300), px(56)) && y < px(330) ? interior : armour;
    if (y >= px(440)) return y < px(446) ? coaming : interior;
    if (near_segment(x, y, px(60), px(480), px(150), px(0), px(8))) return frame;
    if (near_segment(x, y, px(580), px(480), px(490), px(0), px(8))) return frame;
    if (near_segment(x, y, px(60), px(480), px(150), px(0), px(11))) return frame_edge;
    if (near_segment(x, y, px(580), px(480), px(490), px(0), px(11))) return frame_edge;
    const i64 bow = px(40) + dx * dx / px(4000);
    if (y < bow) return frame;
    if (y < bow + px(3)) return frame_edge;
    return clear;
}

Paint paint_at(OverlayView view, i64 x, i64 y) {
    switch (view) {
        case OverlayView::Forward: return forward(x, y);
        case OverlayView::Left: return side(x, y);
        case OverlayView::Right: return side(px(width) - 1 - x, y);
        case OverlayView::RearDown: return rear_down(x, y);
    }
    return clear;
}

}  // namespace

std::vector<std::uint8_t> overlay_png(OverlayView view, int type) {
    const Colors colors = colors_of(type);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, 0);
    // Sixteen samples a pixel: the colour is the mean of the painted
    // samples, the alpha their share.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int count = 0, sum[3] = {0, 0, 0};
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const Paint p = paint_at(view, px(x) + 1 + 2 * sx, px(y) + 1 + 2 * sy);
                    if (p == clear) continue;
                    ++count;
                    for (int c = 0; c < 3; ++c) sum[c] += colors[p][c];
                }
            if (count == 0) continue;
            std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4];
            for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(sum[c] / count);
            out[3] = static_cast<std::uint8_t>(count * 255 / 16);
        }
    }
    return encode_rgba_png(width, height, rgba);
}

std::vector<std::uint8_t> overlay_bmp(OverlayView view, int type) {
    const Colors colors = colors_of(type);
    constexpr std::int32_t w = width / 4, h = height / 4;
    constexpr std::uint32_t entries = 16;
    std::vector<std::uint8_t> out(54 + entries * 4, 0);
    auto u16 = [&](std::size_t at, std::uint32_t v) { out[at] = v & 0xFF, out[at + 1] = (v >> 8) & 0xFF; };
    auto u32 = [&](std::size_t at, std::uint32_t v) { u16(at, v & 0xFFFF), u16(at + 2, v >> 16); };
    out[0] = 'B', out[1] = 'M';
    u32(2, static_cast<std::uint32_t>(out.size() + w * h));
    u32(10, static_cast<std::uint32_t>(out.size()));
    u32(14, 40);
    u32(18, w);
    u32(22, h);
    u16(26, 1);
    u16(28, 8);
    u32(34, w * h);
    u32(46, entries);
    for (std::uint32_t i = 1; i < paint_count; ++i) {
        out[54 + i * 4] = colors[i][2];
        out[54 + i * 4 + 1] = colors[i][1];
        out[54 + i * 4 + 2] = colors[i][0];
    }
    for (std::int32_t row = 0; row < h; ++row) {
        const std::int32_t y = h - 1 - row;  // stored bottom row first
        for (std::int32_t x = 0; x < w; ++x) out.push_back(paint_at(view, px(x * 4 + 2), px(y * 4 + 2)));
    }
    return out;
}

}  // namespace bundle_generator
