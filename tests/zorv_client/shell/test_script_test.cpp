// scripts/test, ended by Ctrl-C (SIGINT to its process group, as a
// terminal sends it) or SIGTERM in each of its phases: it says so in one
// line, ends with status 130 (143), and leaves no program of its run
// running, neither those in the foreground (a build, a test run) nor those
// beside it (the next build behind the tests, the fuzz targets, the
// benchmarks), which a shell without job control starts with Ctrl-C
// ignored, nor the fuzz targets' corpus copies in TMPDIR. The real script
// runs in a checkout of its own, where stand-ins take the place of cmake,
// ctest, the fuzz targets and the benchmarks: each ends at once but for the
// commands of the phase to be interrupted, which run until they are ended,
// as a long build or test run does. `--help` prints the usage, and an
// argument the script does not take is refused, before anything runs. The
// run's end names every test program that failed, however it failed, and
// counts the benchmark goals missed, which do not fail it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "stand_in_checkout.hpp"
#include "support/background_process.hpp"
#include "support/temp_dir.hpp"
#include "support/text_lines.hpp"

namespace zorv_client {
namespace {

using namespace std::chrono_literals;
using testing::BackgroundProcess;
using testing::TempDir;

// Stands in for cmake, ctest, a fuzz target and a benchmark: ends at once,
// unless its name and arguments hold one of the lines of STAND_IN_RUNS:
// then it writes them to the log and runs until it is ended. ctest leaves
// the log scripts/test reads its skipped tests from.
const std::string stand_in = R"(#!/bin/sh
line="${0##*/} $*"
if [ "${0##*/}" = ctest ]; then mkdir -p "$2/Testing/Temporary" && : >"$2/Testing/Temporary/LastTest.log"; fi
if printf '%s\n' "$line" | grep -qF -- "$STAND_IN_RUNS"; then
  printf '%s\n' "$line" >>"$STAND_IN_LOG"
  exec sleep 600
fi
)";

// A phase of the run and the commands running in it when the signal comes.
struct Phase {
    std::string name;
    std::vector<std::string> running;
};

struct Interruption {
    std::string name;
    int signal;
    bool whole_group;  // as Ctrl-C at a terminal sends it
    int status;
    std::string line;
};

TEST(TestScript, CtrlCOrSigtermInEachPhaseEndsEveryProgramOfTheRun) {
    testing::StandInCheckout checkout("test");
    checkout.tool("cmake", stand_in);
    checkout.tool("ctest", stand_in);
    checkout.program("build/clang-asan/fuzz/fuzz_a", stand_in);
    checkout.program("build/clang-asan/fuzz/fuzz_b", stand_in);
    checkout.file("fuzz/corpus/a/seed", "a seed");
    // A benchmark that ignores SIGINT, as a program a shell without job
    // control starts in the background does, and SIGTERM: only SIGKILL
    // ends it.
    checkout.program("build/gcc/bench/bench_a",
                     "#!/bin/sh\ntrap '' INT TERM\n" + stand_in.substr(stand_in.find('\n') + 1));

    const Phase phases[] = {
        {"the GCC build", {"cmake --build build/gcc "}},
        {"the check of each file alone", {"cmake --build build/alone "}},
        {"the GCC tests, the ASan build behind them", {"ctest --test-dir build/gcc ", "cmake --build build/clang-asan "}},
        {"the ASan tests, the TSan build behind them",
         {"ctest --test-dir build/clang-asan ", "cmake --build build/clang-tsan "}},
        {"the TSan tests", {"ctest --test-dir build/clang-tsan "}},
        // Of the fuzz targets the first, which runs alone on two cores.
        {"the fuzz targets beside the benchmarks", {"fuzz_a ", "bench_a "}},
    };
    const Interruption interruptions[] = {
        {"Ctrl-C", SIGINT, true, 130, "scripts/test: interrupted by SIGINT\n"},
        {"SIGTERM", SIGTERM, false, 143, "scripts/test: interrupted by SIGTERM\n"},
    };
    for (const auto& phase : phases) {
        for (const auto& stop : interruptions) {
            SCOPED_TRACE(phase.name + ", " + stop.name);
            TempDir tmpdir, logs;
            const auto log = logs / "stand-ins.log";
            std::string runs;
            for (const auto& command : phase.running) runs += command + "\n";
            BackgroundProcess run(checkout.script().string(), {},
                                  checkout.environment({{"TMPDIR", tmpdir.path().string()},
                                                        {"STAND_IN_LOG", log.string()},
                                                        {"STAND_IN_RUNS", runs.substr(0, runs.size() - 1)}}),
                                  BackgroundProcess::Group::own);
            const auto all_running = [&] {
                const std::string started = testing::read_file(log);
                return std::ranges::all_of(phase.running, [&](const std::string& command) {
                    return !testing::starting_with(started, command).empty();
                });
            };
            ASSERT_TRUE(run.wait_until(all_running, 60s)) << testing::read_file(log) << run.out() << run.err();
            if (stop.whole_group) run.signal_group(stop.signal);
            else run.signal(stop.signal);

            // A limit for a run that does not end at all: five seconds of
            // it go to the benchmark that ignores SIGTERM.
            EXPECT_EQ(run.wait(60s), stop.status) << run.out() << run.err();
            EXPECT_EQ(run.err(), stop.line);
            const std::string left = checkout.processes();
            EXPECT_EQ(left, "") << "left running";
            EXPECT_TRUE(std::filesystem::is_empty(tmpdir.path())) << "left in TMPDIR";
            // Whatever a case left, the next starts without it.
            for (const auto& process : testing::lines_of(left)) kill(std::stoi(process), SIGKILL);
        }
    }
}

// `--help` prints the usage and runs nothing; an argument the script does
// not take is refused, with status 2 and the usage on standard error,
// before anything runs. The stand-ins note every call.
TEST(TestScript, HelpPrintsTheUsageAndAnUnknownArgumentIsRefused) {
    testing::StandInCheckout checkout("test");
    const std::string noted = "#!/bin/sh\necho \"${0##*/} $*\" >>\"$STAND_IN_LOG\"\n";
    checkout.tool("cmake", noted);
    checkout.tool("ctest", noted);
    TempDir tmpdir, logs;
    const auto log = logs / "stand-ins.log";
    const auto env = checkout.environment({{"TMPDIR", tmpdir.path().string()}, {"STAND_IN_LOG", log.string()}});

    std::string usage;
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        BackgroundProcess run(checkout.script().string(), {help}, env, BackgroundProcess::Group::own);
        EXPECT_EQ(run.wait(60s), 0) << run.out() << run.err();
        usage = run.out();
        EXPECT_TRUE(usage.starts_with("usage: scripts/test\n")) << usage;
        EXPECT_EQ(run.err(), "");
        EXPECT_FALSE(std::filesystem::exists(log)) << testing::read_file(log);
    }
    for (const char* unknown : {"--frob", "gcc"}) {
        SCOPED_TRACE(unknown);
        BackgroundProcess run(checkout.script().string(), {unknown}, env, BackgroundProcess::Group::own);
        EXPECT_EQ(run.wait(60s), 2) << run.out() << run.err();
        EXPECT_EQ(run.out(), "");
        EXPECT_EQ(run.err(), "scripts/test: unknown argument '" + std::string(unknown) + "'\n" + usage);
        EXPECT_FALSE(std::filesystem::exists(log)) << testing::read_file(log);
    }
}

// The lines of `out` from the one that is `heading` up to the next heading
// ("== ...") or the end.
std::vector<std::string> section(const std::string& out, const std::string& heading) {
    std::vector<std::string> lines;
    bool in = false;
    for (const auto& line : testing::lines_of(out)) {
        if (in && (line.starts_with("== ") || line.starts_with("scripts/test: "))) break;
        if (in) lines.push_back(line);
        if (line == heading) in = true;
    }
    return lines;
}

// A run whose GCC lane has test programs that fail each way a program
// fails, run by the real ctest: the failure list names each, with the
// reason ctest gives, and the run fails. A program that crashes, aborts, is
// killed or runs out of time prints no failure line of its own. Before
// them, a file that does not compile on its own is named. cmake is a
// stand-in that ends at once, but for the check of each file alone, where
// it fails as ninja does on such a file. The sanitizer lanes have no tests.
TEST(TestScript, TheFailureListNamesEveryTestProgramThatFailedHoweverItFailed) {
    testing::StandInCheckout checkout("test");
    const std::string leaning = (checkout.root() / "tests/leans_on_another.cpp").string();
    const std::string object = "tests/CMakeFiles/t.dir/leans_on_another.cpp.o";
    checkout.tool("cmake", "#!/bin/sh\n"
                           "if [ \"$1 $2\" = '--build build/alone' ]; then\n"
                           "  echo 'FAILED: " + object + " '\n"
                           "  echo 'g++ -std=c++23 -fsyntax-only " + leaning + " && touch " + object + "'\n"
                           "  echo '" + leaning + ":3:47: error: unable to find numeric literal operator'\n"
                           "  exit 1\n"
                           "fi\n");
    struct Program {
        std::string name, body;
    };
    const Program programs[] = {
        {"passes", "exit 0"},
        {"fails", "echo '[  FAILED  ] Case.Name'; exit 1"},
        {"crashes", "kill -SEGV $$"},
        {"aborts", "kill -ABRT $$"},
        {"killed", "kill -KILL $$"},
        {"times_out", "exec sleep 60"},
    };
    std::string tests;
    for (const Program& program : programs) {
        checkout.program("build/gcc/" + program.name, "#!/bin/sh\n" + program.body + "\n");
        tests += "add_test(" + program.name + " " + (checkout.root() / "build/gcc" / program.name).string() + ")\n";
    }
    checkout.file("build/gcc/CTestTestfile.cmake", tests + "set_tests_properties(times_out PROPERTIES TIMEOUT 1)\n");
    TempDir tmpdir;
    BackgroundProcess run(checkout.script().string(), {}, checkout.environment({{"TMPDIR", tmpdir.path().string()}}),
                          BackgroundProcess::Group::own);
    ASSERT_EQ(run.wait(120s), 1) << run.out() << run.err();
    // First the file, then the programs, then the lines of the failed case
    // with those after them.
    const auto failures = section(run.out(), "== failures");
    const std::vector<std::string> failed_first = {
        "each file alone: " + leaning + " does not compile on its own",
        "GCC: failed: fails (Failed)",
        "GCC: failed: crashes (SEGFAULT)",
        "GCC: failed: aborts (Subprocess aborted)",
        "GCC: failed: killed (Subprocess killed)",
        "GCC: failed: times_out (Timeout)"};
    ASSERT_GT(failures.size(), failed_first.size()) << run.out();
    EXPECT_EQ(std::vector(failures.begin(), failures.begin() + std::ssize(failed_first)), failed_first)
        << run.out();
    EXPECT_EQ(failures[failed_first.size()], "GCC: [  FAILED  ] Case.Name") << run.out();
    EXPECT_TRUE(run.out().ends_with("\nscripts/test: FAILED\n")) << run.out();
    EXPECT_EQ(checkout.processes(), "") << "left running";
}

// A benchmark line's goal missed is counted at the end and named, and does
// not fail a run whose tests pass.
TEST(TestScript, TheSummaryCountsTheBenchmarkGoalsMissedWhichDoNotFailTheRun) {
    testing::StandInCheckout checkout("test");
    checkout.tool("cmake", stand_in);
    checkout.tool("ctest", stand_in);
    const std::string met =
        "encode: 1.00 us, 2.00x faster than the reference of 2.00 us (goal at least 1.50x faster: met)";
    const std::string missed =
        "decode: 3.00 us, 2.00x the time of the reference of 1.50 us (goal at most 1.50x its time: missed)";
    checkout.program("build/gcc/bench/bench_a", "#!/bin/sh\necho '" + met + "'\necho '" + missed + "'\n");
    TempDir tmpdir;
    BackgroundProcess run(checkout.script().string(), {},
                          checkout.environment({{"TMPDIR", tmpdir.path().string()}, {"STAND_IN_LOG", "/dev/null"},
                                                {"STAND_IN_RUNS", "nothing runs long"}}),
                          BackgroundProcess::Group::own);
    ASSERT_EQ(run.wait(120s), 0) << run.out() << run.err();
    EXPECT_EQ(section(run.out(), "== benchmark goals"),
              (std::vector<std::string>{"1 of 2 missed; a missed goal does not fail the run", missed}))
        << run.out();
    EXPECT_TRUE(run.out().ends_with("\nscripts/test: all green\n")) << run.out();
}

}  // namespace
}  // namespace zorv_client
