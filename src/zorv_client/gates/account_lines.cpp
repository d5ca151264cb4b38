/*
 * Draws the account panel and words its lines. A caller builds the lines, sending typed values
 * through native_gate_input_line, which clips them to one row, and hands the list to
 * draw_native_gate_lines, which wraps the other text, spaces the rows down the panel and picks
 * colour and box by kind. Clipping and drawing both take their sizes from PanelMetrics::at, so
 * they need the same layout to agree on what fits. The remaining functions turn service data into
 * row and status texts, and no state is kept between calls.
 */
#include "zorv_client/gates/account_lines.hpp"

#include <algorithm>

#include "zorv_client/auth/unicode_text.hpp"
#include "zorv_client/common/text_util.hpp"
#include "zorv_client/gates/gate_blocks.hpp"
#include "zorv_client/hud/text.hpp"

namespace zorv_client::gates {

namespace {

using layout::Metric;
using Kind = NativeGateLineKind;

// Limit on the shown characters of a field, however wide the panel is; the dots of a clipped value
// count towards it.
constexpr std::size_t largest_visible = 32;
// Half the int32 range on either side, so the sum of two clamped values still fits: twice the
// minimum is exactly -2^31.
constexpr std::int64_t coordinate_min = -(std::int64_t{1} << 30);
constexpr std::int64_t coordinate_max = (std::int64_t{1} << 30) - 1;

constexpr canvas::Color background{8, 12, 18, 255};
constexpr canvas::Color account_panel_fill{13, 20, 24, 209};
constexpr canvas::Color panel_outline{42, 57, 66, 255};

constexpr canvas::Color title_blue{111, 195, 223, 255};
constexpr canvas::Color heading_green{142, 192, 124, 255};
constexpr canvas::Color grey{107, 125, 135, 255};
constexpr canvas::Color light{200, 212, 220, 255};
constexpr canvas::Color orange{238, 155, 97, 255};

// The panel's sizes at one render target.
struct PanelMetrics {
    std::int32_t left, top, width, height, text_inset, text_width, first_line, smallest_step, gap_after_title,
        largest_step, height_reserve, text_scale, title_scale;

    static PanelMetrics at(const layout::LayoutContext& layout) {
        const std::int32_t w = layout(Metric::SCREEN_WIDTH);
        PanelMetrics m{};
        m.left = layout(Metric::PANEL_MARGIN);
        m.top = layout(Metric::SPACE_48);
        m.width = layout(Metric::STARTUP_PANEL_WIDTH);
        m.height = layout(Metric::STARTUP_PANEL_HEIGHT);
        m.text_inset = layout(Metric::SPACE_12);
        m.text_width = m.width + layout(Metric::OFFSET_MINUS_24);
        m.first_line = layout(Metric::SPACE_18);
        m.smallest_step = layout(Metric::SPACE_18);
        m.gap_after_title = layout(Metric::SPACE_34);
        m.largest_step = layout(Metric::SPACE_30);
        // The metric is a negative offset, so its sign is flipped to give an amount the drawing
        // can subtract.
        m.height_reserve = -layout(Metric::OFFSET_MINUS_36);
        // Adding half of 640 before the integer division rounds to the nearest whole step, which
        // is then doubled. A width of 1280 gives 2 * (1600 / 640) = 4 for text and 2 * (2880 /
        // 640) = 8 for the title.
        m.text_scale = 2 * ((w + 320) / 640);
        m.title_scale = 2 * ((2 * w + 320) / 640);
        return m;
    }
};

// Selection changes the colour of inputs, actions, choices and toggles only; the blue secondary
// and orange danger lines show it through their box.
canvas::Color color_of(const NativeGateLine& line) {
    switch (line.kind) {
        case Kind::Title:
        case Kind::Secondary: return title_blue;
        case Kind::Heading: return heading_green;
        case Kind::Info:
        case Kind::Hint: return grey;
        case Kind::Input:
        case Kind::Action:
        case Kind::Choice:
        case Kind::Toggle: return line.selected ? heading_green : light;
        case Kind::Danger: return orange;
        case Kind::Notice: return light;
    }
    return light;
}

// A secondary line gains its box only while selected, whereas the other choosable kinds are
// outlined all the time.
bool has_box(const NativeGateLine& line) {
    switch (line.kind) {
        case Kind::Input:
        case Kind::Action:
        case Kind::Choice:
        case Kind::Toggle:
        case Kind::Danger: return true;
        case Kind::Secondary: return line.selected;
        default: return false;
    }
}

// Inputs and toggles are left out, so their selection shows as a coloured outline without a fill.
bool fills_when_selected(Kind kind) {
    return kind == Kind::Action || kind == Kind::Choice || kind == Kind::Secondary || kind == Kind::Danger;
}

std::int32_t clamp_coordinate(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp(v, coordinate_min, coordinate_max));
}

// Bytes outside a to z pass unchanged, which keeps multi-byte UTF-8 characters intact.
std::string ascii_uppercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// The last `n` characters.
std::string_view last_chars(std::string_view text, std::size_t n) {
    // Counts characters but cuts at a byte offset, so a multi-byte character is not split. With 12
    // characters and n = 7 the cut falls before character 5, counting from 0.
    const std::size_t count = auth::char_count(text);
    if (n >= count) return text;
    return text.substr(auth::byte_offset_of_char(text, count - n));
}

}  // namespace

std::string clipped_native_gate_input(std::string_view label, std::string_view shown, bool focused,
                                      const layout::LayoutContext& layout) {
    const PanelMetrics m = PanelMetrics::at(layout);
    // The 3 stands for the colon and two spaces that native_gate_input_line puts after the label,
    // the 1 for the caret.
    const std::int64_t prefix_chars = static_cast<std::int64_t>(auth::char_count(label)) + 3 + (focused ? 1 : 0);
    // One scale unit is taken off the end of the run. At scale 4 a focused 16-character label
    // makes 20 characters and 20 * 24 - 4 = 476.
    const std::int64_t prefix_width = std::max<std::int64_t>(0, prefix_chars * 6 * m.text_scale - m.text_scale);
    const std::int64_t room = std::max<std::int64_t>(0, m.text_width - prefix_width);
    // A width under 320 gives a scale of 0, and the lower limit of 1 then prevents a division by
    // zero.
    const std::int64_t advance = std::max<std::int64_t>(1, 6 * std::int64_t{m.text_scale});
    const auto cells = static_cast<std::size_t>(room / advance);
    const std::size_t visible = std::min(cells, largest_visible);
    if (auth::char_count(shown) <= visible) return std::string(shown);
    // The dots use three of the visible cells, so at least four are needed to show some of the
    // value. Ten cells and a 12-character value give the dots and the last seven characters; with
    // fewer than four cells the bare tail is used.
    if (cells >= 4) return "..." + std::string(last_chars(shown, visible - 3));
    return std::string(last_chars(shown, visible));
}

NativeGateLine native_gate_input_line(std::string_view label, std::string_view value, bool masked, bool focused,
                                      const layout::LayoutContext& layout) {
    std::string shown;
    if (value.empty()) {
        shown = "TYPE HERE";
    } else {
        // Masking comes before clipping and counts characters rather than bytes, so a long
        // password is shown as dots followed by stars.
        const std::string full = masked ? std::string(auth::char_count(value), '*') : std::string(value);
        shown = clipped_native_gate_input(label, full, focused, layout);
    }
    std::string text = std::string(label) + ":  " + shown + (focused ? "_" : "");
    return NativeGateLine{std::move(text), focused, Kind::Input};
}

// Stops at the first canvas error and returns it, leaving on the canvas what was drawn until then.
canvas::Result draw_native_gate_lines(canvas::Canvas& canvas, std::span<const NativeGateLine> lines,
                                      const layout::LayoutContext& layout) {
    const PanelMetrics m = PanelMetrics::at(layout);
    canvas.set_draw_color(background);
    if (auto r = canvas.clear(); !r) return r;
    const canvas::Rect panel{m.left, m.top, m.width, m.height};
    canvas.set_draw_color(account_panel_fill);
    if (auto r = canvas.fill_rect(panel); !r) return r;
    canvas.set_draw_color(panel_outline);
    if (auto r = canvas.draw_rect(panel); !r) return r;

    // Wrapping comes before spacing because the step depends on the final number of rows. Each
    // piece keeps the kind and selection of its line, so a wrapped boxed line gets one box per
    // piece.
    std::vector<NativeGateLine> shown;
    for (const NativeGateLine& line : lines) {
        if (line.kind == Kind::Title) {
            shown.push_back({ascii_uppercase(line.text), line.selected, line.kind});
        } else if (line.kind == Kind::Input) {
            shown.push_back(line);
        } else {
            for (auto& piece : wrap_native_gate_text_with_case(line.text, m.text_width, m.text_scale, true)) {
                shown.push_back({std::move(piece), line.selected, line.kind});
            }
        }
    }

    const std::int64_t n = static_cast<std::int64_t>(shown.size());
    const std::int64_t spread = std::int64_t{m.height} - m.height_reserve - m.gap_after_title;
    // A spread of 360 with 13 rows gives 360 / 12 = 30, which is then held between the smallest
    // and largest step. A single row divides by 1 instead of 0.
    const std::int64_t step =
        std::clamp<std::int64_t>(spread / (n > 1 ? n - 1 : 1), m.smallest_step, m.largest_step);
    const std::int64_t x = std::int64_t{m.left} + m.text_inset;
    for (std::int64_t i = 0; i < n; ++i) {
        const NativeGateLine& line = shown[static_cast<std::size_t>(i)];
        std::int64_t y = std::int64_t{m.top} + m.first_line;
        // The wider title gap follows the first row, and steps count from the second: i = 3 lies
        // the gap plus two steps below the first row.
        if (i > 0) y += m.gap_after_title + (i - 1) * step;
        const canvas::Color color = color_of(line);
        if (has_box(line)) {
            // The box starts 4 outside the text on the left and top, hence the 8 added to its
            // width.
            const canvas::Rect box{clamp_coordinate(x - 4), clamp_coordinate(y - 4), clamp_coordinate(m.text_width + 8),
                                   clamp_coordinate(std::max<std::int64_t>(m.smallest_step, step))};
            if (line.selected && fills_when_selected(line.kind)) {
                canvas.set_draw_color({color.r, color.g, color.b, 92});
                if (auto r = canvas.fill_rect(box); !r) return r;
            }
            canvas.set_draw_color(line.selected ? color : panel_outline);
            if (auto r = canvas.draw_rect(box); !r) return r;
        }
        const std::int32_t scale = line.kind == Kind::Title ? m.title_scale : m.text_scale;
        if (auto r = text::draw_text_with_case(canvas, clamp_coordinate(x), clamp_coordinate(y), line.text, color, scale,
                                               line.kind != Kind::Input);
            !r) {
            return r;
        }
    }
    return {};
}

std::string human_timestamp(std::string_view text) {
    std::string_view rest = trim_whitespace(text);
    std::string_view suffix;
    // The UTC marker has to come off before the fraction, because the cut at the dot drops
    // everything after it. "2026-05-01T18:30:05+00:00" becomes "2026-05-01 18:30:05 UTC".
    if (rest.ends_with('Z')) {
        rest.remove_suffix(1);
        suffix = " UTC";
    } else if (rest.size() >= 6 && rest.ends_with("+00:00")) {
        rest.remove_suffix(6);
        suffix = " UTC";
    }
    if (auto dot = rest.find('.'); dot != std::string_view::npos) rest = rest.substr(0, dot);
    std::string out(rest);
    std::replace(out.begin(), out.end(), 'T', ' ');
    out += suffix;
    return out;
}

// A missing or blank label falls back to the client version, and a blank version to a fixed name.
// Version "2.1" on the current device starts the text with "ZORV 2.1 (THIS DEVICE)".
std::string native_device_label(const auth::NativeDeviceSession& session) {
    std::string name;
    if (session.label) name = auth::take_printable_chars(*session.label, 32);
    if (trim_whitespace(name).empty()) {
        const std::string version = auth::take_printable_chars(session.client_version, 32);
        name = trim_whitespace(version).empty() ? "ZORV CLIENT" : "ZORV " + version;
    }
    return name + (session.current ? " (THIS DEVICE)" : "") + " - LAST USED " + human_timestamp(session.last_used_at);
}

std::string privacy_saved_status(const auth::NativeProfile& profile) {
    const auth::NativeTrust& t = profile.trust;
    // An opt-in that is stored but not yet effective selects the longer message; one such setting
    // out of the two is enough.
    if ((t.public_presence_opt_in && !t.public_presence_effective) ||
        (t.public_leaderboard_opt_in && !t.public_leaderboard_effective)) {
        return "Privacy saved. Public visibility starts after email confirmation.";
    }
    return "Privacy settings saved.";
}

}  // namespace zorv_client::gates
