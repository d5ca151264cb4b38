// Hostile replay bundles through the real executable on the window library's
// dummy drivers: whatever a bundle holds, the client draws its window and
// reads a quit a few times a second, and a bundle that would take minutes to
// load is refused with a load error or loads within seconds.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "hostile_bundles.hpp"
#include "support/sanitizers.hpp"
#include "support/source_tree.hpp"
#include "support/temp_dir.hpp"
#include "support/background_process.hpp"

namespace zorv_client::replay {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using zorv_client::testing::BackgroundProcess;
using zorv_client::testing::TempDir;

// An unoptimised client under the sanitizers is many times slower.
constexpr bool kSanitized = zorv_client::testing::under_memory_sanitizer;

class HostileReplayRun : public ::testing::Test {
protected:
    // The client playing the bundle at `manifest`, saving its frame number
    // `dump_after` under `dumps_`.
    std::unique_ptr<BackgroundProcess> play(const fs::path& manifest, int dump_after) {
        return std::make_unique<BackgroundProcess>(
            ZORV_CLIENT_PATH,
            std::vector<std::string>{"--replay", manifest.string(), "--bundle-root", zorv_client::testing::runtime_bundle,
                                     "--no-vsync"},
            std::map<std::string, std::string>{{"HOME", home_.path().string()},
                                               {"SDL_VIDEODRIVER", "dummy"},
                                               {"SDL_AUDIODRIVER", "dummy"},
                                               {"ZORV_FRAME_DUMP_DIR", dumps_.path().string()},
                                               {"ZORV_FRAME_DUMP_AFTER_FRAMES", std::to_string(dump_after)}});
    }

    static bool drew_a_frame(const BackgroundProcess& client) {
        return client.err().find("frame_dump wrote") != std::string::npos;
    }

    TempDir home_, bundle_, dumps_;
};

// A keyframe of 256 aircraft, then 200,000 events frames of the next tick,
// each of which copies every aircraft when it is played: once all applied
// before the first frame was drawn (two minutes and more), with a quit read
// only after them.
TEST_F(HostileReplayRun, AnEventsPileIsDrawnWhileItPlaysAndASignalEndsTheRunWithinTwoSeconds) {
    const auto quit_limit = kSanitized ? 10s : 2s;
    auto client = play(write_events_pile(bundle_.path(), 256, 200'000), 3);
    ASSERT_TRUE(client->wait_until([&] { return drew_a_frame(*client); }, kSanitized ? 120s : 30s))
        << client->diagnosis();
    ASSERT_FALSE(client->exited()) << client->err();

    const auto asked = std::chrono::steady_clock::now();
    client->signal(SIGTERM);
    const auto status = client->wait(60s);
    const auto took = std::chrono::steady_clock::now() - asked;
    ASSERT_EQ(status, 0) << client->diagnosis();
    EXPECT_LT(took, quit_limit) << std::chrono::duration<double>(took).count() << " s";
}

// Each of these once kept the client loading for half an hour and more.
TEST_F(HostileReplayRun, BundlesThatTookMinutesToLoadDrawAFrameOrEndWithALoadErrorWithinSeconds) {
    struct Case {
        const char* name;
        std::function<fs::path(const fs::path& folder)> write;
        std::string load_error;  // empty: it plays
    };
    const Case cases[] = {
        // A keyframe index naming the last of 200,000 frames 700,000 times.
        {"index pile",
         [](const fs::path& folder) { return write_index_pile(folder, index_pile_frames, index_pile_entries); }, ""},
        // One chunk file, 16 MiB of zeros after its content, listed under
        // 65,536 spellings of its path.
        {"chunk spellings",
         [](const fs::path& folder) { return write_chunk_spellings(folder, 65'536, std::size_t{16} << 20); },
         "duplicate replay chunk record " + chunk_spelling(1, 16)},
    };
    for (const Case& c : cases) {
        TempDir folder;
        auto client = play(c.write(folder.path()), 1);
        if (!client->wait_until([&] { return drew_a_frame(*client) || client->exited(); }, kSanitized ? 120s : 30s)) {
            ADD_FAILURE() << c.name << ": no frame and no end in time\n" << client->diagnosis();
            continue;
        }
        if (!c.load_error.empty()) {
            EXPECT_EQ(client->wait(), 1) << c.name;
            EXPECT_NE(client->err().find("zorv_client: replay load error: " + c.load_error + "\n"), std::string::npos)
                << c.name << "\n" << client->err();
            continue;
        }
        EXPECT_TRUE(drew_a_frame(*client)) << c.name << "\n" << client->err();
        client->signal(SIGTERM);
        EXPECT_EQ(client->wait(), 0) << c.name << "\n" << client->err();
    }
}

}  // namespace
}  // namespace zorv_client::replay
