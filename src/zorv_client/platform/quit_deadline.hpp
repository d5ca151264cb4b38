// A quit that never waits on a frame. While a QuitDeadline lives it takes
// SIGTERM and SIGINT over from the window library (whose own handlers only
// queue a quit event that the next frame reads): a signal is seen by the
// frame loop through `signalled()`, and it also starts the grace, as a quit
// the loop takes itself does through `arm()`. Once the grace has run out
// and the process has not ended, a watcher thread ends it with status 0,
// as the quit would have, after one line on standard error and whatever
// standard output holds.
//
// What an orderly quit writes is safe to cut short: the logs write each
// line whole with one write, settings are written to a temporary file and
// renamed, frame dumps likewise; the network thread's goodbye is the only
// thing lost, and the server ends the session on its idle timeout as it
// would after a lost connection.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <string>

namespace zorv_client::platform {

inline constexpr std::chrono::milliseconds kQuitGrace{600};

class QuitDeadline {
public:
    // Installs the handlers (leaving a signal alone that the process was
    // started with ignored) and starts the watcher. At most one lives at a
    // time: a second fails.
    static std::expected<std::unique_ptr<QuitDeadline>, std::string> start(
        std::chrono::milliseconds grace = kQuitGrace);
    QuitDeadline(const QuitDeadline&) = delete;
    QuitDeadline& operator=(const QuitDeadline&) = delete;
    // Puts the handlers back. A deadline not yet armed ends with it; an armed
    // one stands, so that the rest of the shutdown is bounded too.
    ~QuitDeadline();

    // Whether SIGTERM or SIGINT has arrived.
    bool signalled() const;
    // The program has begun to quit: the grace starts now, unless a signal
    // started it already.
    void arm();

    struct Shared;

private:
    explicit QuitDeadline(std::shared_ptr<Shared> shared);
    std::shared_ptr<Shared> shared_;
};

}  // namespace zorv_client::platform
