// The demo replay committed under bundles/ is what the recorder writes, and
// it loads and plays over the development bundle.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "support/run_process.hpp"
#include "support/source_tree.hpp"
#include "support/temp_dir.hpp"
#include "zorv_assets/manifest.hpp"
#include "zorv_assets/release_provenance.hpp"
#include "zorv_client/replay/playback.hpp"

namespace zorv_client::replay {
namespace {

namespace fs = std::filesystem;
using zorv_client::testing::demo_replay;
using zorv_client::testing::demo_replay_dir;
using zorv_client::testing::runtime_bundle;
using zorv_client::testing::runtime_bundle_dir;
using zorv_client::testing::TempDir;

// Reads each regular file below root into a map from relative path to content. Paths use forward
// slashes on every platform and the map sorts them, so two trees can be compared directly. Empty
// directories leave no trace, and a missing root makes the iterator throw.
std::map<std::string, std::string> files_under(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).generic_string()] = zorv_client::testing::read_file(entry.path());
    return files;
}

TEST(DemoReplay, IsExactlyWhatTheRecorderWrites) {
    TempDir dir;
    const auto result = zorv_client::testing::run_process(
        ZORV_DEMO_REPLAY_PATH,
        {.args = {"--bundle-root", runtime_bundle, "--out", (dir / "demo").string()}, .env = {}});
    // Has to stop the test on failure, since without the output directory files_under would throw
    // and hide the recorder's error text.
    ASSERT_EQ(result.status, 0) << result.err;
    const auto written = files_under(dir / "demo");
    const auto committed = files_under(demo_replay_dir);
    std::vector<std::string> names, committed_names;
    for (const auto& [name, bytes] : written) names.push_back(name);
    for (const auto& [name, bytes] : committed) committed_names.push_back(name);
    // Comparing the names first, as a fatal check, guarantees that committed.at(name) below finds
    // an entry for each written file.
    ASSERT_EQ(names, committed_names) << "regenerate with: demo_replay (from the repository root)";
    // Contents are compared as a bool so that a mismatch names the file and doesn't print its
    // bytes.
    for (const auto& [name, bytes] : written)
        EXPECT_TRUE(bytes == committed.at(name)) << name << " differs; regenerate with: demo_replay";
}

// The bundle path lies in a fresh temporary directory and doesn't exist. Besides the exit status
// and the message prefix, the test requires that a failed run leaves no output directory behind.
TEST(DemoReplay, RecorderReportsABadBundle) {
    TempDir dir;
    const auto result = zorv_client::testing::run_process(
        ZORV_DEMO_REPLAY_PATH, {.args = {"--bundle-root", (dir / "none").string(), "--out", (dir / "demo").string()}, .env = {}});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.starts_with("demo_replay: ")) << result.err;
    EXPECT_FALSE(fs::exists(dir / "demo"));
}

TEST(DemoReplay, LoadsOverTheDevelopmentBundleAndPlaysTheSortie) {
    const zorv_assets::AssetBundleLocator bundle(runtime_bundle_dir);
    // The empty map keeps variables set on the machine from influencing the load.
    auto playback = ReplayPlayback::load(demo_replay, bundle, Environment::from_map({}));
    ASSERT_TRUE(playback) << playback.error().message();
    EXPECT_EQ(playback->bundle().manifest.world.content_bundle_id, zorv_assets::load_manifest(bundle)->bundle_id);
    // It names the bundle by its payload hash too, so it loads without a warning.
    EXPECT_EQ(playback->bundle().manifest.world.content_bundle_hash, zorv_assets::compute_bundle_payload_sha256_hex(bundle));
    EXPECT_TRUE(playback->bundle().warnings.empty());
    EXPECT_EQ(playback->bundle().focus_aircraft_ids, (std::vector<std::string>{"a1", "a2"}));

    state::ClientState state("viewer", "demo", runtime_bundle_dir);
    const assets::ClientRenderAssets terrain;
    // activate already returns the opening reports, so their number is kept and added to those
    // from the loop for the total checked at the end.
    const std::size_t activated = playback->activate(state).size();
    EXPECT_EQ(state.notice, "replay loaded Skarnveil demo sortie tick 1 focus a1");
    std::size_t shots = 0, bombs = 0, frames = 0;
    // Steps by a fixed 250 ms without a real clock, so the run is repeatable and doesn't wait. The
    // loop relies on playing() turning false at the end of the replay.
    while (playback->playing()) {
        const auto advance = playback->advance_for_frame(std::chrono::milliseconds(250), state, terrain);
        frames += advance.reports.size();
        shots += std::ranges::count(advance.fired_weapons, zorv_protocol::CombatWeaponKind::primary);
        bombs += std::ranges::count(advance.fired_weapons, zorv_protocol::CombatWeaponKind::secondary);
    }
    EXPECT_EQ(playback->current_tick(), 4800u);
    // Reports from activation and from the loop must add up to the number of recorded frames, so a
    // frame dropped or delivered twice at a step boundary would show up here.
    EXPECT_EQ(activated + frames, playback->bundle().frames.size());
    // Only a lower bound for primary fire, whereas the single secondary shot must be reported
    // exactly once.
    EXPECT_GT(shots, 50u);
    EXPECT_EQ(bombs, 1u);
}

}  // namespace
}  // namespace zorv_client::replay
