// A real test program (signal_cleanup_probe) ended by a signal while its
// children run: the test game server, a program leading a group of its own
// with a child of its own, and a program in the test program's group. The
// program ends by that signal, no process it started is left, and SIGTERM,
// SIGINT or SIGHUP leave its TMPDIR as it was. SIGKILL, which no program
// can answer, still ends its children (each is told when its parent ends),
// but leaves its temporary folder.
#include "support/signal_cleanup.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/background_process.hpp"
#include "support/temp_dir.hpp"
#include "support/text_lines.hpp"

namespace zorv_client {
namespace {

using namespace std::chrono_literals;
using testing::BackgroundProcess;
using testing::TempDir;

// The processes of group `group` still there, a line each.
std::vector<std::string> group_members(pid_t group) {
    return testing::living_processes([&](const std::filesystem::path&, std::string_view stat) {
        long found = 0;
        return std::sscanf(std::string(stat).c_str(), " %*c %*d %ld", &found) == 1 && found == group;
    });
}

// The value of `key=` in the words of `line`; empty when none.
std::string value_in(const std::string& line, const std::string& key) {
    const std::size_t at = (" " + line).find(" " + key + "=");
    if (at == std::string::npos) return {};
    const std::size_t start = at + key.size() + 1;
    return line.substr(start, line.find(' ', start) - start);
}

struct Ending {
    int signal;
    bool clears_tmpdir;
};

TEST(SignalCleanup, ATestProgramEndedByASignalTakesItsChildrenWithItAndClearsItsTmpdir) {
    const char* path = std::getenv("PATH");
    for (const Ending& ending : {Ending{SIGTERM, true}, Ending{SIGINT, true}, Ending{SIGHUP, true},
                                 Ending{SIGKILL, false}}) {
        SCOPED_TRACE(strsignal(ending.signal));
        TempDir tmpdir;
        const std::map<std::string, std::string> env = {{"PATH", path != nullptr ? path : "/usr/bin:/bin"},
                                                        {"TMPDIR", tmpdir.path().string()}};
        BackgroundProcess probe(ZORV_SIGNAL_CLEANUP_PROBE_PATH, {}, env, BackgroundProcess::Group::own);
        std::vector<std::string> ready;
        ASSERT_TRUE(probe.wait_until([&] { return !(ready = testing::starting_with(probe.out(), "ready ")).empty(); }))
            << probe.out() << probe.err();
        const pid_t group = static_cast<pid_t>(std::atol(value_in(ready.front(), "group").c_str()));
        ASSERT_GT(group, 0) << ready.front();
        // The program's temporary files are in a folder of its own in the
        // TMPDIR it was given.
        EXPECT_EQ(std::filesystem::path(value_in(ready.front(), "tmpdir")).parent_path(), tmpdir.path());

        probe.signal(ending.signal);
        EXPECT_EQ(probe.wait(30s), 128 + ending.signal) << probe.out() << probe.err();
        // Those the kernel tells end a moment after the program.
        std::vector<std::string> left;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            left = probe.members();
            for (auto& member : group_members(group)) left.push_back(member);
            if (left.empty()) break;
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_EQ(left, std::vector<std::string>{}) << "left running";
        if (ending.clears_tmpdir) {
            EXPECT_TRUE(std::filesystem::is_empty(tmpdir.path())) << "left in TMPDIR";
        }
    }
}

}  // namespace
}  // namespace zorv_client
