/*
 * Holds the key tables for the flight and replay help sheets and draws them, with an optional
 * controller band below. One text scale, chosen by help_scale from both sheets, serves the
 * sections and the band alike. ControllerPicture turns PNG bytes into pixels and then into a
 * texture, each when first needed. A picture that cannot be read or decoded is reported and left
 * out, while a canvas error goes back to the caller.
 */
#include "zorv_client/hud/control_help.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "zorv_client/assets/images.hpp"
#include "zorv_client/common/log_line.hpp"
#include "zorv_client/hud/hud_colors.hpp"
#include "zorv_client/hud/text.hpp"

namespace zorv_client::hud {
namespace {

using enum layout::Metric;
using text::text_width;

constexpr ControlHelpRow flight_rows[] = {
    {"ARROWS", "PITCH / ROLL"}, {"A/D", "YAW"}, {"W/S", "THROTTLE"}, {"O", "HDG / ALT HOLD"},
};
constexpr ControlHelpRow look_rows[] = {
    {"J/L", "LOOK L / R WING"}, {"K", "LOOK REAR-DOWN"}, {";", "LOOK FORWARD-UP"},
};
constexpr ControlHelpRow weapons_rows[] = {
    {"SPACE", "PRIMARY FIRE"}, {"X", "DROP BOMB"}, {"G", "RETICLE MODE"}, {"I", "IGNITION"}, {"B", "LOAD BOMB"},
};
constexpr ControlHelpRow view_rows[] = {
    {"TAB", "MAP"}, {"Z/C", "MAP ZOOM"}, {"V", "CAMERA FAMILY"}, {"N", "NAMEPLATES"},
};
constexpr ControlHelpRow chat_rows[] = {
    {"T", "GLOBAL CHANNEL"}, {"Y", "TEAM CHANNEL"}, {"U", "SHOW / HIDE CHAT"}, {"SHIFT+U", "EXTENDED HISTORY"},
};
constexpr ControlHelpRow system_rows[] = {
    {"H", "HELP"}, {"M", "LEADERBOARD"}, {"F", "FPS"}, {"ESC", "QUIT"},
};
// The number is the column: 0 is the left one, and sections of one column are stacked in the order
// listed here. The rows are measured by help_scale, so a longer text can shrink both sheets.
constexpr ControlHelpSection flight_sections[] = {
    {"FLIGHT", flight_rows, 0}, {"LOOK", look_rows, 0}, {"WEAPONS", weapons_rows, 0},
    {"VIEW", view_rows, 1},     {"CHAT", chat_rows, 1}, {"SYSTEM", system_rows, 1},
};

constexpr ControlHelpRow playback_rows[] = {
    {"SPACE", "PLAY / PAUSE"}, {"R", "RESTART"}, {"ARROWS", "SCRUB 1S"}, {"SHIFT+ARW", "SCRUB 10S"},
    {",/.", "STEP TICK"},      {"-/=", "SPEED"}, {"0", "1X SPEED"},
};
constexpr ControlHelpRow camera_rows[] = {
    {"Q/E", "FOCUS PREV / NEXT"}, {"V", "CAMERA FAMILY"},    {"J/L", "LOOK L / R WING"},
    {"K", "LOOK REAR-DOWN"},      {";", "LOOK FORWARD-UP"}, {"TAB", "MAP / 3D"},
};
constexpr ControlHelpRow replay_view_rows[] = {
    {"N", "NAMEPLATES"}, {"H", "HELP"}, {"ESC", "QUIT"},
};
constexpr ControlHelpSection replay_sections[] = {
    {"PLAYBACK", playback_rows, 0}, {"CAMERA", camera_rows, 1}, {"VIEW", replay_view_rows, 1},
};

// The band's rows are not measured by help_scale, so a longer text here does not lower the scale
// and has to fit by itself.
constexpr ControlHelpRow band_left[] = {
    {"LT", "DROP BOMBS"}, {"LB", "YAW LEFT"}, {"LS", "PITCH / ROLL"}, {"D-PAD", "LOOK / SELECT"},
};
constexpr ControlHelpRow band_right[] = {
    {"RT", "FIRE GUNS"}, {"RB", "YAW RIGHT"},        {"RS", "THROTTLE"},       {"Y", "LOAD BOMBS"},
    {"X", "IGNITION"},   {"B", "BACK / READY ROOM"}, {"A", "SPAWN / CONFIRM"},
};

constexpr Color sheet_fill = Color::argb(0xCC080C18);

// The widest key and the widest action over both sheets at a scale.
std::pair<std::int32_t, std::int32_t> widest_key_and_action(std::int32_t scale) {
    // The two maxima are taken separately and may come from different rows, so their sum is enough
    // for every row. Measuring both sheets together gives them the same scale and the same action
    // column.
    std::int32_t key = 0;
    std::int32_t action = 0;
    for (auto sections : {std::span<const ControlHelpSection>(flight_sections),
                          std::span<const ControlHelpSection>(replay_sections)})
        for (const auto& section : sections)
            for (const auto& row : section.rows) {
                key = std::max(key, text_width(row.key, scale));
                action = std::max(action, text_width(row.action, scale));
            }
    return {key, action};
}

}  // namespace

// The spans point at tables with static storage, so a caller may keep them.
std::span<const ControlHelpSection> control_help_sections() { return flight_sections; }
std::span<const ControlHelpSection> replay_help_sections() { return replay_sections; }

std::int32_t help_scale(const LayoutContext& layout) {
    // Takes the largest scale at which the widest key, the gap and the widest action fit in one
    // column. From a large scale of 3 it tries 3, then 2, and then returns 1 without measuring, so
    // at scale 1 the text may still be wider than the column.
    for (std::int32_t s = layout.text_scale_large(); s >= 2; --s) {
        auto [key, action] = widest_key_and_action(s);
        if (layout(HELP_COLUMN_WIDTH) >= key + action + layout(SPACE_8)) return s;
    }
    return 1;
}

// An empty report function is replaced by the stderr writer, so fail can call report_ without a
// test.
ControllerPicture::ControllerPicture(std::vector<std::uint8_t> png, Report report)
    : png_(std::move(png)), report_(report ? std::move(report) : Report(write_log_line_to_stderr)) {}

ControllerPicture ControllerPicture::from_file(const std::filesystem::path& path, Report report) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes;
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ControllerPicture picture(std::move(bytes), std::move(report));
    // The stream buffer iterators do not touch the stream's state, so this test still tells
    // whether the file could be opened. The error is only stored here and is reported when the
    // texture is first asked for; a readable but empty file fails later, at decoding.
    if (!in) picture.read_error_ = "cannot read " + path.string();
    return picture;
}

void ControllerPicture::fail(const std::string& message) {
    // Final for this picture: later texture calls return nothing at once, so the message is
    // reported a single time and the PNG bytes can be dropped.
    failed_ = true;
    png_.clear();
    report_(std::string(label) + " " + message);
}

// Has two ways to come back without a texture. An error is a canvas failure for the caller to
// handle; an empty optional means the picture itself is unusable and the caller draws without it.
std::expected<std::optional<canvas::TextureId>, std::string> ControllerPicture::texture(Canvas& canvas) {
    if (texture_.valid()) return texture_;
    if (failed_) return std::nullopt;
    // Empty pixels mean that nothing has been decoded yet. They are kept after the upload, so a
    // texture can be made again after release without the PNG.
    if (argb_.empty()) {
        if (read_error_) {
            fail("png header failed: " + *read_error_);
            return std::nullopt;
        }
        auto image = assets::decode_png_rgba(png_);
        if (!image) {
            fail("png decode failed: " + image.error());
            return std::nullopt;
        }
        // Four bytes per pixel: 2 by 3 pixels need 24 bytes. The check keeps the conversion loop
        // inside the buffer, and it refuses a picture without pixels, which would leave argb_
        // empty and look undecoded.
        const std::size_t expected = static_cast<std::size_t>(image->width) * image->height * 4;
        if (image->pixels.size() != expected || expected == 0) {
            fail("png decoded " + std::to_string(image->pixels.size()) + " rgba bytes, expected " +
                 std::to_string(expected));
            return std::nullopt;
        }
        width_ = image->width;
        height_ = image->height;
        argb_.resize(expected / 4);
        for (std::size_t i = 0; i < argb_.size(); ++i) {
            const std::uint8_t* p = &image->pixels[i * 4];
            // Reorders the bytes R, G, B, A into one 0xAARRGGBB value: 10 20 30 FF becomes
            // 0xFF102030.
            argb_[i] = std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
        }
        png_.clear();
    }
    auto created = canvas.create_texture(canvas::TextureAccess::static_pixels, width_, height_);
    // A canvas failure does not set failed_, so the next call tries again from the decoded pixels.
    if (!created) return std::unexpected(created.error());
    auto ready = canvas.set_texture_blend_mode(*created, canvas::BlendMode::blend);
    if (ready) ready = canvas.update_texture(*created, std::nullopt, argb_, width_);
    if (!ready) {
        // The new texture is not yet stored in texture_, so release could not find it; it has to
        // be destroyed here.
        canvas.destroy_texture(*created);
        return std::unexpected(ready.error());
    }
    texture_ = *created;
    return texture_;
}

// Needs the canvas that created the texture. Clearing the id makes a second release harmless and
// lets the next texture call upload again.
void ControllerPicture::release(Canvas& canvas) {
    if (texture_.valid()) canvas.destroy_texture(texture_);
    texture_ = {};
}

Result draw_controller_help_band(Canvas& canvas, const LayoutContext& m, ControllerPicture* picture) {
    const std::int32_t rule_y = m(HELP_BAND_DIVIDER_Y);
    if (auto r = line(canvas, {m(SPACE_16), rule_y}, {m(SCREEN_WIDTH) + m(OFFSET_MINUS_16), rule_y}, colors::rule); !r)
        return r;
    const std::int32_t hs = help_scale(m);
    for (std::size_t i = 0; i < std::size(band_left); ++i) {
        const std::int32_t y = m(HELP_LEFT_ROWS_Y) + static_cast<std::int32_t>(i) * m(HELP_LEFT_ROW_PITCH);
        if (auto r = text_at(canvas, m(SPACE_18), y, band_left[i].action, colors::value, hs); !r) return r;
        // Left rows start with the action, and the key ends at a common right edge: with the edge
        // at 200, a key 24 wide starts at 176. Right rows put the key first, and both parts start
        // at fixed positions.
        const std::int32_t key_x = m(HELP_LEFT_NAME_RIGHT_X) - text_width(band_left[i].key, hs);
        if (auto r = text_at(canvas, key_x, y, band_left[i].key, colors::amber, hs); !r) return r;
    }
    for (std::size_t j = 0; j < std::size(band_right); ++j) {
        const std::int32_t y = m(HELP_RIGHT_ROWS_Y) + static_cast<std::int32_t>(j) * m(SPACE_20);
        if (auto r = text_at(canvas, m(HELP_RIGHT_KEY_X), y, band_right[j].key, colors::amber, hs); !r) return r;
        if (auto r = text_at(canvas, m(HELP_RIGHT_TEXT_X), y, band_right[j].action, colors::value, hs); !r) return r;
    }
    // The texts are already drawn, so the band stays readable without a picture. Neither a null
    // picture nor one that failed to decode counts as an error.
    if (picture == nullptr) return {};
    auto texture = picture->texture(canvas);
    if (!texture) return std::unexpected(texture.error());
    if (!*texture) return {};
    return canvas.copy_texture(**texture, std::nullopt,
                               Rect{m(HELP_PICTURE_X), m(HELP_PICTURE_Y), m(HELP_PICTURE_WIDTH), m(SPACE_150)});
}

Result draw_control_help_sections_overlay(Canvas& canvas, const LayoutContext& m, std::string_view title,
                                          std::span<const ControlHelpSection> sections, bool show_band,
                                          ControllerPicture* picture, std::string_view footer) {
    const std::int32_t width = m(SCREEN_WIDTH);
    const std::int32_t height = m(SCREEN_HEIGHT);
    const std::int32_t large = m.text_scale_large();
    if (auto r = fill_and_outline(canvas, Rect{0, 0, width, height}, sheet_fill, colors::light_blue); !r) return r;
    if (auto r = text_at(canvas, width / 2 - text_width(title, large) / 2, 14, title, colors::light_blue, large); !r)
        return r;

    // Adds up the height that the left column's cursor reaches in the drawing loop below, so the
    // two must change together. The flight sheet has 3 left sections with 4, 3 and 5 rows, which
    // makes 3 section gaps, 12 row steps and 3 end gaps below the start. The divider stops there
    // or at its own limit, whichever comes first.
    std::int32_t left_height = m(SPACE_46);
    for (const auto& section : sections)
        if (section.column == 0)
            left_height += m(HELP_SECTION_GAP) + static_cast<std::int32_t>(section.rows.size()) * m(SPACE_14) +
                           m(SPACE_11);
    const std::int32_t divider_x = m(SPACE_16) + m(HELP_COLUMN_WIDTH) + m(SPACE_14);
    if (auto r = line(canvas, {divider_x, m(HELP_DIVIDER_TOP)}, {divider_x, std::min(m(HELP_DIVIDER_BOTTOM), left_height)},
                      colors::rule);
        !r)
        return r;

    const std::int32_t hs = help_scale(m);
    // All actions start at one offset behind the widest key, using the same gap that help_scale
    // allowed for at this scale.
    const std::int32_t action_offset = widest_key_and_action(hs).first + m(SPACE_8);
    const std::int32_t column_x[] = {m(SPACE_16), m(SPACE_16) + m(HELP_COLUMN_WIDTH) + m(SPACE_28)};
    // Each column has its own cursor, so its sections stack regardless of how the table mixes the
    // columns.
    std::int32_t cursor[] = {m(SPACE_46), m(SPACE_46)};
    for (const auto& section : sections) {
        // Any column other than 0 goes to the right, which keeps the index within the two-element
        // arrays.
        const std::size_t c = section.column == 0 ? 0 : 1;
        const std::int32_t x = column_x[c];
        if (auto r = text_at(canvas, x, cursor[c], section.title, colors::light_blue, hs); !r) return r;
        cursor[c] += m(HELP_SECTION_GAP);
        for (const auto& row : section.rows) {
            if (auto r = text_at(canvas, x, cursor[c], row.key, colors::amber, hs); !r) return r;
            if (auto r = text_at(canvas, x + action_offset, cursor[c], row.action, colors::value, hs); !r) return r;
            cursor[c] += m(SPACE_14);
        }
        cursor[c] += m(SPACE_11);
    }
    // The band sits at fixed layout positions and does not move down for longer sections.
    if (show_band) {
        if (auto r = draw_controller_help_band(canvas, m, picture); !r) return r;
    }
    // The footer is measured and drawn at the normal text scale, not the help scale, so that its
    // right end stays 34 units from the edge for any text.
    return text_at(canvas, width - text_width(footer, m.text_scale()) - 34, height - 26, footer, colors::label,
                   m.text_scale());
}

}  // namespace zorv_client::hud
