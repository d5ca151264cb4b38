/*
 * Forks and executes a program, drains both its output pipes in one poll loop, then reaps it and
 * turns its wait status into one number. The argument and environment arrays are built before the
 * fork, so the child need not allocate before exec. The call blocks without a time limit.
 */
#include "support/run_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "support/signal_cleanup.hpp"

namespace zorv_client::testing {

ProcessResult run_process(const std::string& program, const ProcessOptions& options) {
    std::map<std::string, std::string> env = options.env;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
        // A value in options.env wins over this process's own.
        if (const char* value = std::getenv(name); value != nullptr && !env.contains(name)) env[name] = value;
    }
    std::vector<std::string> env_lines;
    for (const auto& [k, v] : env) env_lines.push_back(k + "=" + v);
    std::vector<char*> envp;
    // Points into env_lines, which must not grow from here on, as that could move its strings.
    for (auto& line : env_lines) envp.push_back(line.data());
    envp.push_back(nullptr);
    std::vector<std::string> args_copy{program};
    args_copy.insert(args_copy.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    for (auto& a : args_copy) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    // Exec closes these descriptors; the copies dup2 makes at 1 and 2 stay open.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        end_with_parent(parent, SIGTERM);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        if (options.before_exec != nullptr) options.before_exec();
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only when execve fails; _exit skips the exit handlers and stream buffers copied
        // from the parent.
        _exit(127);
    }
    hold_child(pid, false);
    // While the parent held a write end, its reads would never meet end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);

    ProcessResult result;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    // Both pipes are drained together, as a child blocked on a full one could never finish the
    // other. Ends once every holder of the write ends has closed them, descendants included.
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                // poll skips negative descriptors, so the other stream carries on alone.
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    // Seen ended before it is reaped, so that it is released first.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    release_child(pid);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    // Exit status 3 gives 3; an end by SIGKILL (9) gives 137.
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus)) result.status = 128 + WTERMSIG(wstatus);
    return result;
}

}  // namespace zorv_client::testing
