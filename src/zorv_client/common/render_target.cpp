/*
 * Keeps the label, alias and logical size of each render resolution in one table, which parse
 * searches and the accessors read by index.
 */
#include "zorv_client/common/render_target.hpp"

#include "zorv_client/common/text_util.hpp"

namespace zorv_client::render_target {

namespace {

struct TargetRow {
    std::string_view label;
    std::string_view alias;
    std::uint32_t width;
    std::uint32_t height;
};

// The row order is the index that RenderTarget stores: classic_640() is row 0 and hi_1920() is row
// 3, so moving a row changes what those constructors mean.
constexpr std::array<TargetRow, RenderTarget::count> rows = {{
    {"640x480", "classic-640", 640, 480},
    {"1024x768", "hi-1024", 1024, 768},
    {"1280x960", "hi-1280", 1280, 960},
    {"1920x1440", "hi-1920", 1920, 1440},
}};

}  // namespace

std::optional<RenderTarget> RenderTarget::parse(std::string_view text) {
    std::string_view trimmed = trim_whitespace(text);
    for (std::uint8_t i = 0; i < count; ++i) {
        if (equals_ignoring_ascii_case(trimmed, rows[i].label) || equals_ignoring_ascii_case(trimmed, rows[i].alias)) {
            return RenderTarget(i);
        }
    }
    return std::nullopt;
}

// Written out by hand and not built from the table, so a changed label has to be changed here too.
std::string_view RenderTarget::valid_values() { return "640x480, 1024x768, 1280x960, 1920x1440"; }

std::string_view RenderTarget::label() const { return rows[index_].label; }
std::string_view RenderTarget::alias() const { return rows[index_].alias; }
std::uint32_t RenderTarget::logical_width() const { return rows[index_].width; }
std::uint32_t RenderTarget::logical_height() const { return rows[index_].height; }

}  // namespace zorv_client::render_target
