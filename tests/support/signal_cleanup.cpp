#include "support/signal_cleanup.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace zorv_client::testing {
namespace {

// The children held: a process id, or the negated id of a process that
// leads its group (as kill takes a group); 0 for a free place. Read by the
// signal handler, so of fixed size and lock-free.
constexpr std::size_t kMaxHeld = 256;
std::array<std::atomic<pid_t>, kMaxHeld> held_children{};

// The program that made the folder below: a child forked from it without
// exec shares the handler and the folder's name, and must leave both alone.
pid_t owner = 0;
// The program's temporary folder; empty when none could be made.
char program_folder[PATH_MAX] = {};

// The seconds of the monotonic clock, for the handler's bounded waits.
double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void pause_briefly() {
    const timespec step{0, 20'000'000};
    nanosleep(&step, nullptr);
}

// Waits up to `seconds` for each child of `targets` (as held) that has not
// `ended` to end, reaping it.
void await_children(const pid_t* targets, bool* ended, std::size_t count, double seconds) {
    const double deadline = now() + seconds;
    for (;;) {
        bool all = true;
        for (std::size_t i = 0; i < count; ++i) {
            if (ended[i]) continue;
            const pid_t pid = targets[i] < 0 ? -targets[i] : targets[i];
            const pid_t reaped = waitpid(pid, nullptr, WNOHANG);
            if (reaped == pid || (reaped < 0 && errno == ECHILD)) ended[i] = true;
            else all = false;
        }
        if (all || now() >= deadline) return;
        pause_briefly();
    }
}

// Ends every child held: SIGTERM, two seconds to end, then SIGKILL to what is
// left of it and of the groups, and up to a second for those to go.
void end_held_children() {
    pid_t targets[kMaxHeld];
    bool ended[kMaxHeld] = {};
    std::size_t count = 0;
    for (const auto& slot : held_children)
        if (const pid_t target = slot.load(); target != 0) targets[count++] = target;
    for (std::size_t i = 0; i < count; ++i) kill(targets[i], SIGTERM);
    await_children(targets, ended, count, 2);
    for (std::size_t i = 0; i < count; ++i)
        if (!ended[i] || targets[i] < 0) kill(targets[i], SIGKILL);
    await_children(targets, ended, count, 1);
    // A group's members are not children of this program: they are gone
    // when none answers.
    const double deadline = now() + 1;
    for (std::size_t i = 0; i < count; ++i)
        while (targets[i] < 0 && kill(targets[i], 0) == 0 && now() < deadline) pause_briefly();
}

#ifdef __linux__
void remove_contents(int folder, int depth);

// Removes entry `name` of the open folder `parent`, and what it holds when
// it is a folder (`depth` levels of folders at most), with calls safe in a
// signal handler.
void remove_entry(int parent, const char* name, int depth) {
    if (unlinkat(parent, name, 0) == 0 || errno == ENOENT) return;
    if (errno != EISDIR && errno != EPERM) return;
    if (depth > 0) {
        const int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder >= 0) {
            remove_contents(folder, depth - 1);
            close(folder);
        }
    }
    unlinkat(parent, name, AT_REMOVEDIR);
}

// Removes what the open `folder` holds; read again from its start until it
// is empty, as removing entries while reading them may skip some.
void remove_contents(int folder, int depth) {
    alignas(dirent64) char buffer[4096];
    for (int pass = 0; pass < 8; ++pass) {
        bool removed = false;
        lseek(folder, 0, SEEK_SET);
        for (long n; (n = syscall(SYS_getdents64, folder, buffer, sizeof buffer)) > 0;) {
            for (long offset = 0; offset < n;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
                offset += entry->d_reclen;
                if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
                remove_entry(folder, entry->d_name, depth);
                removed = true;
            }
        }
        if (!removed) return;
    }
}

void remove_program_folder() {
    if (program_folder[0] == '\0') return;
    const int folder = open(program_folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return;
    remove_contents(folder, 64);
    close(folder);
    rmdir(program_folder);
}
#else
void remove_program_folder() {}
#endif

void on_ending_signal(int number) {
    const int saved_errno = errno;
    if (getpid() == owner) {
        end_held_children();
        remove_program_folder();
    }
    // Ends the program by the same signal once the handler returns.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigaction(number, &defaults, nullptr);
    raise(number);
    errno = saved_errno;
}

// Makes the program's temporary folder and takes the ending signals as the
// program starts (before the other static objects, which may make
// temporary folders of their own); removes the folder as it ends.
struct ProgramCleanup {
    ProgramCleanup() {
        owner = getpid();
        std::error_code error;
        const std::filesystem::path tmp = std::filesystem::temp_directory_path(error);
        std::string pattern = (error ? std::filesystem::path("/tmp") : tmp) / "zorv_test_program.XXXXXX";
        if (pattern.size() < sizeof program_folder && mkdtemp(pattern.data()) != nullptr) {
            std::memcpy(program_folder, pattern.c_str(), pattern.size() + 1);
            setenv("TMPDIR", program_folder, 1);
        }
        struct sigaction action {};
        action.sa_handler = on_ending_signal;
        sigemptyset(&action.sa_mask);
        for (const int number : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&action.sa_mask, number);
        for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
            struct sigaction old {};
            if (sigaction(number, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaction(number, &action, nullptr);
        }
    }
    ~ProgramCleanup() {
        if (getpid() != owner || program_folder[0] == '\0') return;
        std::error_code ignored;
        std::filesystem::remove_all(program_folder, ignored);
    }
    ProgramCleanup(const ProgramCleanup&) = delete;
    ProgramCleanup& operator=(const ProgramCleanup&) = delete;
};

__attribute__((init_priority(101))) ProgramCleanup program_cleanup;

}  // namespace

void end_with_parent(pid_t parent, int signal) {
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, signal);
    if (getppid() != parent) _exit(128 + signal);
#else
    (void)parent;
    (void)signal;
#endif
}

void hold_child(pid_t pid, bool leads_group) {
    if (pid <= 0) return;
    const pid_t target = leads_group ? -pid : pid;
    for (auto& slot : held_children) {
        pid_t free = 0;
        if (slot.compare_exchange_strong(free, target)) return;
    }
}

void release_child(pid_t pid) {
    for (auto& slot : held_children) {
        pid_t target = pid;
        if (slot.compare_exchange_strong(target, 0)) return;
        target = -pid;
        if (slot.compare_exchange_strong(target, 0)) return;
    }
}

}  // namespace zorv_client::testing
