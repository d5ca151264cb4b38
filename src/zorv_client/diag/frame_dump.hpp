// Frame dumps (switched on by naming a folder in ZORV_FRAME_DUMP_DIR): what
// the window is about to show, saved as PNG once after a number of frames
// or every N-th frame.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "zorv_client/common/environment.hpp"
#include "zorv_client/common/render_target.hpp"
#include "zorv_client/platform/game_window.hpp"

namespace zorv_client {

class FrameDumpHook {
public:
    // Every N frames when `every_n` is set, else once at `after_frames`.
    FrameDumpHook(std::string folder, std::optional<std::uint64_t> every_n, std::uint64_t after_frames)
        : folder_(std::move(folder)), every_n_(every_n), after_frames_(after_frames) {}

    // Once per pass, before presenting. Reports "frame_dump wrote frame=N
    // path=PATH" or "frame_dump write_failed frame=N path=PATH error=WHY"
    // on `err` for a due frame, WHY naming the step that failed (reading
    // the window's picture, or opening, writing, closing or renaming the
    // file, with the file's path).
    void capture(const platform::GameWindow& window, std::uint64_t frame, render_target::RenderTarget target,
                 std::ostream& err);

    // "frame_000120_640x480.png".
    static std::string file_name(std::uint64_t frame, render_target::RenderTarget target);

private:
    bool due(std::uint64_t frame);

    std::string folder_;
    std::optional<std::uint64_t> every_n_;
    std::uint64_t after_frames_;
    bool captured_ = false;
};

// Creates the folder and reports "frame_dump enabled=1 dir=... every_n=...
// after_frames=... target=..." (or "frame_dump disabled=1 ..." when the
// folder cannot be made); none when ZORV_FRAME_DUMP_DIR is not set.
std::optional<FrameDumpHook> frame_dump_hook_from_env(const Environment& env, render_target::RenderTarget target,
                                                      std::ostream& err);

// Why a picture could not be written: the step that failed, the file it
// failed on, and the system's words (the PNG library's for a write it
// refused itself).
struct PngWriteError {
    enum class Step { open, write, close, rename };
    Step step = Step::open;
    std::string path;  // the temporary file
    std::string to;    // the path it was to be renamed to (rename only)
    std::string reason;

    // "cannot open PATH for writing: REASON", "cannot write PATH: REASON",
    // "cannot close PATH: REASON" (the last bytes are written as it
    // closes), "cannot rename PATH to TO: REASON".
    std::string message() const;
    friend bool operator==(const PngWriteError&, const PngWriteError&) = default;
};

// Writes RGBA pixels (rows top to bottom) as an 8-bit RGBA PNG. The picture
// is written beside the path under a temporary name (the path with
// ".partial" appended) and renamed into place, so that the path never holds
// half a picture (a process ended while it writes leaves at most the
// temporary file); a failure removes the temporary file.
std::expected<void, PngWriteError> write_rgba_png(const std::string& path, std::uint32_t width, std::uint32_t height,
                                                  const std::vector<std::uint8_t>& rgba);

}  // namespace zorv_client
