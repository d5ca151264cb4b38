// scripts/run as a newcomer runs it, with a home and a TMPDIR of its own
// and, as on a machine without a desktop session, no session's runtime
// folder (XDG_RUNTIME_DIR): without a display the demo saves a frame and
// the run ends by itself; in a window on a display it plays until SIGTERM
// or Ctrl-C ends the run, with status 143 (130); ended while it builds,
// however it is ended, it takes the build with it at once. No run leaves a
// program of its own running, anything in TMPDIR (where the sound library
// would make its runtime folder), nor a link to such a folder in
// ~/.config/pulse. The real script runs in a checkout of its own, with the
// build's client and a stand-in for cmake, which has nothing to build, or
// builds for 20 s.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <string>

#include "build_ending.hpp"
#include "stand_in_checkout.hpp"
#include "support/background_process.hpp"
#include "support/sanitizers.hpp"
#include "support/source_tree.hpp"
#include "support/temp_dir.hpp"
#include "support/text_lines.hpp"
#include "virtual_display.hpp"

namespace zorv_client {
namespace {

using namespace std::chrono_literals;
using testing::BackgroundProcess;
using testing::TempDir;

// The names in `folder` and its subfolders, a line each.
std::string contents(const std::filesystem::path& folder) {
    std::string names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names += std::filesystem::relative(entry.path(), folder).string() + "\n";
    return names;
}

struct Ending {
    std::string name;
    bool display;
    int signal;        // none (0): the run ends by itself
    bool whole_group;  // as Ctrl-C at a terminal sends it
    int status;
};

TEST(RunScript, EachRunLeavesNothingInTmpdirNorALinkToItInTheHome) {
    testing::StandInCheckout checkout("run");
    checkout.tool("cmake", "#!/bin/sh\n");
    checkout.link("build/gcc/zorv_client", ZORV_CLIENT_PATH);
    checkout.link("bundles", testing::source_dir / "bundles");
    const testing::VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";

    const Ending endings[] = {
        {"headless: the demo saves a frame and ends", false, 0, false, 0},
        {"in a window until SIGTERM", true, SIGTERM, false, 143},
        {"in a window until Ctrl-C", true, SIGINT, true, 130},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        TempDir home, tmpdir;
        std::map<std::string, std::string> env = {{"HOME", home.path().string()},
                                                  {"TMPDIR", tmpdir.path().string()}};
        if (ending.display) {
            env["DISPLAY"] = display.name();
            // The window library's message bus keeps allocations the leak
            // check cannot attribute.
            env["ASAN_OPTIONS"] = testing::asan_options_without_leak_check();
        }
        BackgroundProcess run(checkout.script().string(), {}, checkout.environment(env),
                              BackgroundProcess::Group::own);
        if (ending.signal != 0) {
            // The client has tried the sound library once it says how its
            // sound is; a sanitized client takes a while to get there.
            ASSERT_TRUE(run.wait_until([&] { return !testing::starting_with(run.out(), "audio_summary=").empty(); },
                                       120s))
                << run.out() << run.err();
            if (ending.whole_group) run.signal_group(ending.signal);
            else run.signal(ending.signal);
        }
        EXPECT_EQ(run.wait(120s), ending.status) << run.out() << run.err();
        if (ending.signal == 0) {
            const auto frame = checkout.root() / "build/demo_frames/frame_000090_640x480.png";
            EXPECT_TRUE(testing::read_file(frame).starts_with("\x89PNG\r\n")) << "no frame saved:\n" << run.out();
        }

        EXPECT_EQ(checkout.processes(), "") << "left running";
        EXPECT_EQ(contents(tmpdir.path()), "") << "left in TMPDIR";
        const auto pulse = home / ".config/pulse";
        if (std::filesystem::exists(pulse)) {
            for (const auto& entry : std::filesystem::directory_iterator(pulse))
                EXPECT_FALSE(entry.path().filename().string().ends_with("-runtime")) << entry.path();
        }
    }
}

// Ended while it builds, by SIGTERM to the script alone or SIGKILL to its
// process group: the build ends with it at once (build_ending.hpp).
TEST(RunScript, ABuildUnderWayEndsWithTheScriptHoweverTheScriptIsEnded) {
    testing::StandInCheckout checkout("run");
    TempDir home;
    testing::expect_the_build_to_end_with_the_script(checkout, {{"HOME", home.path().string()}});
}

}  // namespace
}  // namespace zorv_client
