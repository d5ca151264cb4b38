/*
 * Writes the input log: start-up facts about SDL and the log itself, then one line per device
 * event up to a limit. Starting opens the log files first and only then writes lines, so the files
 * hold the whole record. Each line passes through log(), which escapes it and sends it to the
 * output and to every open file. File trouble is reduced to warnings, and logging goes on through
 * the output alone if no file opens. The object owns its file descriptors and hands them over when
 * moved.
 */
#include "zorv_client/input/input_diagnostics.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <utility>

#include "zorv_client/common/env_flags.hpp"
#include "zorv_client/common/fd_write.hpp"
#include "zorv_client/common/escaping.hpp"
#include "zorv_client/common/log_line.hpp"
#include "zorv_client/common/text_util.hpp"

namespace zorv_client::input {

namespace {

// SDL settings that affect how devices are found and read; start() logs their values. The array
// size is fixed, so adding a name means raising it.
constexpr std::array<std::string_view, 9> device_hints = {
    "SDL_GAMECONTROLLERCONFIG", "SDL_GAMECONTROLLERCONFIG_FILE", "SDL_HIDAPI_DEVICE_DETECTION",
    "SDL_JOYSTICK_HIDAPI",      "SDL_JOYSTICK_RAWINPUT",         "SDL_DIRECTINPUT_ENABLED",
    "SDL_XINPUT_ENABLED",       "SDL_JOYSTICK_WGI",              "SDL_JOYSTICK_THREAD"};

// The path's components, without empty and "." ones (a leading "." kept).
std::vector<std::string_view> components(const std::string& path) {
    // The parts are views into the path's own text, so that path must outlive the result. For
    // example "/a//b/./c" gives "/", "a", "b", "c", and "./a" gives ".", "a".
    std::vector<std::string_view> parts;
    std::string_view rest(path);
    if (!rest.empty() && rest.front() == '/') parts.emplace_back("/");
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty()) continue;
        // A "." survives only as the very first part of a path that starts with a dot. ".." is
        // never folded, since with symbolic links that could name another place.
        if (part == "." && !(parts.empty() && path.front() == '.')) continue;
        parts.push_back(part);
    }
    return parts;
}

std::string flag(bool matched) { return matched ? "1" : "0"; }

// Flushes after every line, so output sent to a pipe or a file shows up at once and is not lost in
// a buffer if the program dies.
void write_line(std::FILE* stream, std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

std::uint64_t unix_millis_now() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    // A system clock set before 1970 gives a negative count, which would turn into a huge unsigned
    // number; it is logged as 0.
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace

LogOutput LogOutput::process() {
    return {[](std::string_view line) { write_line(stdout, line); },
            write_log_line_to_stderr};
}

// Makes a name or path one quoted token, so spaces or quotes in it cannot be taken for the end of
// a field. The text a"b\c becomes "a\"b\\c", and an empty text becomes a pair of quotes.
std::string log_token(std::string_view text) {
    std::string quoted = "\"";
    // Runs without a backslash or a double quote go through the control
    // escaping whole; the backslashes that escaping writes are its own and
    // stay single.
    while (!text.empty()) {
        const std::size_t special = text.find_first_of("\\\"");
        escape_controls_into(quoted, text.substr(0, special));
        if (special == std::string_view::npos) break;
        quoted += '\\';
        quoted += text[special];
        text.remove_prefix(special + 1);
    }
    quoted += '"';
    return quoted;
}

// Compares spelling by components and not the files on disk: "/a//b.log" equals "/a/b.log", but
// two links to one file count as different. Without this check the same file would be opened and
// truncated twice, and two descriptors would write over each other.
void push_unique_path(std::vector<std::filesystem::path>& paths, const std::filesystem::path& path) {
    std::vector<std::string_view> wanted = components(path.native());
    for (const std::filesystem::path& existing : paths) {
        if (components(existing.native()) == wanted) return;
    }
    paths.push_back(path);
}

// The overloads share one shape: kind first, then the instance, the event's own fields, and
// whether it came from the active device. Fields with known names are written as words, the others
// as numbers.
std::string describe_event(const platform::JoystickAxisMotion& e, bool matched) {
    return "kind=joystick_axis instance=" + std::to_string(e.instance) + " axis=" + std::to_string(e.axis) +
           " value=" + std::to_string(e.value) + " matched=" + flag(matched);
}

std::string describe_event(const platform::JoystickHatMotion& e, bool matched) {
    return "kind=joystick_hat instance=" + std::to_string(e.instance) + " state=" +
           std::string(platform::hat_state_name(e.state)) + " matched=" + flag(matched);
}

std::string describe_event(const platform::JoystickButtonChange& e, bool matched) {
    return std::string(e.down ? "kind=joystick_button_down" : "kind=joystick_button_up") +
           " instance=" + std::to_string(e.instance) + " button=" + std::to_string(e.button) +
           " matched=" + flag(matched);
}

std::string describe_event(const platform::ControllerAxisMotion& e, bool matched) {
    return "kind=controller_axis instance=" + std::to_string(e.instance) + " axis=" +
           std::string(platform::controller_axis_name(e.axis)) + " value=" + std::to_string(e.value) +
           " matched=" + flag(matched);
}

std::string describe_event(const platform::ControllerButtonChange& e, bool matched) {
    return std::string(e.down ? "kind=controller_button_down" : "kind=controller_button_up") +
           " instance=" + std::to_string(e.instance) + " button=" +
           std::string(platform::controller_button_name(e.button)) + " matched=" + flag(matched);
}

std::string describe_event(const platform::ControllerRemapped& e, bool matched) {
    return "kind=controller_remapped instance=" + std::to_string(e.instance) + " matched=" + flag(matched);
}

InputDiagnostics::InputDiagnostics(LogOutput output) : output_(std::move(output)) {}

// Takes the descriptors and leaves the source with an empty list, so that its destructor does not
// close files now in use here. The scratch buffer line_ is not moved, as log() clears it before
// each use.
InputDiagnostics::InputDiagnostics(InputDiagnostics&& other) noexcept
    : output_(std::move(other.output_)),
      sinks_(std::exchange(other.sinks_, {})),
      event_lines_(other.event_lines_) {}

// Closes its own files before taking the others, since replacing the list would lose the
// descriptors. The self check keeps an object from closing the files it is about to keep.
InputDiagnostics& InputDiagnostics::operator=(InputDiagnostics&& other) noexcept {
    if (this != &other) {
        close_sinks();
        output_ = std::move(other.output_);
        sinks_ = std::exchange(other.sinks_, {});
        event_lines_ = other.event_lines_;
    }
    return *this;
}

InputDiagnostics::~InputDiagnostics() { close_sinks(); }

// Clearing the list afterwards makes a second call do nothing, so no descriptor is closed twice.
void InputDiagnostics::close_sinks() {
    for (Sink& sink : sinks_) {
        if (sink.fd >= 0) ::close(sink.fd);
    }
    sinks_.clear();
}

InputDiagnostics InputDiagnostics::start(const Environment& env, const platform::GameDeviceLibrary& library,
                                         LogOutput output) {
    InputDiagnostics diagnostics(std::move(output));
    // Governs the files only; lines reach the output either way.
    const bool file_logging = enabled_by_default_env_value(env.text("ZORV_INPUT_LOG"));

    // Warnings wait here until every candidate has been tried, so that they are also written to
    // whichever files did open.
    std::vector<std::string> warnings;
    if (file_logging) {
        std::vector<std::filesystem::path> candidates;
        // A configured path is added to the one under the home directory and does not replace it,
        // so both files are written if both open. A value of nothing but whitespace counts as
        // unset.
        if (auto configured = env.raw("ZORV_INPUT_LOG_PATH")) {
            std::string_view trimmed = trim_whitespace(*configured);
            if (!trimmed.empty()) push_unique_path(candidates, std::filesystem::path(trimmed));
        }
        if (auto home = env.raw("HOME")) {
            push_unique_path(candidates,
                             std::filesystem::path(*home) / "Library" / "Logs" / "Skarnveil" / "input.log");
        }
        for (const std::filesystem::path& candidate : candidates) {
            std::error_code error;
            // A bare file name has no parent directory to create and goes straight to open. The
            // error_code form reports failure without throwing.
            if (candidate.has_parent_path()) std::filesystem::create_directories(candidate.parent_path(), error);
            if (!error) {
                // Truncation makes the file hold the current run only, and O_CLOEXEC keeps the
                // descriptor from programs started later.
                int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
                if (fd >= 0) {
                    diagnostics.sinks_.push_back({candidate, fd});
                    continue;
                }
                // errno is read right after the failed open, before another call can change it.
                error = std::error_code(errno, std::generic_category());
            }
            warnings.push_back("input_log_warning path=" + log_token(candidate.native()) +
                               " error=" + log_token(error.message()));
        }
        if (diagnostics.sinks_.empty()) diagnostics.output_.err("input_log disabled=1 no writable candidate path");
    }
    for (const std::string& warning : warnings) diagnostics.log(warning);

    platform::DeviceLibraryVersions versions = library.versions();
    diagnostics.log("input_diagnostics started_unix_ms=" + std::to_string(unix_millis_now()) +
                    " target_os=macos sdl_runtime_version=" + versions.runtime +
                    " sdl_compile_version=" + versions.compiled + " sdl_revision=" + log_token(versions.revision));

    if (diagnostics.sinks_.empty()) {
        diagnostics.output_.out("input_log enabled=0");
    } else {
        std::string joined;
        for (const Sink& sink : diagnostics.sinks_) {
            if (!joined.empty()) joined += ';';
            joined += sink.path.native();
        }
        diagnostics.log("input_log enabled=1 path=" + log_token(joined));
    }

    for (std::string_view hint : device_hints) {
        std::optional<std::string> value = library.hint(std::string(hint));
        diagnostics.log("input_sdl_hint name=" + std::string(hint) + " value=" + (value ? log_token(*value) : "-"));
    }
    return diagnostics;
}

// Control characters are escaped, so a line break inside a text cannot split one record into two.
// The output gets the line without its newline, which is added for the files afterwards. Failed
// file writes are ignored so that logging never interrupts input. The shared buffer line_ means
// calls must not overlap.
void InputDiagnostics::log(std::string_view line) {
    line_.clear();
    escape_controls_into(line_, line);
    output_.out(line_);
    line_ += '\n';
    for (const Sink& sink : sinks_) (void)write_all_to_fd(sink.fd, line_);
}

// With a limit of 3, the third event is logged and followed at once by the stop notice, and later
// events return at the top. The notice goes through log() and is not counted, so it appears
// exactly once.
void InputDiagnostics::log_input_event(std::string_view description) {
    if (event_lines_ >= input_event_line_limit) return;
    ++event_lines_;
    log("input_event " + std::string(description));
    if (event_lines_ == input_event_line_limit) {
        log("input_event_logging_stopped limit=" + std::to_string(input_event_line_limit));
    }
}

std::vector<std::filesystem::path> InputDiagnostics::sink_paths() const {
    std::vector<std::filesystem::path> paths;
    for (const Sink& sink : sinks_) paths.push_back(sink.path);
    return paths;
}

}  // namespace zorv_client::input
