// A program started as the leader of a process group of its own, with its
// output in files, so that a test can bound every wait on it, signal it, and
// tell afterwards whether any process it started is still there. The group
// is killed whole when the object goes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

namespace zorv_client::testing {

class ProcessGroup {
public:
    // Runs `program` with exactly `args` and `env` (and this process's
    // sanitizer settings), standard input from /dev/null.
    ProcessGroup(const std::string& program, std::vector<std::string> args, std::map<std::string, std::string> env) {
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
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            const int in = open("/dev/null", O_RDONLY);
            const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in < 0 || out < 0 || err < 0) _exit(126);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            // A signal this process ignores would stay ignored in the child.
            signal(SIGINT, SIG_DFL);
            signal(SIGTERM, SIG_DFL);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        // Also here, so that the group exists before the first signal to it,
        // whichever of the two runs first.
        if (pid_ > 0) setpgid(pid_, pid_);
    }

    ~ProcessGroup() {
        if (pid_ <= 0) return;
        // Once the leader is reaped its id names the group only while a
        // member is left.
        if (!status_ || !members().empty()) kill(-pid_, SIGKILL);
        if (!status_) waitpid(pid_, nullptr, 0);
    }

    ProcessGroup(const ProcessGroup&) = delete;
    ProcessGroup& operator=(const ProcessGroup&) = delete;

    // Polls `done` until it holds or the leader ends; false after `limit`.
    bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) return true;
            if (exited()) return done();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The leader's exit status (128 + signal number after a signal), or none
    // when it has not ended within `limit`.
    std::optional<int> wait(std::chrono::seconds limit) {
        wait_until([] { return false; }, limit);
        return status_;
    }

    // Sends `number` to the leader alone.
    void signal_leader(int number) const {
        if (pid_ > 0 && !status_) kill(pid_, number);
    }

    // Sends `number` to every process of the group, as a terminal sends
    // Ctrl-C to the job in the foreground.
    void signal_group(int number) const {
        if (pid_ > 0 && !status_) kill(-pid_, number);
    }

    // The processes of the group still there (zombies not counted), a line
    // each: process id and command line.
    std::vector<std::string> members() const {
        std::vector<std::string> found;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
            const std::string name = entry.path().filename().string();
            if (!std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; })) continue;
            const std::string stat = read_file(entry.path() / "stat");
            const std::size_t close = stat.rfind(')');
            if (close == std::string::npos || close + 4 > stat.size()) continue;
            // After the parenthesised name: state, parent, group.
            char state = 0;
            long parent = 0, group = 0;
            if (std::sscanf(stat.c_str() + close + 1, " %c %ld %ld", &state, &parent, &group) != 3) continue;
            if (group != pid_ || state == 'Z') continue;
            std::string command = read_file(entry.path() / "cmdline");
            for (char& c : command)
                if (c == '\0') c = ' ';
            found.push_back(name + " " + command);
        }
        return found;
    }

    std::string out() const { return read_file(dir_ / "out.txt"); }
    std::string err() const { return read_file(dir_ / "err.txt"); }

private:
    bool exited() {
        if (status_) return true;
        int wstatus = 0;
        if (pid_ <= 0 || waitpid(pid_, &wstatus, WNOHANG) != pid_) return false;
        status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        return true;
    }

    TempDir dir_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace zorv_client::testing
