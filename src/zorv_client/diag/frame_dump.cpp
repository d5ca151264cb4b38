/*
 * Decides on which frames to read the window's pixels back and writes them to disk as PNG files.
 * frame_dump_hook_from_env turns the environment settings into a hook, or into none. Each pass
 * then goes through capture, which asks due whether the frame counts, reads the picture, checks
 * its length and hands it to write_rgba_png. Failures end up as one line on the error stream and
 * are not thrown on to the frame loop by this code's own checks.
 */
#include "zorv_client/diag/frame_dump.hpp"

#include <png.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "zorv_client/common/escaping.hpp"
#include "zorv_client/common/text_util.hpp"

namespace zorv_client {
namespace {

// An unsigned decimal, trimmed, with an optional leading "+".
std::optional<std::uint64_t> unsigned_number(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string_view digits = trim_whitespace(*text);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    // The sign is gone by now, so a digit has to come first: "+120" passes, while "-5", "++5" and
    // "+ 5" give none.
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text must be used up, so "120x" is refused, and a number too big for 64 bits gives
    // none instead of being clamped.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

}  // namespace

std::string FrameDumpHook::file_name(std::uint64_t frame, render_target::RenderTarget target) {
    char digits[32];
    // Six digits is a minimum that keeps names in frame order when sorted: 120 becomes "000120",
    // while 1234567 keeps all seven digits.
    std::snprintf(digits, sizeof digits, "%06llu", static_cast<unsigned long long>(frame));
    return "frame_" + std::string(digits) + "_" + std::string(target.label()) + ".png";
}

bool FrameDumpHook::due(std::uint64_t frame) {
    // The divisor must not be zero, which frame_dump_hook_from_env ensures by dropping a zero.
    // Frame 0 is due for any interval; with 50, so are 50 and 100.
    if (every_n_) return frame % *every_n_ == 0;
    // At or past the threshold counts, so with 120 a first call at frame 121 still captures.
    if (captured_ || frame < after_frames_) return false;
    captured_ = true;  // a failed capture is not retried
    return true;
}

void FrameDumpHook::capture(const platform::GameWindow& window, std::uint64_t frame,
                            render_target::RenderTarget target, std::ostream& err) {
    // Ask only once per pass: in the single-shot mode a true answer uses up the one capture.
    if (!due(frame)) return;
    const std::string path = (std::filesystem::path(folder_) / file_name(frame, target)).string();
    auto fail = [&](const std::string& why) {
        err << "frame_dump write_failed frame=" << frame << " path=" << escape_controls(path)
            << " error=" << escape_controls(why) << '\n';
    };
    auto size = window.output_size();
    if (!size) return fail("cannot read the window's output size: " + size.error());
    if (size->width == 0 || size->height == 0) return fail("the window's output is empty");
    auto pixels = window.read_output_rgba(*size);
    if (!pixels) return fail("cannot read the window's pixels: " + pixels.error());
    // Widening the first factor makes the product a size_t one. A 640 by 480 window needs 640 *
    // 480 * 4 = 1228800 bytes.
    const std::size_t expected = std::size_t{size->width} * size->height * 4;
    // The PNG writer gets a bare pointer and no length, so a short buffer has to be stopped here.
    if (pixels->size() < expected) {
        return fail("short read of the window's pixels: got " + std::to_string(pixels->size()) + " bytes, expected " +
                    std::to_string(expected));
    }
    if (auto written = write_rgba_png(path, size->width, size->height, *pixels); !written)
        return fail(written.error().message());
    err << "frame_dump wrote frame=" << frame << " path=" << escape_controls(path) << '\n';
}

std::string PngWriteError::message() const {
    switch (step) {
        case Step::open: return "cannot open " + path + " for writing: " + reason;
        case Step::write: return "cannot write " + path + ": " + reason;
        case Step::close: return "cannot close " + path + ": " + reason;
        case Step::rename: return "cannot rename " + path + " to " + to + ": " + reason;
    }
    return {};
}

// The caller must supply at least width * height * 4 bytes; the length is not checked here.
std::expected<void, PngWriteError> write_rgba_png(const std::string& path, std::uint32_t width, std::uint32_t height,
                                                  const std::vector<std::uint8_t>& rgba) {
    using Step = PngWriteError::Step;
    const std::string partial = path + ".partial";
    const auto system_words = [](int error) { return std::error_code(error, std::generic_category()).message(); };
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr) return std::unexpected(PngWriteError{Step::open, partial, {}, system_words(errno)});
    char buffer[8192];
    // The stream uses this local buffer until it is closed, so each path below closes the file
    // before returning.
    std::setvbuf(file, buffer, _IOFBF, sizeof buffer);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    // Cleared so that an older error is not taken for the reason of this write.
    errno = 0;
    // The row stride is width * 4, or 2560 for 640 pixels; being positive, it means the first row
    // is the top one.
    const int ok = png_image_write_to_stdio(&image, file, 0, rgba.data(), static_cast<png_int_32>(width * 4), nullptr);
    // A write the system refused says why in errno; one the library refused
    // itself, in its message.
    const std::string write_reason =
        ok ? std::string() : std::ferror(file) && errno != 0 ? system_words(errno) : std::string(image.message);
    png_image_free(&image);
    const auto failed = [&](Step step, std::string reason, std::string to = {}) -> std::expected<void, PngWriteError> {
        std::remove(partial.c_str());
        return std::unexpected(PngWriteError{step, partial, std::move(to), std::move(reason)});
    };
    if (!ok) {
        std::fclose(file);
        return failed(Step::write, write_reason);
    }
    // Closing flushes what is still buffered, so a full disk may show only here; the rename must
    // wait for it.
    if (std::fclose(file) != 0) return failed(Step::close, system_words(errno));
    if (std::rename(partial.c_str(), path.c_str()) != 0) return failed(Step::rename, system_words(errno), path);
    return {};
}

std::optional<FrameDumpHook> frame_dump_hook_from_env(const Environment& env, render_target::RenderTarget target,
                                                      std::ostream& err) {
    auto dir = env.text("ZORV_FRAME_DUMP_DIR");
    if (!dir) return std::nullopt;
    const std::string folder(trim_whitespace(*dir));
    if (folder.empty()) return std::nullopt;
    std::optional<std::uint64_t> every_n = unsigned_number(env.text("ZORV_FRAME_DUMP_EVERY_N_FRAMES"));
    // Zero counts as not set, which selects the single capture.
    if (every_n && *every_n == 0) every_n.reset();
    // Text that is not a number falls back to 120 just as a missing setting does.
    const std::uint64_t after_frames = unsigned_number(env.text("ZORV_FRAME_DUMP_AFTER_FRAMES")).value_or(120);
    std::error_code ec;
    // A folder that already exists is not an error.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        err << "frame_dump disabled=1 dir=" << escape_controls(folder) << " error=" << escape_controls(ec.message())
            << '\n';
        return std::nullopt;
    }
    err << "frame_dump enabled=1 dir=" << escape_controls(folder)
        << " every_n=" << (every_n ? std::to_string(*every_n) : "once") << " after_frames=" << after_frames
        << " target=" << target.label() << '\n';
    return FrameDumpHook(folder, every_n, after_frames);
}

}  // namespace zorv_client
