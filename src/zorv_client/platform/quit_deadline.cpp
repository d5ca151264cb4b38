#include "zorv_client/platform/quit_deadline.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>

#include "zorv_client/common/fd_write.hpp"

namespace zorv_client::platform {

namespace {

// What the watcher is told through its pipe.
constexpr char kSignalled = 's';
constexpr char kArmed = 'a';
constexpr char kStop = 'x';

// A signal handler takes no context of ours, so the one deadline that
// listens keeps its pipe and flag where the handler finds them: in the
// unit, for as long as it lives.
std::atomic<int> listening_fd{-1};
std::atomic<bool> signal_seen{false};
std::atomic<bool> deadline_alive{false};

void on_quit_signal(int) {
    const int saved = errno;
    signal_seen.store(true);
    if (const int fd = listening_fd.load(); fd >= 0) {
        const char c = kSignalled;
        (void)!::write(fd, &c, 1);
    }
    errno = saved;
}

// Standard output's buffer, unless another thread holds it.
void flush_standard_output() {
    if (::ftrylockfile(stdout) == 0) {
        std::fflush(stdout);
        ::funlockfile(stdout);
    }
}

}  // namespace

struct QuitDeadline::Shared {
    int read_fd = -1;
    int write_fd = -1;
    std::chrono::milliseconds grace{};
    std::atomic<bool> armed{false};
    std::thread watcher;
    struct sigaction old_term {}, old_int {};
    bool took_term = false, took_int = false;

    // Waits for a quit, then for the grace, and ends the process when it
    // runs out; returns when told to stop before a quit.
    void watch() const {
        for (;;) {
            char c = 0;
            const ssize_t n = ::read(read_fd, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || c == kStop) return;
            if (c == kSignalled || c == kArmed) break;
        }
        const auto deadline = std::chrono::steady_clock::now() + grace;
        for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now()) {
            pollfd wait{read_fd, POLLIN, 0};
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
            if (::poll(&wait, 1, static_cast<int>(left.count())) > 0) {
                char drained[16];
                (void)!::read(read_fd, drained, sizeof drained);
            }
        }
        const std::string line =
            "quit_deadline expired=1 grace_ms=" + std::to_string(grace.count()) + " ending_now=1\n";
        (void)write_all_to_fd(STDERR_FILENO, line);
        flush_standard_output();
        ::_exit(0);
    }
};

std::expected<std::unique_ptr<QuitDeadline>, std::string> QuitDeadline::start(std::chrono::milliseconds grace) {
    if (deadline_alive.exchange(true)) return std::unexpected(std::string("a quit deadline is already running"));
    auto shared = std::make_shared<Shared>();
    shared->grace = grace;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        deadline_alive.store(false);
        return std::unexpected(std::string("cannot make the quit deadline's pipe: ") + std::strerror(errno));
    }
    shared->read_fd = fds[0];
    shared->write_fd = fds[1];
    // The watcher owns the state too: an armed deadline outlives its object.
    shared->watcher = std::thread([shared] { shared->watch(); });
    signal_seen.store(false);
    listening_fd.store(shared->write_fd);

    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    const auto take = [&action](int signal, struct sigaction& old) {
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return false;
        return ::sigaction(signal, &action, nullptr) == 0;
    };
    shared->took_term = take(SIGTERM, shared->old_term);
    shared->took_int = take(SIGINT, shared->old_int);
    return std::unique_ptr<QuitDeadline>(new QuitDeadline(std::move(shared)));
}

QuitDeadline::QuitDeadline(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

QuitDeadline::~QuitDeadline() {
    if (shared_->took_term) ::sigaction(SIGTERM, &shared_->old_term, nullptr);
    if (shared_->took_int) ::sigaction(SIGINT, &shared_->old_int, nullptr);
    listening_fd.store(-1);
    if (signal_seen.load() || shared_->armed.load()) {
        // The deadline stands: the watcher keeps what it uses for as long
        // as the process lives.
        shared_->watcher.detach();
    } else {
        const char c = kStop;
        (void)write_all_to_fd(shared_->write_fd, std::string_view(&c, 1));
        shared_->watcher.join();
        ::close(shared_->read_fd);
        ::close(shared_->write_fd);
    }
    deadline_alive.store(false);
}

bool QuitDeadline::signalled() const { return signal_seen.load(); }

void QuitDeadline::arm() {
    if (shared_->armed.exchange(true)) return;
    const char c = kArmed;
    (void)write_all_to_fd(shared_->write_fd, std::string_view(&c, 1));
}

}  // namespace zorv_client::platform
