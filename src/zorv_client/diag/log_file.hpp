// What the opt-in file logs share: switching on from the environment, the
// log folder ($HOME/Library/Logs/Skarnveil), opening for appending with the
// header and the report lines, writing whole lines and going silent after a
// failed write.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "zorv_client/common/environment.hpp"
#include "zorv_client/common/log_line.hpp"
#include "zorv_client/diag/net_timing.hpp"

namespace zorv_client {

// The folder the logs default to, or none without HOME.
std::optional<std::filesystem::path> diagnostic_log_folder(const Environment& env);

// How a file log is switched on and named.
struct LogFileSpec {
    std::string_view name;          // "net_timing_log", first word of every report line
    std::string_view env;           // the switch variable
    std::string_view path_env;      // the path override variable
    std::string_view default_file;  // the file name in the log folder
};

class LogFile {
public:
    // Opens the file (creating its folders) for appending, writes the header
    // "<name> enabled=1 env=<env> <detail>path=<path>" and any further
    // header lines, and reports "<name> enabled=1 <detail>path=<path>" on
    // `err`; on failure reports "<name> disabled=1 error=<text>" and gives
    // none. `detail` is empty or ends with a space, its values escaped by
    // the caller; the path and the error text are escaped here
    // (`escape_controls`).
    static std::optional<LogFile> open(const LogFileSpec& spec, std::filesystem::path path, MonoInstant now,
                                       std::ostream& err, std::string_view detail = {},
                                       std::string_view second_header_line = {});
    // The path the log uses when its switch is on: the trimmed override, else
    // the default file in the log folder; none without HOME.
    static std::optional<std::filesystem::path> path_from_env(const LogFileSpec& spec, const Environment& env);
    // The flag-switched log of `spec`, or none (nothing printed) when off.
    static std::optional<LogFile> from_env(const LogFileSpec& spec, const Environment& env, MonoInstant now,
                                           std::ostream& err, std::string_view second_header_line = {});

    LogFile(LogFile&& other) noexcept;
    LogFile& operator=(LogFile&& other) noexcept;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile();

    const std::filesystem::path& path() const { return path_; }
    MonoInstant opened_at() const { return opened_at_; }
    bool write_failed() const { return write_failed_; }

    // Writes the line and a line feed in one piece. A failure reports
    // "<name> disabled=1 path=<path> error=<text>" once and silences the log.
    void write_line(std::string_view line, std::ostream& err);

    // Whether a line of kind `line` at `now` is within its rate; the line
    // that sums up the lines of the second before left out
    // (`left_out_line`) is written first, when there were any.
    bool admit(LineRate& rate, std::string_view line, LogInstant now, std::ostream& err);

    // A line buffer the log's owner reuses for every line.
    std::string& scratch() {
        scratch_.clear();
        return scratch_;
    }

private:
    LogFile(std::string_view name, std::filesystem::path path, MonoInstant opened_at, int fd)
        : name_(name), path_(std::move(path)), opened_at_(opened_at), fd_(fd) {}

    void write_left_out(std::string_view line, std::uint64_t count, const LineRate& rate, std::ostream& err);

    std::string_view name_;
    std::filesystem::path path_;
    MonoInstant opened_at_;
    int fd_ = -1;
    bool write_failed_ = false;
    std::string scratch_;
};

// Builds "key=value" pairs, each after a space. Text values have their
// controls escaped (`escape_controls`) and are cut, the client's own to
// max_logged_value_bytes, a server's (an aircraft id) to
// max_logged_text_bytes; words are written as they are.
class LineBuilder {
public:
    explicit LineBuilder(std::string& out) : out_(out) {}

    LineBuilder& word(std::string_view text);                  // " text"
    LineBuilder& text(std::string_view key, std::string_view value);
    LineBuilder& server_text(std::string_view key, std::string_view value);
    LineBuilder& uint(std::string_view key, std::uint64_t value);
    LineBuilder& sint(std::string_view key, std::int64_t value);
    LineBuilder& flag(std::string_view key, bool value);       // 1 or 0
    LineBuilder& none(std::string_view key);
    template <class T>
    LineBuilder& uint(std::string_view key, const std::optional<T>& value) {
        return value ? uint(key, static_cast<std::uint64_t>(*value)) : none(key);
    }
    template <class T>
    LineBuilder& sint(std::string_view key, const std::optional<T>& value) {
        return value ? sint(key, static_cast<std::int64_t>(*value)) : none(key);
    }
    // Milliseconds with one decimal, computed in single precision.
    LineBuilder& ms(std::string_view key, nanoseconds value);
    LineBuilder& ms(std::string_view key, const std::optional<nanoseconds>& value);
    // A plain number with `decimals` decimals.
    LineBuilder& decimal(std::string_view key, double value, int decimals = 1);
    // Seconds with three decimals.
    LineBuilder& seconds(std::string_view key, nanoseconds value);

private:
    LineBuilder& key(std::string_view key);
    std::string& out_;
};

// A duration as single-precision milliseconds: (seconds + nanos / 1e9) * 1000.
float milliseconds_f32(nanoseconds value);
// "12.3": one decimal.
std::string one_decimal(double value);

// The shared value formatters: the number, or "none".
std::string optional_u8(std::optional<std::uint8_t> value);
std::string optional_u32(std::optional<std::uint32_t> value);
std::string optional_i32(std::optional<std::int32_t> value);

}  // namespace zorv_client
