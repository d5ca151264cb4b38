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
// How long the client may take to draw its first frame or end.
constexpr auto draw_limit = kSanitized ? 120s : 30s;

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

    TempDir home_, dumps_;
};

// A keyframe of 256 aircraft, then 200,000 events frames of the next tick,
// each of which copies every aircraft when it is played: once all applied
// before the first frame was drawn (two minutes and more), with a quit read
// only after them.
TEST_F(HostileReplayRun, AnEventsPileIsDrawnWhileItPlaysAndASignalEndsTheRunWithinTwoSeconds) {
    const auto quit_limit = kSanitized ? 10s : 2s;
    TempDir bundle;
    auto client = play(write_events_pile(bundle.path(), 256, 200'000), 3);
    ASSERT_TRUE(client->wait_until([&] { return drew_a_frame(*client); }, draw_limit))
        << client->diagnosis();
    ASSERT_FALSE(client->exited()) << client->err();

    const auto [status, took] = client->end_with(SIGTERM, 60s);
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
         [](const fs::path& folder) { return write_chunk_spellings(folder); },
         "duplicate replay chunk record " + chunk_spelling(1, chunk_spellings_depth)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        auto client = play(c.write(folder.path()), 1);
        if (!client->wait_until([&] { return drew_a_frame(*client) || client->exited(); }, draw_limit)) {
            ADD_FAILURE() << "no frame and no end in time\n" << client->diagnosis();
            continue;
        }
        if (!c.load_error.empty()) {
            EXPECT_EQ(client->wait(), 1);
            EXPECT_NE(client->err().find("zorv_client: replay load error: " + c.load_error + "\n"), std::string::npos)
                << client->err();
            continue;
        }
        EXPECT_TRUE(drew_a_frame(*client)) << client->err();
        client->signal(SIGTERM);
        EXPECT_EQ(client->wait(), 0) << client->err();
    }
}

}  // namespace
}  // namespace zorv_client::replay
