// The input diagnostics log: which library version and hints were in force,
// which devices were present and chosen, and the raw controller and joystick
// events with whether they came from the active device. On unless switched
// off; every line is echoed on standard output and written to each log file
// that could be opened. Event lines are capped per log.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/common/environment.hpp"
#include "zorv_client/platform/game_devices.hpp"
#include "zorv_client/platform/window_event.hpp"

namespace zorv_client::input {

// At most this many event lines are written per log.
inline constexpr std::uint64_t input_event_line_limit = 256;

// Where the lines go besides the log files: one call per line, without the
// newline. `process()` writes to standard output and standard error.
struct LogOutput {
    std::function<void(std::string_view)> out;
    std::function<void(std::string_view)> err;
    static LogOutput process();
};

// The quoting of every free text in a line: backslashes doubled, double
// quotes escaped, controls escaped (`escape_controls`), the whole wrapped
// in double quotes.
std::string log_token(std::string_view text);

// Appends `path` unless an equal path is already listed; paths are equal
// when their components are (a doubled or trailing separator, or a "."
// component, makes no difference).
void push_unique_path(std::vector<std::filesystem::path>& paths, const std::filesystem::path& path);

// The description of one device event for its event line.
std::string describe_event(const platform::JoystickAxisMotion& event, bool matched);
std::string describe_event(const platform::JoystickHatMotion& event, bool matched);
std::string describe_event(const platform::JoystickButtonChange& event, bool matched);
std::string describe_event(const platform::ControllerAxisMotion& event, bool matched);
std::string describe_event(const platform::ControllerButtonChange& event, bool matched);
std::string describe_event(const platform::ControllerRemapped& event, bool matched);

class InputDiagnostics {
public:
    // Reads ZORV_INPUT_LOG, ZORV_INPUT_LOG_PATH and HOME, opens (truncating)
    // the log files, and writes the start lines: the start time and library
    // versions, where the log goes, and the device hints.
    static InputDiagnostics start(const Environment& env, const platform::GameDeviceLibrary& library,
                                  LogOutput output);

    InputDiagnostics(InputDiagnostics&&) noexcept;
    InputDiagnostics& operator=(InputDiagnostics&&) noexcept;
    InputDiagnostics(const InputDiagnostics&) = delete;
    InputDiagnostics& operator=(const InputDiagnostics&) = delete;
    ~InputDiagnostics();

    // One line to the output and to every log file, its controls escaped
    // (`escape_controls`), so that no name or failure text a line quotes
    // can end it; a failed write to one file is ignored.
    void log(std::string_view line);
    // "input_event <description>", until the cap is reached; the line that
    // reaches it is followed by the stop line.
    void log_input_event(std::string_view description);

    std::vector<std::filesystem::path> sink_paths() const;
    std::uint64_t event_lines() const { return event_lines_; }
    // No further event line will be written.
    bool event_log_full() const { return event_lines_ >= input_event_line_limit; }

private:
    struct Sink {
        std::filesystem::path path;
        int fd = -1;
    };

    explicit InputDiagnostics(LogOutput output);
    void close_sinks();

    LogOutput output_;
    std::vector<Sink> sinks_;
    std::uint64_t event_lines_ = 0;
    // The line being written, kept between lines for its storage.
    std::string line_;
};

}  // namespace zorv_client::input
