// The block model of every pre-game screen: a screen describes its content
// as a list of blocks (title, texts, fields, buttons, links, bars, notice,
// section footer) and one routine sizes a centred panel to them, lays them
// out top to bottom and draws each kind in its own style. Screens never
// position anything themselves.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zorv_client/common/canvas.hpp"
#include "zorv_client/gates/gate_state.hpp"
#include "zorv_client/hud/layout_metrics.hpp"

namespace zorv_client::gate_ui {

// The blocks; the alternatives stand in the order of their kind numbers.
struct Title {
    std::string text;
    friend bool operator==(const Title&, const Title&) = default;
};
// "STEP {current} OF {total}" on the line of the block above; no height.
struct Step {
    std::uint8_t current = 0;
    std::uint8_t total = 0;
    friend bool operator==(const Step&, const Step&) = default;
};
struct Heading {
    std::string text;
    friend bool operator==(const Heading&, const Heading&) = default;
};
struct Caption {
    std::string text;
    friend bool operator==(const Caption&, const Caption&) = default;
};
struct Body {
    std::string text;
    friend bool operator==(const Body&, const Body&) = default;
};
struct Muted {
    std::string text;
    friend bool operator==(const Muted&, const Muted&) = default;
};
struct Field {
    std::string value;
    // Right-aligned on the label line.
    std::optional<std::string> status;
    std::string label;
    // Characters.
    std::size_t caret = 0;
    bool masked = false;
    bool focused = false;
    bool error = false;
    friend bool operator==(const Field&, const Field&) = default;
};
enum class StatusTone : std::uint8_t { Neutral, Met, Problem };
struct Status {
    StatusTone tone = StatusTone::Neutral;
    std::string text;
    friend bool operator==(const Status&, const Status&) = default;
};
struct FieldError {
    std::string text;
    friend bool operator==(const FieldError&, const FieldError&) = default;
};
struct Warning {
    std::string text;
    friend bool operator==(const Warning&, const Warning&) = default;
};
struct Primary {
    bool focused = false;
    bool enabled = true;
    std::string label;
    friend bool operator==(const Primary&, const Primary&) = default;
};
struct Secondary {
    bool focused = false;
    std::string label;
    friend bool operator==(const Secondary&, const Secondary&) = default;
};
struct Link {
    bool focused = false;
    bool enabled = true;
    std::string text;
    friend bool operator==(const Link&, const Link&) = default;
};
struct NoticeChip {
    std::string text;
    bool lit = false;
    friend bool operator==(const NoticeChip&, const NoticeChip&) = default;
};
struct Notice {
    std::string text;
    std::vector<NoticeChip> chips;
    friend bool operator==(const Notice&, const Notice&) = default;
};
struct Note {
    std::string text;
    friend bool operator==(const Note&, const Note&) = default;
};
struct Dim {
    std::string text;
    friend bool operator==(const Dim&, const Dim&) = default;
};
// An indeterminate bar.
struct Activity {
    friend bool operator==(const Activity&, const Activity&) = default;
};
struct Progress {
    std::uint16_t thousandths = 0;
    std::string label;
    friend bool operator==(const Progress&, const Progress&) = default;
};
struct Section {
    std::optional<std::string> badge;
    std::string heading;
    std::string hint;
    bool hint_lit = false;
    friend bool operator==(const Section&, const Section&) = default;
};

using GateBlock = std::variant<Title, Step, Heading, Caption, Body, Muted, Field, Status, FieldError, Warning, Primary,
                               Secondary, Link, Notice, Note, Dim, Activity, Progress, Section>;

// The sizes of the gate drawing at one render target.
struct GateMetrics {
    std::int32_t text_scale, large_scale, line_height, title_height, heading_height, field_block_height,
        field_box_offset, field_box_height, button_height, bar_block_height, normal_gap, tight_gap, bar_thickness,
        panel_width, panel_extra_height, panel_left_inset, content_width_adjustment, available_height_adjustment,
        wrap_width_for_heights, step_offset, marker_offset, caret_reserve, two_char_width, three_char_width,
        line_centre_adjustment, notice_text_width_adjustment, screen_width, screen_height;

    static GateMetrics at(const layout::LayoutContext& layout);
};

struct GateBlockLayout {
    canvas::Rect outer;
    canvas::Rect inner;
    // The focus marker is drawn around `inner`.
    bool focused = false;
    friend bool operator==(const GateBlockLayout&, const GateBlockLayout&) = default;
};

// Appends the field (its caret from the form when focused) and, when the
// form's error belongs to it, a FieldError with the message right after.
void push_field(std::vector<GateBlock>& blocks, const gates::GateState& form, gates::GateField field,
                std::string label, std::string value, bool masked, bool focused, std::optional<std::string> status);

std::int32_t block_height(const GateBlock& block, const GateMetrics& metrics);
// Wrapped lines at the wrap width for heights and the text scale, times the
// line height; upper-cased first unless `keep_case`.
std::int32_t text_block_height(std::string_view text, bool keep_case, const GateMetrics& metrics);

// Every block's height plus the gaps between them, normal gaps not
// tightened: the content height a panel is sized to.
std::int64_t gate_blocks_height(std::span<const GateBlock> blocks, const GateMetrics& metrics);

std::vector<GateBlockLayout> block_layout_in(canvas::Rect panel, std::span<const GateBlock> blocks,
                                             const GateMetrics& metrics);

// The wall-clock time that moves the activity bar.
using WallTime = std::chrono::system_clock::time_point;

// Draws the first min(blocks, layouts) blocks.
canvas::Result draw_blocks_into(canvas::Canvas& canvas, std::span<const GateBlock> blocks,
                                std::span<const GateBlockLayout> layouts, const GateMetrics& metrics, WallTime now);

// The whole screen: background, a panel sized to the blocks, the blocks.
canvas::Result draw_gate_blocks(canvas::Canvas& canvas, std::span<const GateBlock> blocks,
                                const layout::LayoutContext& layout, WallTime now = std::chrono::system_clock::now());

// Wraps the text to the rectangle's width and draws line n at
// (x, y + n * line height), case kept.
canvas::Result draw_case_preserving_lines(canvas::Canvas& canvas, canvas::Rect rect, std::string_view text,
                                          canvas::Color color, std::int32_t scale, const GateMetrics& metrics);

}  // namespace zorv_client::gate_ui

namespace zorv_client::gates {

// Word wrap of gate texts to `max_width` pixels at `scale`: an empty text is
// one empty line, white space only is no line; leading white space is
// repeated on every line, a leading ">" quote becomes "> " on every line;
// words wider than the line are broken between characters. With
// `upper_case`, a-z become A-Z first.
std::vector<std::string> wrap_native_gate_text_with_case(std::string_view text, std::int32_t max_width,
                                                         std::int32_t scale, bool upper_case);

// The run of Unicode white space at the start of the text.
std::string_view leading_whitespace(std::string_view text);

}  // namespace zorv_client::gates
