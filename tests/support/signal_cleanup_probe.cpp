// A test program for signal_cleanup_test.cpp to end with a signal: it
// starts the test game server, a program in its own group and one in the
// test program's group, keeps a file in a temporary folder and captures its
// standard error, says so on standard output, and waits to be ended.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "support/background_process.hpp"
#include "support/captured_stderr.hpp"
#include "support/game_server_process.hpp"
#include "support/temp_dir.hpp"

namespace zorv_client {
namespace {

using testing::BackgroundProcess;

TEST(SignalCleanupProbe, WaitsToBeEndedWithItsChildrenRunning) {
    const char* path = std::getenv("PATH");
    const std::map<std::string, std::string> env = {{"PATH", path != nullptr ? path : "/usr/bin:/bin"}};
    net::testing::GameServerProcess server("127.0.0.1", {});
    ASSERT_TRUE(server.port()) << "the test game server did not start";
    // As the scripts do, the leader of its group ends what it started on
    // SIGTERM; its child says when it runs its program, and no longer the
    // shell's own handlers, which would take the signal and drop it.
    BackgroundProcess group("/bin/sh",
                            {"-c", "trap 'kill $!; exit 143' TERM; sh -c 'echo started; exec sleep 600' & wait"}, env,
                            BackgroundProcess::Group::own);
    ASSERT_TRUE(group.wait_until([&] { return group.out() == "started\n"; })) << group.out() << group.err();
    BackgroundProcess sleeper("/bin/sleep", {"600"}, env);
    testing::TempDir folder;
    folder.write("kept.txt", "a file of the test");
    testing::CapturedStderr captured;
    std::cerr << "captured\n";
    std::cout << "ready group=" << group.pid() << " tmpdir=" << std::getenv("TMPDIR") << std::endl;
    std::this_thread::sleep_for(std::chrono::seconds(120));
    ADD_FAILURE() << "not ended within two minutes";
}

}  // namespace
}  // namespace zorv_client
