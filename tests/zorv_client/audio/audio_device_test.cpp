// The sound front end on SDL's real playback device, through a probe
// process: the status line it prints for the drivers, and the samples SDL's
// disk driver writes for a cue. The real client where no sound card
// answers: one line of its own, none of the sound library's.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include "tests/support/background_process.hpp"
#include "tests/support/run_process.hpp"
#include "tests/support/text_lines.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/zorv_client/audio/sound_bundle.hpp"
#include "zorv_client/audio/sample_loading.hpp"

namespace {

using zorv_client::testing::ProcessOptions;
using zorv_client::testing::run_process;
using zorv_client::testing::TempDir;

const std::string development_bundle = ZORV_SOURCE_DIR "/bundles/runtime";

TEST(AudioDevice, StatusLineForEachDriver) {
    zorv_client::audio_test::SoundBundle incomplete;
    incomplete.required({zorv_client::audio::keys::wheel_squeak}).write();
    struct Case {
        const char* driver;
        std::string bundle;
        std::string line;
    };
    const Case cases[] = {
        {"dummy", development_bundle, "audio enabled\n"},
        {"no-such-driver", development_bundle, "audio disabled: audio subsystem unavailable: "},
        {"dummy", incomplete.root().string(),
         "audio disabled: audio bundle is missing required sample asset audio/wheel_squeak; the game plays without "
         "sound\n"},
    };
    for (const auto& c : cases) {
        auto result = run_process(ZORV_AUDIO_PROBE_PATH, ProcessOptions{{c.bundle}, {{"SDL_AUDIODRIVER", c.driver}}});
        EXPECT_EQ(result.status, 0) << c.driver << ": " << result.err;
        EXPECT_TRUE(result.out.starts_with(c.line)) << c.driver << ": " << result.out;
        EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << result.out;
    }
}

// SDL's alsa driver where no sound card answers (as on a build machine):
// the ALSA library would write its complaints on standard error, eight
// lines of them. The client says once, in its audio summary, that the game
// plays without sound and why, the library's first complaint among it, and
// standard error holds none of the library's lines.
TEST(AudioDevice, WithoutASoundCardTheClientSaysSoOnceAndTheSoundLibraryNothing) {
    TempDir home;
    zorv_client::testing::BackgroundProcess client(
        ZORV_CLIENT_PATH,
        {"--replay", ZORV_SOURCE_DIR "/bundles/demo_replay/manifest.json", "--bundle-root", development_bundle,
         "--no-vsync"},
        {{"HOME", home.path().string()},
         {"SDL_VIDEODRIVER", "dummy"},
         {"SDL_AUDIODRIVER", "alsa"},
         {"ZORV_INPUT_LOG", "off"}});
    // The summary comes before the window opens; once the window is there
    // (its renderer named), the device's opening is over.
    const bool started = client.wait_until(
        [&] { return client.out().find("\nrenderer_backend_selected=") != std::string::npos; },
        std::chrono::seconds(120));
    client.signal(SIGTERM);
    EXPECT_EQ(client.wait(std::chrono::seconds(60)), 0) << client.err();
    ASSERT_TRUE(started) << client.out() << client.err();

    const auto summary = zorv_client::testing::starting_with(client.out(), "audio_summary=");
    ASSERT_EQ(summary.size(), 1u) << client.out();
    if (summary[0] == "audio_summary=audio enabled") GTEST_SKIP() << "a sound card answers on this machine";
    EXPECT_TRUE(summary[0].starts_with("audio_summary=audio disabled: ") &&
                summary[0].ends_with("; the game plays without sound"))
        << summary[0];
    EXPECT_TRUE(zorv_client::testing::starting_with(client.err(), "ALSA lib ").empty()) << client.err();
}

TEST(AudioDevice, TheDiskDriverWritesTheMixedCue) {
    TempDir dir;
    const auto file = dir / "out.raw";
    const std::size_t buffer_bytes = 1024 * sizeof(float);
    auto result = run_process(ZORV_AUDIO_PROBE_PATH,
                              ProcessOptions{{development_bundle, "--dry-fire-click", file.string(),
                                              std::to_string(24 * buffer_bytes)},
                                             {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", file.string()}}});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "audio enabled\n");

    const std::string raw = zorv_client::testing::read_file(file);
    ASSERT_GE(raw.size(), 24 * buffer_bytes);
    ASSERT_EQ(raw.size() % buffer_bytes, 0u) << "whole buffers of 1,024 mono floats";
    std::vector<float> written(raw.size() / sizeof(float));
    std::memcpy(written.data(), raw.data(), raw.size());

    auto table = zorv_client::audio::decode_audio_samples(
        *zorv_client::audio::load_audio_sample_entries(zorv_assets::AssetBundleLocator(development_bundle)), 44100);
    ASSERT_TRUE(table.has_value());
    const auto click = table->find(zorv_client::audio::keys::gun_empty);
    const auto sounding = [](float v) { return v != 0.0f; };
    const auto first_written = std::find_if(written.begin(), written.end(), sounding) - written.begin();
    const auto first_in_click = std::find_if(click.begin(), click.end(), sounding) - click.begin();
    const auto start = static_cast<std::size_t>(first_written - first_in_click);
    ASSERT_EQ(start % 1024, 0u) << "the cue starts with a buffer";
    ASSERT_LE(start + click.size(), written.size());
    for (std::size_t i = 0; i < click.size(); ++i) ASSERT_EQ(written[start + i], click[i] * 0.45f) << i;
    EXPECT_TRUE(std::all_of(written.begin() + static_cast<std::ptrdiff_t>(start + click.size()), written.end(),
                            [](float v) { return v == 0.0f; }));
}

}  // namespace
