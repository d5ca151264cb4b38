// Starts the loopback test game server and waits for it, always bounded.
// The server ends with the test program however that ends
// (signal_cleanup.hpp).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/signal_cleanup.hpp"

namespace zorv_client::net::testing {

// Where a server keeps its files and what it writes on standard error.
struct GameServerSetup {
    // The folder of its certificate and record files, which stays when the
    // server goes; empty: a folder of its own, removed with it.
    std::filesystem::path folder;
    // Its standard error goes to a file beside that folder, for errors();
    // otherwise it is the test's.
    bool keep_errors = false;
};

class GameServerProcess {
public:
    // Starts the server on `listen` (127.0.0.1 or ::1) with extra arguments;
    // the port is known once the server has said it listens.
    GameServerProcess(std::string listen, std::vector<std::string> extra, GameServerSetup setup = {})
        : own_dir_(setup.folder.empty()) {
        dir_ = own_dir_ ? std::filesystem::temp_directory_path() /
                              ("zorv-game-server-" + std::to_string(::getpid()) + "-" + std::to_string(next_id()))
                        : setup.folder;
        std::filesystem::create_directories(dir_);
        if (setup.keep_errors) errors_path_ = dir_.string() + ".err";
        std::vector<std::string> args = {ZORV_TEST_GAME_SERVER_PATH, "--listen", listen, "--cert-out", cert_path(),
                                         "--transcript", transcript_path(), "--summary", summary_path(),
                                         "--time-limit", "60"};
        args.insert(args.end(), extra.begin(), extra.end());
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        const int errors = errors_path_.empty()
                               ? -1
                               : ::open(errors_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const pid_t parent = ::getpid();
        pid_ = fork();
        if (pid_ == 0) {
            zorv_client::testing::end_with_parent(parent, SIGTERM);
            dup2(out[1], 1);
            if (errors >= 0) dup2(errors, 2);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        zorv_client::testing::hold_child(pid_, false);
        close(out[1]);
        if (errors >= 0) close(errors);
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline && line.find('\n') == std::string::npos) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[256];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            line.append(buffer, static_cast<std::size_t>(n));
        }
        close(out[0]);
        const std::string prefix = "listening port=";
        if (line.starts_with(prefix)) port_ = std::atoi(line.c_str() + prefix.size());
    }

    ~GameServerProcess() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            zorv_client::testing::release_child(pid_);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        if (own_dir_) std::filesystem::remove_all(dir_, ignored);
        if (!errors_path_.empty()) std::filesystem::remove(errors_path_, ignored);
    }

    std::optional<int> port() const { return port_; }
    pid_t pid() const { return pid_; }
    const std::filesystem::path& folder() const { return dir_; }
    std::string cert_path() const { return (dir_ / "server-cert.der").string(); }
    // The transcript and the summary of the n-th pilot to join: the
    // second one's and later ones' are the first one's paths with ".n"
    // appended.
    std::string transcript_path(int client = 1) const { return numbered(dir_ / "transcript.txt", client); }
    std::string summary_path(int client = 1) const { return numbered(dir_ / "summary.txt", client); }
    // The names of the files in the server's folder: its certificate and
    // the record files of its clients.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(dir_, error))
            names.push_back(entry.path().filename().string());
        std::ranges::sort(names);
        return names;
    }

    // Waits up to `limit` for the server to exit by itself.
    bool wait_for_exit(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            // Seen ended before it is reaped, so that it is released first.
            siginfo_t info{};
            if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == pid_) {
                zorv_client::testing::release_child(pid_);
                waitpid(pid_, nullptr, 0);
                exited_ = true;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // What the server wrote on standard error so far (with keep_errors).
    std::string errors() const {
        std::ifstream file(errors_path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // Every uplink frame of the n-th pilot, by lane.
    std::vector<std::string> transcript(int client = 1) const { return lines_of(transcript_path(client)); }
    // One line per message received from the n-th pilot.
    std::vector<std::string> summary(int client = 1) const { return lines_of(summary_path(client)); }

private:
    static std::string numbered(const std::filesystem::path& first, int client) {
        return client == 1 ? first.string() : first.string() + "." + std::to_string(client);
    }

    static std::vector<std::string> lines_of(const std::string& path) {
        std::ifstream file(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }

    static int next_id() {
        static int id = 0;
        return ++id;
    }

    bool own_dir_;
    std::filesystem::path dir_;
    std::string errors_path_;
    pid_t pid_ = -1;
    bool exited_ = false;
    std::optional<int> port_;
};

}  // namespace zorv_client::net::testing
