/*
 * Starts other programs with posix_spawn, without the secret environment variables, and reports
 * how they ended. For a captured run, spawn_captured sets up the pipes and finish feeds the input,
 * collects both outputs in one poll loop and then reaps the child. A launch shares the caller's
 * standard streams and only waits for the exit code. Errors travel as text in the std::expected; a
 * program that ran and exited with a non-zero code is an ordinary result, not an error.
 */
#include "zorv_client/platform/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <utility>

#include "zorv_json/utf8.hpp"

extern char** environ;

namespace zorv_client::platform {

namespace {

std::string errno_text(int error) { return std::strerror(error); }

// Closes the descriptor when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    // The source is left at -1, so that only one object closes the descriptor.
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        reset();
        fd_ = std::exchange(other.fd_, -1);
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset() {
        // Any value from 0 up counts as open; -1 afterwards makes a second reset do nothing.
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Fd read;
    Fd write;
};

std::expected<Pipe, int> make_pipe() {
    int fds[2];
    // Close-on-exec keeps the pipe ends themselves out of the child, which gets only the copies
    // made by dup2. Otherwise the child would hold the write end of its own input and never see
    // that input end.
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno);
    return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// The pointers lead into `program` and `args`, so both must outlive the result and stay unchanged.
// The closing null is the end mark posix_spawn needs.
std::vector<char*> argv_of(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

bool is_secret_entry(std::string_view entry) {
    // The name ends at the first '=', so "X=a=b" gives "X". An entry without '=' is compared
    // whole, as find then returns npos.
    const std::string_view name = entry.substr(0, entry.find('='));
    return std::ranges::find(secret_environment_variables, name) != secret_environment_variables.end();
}

// Waits for the child, retrying interrupted waits.
std::expected<int, int> wait_for(pid_t pid) {
    // The raw wait status, to be read through exit_code_of; the error value is an errno.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::unexpected(errno);
    }
    return status;
}

std::optional<int> exit_code_of(int status) {
    // A child ended by a signal has no exit code and gives an empty optional.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return std::nullopt;
}

// Writes to a pipe with SIGPIPE held back for this thread; a SIGPIPE raised
// by the write is taken off again, so only the EPIPE error remains.
ssize_t write_without_sigpipe(int fd, const char* data, std::size_t size) {
    sigset_t pipe_only, old;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    // A SIGPIPE that was pending before the write is not ours and must stay pending, so it is
    // noted here and left alone below.
    bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
    ssize_t n = ::write(fd, data, size);
    // The calls below may overwrite errno, and the caller decides by the value the write left.
    int saved = errno;
    if (n < 0 && saved == EPIPE && !was_pending) {
        // The zero timeout takes the blocked signal off without waiting. This must happen before
        // the old mask returns, or the signal would be delivered then.
        timespec zero{0, 0};
        while (sigtimedwait(&pipe_only, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = saved;
    return n;
}

// The descriptors close by themselves, but nothing here reaps the process: whoever holds this must
// wait for `pid`, or a zombie stays behind.
struct Spawned {
    pid_t pid = -1;
    Fd input;  // our end of the child's standard input, when piped
    Fd output;
    Fd error;
};

// Starts the program with standard output and error piped, and standard
// input piped or from the null device.
std::expected<Spawned, std::string> spawn_captured(const std::string& program, const std::vector<std::string>& args,
                                                   bool pipe_input) {
    auto fail = [](int error) { return std::unexpected("secret command could not start: " + errno_text(error)); };
    auto out = make_pipe();
    if (!out) return fail(out.error());
    auto err = make_pipe();
    if (!err) return fail(err.error());
    Pipe in;
    if (pipe_input) {
        auto made = make_pipe();
        if (!made) return fail(made.error());
        in = std::move(*made);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipe_input) posix_spawn_file_actions_adddup2(&actions, in.read.get(), STDIN_FILENO);
    else posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out->write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err->write.get(), STDERR_FILENO);
    auto argv = argv_of(program, args);
    auto envp = child_environment(environ);
    pid_t pid = -1;
    // The program is not searched for in PATH. The call returns its error number directly, so `rc`
    // and not errno is reported.
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return fail(rc);

    // Only our ends are kept. The child's ends close when the local pipes go at the return, which
    // matters because an output reads as ended only once every write end is closed.
    Spawned spawned;
    spawned.pid = pid;
    spawned.input = std::move(in.write);
    spawned.output = std::move(out->read);
    spawned.error = std::move(err->read);
    return spawned;
}

// Feeds the input (when there is an input pipe) and collects both outputs
// until they end; the input is closed once written. Then waits. A failure
// to collect or wait is reported after `failure_prefix`.
std::expected<SecretCommandOutput, std::string> finish(Spawned& child, std::string_view input,
                                                       std::string_view failure_prefix) {
    // Input and outputs share one loop because pipes hold a limited amount: a child blocked on a
    // full output would stop reading its input, and writing everything first could then wait
    // forever.
    std::string out_bytes, err_bytes;
    std::optional<std::string> failure;
    if (child.input) {
        // Non-blocking, so a write larger than the room in the pipe returns a partial count and
        // the outputs are still drained.
        int flags = ::fcntl(child.input.get(), F_GETFL);
        ::fcntl(child.input.get(), F_SETFL, flags | O_NONBLOCK);
        // With nothing to write, the close is what tells the child that its input has ended; the
        // loop below closes only after a write of at least one byte or an error.
        if (input.empty()) child.input.reset();
    }
    char buffer[4096];
    while (child.output || child.error || child.input) {
        pollfd fds[3];
        nfds_t count = 0;
        // Closed descriptors take no place in the array, so positions shift: once the output has
        // ended, the error pipe is entry 0 and the input entry 1. A slot of -1 means not polled
        // this round.
        int slot_out = -1, slot_err = -1, slot_in = -1;
        if (child.output) { slot_out = static_cast<int>(count); fds[count++] = {child.output.get(), POLLIN, 0}; }
        if (child.error) { slot_err = static_cast<int>(count); fds[count++] = {child.error.get(), POLLIN, 0}; }
        if (child.input) { slot_in = static_cast<int>(count); fds[count++] = {child.input.get(), POLLOUT, 0}; }
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            failure = std::string(failure_prefix) + errno_text(errno);
            break;
        }
        auto drain = [&](int slot, Fd& fd, std::string& sink) {
            // Any event leads to a read, a hang-up included, as data may still be waiting in the
            // pipe; the end shows as a read of 0 bytes.
            if (slot < 0 || fds[slot].revents == 0) return;
            ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n > 0) sink.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR) fd.reset();
        };
        drain(slot_out, child.output, out_bytes);
        drain(slot_err, child.error, err_bytes);
        if (slot_in >= 0 && fds[slot_in].revents != 0) {
            ssize_t n = write_without_sigpipe(child.input.get(), input.data(), input.size());
            if (n > 0) {
                input.remove_prefix(static_cast<std::size_t>(n));
                if (input.empty()) child.input.reset();
            } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
                // The loop goes on after this, so the child can still finish its output and is
                // reaped before the failure is returned.
                if (!failure) failure = "secret command stdin write failed: " + errno_text(errno);
                child.input.reset();
            }
        }
    }
    // After a failed poll these may still be open, and a child blocked on one of them would keep
    // the wait below from returning.
    child.input.reset();
    child.output.reset();
    child.error.reset();
    auto status = wait_for(child.pid);
    if (failure) return std::unexpected(*failure);
    if (!status) return std::unexpected(std::string(failure_prefix) + errno_text(status.error()));
    SecretCommandOutput output;
    output.stdout_text = lossy_utf8(out_bytes);
    output.stderr_text = lossy_utf8(err_bytes);
    output.status_code = exit_code_of(*status);
    // An empty status code does not equal 0, so a child ended by a signal is no success.
    output.success = output.status_code == 0;
    return output;
}

}  // namespace

std::vector<char*> child_environment(char* const* environment) {
    std::vector<char*> entries;
    // A null `environment` is accepted and gives a list with only the closing null.
    for (char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
        if (!is_secret_entry(*entry)) entries.push_back(*entry);
    }
    entries.push_back(nullptr);
    return entries;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    auto data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t n = zorv_protocol::json::utf8_sequence_length(data + i, bytes.size() - i);
        // Only one byte is skipped, so decoding resumes at the very next one: 61 FF 62 becomes 61
        // EF BF BD 62. The result can be longer than the input.
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::expected<SecretCommandOutput, std::string> SystemSecretCommandRunner::run(
    const std::string& program, const std::vector<std::string>& args) const {
    auto child = spawn_captured(program, args, false);
    if (!child) return std::unexpected(std::move(child.error()));
    return finish(*child, {}, "secret command could not start: ");
}

std::expected<SecretCommandOutput, std::string> SystemSecretCommandRunner::run_with_stdin(
    const std::string& program, const std::vector<std::string>& args, std::string_view input) const {
    auto child = spawn_captured(program, args, true);
    if (!child) return std::unexpected(std::move(child.error()));
    if (!child->input) {
        ::kill(child->pid, SIGKILL);
        (void)wait_for(child->pid);
        return std::unexpected("secret command stdin was unavailable");
    }
    return finish(*child, input, "secret command could not finish: ");
}

std::expected<std::optional<int>, std::string> SystemProgramLauncher::launch(const std::string& program,
                                                                             const std::string& argument) const {
    // A named local, because argv points into its string until the spawn has returned.
    const std::vector<std::string> args = {argument};
    auto argv = argv_of(program, args);
    auto envp = child_environment(environ);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data());
    if (rc != 0) return std::unexpected(errno_text(rc));
    // Blocks the caller until the program ends.
    auto status = wait_for(pid);
    if (!status) return std::unexpected(errno_text(status.error()));
    return exit_code_of(*status);
}

}  // namespace zorv_client::platform
