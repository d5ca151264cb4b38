#include "zorv_client/view3d/cockpit/cockpit_text.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <utility>

#include "zorv_client/hud/utf8_walk.hpp"
#include "zorv_client/state/basics/session_time.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"

namespace zorv_client::view3d {

namespace {

// Calls `each(character)` with each character's UTF-8 bytes.
template <class Each>
void for_each_character(std::string_view text, Each each) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        text::next_scalar(text, pos);
        each(text.substr(start, pos - start));
    }
}

// Rounded half away from zero into 0..255; NaN gives 0.
std::uint8_t byte_of(float value) {
    if (!(value > 0.0f)) return 0;
    return static_cast<std::uint8_t>(std::min(round_half_away(value), 255.0f));
}

}  // namespace

std::optional<CockpitPower> cockpit_power(const state::ClientState& client) {
    if (client.cockpit_power_off_tick) {
        return CockpitPower{true, state::tick_age(client.tick, *client.cockpit_power_off_tick)};
    }
    if (client.cockpit_power_on_tick) {
        return CockpitPower{false, state::tick_age(client.tick, *client.cockpit_power_on_tick)};
    }
    return std::nullopt;
}

float cockpit_element_fade(const CockpitPower& power, std::uint32_t delay) {
    if (power.elapsed < delay) return power.powering_down ? 1.0f : 0.0f;
    const float ramp = static_cast<float>(power.elapsed - delay + 1) / 18.0f;
    return power.powering_down ? std::max(1.0f - ramp, 0.0f) : std::min(ramp, 1.0f);
}

std::int32_t cockpit_screen_x(const ViewportRect& viewport, float x) {
    return screen_coordinate(x * static_cast<float>(viewport.width) / 640.0f + static_cast<float>(viewport.x));
}

std::int32_t cockpit_screen_y(const ViewportRect& viewport, float y) {
    return screen_coordinate(y * static_cast<float>(viewport.height) / 480.0f + static_cast<float>(viewport.y));
}

const assets::CockpitGlyph* cockpit_glyph_or_space(const assets::CockpitGlyphSheet& sheet, std::string_view character) {
    if (auto it = sheet.glyphs.find(character); it != sheet.glyphs.end()) return &it->second;
    if (auto it = sheet.glyphs.find(" "); it != sheet.glyphs.end()) return &it->second;
    return nullptr;
}

float cockpit_text_width(const assets::CockpitGlyphSheet& sheet, std::string_view text, float scale) {
    std::int64_t advances = 0;
    std::int64_t glyphs = 0;
    for_each_character(text, [&](std::string_view c) {
        if (const auto* glyph = cockpit_glyph_or_space(sheet, c)) {
            advances += glyph->advance_px;
            ++glyphs;
        }
    });
    const std::int64_t gaps = glyphs > 0 ? glyphs - 1 : 0;
    return scale * static_cast<float>(advances + std::int64_t{sheet.recommended_tracking_px} * gaps);
}

DrawResult draw_cockpit_text(canvas::Canvas& canvas, const ViewportRect& viewport,
                             const assets::CockpitGlyphAssets& glyphs, const CockpitTextElement& element,
                             std::string_view text, float fade) {
    if (!(fade > 0.0f)) return {};
    const assets::CockpitGlyphSheet* sheet = glyphs.sheet(element.sheet);
    if (sheet == nullptr) return {};
    float x = element.x;
    if (element.centred) x -= cockpit_text_width(*sheet, text, element.scale) / 2.0f;
    const float y = element.y + 62.0f;
    const canvas::BlendMode previous = canvas.blend_mode();
    auto draw = [&]() -> DrawResult {
        canvas.set_blend_mode(canvas::BlendMode::add);
        if (auto r = draw_cockpit_text_layer(canvas, viewport, *sheet, sheet->glow, text, x - 1.0f, y + 1.0f,
                                             element.scale, fade * 0.42f);
            !r)
            return r;
        if (auto r = draw_cockpit_text_layer(canvas, viewport, *sheet, sheet->glow, text, x, y, element.scale,
                                             fade * 0.75f);
            !r)
            return r;
        canvas.set_blend_mode(canvas::BlendMode::blend);
        return draw_cockpit_text_layer(canvas, viewport, *sheet, sheet->core, text, x, y, element.scale, fade);
    };
    DrawResult result = draw();
    canvas.set_blend_mode(previous);
    return result;
}

namespace {

// Fills the texels of cells of one bitmap, each texel with non-zero alpha as
// one rectangle, all at one tint, alpha, logical row y and scale: the bytes
// of each texel value and the screen rows of the cells' texel rows are
// worked out once for all of them (the glyphs of a line of text).
class CellPainter {
public:
    CellPainter(canvas::Canvas& canvas, const ViewportRect& viewport, const assets::RgbaImage& bitmap,
                std::optional<CockpitTint> tint, float y, float scale, float alpha)
        : canvas_(canvas), viewport_(viewport), bitmap_(bitmap), tint_(tint), y_(y), scale_(scale), alpha_(alpha),
          m_(alpha > 0.0f ? std::min(alpha, 1.0f) : 0.0f), t_(tint ? static_cast<float>(tint->a) / 255.0f : 1.0f),
          // A tint's colour is the same for every texel.
          tinted_(tint ? canvas::Color{byte_of(static_cast<float>(tint->r) * m_), byte_of(static_cast<float>(tint->g) * m_),
                                       byte_of(static_cast<float>(tint->b) * m_), 0}
                       : canvas::Color{}) {
        alpha_bytes_.fill(-1);
        channel_bytes_.fill(-1);
    }

    // The cell with its left edge at logical x.
    DrawResult paint(const std::array<std::int32_t, 4>& cell, float x) {
        // The screen columns of the texel edges are the same on every row:
        // worked out once for a cell of ordinary width.
        const bool edges_kept = cell[2] <= kept_edges;
        if (edges_kept)
            for (std::int32_t k = 0; k <= cell[2]; ++k)
                column_edges_[static_cast<std::size_t>(k)] = cockpit_screen_x(viewport_, x + static_cast<float>(k) * scale_);
        auto column_edge = [&](std::int32_t k) {
            return edges_kept ? column_edges_[static_cast<std::size_t>(k)]
                              : cockpit_screen_x(viewport_, x + static_cast<float>(k) * scale_);
        };
        // The cell's rows and columns inside the bitmap: [first, end) of
        // 0..count, both within 32 bits (end lies between -2^31 and count).
        const auto inside = [](std::int32_t from, std::int32_t count, std::uint32_t size) {
            const std::int64_t first = std::clamp<std::int64_t>(-std::int64_t{from}, 0, std::max(count, 0));
            const std::int64_t end = std::min<std::int64_t>(count, std::int64_t{size} - from);
            return std::pair{static_cast<std::int32_t>(first), static_cast<std::int32_t>(end)};
        };
        const auto [r_first, r_end] = inside(cell[1], cell[3], bitmap_.height);
        const auto [k_first, k_end] = inside(cell[0], cell[2], bitmap_.width);
        const std::size_t texels = bitmap_.pixels.size() / 4;
        for (std::int32_t r = r_first; r < r_end; ++r) {
            const std::int64_t by = std::int64_t{cell[1]} + r;
            const std::int32_t top = row_edge(r);
            const std::int32_t height = std::max(row_edge(r + 1) - top, 1);
            // The row's texels up to the end of the pixel data (the texels
            // further along the row lie further on).
            const std::size_t first_texel = static_cast<std::size_t>(by) * bitmap_.width +
                                            static_cast<std::size_t>(std::int64_t{cell[0]} + k_first);
            if (first_texel >= texels) break;
            const std::int64_t texels_left = static_cast<std::int64_t>(texels - first_texel);
            const auto k_stop = static_cast<std::int32_t>(std::min<std::int64_t>(k_end, k_first + texels_left));
            const std::uint8_t* p = &bitmap_.pixels[first_texel * 4];
            for (std::int32_t k = k_first; k < k_stop; ++k, p += 4) {
                if (p[3] == 0) continue;
                const canvas::Color colour = colour_of(p);
                if (colour.a == 0) continue;
                const std::int32_t left = column_edge(k);
                batch_[batched_++] = {{left, top, std::max(column_edge(k + 1) - left, 1), height}, colour};
                if (batched_ == batch_.size()) {
                    if (auto result = flush(); !result) return result;
                }
            }
        }
        return flush();
    }

private:
    static constexpr std::int32_t kept_edges = 64;

    // The screen row of the top edge of texel row r, kept for the first
    // rows.
    std::int32_t row_edge(std::int32_t r) {
        if (r > kept_edges) return cockpit_screen_y(viewport_, y_ + static_cast<float>(r) * scale_);
        for (; rows_known_ <= r; ++rows_known_)
            row_edges_[static_cast<std::size_t>(rows_known_)] =
                cockpit_screen_y(viewport_, y_ + static_cast<float>(rows_known_) * scale_);
        return row_edges_[static_cast<std::size_t>(r)];
    }
    // A texel's colour, kept for the next texel of the same value (a glyph's
    // texels are mostly runs of one value).
    canvas::Color colour_of(const std::uint8_t* p) {
        std::uint32_t value;
        std::memcpy(&value, p, sizeof value);
        if (value != last_value_) {
            last_value_ = value;
            const std::uint8_t a = alpha_byte(p[3]);
            last_colour_ = tint_ ? canvas::Color{tinted_.r, tinted_.g, tinted_.b, a}
                                 : canvas::Color{channel_byte(p[0]), channel_byte(p[1]), channel_byte(p[2]), a};
        }
        return last_colour_;
    }
    // A texel's bytes depend on its alpha and on its channel values alone:
    // each worked out the first time the value comes.
    std::uint8_t alpha_byte(std::uint8_t value) {
        std::int16_t& known = alpha_bytes_[value];
        if (known < 0) known = byte_of(static_cast<float>(value) * alpha_ * t_);
        return static_cast<std::uint8_t>(known);
    }
    std::uint8_t channel_byte(std::uint8_t value) {
        std::int16_t& known = channel_bytes_[value];
        if (known < 0) known = byte_of(static_cast<float>(value) * m_);
        return static_cast<std::uint8_t>(known);
    }
    // The texels' rectangles, filled a batch at a time.
    DrawResult flush() {
        const std::size_t count = std::exchange(batched_, 0);
        return canvas_.fill_colored_rects(std::span(batch_.data(), count));
    }

    canvas::Canvas& canvas_;
    const ViewportRect& viewport_;
    const assets::RgbaImage& bitmap_;
    const std::optional<CockpitTint> tint_;
    const float y_, scale_, alpha_;
    const float m_, t_;
    const canvas::Color tinted_;
    std::array<std::int16_t, 256> alpha_bytes_;
    std::array<std::int16_t, 256> channel_bytes_;
    std::array<std::int32_t, kept_edges + 1> column_edges_;
    std::array<std::int32_t, kept_edges + 1> row_edges_;
    std::int32_t rows_known_ = 0;
    // No texel value has alpha 0 here: the first texel always takes its colour.
    std::uint32_t last_value_ = 0;
    canvas::Color last_colour_{};
    std::array<canvas::ColoredRect, 256> batch_;
    std::size_t batched_ = 0;
};

}  // namespace

DrawResult draw_cockpit_text_layer(canvas::Canvas& canvas, const ViewportRect& viewport,
                                   const assets::CockpitGlyphSheet& sheet, const assets::RgbaImage& bitmap,
                                   std::string_view text, float x, float y, float scale, float alpha) {
    DrawResult result;
    CellPainter painter(canvas, viewport, bitmap, std::nullopt, y, scale, alpha);
    float pen = x;
    for_each_character(text, [&](std::string_view c) {
        if (!result) return;
        const auto* glyph = cockpit_glyph_or_space(sheet, c);
        if (glyph == nullptr) return;
        result = painter.paint(glyph->cell_px, pen);
        pen += scale * static_cast<float>(glyph->advance_px + sheet.recommended_tracking_px);
    });
    return result;
}

DrawResult draw_cockpit_bitmap_region_with_tint(canvas::Canvas& canvas, const ViewportRect& viewport,
                                                const assets::RgbaImage& bitmap, const std::array<std::int32_t, 4>& cell,
                                                std::optional<CockpitTint> tint, float x, float y, float scale,
                                                float alpha) {
    return CellPainter(canvas, viewport, bitmap, tint, y, scale, alpha).paint(cell, x);
}

}  // namespace zorv_client::view3d
