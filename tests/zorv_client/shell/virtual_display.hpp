// An X server of its own (Xvfb) for tests that drive the real client's
// windows with xdotool. It ends with the test program however that ends
// (signal_cleanup.hpp).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <expected>
#include <string>
#include <thread>
#include <vector>

#include "support/run_process.hpp"
#include "support/signal_cleanup.hpp"

namespace zorv_client::testing {

inline const char* const xvfb_path = "/usr/bin/Xvfb";
inline const char* const xdotool_path = "/usr/bin/xdotool";

// An X server of its own, on the first free display number.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const char* screen = "1440x900x24") {
        int ready[2];
        if (pipe(ready) != 0) return;
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            // SIGTERM, on which Xvfb removes its socket and lock file.
            end_with_parent(parent, SIGTERM);
            close(ready[0]);
            int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            std::string fd = std::to_string(ready[1]);
            // Xvfb takes the first display number it can listen on. By
            // default it settles for a number where only some of its
            // sockets could be made: one whose abstract socket another
            // server still holds (a server of a parallel test, or the
            // keymap compiler a stopped server left running). Clients try
            // that socket first and would reach the other server, or a
            // socket no one serves. -nopn makes it go on to the next number.
            // -noreset keeps it from resetting, and starting the keymap
            // compiler again, each time its last client leaves.
            execl(xvfb_path, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", "-nopn",
                  "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        hold_child(pid_, false);
        close(ready[1]);
        // Xvfb writes the display number, then a line feed, once it accepts
        // clients; the pipe must stay open until both are written.
        std::string number;
        char c = 0;
        while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        close(ready[0]);
        if (c == '\n' && !number.empty()) name_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            release_child(pid_);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& name() const { return name_; }
    // The X server's process id; none (-1) when it did not start.
    pid_t pid() const { return pid_; }

    // xdotool on this display, bounded to a minute: a window that never
    // comes fails the test instead of hanging it.
    ProcessResult xdotool(std::vector<std::string> args) const {
        args.insert(args.begin(), {"60", xdotool_path});
        return run_process("/usr/bin/timeout", {args, {{"DISPLAY", name_}}});
    }

    // The id of the first visible window whose name (or, with
    // "--classname", class name) matches `pattern`, waited for up to a
    // minute, else xdotool's last answer and the names of the windows the
    // display has. xdotool gives up when a window closes while it walks the
    // window tree (SDL opens and closes windows as it starts), so the search
    // is repeated until found. A game window's name changes every tick; its
    // class name never does.
    std::expected<std::string, std::string> wait_for_window(const std::string& pattern,
                                                            const std::string& field = "--name") const {
        using namespace std::chrono_literals;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        for (;;) {
            ProcessResult found = xdotool({"search", "--onlyvisible", field, pattern});
            std::string id = found.out.substr(0, found.out.find('\n'));
            if (found.status == 0 && !id.empty()) return id;
            if (std::chrono::steady_clock::now() >= deadline)
                return std::unexpected("no window on " + name_ + ": xdotool status " + std::to_string(found.status) +
                                       ": " + found.err + "; its windows:\n" + window_list());
            std::this_thread::sleep_for(50ms);
        }
    }

    // Every window of the display with its name, a line each.
    std::string window_list() const {
        std::string list;
        const ProcessResult all = xdotool({"search", "--name", ""});
        std::size_t start = 0;
        while (start < all.out.size()) {
            const std::size_t end = std::min(all.out.find('\n', start), all.out.size());
            const std::string id = all.out.substr(start, end - start);
            start = end + 1;
            if (id.empty()) continue;
            const std::string name = xdotool({"getwindowname", id}).out;
            list += id + " " + name.substr(0, std::min<std::size_t>(name.find('\n'), 120)) + "\n";
        }
        return list;
    }

private:
    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace zorv_client::testing
