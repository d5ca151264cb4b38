/*
 * Opens a diagnostic file for appending when an environment variable asks for it, and formats and
 * writes its lines. from_env checks the switch, works out the path and calls open, which creates
 * the folders, writes the header and returns a LogFile that owns the descriptor until it is moved
 * from or destroyed. Owners usually build a line in scratch() with a LineBuilder and hand it to
 * write_line; the first failed write silences the log for good. Where lines are rate limited,
 * admit is asked first and the line is written only if it agrees.
 */
#include "zorv_client/diag/log_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <system_error>
#include <utility>

#include "zorv_client/common/env_flags.hpp"
#include "zorv_client/common/fd_write.hpp"
#include "zorv_client/common/escaping.hpp"
#include "zorv_client/common/text_util.hpp"

namespace zorv_client {
namespace {

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

}  // namespace

std::optional<std::filesystem::path> diagnostic_log_folder(const Environment& env) {
    auto home = env.raw("HOME");
    if (!home) return std::nullopt;
    return std::filesystem::path(*home) / "Library" / "Logs" / "Skarnveil";
}

std::optional<std::filesystem::path> LogFile::path_from_env(const LogFileSpec& spec, const Environment& env) {
    if (auto configured = env.text(spec.path_env)) {
        std::string_view trimmed = trim_whitespace(*configured);
        // An override of nothing but whitespace counts as unset and falls through to the default
        // folder. A usable override returns here, so it works without HOME.
        if (!trimmed.empty()) return std::filesystem::path(std::string(trimmed));
    }
    auto folder = diagnostic_log_folder(env);
    if (!folder) return std::nullopt;
    return *folder / spec.default_file;
}

std::optional<LogFile> LogFile::from_env(const LogFileSpec& spec, const Environment& env, MonoInstant now,
                                         std::ostream& err, std::string_view second_header_line) {
    // The switch is tested first, so a log that is off neither looks up a path nor creates a
    // folder.
    if (!truthy_env_value(env.text(spec.env))) return std::nullopt;
    auto path = path_from_env(spec, env);
    if (!path) return std::nullopt;
    return open(spec, std::move(*path), now, err, {}, second_header_line);
}

std::optional<LogFile> LogFile::open(const LogFileSpec& spec, std::filesystem::path path, MonoInstant now,
                                     std::ostream& err, std::string_view detail,
                                     std::string_view second_header_line) {
    // Gives every failure below the same single report line and an empty result.
    auto fail = [&](const std::string& reason) -> std::optional<LogFile> {
        err << spec.name << " disabled=1 error=" << escape_controls(reason) << '\n';
        return std::nullopt;
    };
    // A bare file name such as "trace.log" has no folder to create. Folders that already exist are
    // not an error.
    if (path.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) return fail(ec.message());
    }
    // Appending keeps the lines of earlier runs and puts each write at the current end of the
    // file. O_CLOEXEC keeps the descriptor out of programs started by exec, and the process's
    // umask narrows the 0666 mode.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return fail(errno_text(errno));
    // The log takes over the descriptor before the header is written, so its destructor closes it
    // if that write fails. The path has been moved away by now and must be read from the log.
    LogFile log(spec.name, std::move(path), now, fd);
    const std::string shown_path = escape_controls(log.path_.native());
    std::string header;
    header.append(spec.name).append(" enabled=1 env=").append(spec.env).append(" ").append(detail);
    header.append("path=").append(shown_path).append("\n");
    if (!second_header_line.empty()) header.append(second_header_line).append("\n");
    if (int error = write_all_to_fd(fd, header); error != 0) return fail(errno_text(error));
    // Comes after the header write, so "enabled=1" is reported only once that write has succeeded.
    err << spec.name << " enabled=1 " << detail << "path=" << shown_path << '\n';
    return log;
}

// Leaves -1 in the source so that only one object closes the descriptor. The name is a view and is
// copied as one, so the text of the spec must outlive every log made from it.
LogFile::LogFile(LogFile&& other) noexcept
    : name_(other.name_),
      path_(std::move(other.path_)),
      opened_at_(other.opened_at_),
      fd_(std::exchange(other.fd_, -1)),
      write_failed_(other.write_failed_),
      scratch_(std::move(other.scratch_)) {}

LogFile& LogFile::operator=(LogFile&& other) noexcept {
    // Without this test, a move onto itself would close the descriptor the log still needs.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        name_ = other.name_;
        path_ = std::move(other.path_);
        opened_at_ = other.opened_at_;
        fd_ = std::exchange(other.fd_, -1);
        write_failed_ = other.write_failed_;
        scratch_ = std::move(other.scratch_);
    }
    return *this;
}

LogFile::~LogFile() {
    if (fd_ >= 0) ::close(fd_);
}

void LogFile::write_line(std::string_view line, std::ostream& err) {
    if (write_failed_) return;
    std::string& buffer = scratch_;
    // Equal addresses mean the line was built in scratch() and needs no copy. The whole buffer is
    // then written, so a caller must pass all of it, not a shortened view. The line feed stays in
    // the buffer until scratch() clears it for the next line.
    if (buffer.data() != line.data()) buffer.assign(line);
    buffer.push_back('\n');
    if (int error = write_all_to_fd(fd_, buffer); error != 0) {
        write_failed_ = true;
        err << name_ << " disabled=1 path=" << escape_controls(path_.native()) << " error=" << errno_text(error)
            << '\n';
    }
}

// Call this before building the line in scratch(): a summary of left-out lines uses the same
// buffer and would overwrite it. For the same reason `line` must not point into that buffer. On
// false the caller leaves its line out.
bool LogFile::admit(LineRate& rate, std::string_view line, LogInstant now, std::ostream& err) {
    const LineRate::Verdict verdict = rate.admit(now);
    write_left_out(line, verdict.left_out_before, rate, err);
    return verdict.write;
}

void LogFile::write_left_out(std::string_view line, std::uint64_t count, const LineRate& rate, std::ostream& err) {
    if (count == 0) return;
    std::string& text = scratch();
    text = left_out_line(line, count, rate.limit_per_second());
    write_line(text, err);
}

// ------------------------------------------------------------- formatting

float milliseconds_f32(nanoseconds value) {
    // Negative durations count as zero. Whole seconds and the remainder are converted separately:
    // 1'234'567'890 ns becomes (1 + 0.23456789) * 1000, about 1234.57.
    if (value.count() < 0) value = nanoseconds{0};
    const auto count = value.count();
    const float seconds = static_cast<float>(count / 1'000'000'000);
    const float nanos = static_cast<float>(count % 1'000'000'000);
    return (seconds + nanos / 1e9f) * 1000.0f;
}

std::string one_decimal(double value) {
    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return std::string(buffer, static_cast<std::size_t>(n < 0 ? 0 : n));
}

// Adds no space at the start of an empty line, whereas key always adds one; a line therefore
// starts with a word or a name, not with a pair.
LineBuilder& LineBuilder::word(std::string_view text) {
    if (!out_.empty()) out_.push_back(' ');
    out_.append(text);
    return *this;
}

LineBuilder& LineBuilder::key(std::string_view key) {
    out_.push_back(' ');
    out_.append(key);
    out_.push_back('=');
    return *this;
}

LineBuilder& LineBuilder::text(std::string_view k, std::string_view value) {
    key(k);
    escape_controls_cut_into(out_, value, max_logged_value_bytes);
    return *this;
}

LineBuilder& LineBuilder::server_text(std::string_view k, std::string_view value) {
    key(k);
    escape_controls_cut_into(out_, value, max_logged_text_bytes);
    return *this;
}

LineBuilder& LineBuilder::uint(std::string_view k, std::uint64_t value) {
    key(k);
    // The longest 64-bit values, 18446744073709551615 and the most negative signed one, take 20
    // characters, so the conversion always fits and its error code needs no check.
    char buffer[24];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, r.ptr);
    return *this;
}

LineBuilder& LineBuilder::sint(std::string_view k, std::int64_t value) {
    key(k);
    char buffer[24];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, r.ptr);
    return *this;
}

LineBuilder& LineBuilder::flag(std::string_view k, bool value) { return text(k, value ? "1" : "0"); }
LineBuilder& LineBuilder::none(std::string_view k) { return text(k, "none"); }

LineBuilder& LineBuilder::decimal(std::string_view k, double value, int decimals) {
    key(k);
    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    out_.append(buffer, static_cast<std::size_t>(n < 0 ? 0 : n));
    return *this;
}

// Rounds to one decimal after the single-precision step: 16'666'667 ns prints as 16.7.
LineBuilder& LineBuilder::ms(std::string_view k, nanoseconds value) {
    return decimal(k, static_cast<double>(milliseconds_f32(value)), 1);
}

LineBuilder& LineBuilder::ms(std::string_view k, const std::optional<nanoseconds>& value) {
    return value ? ms(k, *value) : none(k);
}

LineBuilder& LineBuilder::seconds(std::string_view k, nanoseconds value) {
    // Clamps negative values to zero, then splits off whole seconds as above, but in double
    // precision: 61'234'567'890 ns prints as 61.235.
    if (value.count() < 0) value = nanoseconds{0};
    const auto count = value.count();
    return decimal(k, static_cast<double>(count / 1'000'000'000) + static_cast<double>(count % 1'000'000'000) / 1e9,
                   3);
}

// to_string takes the byte as an integer, so 7 prints as "7" and not as a control character.
std::string optional_u8(std::optional<std::uint8_t> value) { return value ? std::to_string(*value) : "none"; }
std::string optional_u32(std::optional<std::uint32_t> value) { return value ? std::to_string(*value) : "none"; }
std::string optional_i32(std::optional<std::int32_t> value) { return value ? std::to_string(*value) : "none"; }

}  // namespace zorv_client
