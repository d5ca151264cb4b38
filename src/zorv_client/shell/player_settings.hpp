// The player's display choices, kept between runs in "player-settings.json":
// the render target and the window mode. Read at start-up (the command line
// still wins where it set a value) and written when the player keeps a
// change in the game menu.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "zorv_client/common/environment.hpp"
#include "zorv_client/common/render_target.hpp"
#include "zorv_client/common/window_mode.hpp"

namespace zorv_client::player_settings {

using render_target::RenderTarget;

struct PlayerSettings {
    WindowMode window_mode = WindowMode::windowed;
    RenderTarget render_target;
    friend bool operator==(const PlayerSettings&, const PlayerSettings&) = default;
};

// ZORV_PLAYER_SETTINGS_PATH (trimmed) when not blank, else
// $HOME/Library/Application Support/ZORV/player-settings.json; none without
// either.
std::optional<std::filesystem::path> settings_path(const Environment& env);

// The most of the file that is read; the file the client writes is some
// sixty bytes.
inline constexpr std::size_t settings_file_limit = 64 * 1024;

// Never fails: a missing, unreadable or invalid file gives the defaults
// (windowed, 640x480), as does an unknown render target, a file larger than
// the limit and anything at the path that is not a regular file.
PlayerSettings load(const std::optional<std::filesystem::path>& path);

// The file's text: pretty JSON over four lines, no final line end.
std::string settings_text(const PlayerSettings& settings);

// Writes the file through a temporary file in the same folder, renamed onto
// it; without a path nothing is written. On an error the old file is left
// as it was and no temporary file remains.
std::expected<void, std::error_code> store(const std::optional<std::filesystem::path>& path,
                                           const PlayerSettings& settings);

}  // namespace zorv_client::player_settings
