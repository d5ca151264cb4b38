// The quit deadline in child processes of the test: a quit asked by SIGTERM
// or SIGINT, or taken by the program, ends the process within the grace
// with status 0 whatever it is stuck in; a program that ends in time keeps
// its own status; a deadline that was never armed changes nothing; and a
// signal the process was started with ignored stays ignored.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "support/sanitizers.hpp"
#include "support/signal_cleanup.hpp"
#include "zorv_client/platform/quit_deadline.hpp"

namespace zorv_client::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long after the grace a child may take to end. Its frame or shutdown
// takes ten seconds: ending anywhere near the grace shows the deadline ended
// it. Sanitized children, and children on a loaded machine, end slower.
constexpr auto kSlack = zorv_client::testing::under_memory_sanitizer ? 3000ms : 1400ms;

struct Ended {
    int status = -1;                   // the exit status, or -1 when a signal ended it
    Clock::duration after_signal{};    // from the signal (or the child's start) to its end
    std::string err;                   // what it wrote on standard error
};

// Runs `body` in a child whose standard error the test reads, with SIGINT
// and SIGTERM at their defaults; once the child has called `ready` with the
// descriptor it is given, sends it `signal` (0: none) `after` that, and
// waits for its end.
Ended run_child(const std::function<void(int ready_fd)>& body, int signal, Clock::duration after) {
    int err_pipe[2], ready_pipe[2];
    if (::pipe(err_pipe) != 0 || ::pipe(ready_pipe) != 0) return {};
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        zorv_client::testing::end_with_parent(parent, SIGKILL);
        ::dup2(err_pipe[1], STDERR_FILENO);
        ::close(err_pipe[0]);
        ::close(err_pipe[1]);
        ::close(ready_pipe[0]);
        // The child starts as a program does, whatever the test program
        // was started with: a shell's background job starts with SIGINT
        // ignored, and the deadline leaves an ignored signal alone.
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        body(ready_pipe[1]);
        ::_exit(9);
    }
    ::close(err_pipe[1]);
    ::close(ready_pipe[1]);
    char byte = 0;
    (void)!::read(ready_pipe[0], &byte, 1);
    std::this_thread::sleep_for(after);
    const auto from = Clock::now();
    if (signal != 0) ::kill(child, signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    Ended ended;
    ended.after_signal = Clock::now() - from;
    ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    char buffer[4096];
    for (ssize_t n; (n = ::read(err_pipe[0], buffer, sizeof buffer)) > 0;)
        ended.err.append(buffer, static_cast<std::size_t>(n));
    ::close(err_pipe[0]);
    ::close(ready_pipe[0]);
    return ended;
}

// The child's deadline, started.
std::unique_ptr<QuitDeadline> started() {
    auto deadline = QuitDeadline::start();
    if (!deadline) ::_exit(8);
    return std::move(*deadline);
}

// Tells the parent that the child is ready for its signal.
void ready(int fd) {
    const char byte = 'r';
    (void)!::write(fd, &byte, 1);
    ::close(fd);
}

// A frame stuck for ten seconds when SIGTERM or SIGINT comes, or a shutdown
// that hangs after a quit the program took itself: either way the process
// ends within the grace with status 0, after the deadline's line.
TEST(QuitDeadline, AQuitEndsAProcessThatHangsWithinTheGrace) {
    struct Case {
        const char* name;
        int signal;  // 0: the program quits by itself
    };
    const Case cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"a quit the program took", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ended ended = run_child(
            [signal = c.signal](int fd) {
                auto deadline = started();
                ready(fd);
                if (signal == 0) {
                    deadline->arm();
                    // The deadline object goes, as the run's end takes it;
                    // what follows hangs.
                    deadline.reset();
                }
                std::this_thread::sleep_for(10s);
                ::_exit(deadline && deadline->signalled() ? 5 : 6);
            },
            c.signal, c.signal != 0 ? 100ms : 0ms);
        EXPECT_EQ(ended.status, 0) << ended.err;
        // A signal starts the grace after the parent's clock; the program's
        // own quit may start it just before.
        if (c.signal != 0) {
            EXPECT_GE(ended.after_signal, kQuitGrace);
        }
        EXPECT_LT(ended.after_signal, kQuitGrace + kSlack);
        EXPECT_NE(ended.err.find("quit_deadline expired=1 grace_ms=600"), std::string::npos) << ended.err;
    }
}

TEST(QuitDeadline, AProgramThatEndsInTimeKeepsItsStatus) {
    // Told by the signal, it ends at once with a status of its own.
    const Ended signalled = run_child(
        [](int fd) {
            auto deadline = started();
            ready(fd);
            while (!deadline->signalled()) std::this_thread::sleep_for(5ms);
            ::_exit(7);
        },
        SIGTERM, 50ms);
    EXPECT_EQ(signalled.status, 7) << signalled.err;
    EXPECT_EQ(signalled.err.find("quit_deadline"), std::string::npos) << signalled.err;

    // Never armed: its end changes nothing, and the process goes on past
    // the grace.
    const Ended unarmed = run_child(
        [](int fd) {
            { auto deadline = started(); }
            ready(fd);
            std::this_thread::sleep_for(kQuitGrace + 300ms);
            ::_exit(3);
        },
        0, 0ms);
    EXPECT_EQ(unarmed.status, 3) << unarmed.err;
    EXPECT_EQ(unarmed.err.find("quit_deadline"), std::string::npos) << unarmed.err;
}

TEST(QuitDeadline, ASignalIgnoredAtTheStartStaysIgnored) {
    const Ended ended = run_child(
        [](int fd) {
            ::signal(SIGINT, SIG_IGN);
            auto deadline = started();
            ready(fd);
            std::this_thread::sleep_for(kQuitGrace + 300ms);
            ::_exit(deadline->signalled() ? 5 : 4);
        },
        SIGINT, 50ms);
    EXPECT_EQ(ended.status, 4) << ended.err;
}

TEST(QuitDeadline, OneAtATime) {
    auto first = QuitDeadline::start();
    ASSERT_TRUE(first);
    const auto second = QuitDeadline::start();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "a quit deadline is already running");
    first->reset();
    EXPECT_TRUE(QuitDeadline::start());
}

}  // namespace
}  // namespace zorv_client::platform
