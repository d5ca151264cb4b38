// The control help: a full-screen sheet listing the keyboard controls in
// titled sections in two columns and, in flight, a band with a picture of a
// game controller and labels for its buttons and sticks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/hud/widgets.hpp"

namespace zorv_client::hud {

struct ControlHelpRow {
    std::string_view key;
    std::string_view action;
};

struct ControlHelpSection {
    std::string_view title;
    std::span<const ControlHelpRow> rows;
    std::uint8_t column = 0;  // 0 left, 1 right
};

// The flight sheet's six sections and the replay sheet's three.
std::span<const ControlHelpSection> control_help_sections();
std::span<const ControlHelpSection> replay_help_sections();

// The largest scale, from the title scale down, at which the widest key and
// the widest action of both sheets fit a column; 1 when none above does.
std::int32_t help_scale(const LayoutContext& layout);

// The controller picture of the band, decoded once and kept as a texture.
// A picture that cannot be read or decoded is reported once and the band is
// drawn without it.
class ControllerPicture {
public:
    using Report = std::function<void(std::string_view)>;
    static constexpr std::string_view label = "xbox controller base";
    // Where the development bundle keeps the picture.
    static constexpr std::string_view bundle_path = "assets/ui/controller_help.png";

    // `report` receives the one failure line; by default standard error.
    explicit ControllerPicture(std::vector<std::uint8_t> png, Report report = {});
    // Reads the picture from a file; a file that cannot be read is reported
    // like a picture that cannot be decoded.
    static ControllerPicture from_file(const std::filesystem::path& path, Report report = {});

    // The texture, created at the first call; none when the picture failed.
    // A texture that cannot be created or filled gives the canvas's error.
    std::expected<std::optional<canvas::TextureId>, std::string> texture(Canvas& canvas);
    // Drops the texture (before the canvas goes).
    void release(Canvas& canvas);

private:
    void fail(const std::string& message);

    std::vector<std::uint8_t> png_;
    Report report_;
    std::optional<std::string> read_error_;
    bool failed_ = false;
    std::vector<std::uint32_t> argb_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    canvas::TextureId texture_;
};

// The band under the sheet: the rule, the callouts and the picture (none
// without one).
Result draw_controller_help_band(Canvas& canvas, const LayoutContext& layout, ControllerPicture* picture);

// The sheet with its title, the sections and the footer, and the band when
// asked for.
Result draw_control_help_sections_overlay(Canvas& canvas, const LayoutContext& layout, std::string_view title,
                                          std::span<const ControlHelpSection> sections, bool show_band,
                                          ControllerPicture* picture, std::string_view footer);

}  // namespace zorv_client::hud
