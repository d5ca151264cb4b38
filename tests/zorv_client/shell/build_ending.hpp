// What scripts/run and scripts/live share of ending a build under way: the
// script in a checkout of its own whose build (a stand-in for cmake that
// would run for 20 s) has started is ended each way a script is ended, and
// the build ends with it at once. SIGTERM to the script alone ends the run
// with status 143, nothing on standard error, and nothing left in TMPDIR;
// SIGKILL to its process group, which no trap sees, reaches the build too,
// for it runs in the script's group.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "stand_in_checkout.hpp"
#include "support/background_process.hpp"
#include "support/temp_dir.hpp"
#include "support/text_lines.hpp"

namespace zorv_client::testing {

inline void expect_the_build_to_end_with_the_script(const StandInCheckout& checkout,
                                                    const std::map<std::string, std::string>& env) {
    using namespace std::chrono_literals;
    struct Ending {
        std::string name;
        int signal;
        bool whole_group;
        int status;
    };
    for (const Ending& ending : {Ending{"SIGTERM to the script", SIGTERM, false, 143},
                                 Ending{"SIGKILL to its process group", SIGKILL, true, 137}}) {
        SCOPED_TRACE(ending.name);
        TempDir tmpdir, logs;
        const auto started = logs / "build.log";
        checkout.slow_build(started, 20);
        auto run_env = env;
        run_env["TMPDIR"] = tmpdir.path().string();
        BackgroundProcess run(checkout.script().string(), {}, checkout.environment(run_env),
                              BackgroundProcess::Group::own);
        ASSERT_TRUE(run.wait_until([&] { return std::filesystem::exists(started); }, 60s)) << run.out() << run.err();

        const auto asked = std::chrono::steady_clock::now();
        if (ending.whole_group) run.signal_group(ending.signal);
        else run.signal(ending.signal);
        EXPECT_EQ(run.wait(60s), ending.status) << run.out() << run.err();
        // A process SIGKILL ends is gone a moment after the signal.
        std::string left;
        while ((left = checkout.processes()) != "" && std::chrono::steady_clock::now() - asked < 2s)
            std::this_thread::sleep_for(20ms);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
        EXPECT_EQ(left, "") << "left running";
        // Whatever a case left, the next starts without it.
        for (const auto& process : lines_of(left)) kill(std::stoi(process), SIGKILL);
        EXPECT_EQ(run.err(), "");
        // SIGKILL leaves the script no time to clear its temporary folder.
        if (ending.signal == SIGTERM) {
            EXPECT_TRUE(std::filesystem::is_empty(tmpdir.path())) << "left in TMPDIR";
        }
    }
}

}  // namespace zorv_client::testing
