// A program (the real client, a script, a server) started in the
// background with its output in files, so that a test can watch what it does
// and end it with a signal, as a player's system would. Every wait is
// bounded; a program still running when the object goes is killed. Started
// as the leader of a process group of its own, it can be signalled as a
// terminal signals its foreground job, and a test can tell afterwards
// whether any process it started is still there; the group is then killed
// whole when the object goes. Its standard error may go through a pipe
// instead, its bytes counted and the first of them kept, so that a program
// that writes without end fills no disk. It ends with the test program
// however that ends (signal_cleanup.hpp).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/process_status.hpp"
#include "support/signal_cleanup.hpp"
#include "support/temp_dir.hpp"

namespace zorv_client::testing {

// The processes of the system that have not ended (zombies are not counted)
// of which `picked` holds, given each one's folder in /proc and its stat
// line after the parenthesised name (state, parent, group, ...): a line
// each, process id and command line.
template <typename Picked>
std::vector<std::string> living_processes(Picked picked) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (!std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; })) continue;
        const std::string stat = read_file(entry.path() / "stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos || stat.compare(close + 1, 3, " Z ") == 0) continue;
        if (!picked(entry.path(), std::string_view(stat).substr(close + 1))) continue;
        std::string command = read_file(entry.path() / "cmdline");
        std::ranges::replace(command, '\0', ' ');
        found.push_back(name + " " + command);
    }
    return found;
}

class BackgroundProcess {
public:
    // Whether the program joins the test's process group or leads one of
    // its own.
    enum class Group { shared, own };

    // Where its standard error goes: to a file, whole; or through a pipe,
    // its bytes counted and the first `kept` of them kept (for err()).
    // Through a pipe, the lines that hold `stamped` (when not empty) are
    // also kept with the moment each was read (stamped_lines()).
    struct Errors {
        std::optional<std::size_t> kept;
        std::string stamped;
    };

    // Runs `program` with exactly `args` and `env` (and this process's
    // sanitizer settings), standard input from /dev/null.
    BackgroundProcess(const std::string& program, std::vector<std::string> args,
                      std::map<std::string, std::string> env, Group group = Group::shared, Errors errors = {})
        : own_group_(group == Group::own) {
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name); value != nullptr && !env.contains(name)) env[name] = value;
        }
        std::vector<std::string> env_lines;
        for (const auto& [k, v] : env) env_lines.push_back(k + "=" + v);
        args.insert(args.begin(), program);
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env_lines) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string out_path = (dir_ / "out.txt").string();
        const std::string err_path = (dir_ / "err.txt").string();
        int pipe_ends[2] = {-1, -1};
        if (errors.kept && pipe2(pipe_ends, O_CLOEXEC) != 0) pipe_ends[0] = pipe_ends[1] = -1;
        // Closed by the exec (or the child's end): until then the child
        // still has this program's signal handlers, which a test that
        // reads what the program catches must not see.
        int exec_ends[2] = {-1, -1};
        if (pipe2(exec_ends, O_CLOEXEC) != 0) exec_ends[0] = exec_ends[1] = -1;
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            // SIGTERM, on which a script ends the programs it started.
            end_with_parent(parent, SIGTERM);
            if (own_group_) setpgid(0, 0);
            const int in = open("/dev/null", O_RDONLY);
            const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = errors.kept ? pipe_ends[1] : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in < 0 || out < 0 || err < 0) _exit(126);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            // A signal this process ignores would stay ignored in the child.
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGTERM, SIG_DFL);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        // Also here, so that the group exists before the first signal to it,
        // whichever of the two runs first.
        if (own_group_ && pid_ > 0) setpgid(pid_, pid_);
        hold_child(pid_, own_group_);
        if (exec_ends[1] >= 0) close(exec_ends[1]);
        if (exec_ends[0] >= 0) {
            char byte = 0;
            while (read(exec_ends[0], &byte, 1) < 0 && errno == EINTR) {
            }
            close(exec_ends[0]);
        }
        if (pipe_ends[1] >= 0) close(pipe_ends[1]);
        if (pipe_ends[0] >= 0) count_errors(pipe_ends[0], err_path, *errors.kept, std::move(errors.stamped));
    }

    ~BackgroundProcess() {
        if (pid_ > 0) {
            // Once the leader is reaped its id names the group only while a
            // member is left.
            if (own_group_ && (!status_ || !members().empty())) kill(-pid_, SIGKILL);
            else if (!status_) kill(pid_, SIGKILL);
            release_child(pid_);
            if (!status_) waitpid(pid_, nullptr, 0);
        }
        finish_counting();
    }

    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    // Polls `done` until it holds or the program ends; false after `limit`.
    bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) return true;
            if (exited()) return done();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Whether the program catches signal `number` now (it installed a handler):
    // read from the process's status in /proc.
    bool catches(int number) const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (!line.starts_with("SigCgt:")) continue;
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return (mask >> (number - 1) & 1u) != 0;
        }
        return false;
    }

    // Sends `number` to the program alone.
    void signal(int number) const {
        if (pid_ > 0 && !status_) kill(pid_, number);
    }

    // Sends `number` to every process of its group, as a terminal sends
    // Ctrl-C to the job in the foreground (a program started with
    // `Group::own` only).
    void signal_group(int number) const {
        if (own_group_ && pid_ > 0 && !status_) kill(-pid_, number);
    }

    // The processes of its group still there (zombies not counted), a line
    // each: process id and command line (a program started with
    // `Group::own` only).
    std::vector<std::string> members() const {
        if (!own_group_) return {};
        return living_processes([&](const std::filesystem::path&, std::string_view stat) {
            // State, parent (skipped), group.
            const std::string fields(stat);
            long group = 0;
            return std::sscanf(fields.c_str(), " %*c %*d %ld", &group) == 1 && group == pid_;
        });
    }

    // The exit status (128 + signal number after a signal), or none when the
    // program has not ended within `limit`.
    std::optional<int> wait(std::chrono::seconds limit = std::chrono::seconds(60)) {
        wait_until([] { return false; }, limit);
        return status_;
    }

    // What ending the program with a signal gave: its exit status (none when
    // it did not end within the limit) and the time from the signal to its
    // end.
    struct Ending {
        std::optional<int> status;
        std::chrono::steady_clock::duration took;
    };
    Ending end_with(int number, std::chrono::seconds limit) {
        const auto asked = std::chrono::steady_clock::now();
        signal(number);
        const std::optional<int> status = wait(limit);
        return {status, std::chrono::steady_clock::now() - asked};
    }

    bool exited() {
        if (status_) return true;
        // Seen ended before it is reaped, so that it is released first.
        siginfo_t info{};
        if (pid_ <= 0 || waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            info.si_pid != pid_)
            return false;
        release_child(pid_);
        int wstatus = 0;
        if (waitpid(pid_, &wstatus, 0) != pid_) return false;
        status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        return true;
    }

    pid_t pid() const { return pid_; }

    // The resident memory of the running program in bytes; none once it has
    // ended.
    std::optional<std::size_t> resident_bytes() const { return testing::resident_bytes(pid_); }

    // What each thread of the running program is doing, a line each: its
    // name, its state and, when it waits in the kernel, the system call and
    // the kernel function it waits in. A test that gives up waiting for the
    // program prints it, so that a stuck program shows where it is stuck.
    std::string threads() const {
        const std::filesystem::path tasks = "/proc/" + std::to_string(pid_) + "/task";
        std::error_code ec;
        std::string list;
        for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
            const auto first_line = [&](const char* name) {
                std::string text = read_file(task.path() / name);
                return text.substr(0, text.find('\n'));
            };
            std::string stat = first_line("stat");
            // The state follows the parenthesised name, which may hold spaces.
            const std::size_t close = stat.rfind(')');
            const std::string state = close == std::string::npos ? "?" : stat.substr(close + 2, 1);
            const std::string syscall = first_line("syscall");
            list += task.path().filename().string() + " " + first_line("comm") + " state=" + state +
                    " syscall=" + syscall.substr(0, syscall.find(' ')) + " wchan=" + first_line("wchan") + "\n";
        }
        return list.empty() ? "no threads (the program has ended)\n" : list;
    }

    // Where the program's threads are and what it printed on standard error.
    std::string diagnosis() const {
        return "the program's threads:\n" + threads() + "its standard error:\n" + err();
    }

    std::string out() const { return read_file(dir_ / "out.txt"); }
    // What it wrote on standard error so far; through a pipe, the first
    // bytes kept.
    std::string err() const { return read_file(dir_ / "err.txt"); }
    // The bytes it wrote on standard error so far (through a pipe, those
    // read from it so far).
    std::uint64_t error_bytes() const {
        if (counted_) return error_bytes_;
        std::error_code ec;
        const auto size = std::filesystem::file_size(dir_ / "err.txt", ec);
        return ec ? 0 : size;
    }

    // A line of standard error that held the text asked for, and when it
    // was read.
    struct StampedLine {
        std::chrono::steady_clock::time_point read_at;
        std::string line;
    };
    // Those read so far.
    std::vector<StampedLine> stamped_lines() const {
        const std::lock_guard lock(stamped_mutex_);
        return stamped_lines_;
    }

private:
    // The longest line looked into for the stamped text: a program's
    // diagnostic lines are far shorter.
    static constexpr std::size_t kLongestStampedLine = 4096;

    // Reads the pipe of standard error until the program and its children
    // have closed it, counting its bytes and keeping the first `kept`.
    void count_errors(int fd, const std::string& path, std::size_t kept, std::string stamped) {
        counted_ = true;
        counter_ = std::thread([this, fd, path, kept, stamped = std::move(stamped)] {
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            std::size_t written = 0;
            std::vector<char> buffer(1 << 16);
            std::string line;
            bool overlong = false;
            const auto stamp = [&](std::string_view bytes) {
                const auto now = std::chrono::steady_clock::now();
                for (const char c : bytes) {
                    if (c != '\n') {
                        if (line.size() < kLongestStampedLine) line += c;
                        else overlong = true;
                        continue;
                    }
                    if (!overlong && line.find(stamped) != std::string::npos) {
                        const std::lock_guard lock(stamped_mutex_);
                        stamped_lines_.push_back({now, line});
                    }
                    line.clear();
                    overlong = false;
                }
            };
            for (;;) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 50) <= 0) {
                    if (stop_counting_) break;
                    continue;
                }
                const ssize_t n = read(fd, buffer.data(), buffer.size());
                if (n <= 0) break;
                error_bytes_ += static_cast<std::uint64_t>(n);
                if (!stamped.empty()) stamp(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
                const std::size_t keep = std::min(kept - written, static_cast<std::size_t>(n));
                file.write(buffer.data(), static_cast<std::streamsize>(keep));
                file.flush();
                written += keep;
            }
            close(fd);
        });
    }

    // Once the program has ended: the pipe's last bytes are counted, for as
    // long as they keep coming (a child that kept it open is not waited
    // for past a pause).
    void finish_counting() {
        if (!counter_.joinable()) return;
        stop_counting_ = true;
        counter_.join();
    }

    bool own_group_;
    TempDir dir_;
    pid_t pid_ = -1;
    std::optional<int> status_;
    bool counted_ = false;
    std::thread counter_;
    std::atomic<bool> stop_counting_ = false;
    std::atomic<std::uint64_t> error_bytes_ = 0;
    mutable std::mutex stamped_mutex_;
    std::vector<StampedLine> stamped_lines_;
};

}  // namespace zorv_client::testing
