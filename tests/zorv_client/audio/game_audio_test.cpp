// GameAudio on a playback device the test drives: every reason to stay
// disabled, the development bundle's sounds, and cues heard in the
// rendered output.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/zorv_client/audio/cue_fixtures.hpp"
#include "tests/zorv_client/audio/sound_bundle.hpp"
#include "zorv_client/audio/game_audio.hpp"
#include "zorv_client/audio/sample_loading.hpp"

namespace {

using namespace zorv_client::audio;
using namespace zorv_client::playback;
using zorv_client::audio_test::mono_wav;
using zorv_client::audio_test::Plane;
using zorv_client::audio_test::SoundBundle;

// Runs GameAudio against a fake output that opens fake devices and notes what happens to them.
// FakeOutput owns the log, and each FakeDevice writes to it when it is started or destroyed. Once
// a renderer has been logged, render() pulls samples from it as a device thread would, so tests
// can compare the output with the decoded sounds. Calling render() needs a started device, because
// it follows the logged pointer without a check.
struct DeviceLog {
    std::optional<PlaybackRequest> request;
    AudioRenderer* renderer = nullptr;
    bool closed = false;
};

class FakeDevice final : public PlaybackDevice {
public:
    FakeDevice(DeviceLog& log, PlaybackFormat format) : log_(log), format_(format) {}
    ~FakeDevice() override { log_.closed = true; }
    PlaybackFormat format() const override { return format_; }
    void start(AudioRenderer& renderer) override { log_.renderer = &renderer; }

private:
    // Refers to the log inside FakeOutput, and the destructor still writes to it. An output must
    // therefore outlive the GameAudio opened on it, which is why the tests declare the output
    // first.
    DeviceLog& log_;
    PlaybackFormat format_;
};

class FakeOutput final : public AudioOutput {
public:
    explicit FakeOutput(PlaybackFormat format, std::optional<std::string> error = std::nullopt)
        : format_(format), error_(std::move(error)) {}
    std::expected<std::unique_ptr<PlaybackDevice>, std::string> open_playback(const PlaybackRequest& request) override {
        // Noted before the error is returned, so a refused open still counts as asked.
        log.request = request;
        if (error_) return std::unexpected(*error_);
        return std::make_unique<FakeDevice>(log, format_);
    }
    // `frames` samples of output, rendered in device buffers.
    std::vector<float> render(std::size_t frames) {
        std::vector<float> out(frames);
        // The last buffer is shorter when frames is not a multiple of 1024: 2500 frames are
        // rendered as 1024, 1024 and 452.
        for (std::size_t at = 0; at < frames; at += 1024)
            log.renderer->render(std::span<float>(out).subspan(at, std::min<std::size_t>(1024, frames - at)));
        return out;
    }
    DeviceLog log;

private:
    PlaybackFormat format_;
    std::optional<std::string> error_;
};

const zorv_assets::AssetBundleLocator development_bundle{std::filesystem::path(ZORV_SOURCE_DIR "/bundles/runtime")};

TEST(GameAudio, StaysDisabledWithItsReason) {
    SoundBundle good;
    good.required();
    const auto good_bundle = good.write();
    SoundBundle broken;
    // This sound comes on top of the required ones, so the case shows that a single file that
    // cannot be decoded turns all audio off. Its last format value, 8, is the bit depth named in
    // the expected reason.
    broken.required().sound("audio/zz_broken", "sounds/broken.wav",
                            sound_generator::encode_riff_wave({{"fmt ", sound_generator::fmt_body(1, 1, 8000, 1, 8)}}));
    const auto broken_bundle = broken.write();
    SoundBundle incomplete;
    incomplete.required({keys::wheel_squeak});
    const auto incomplete_bundle = incomplete.write();

    struct Case {
        const char* what;
        const zorv_assets::AssetBundleLocator& bundle;
        FakeOutput output;
        std::string reason;
        bool device_asked;
        bool device_opened;
    };
    // The cases follow the order of the checks: required samples present, device opened, device
    // format accepted, samples decoded. Decoding comes last because it needs the device's rate, so
    // the broken file is found only after a device has been opened, while a missing sample is
    // found before one is asked for.
    Case cases[] = {
        {"missing sample", incomplete_bundle, FakeOutput({44100, 1}),
         "audio bundle is missing required sample asset audio/wheel_squeak", false, false},
        {"no device", good_bundle, FakeOutput({44100, 1}, "no playback device"),
         "audio device unavailable: no playback device", true, false},
        {"stereo device", good_bundle, FakeOutput({44100, 2}),
         "failed to decode audio sample <audio-device>: unsupported playback channel count 2; expected mono", true, true},
        {"no rate", good_bundle, FakeOutput({0, 1}),
         "failed to decode audio sample <audio-device>: unsupported playback sample rate 0", true, true},
        {"broken file", broken_bundle, FakeOutput({44100, 1}),
         "failed to decode audio sample " + (broken.root() / "sounds/broken.wav").string() +
             ": unsupported WAV bit depth 8; expected 16-bit PCM",
         true, true},
    };
    for (auto& c : cases) {
        GameAudio audio = GameAudio::open(c.bundle, c.output);
        EXPECT_FALSE(audio.enabled()) << c.what;
        EXPECT_EQ(audio.disabled_reason(), c.reason) << c.what;
        EXPECT_EQ(audio.status_line(), "audio disabled: " + c.reason + "; the game plays without sound") << c.what;
        EXPECT_EQ(c.output.log.request.has_value(), c.device_asked) << c.what << ": samples are checked first";
        if (c.device_opened) {
            EXPECT_TRUE(c.output.log.closed) << c.what << ": an opened device is closed again";
            EXPECT_EQ(c.output.log.renderer, nullptr) << c.what << ": and never started";
        }
        // Every operation is a no-op.
        const auto p = Plane{.ignition = true}.record();
        audio.set_replay_paused(true);
        audio.sync_local_engine(&p);
        audio.sync_replay_focus_engine(&p);
        const zorv_protocol::AircraftSnapshot* remotes[] = {&p};
        audio.sync_remote_engines(&p, remotes);
        audio.play_local_gun_fire(true);
        audio.play_bomb_release_side_cue(0);
        audio.play_primary_dry_fire_click();
        audio.play_combat_feedback({zorv_client::state::CombatFeedbackCueKind::Hit, 0});
        // There is no cues object while audio is disabled, so a caller must check this pointer
        // before using it.
        EXPECT_EQ(audio.cues(), nullptr);
    }
    EXPECT_EQ(GameAudio::disabled("audio subsystem unavailable: no driver").status_line(),
              "audio disabled: audio subsystem unavailable: no driver; the game plays without sound");
}

TEST(GameAudio, AsksForMonoFloatAtTheMixerRateAndBufferSize) {
    FakeOutput output({44100, 1});
    GameAudio audio = GameAudio::open(development_bundle, output);
    ASSERT_TRUE(audio.enabled()) << audio.disabled_reason();
    EXPECT_EQ(audio.status_line(), "audio enabled");
    ASSERT_TRUE(output.log.request.has_value());
    // The device is asked for these values but may answer with its own rate; a later test opens
    // one at 48000.
    EXPECT_EQ(output.log.request->sample_rate, 44100);
    EXPECT_EQ(output.log.request->channels, 1);
    EXPECT_EQ(output.log.request->buffer_frames, 1024);
    EXPECT_NE(output.log.renderer, nullptr) << "playback started";
    EXPECT_EQ(audio.cues()->impact_selector().variants(),
              (std::vector<std::string>{"audio/impact_variant_a", "audio/impact_variant_b", "audio/impact_variant_c"}));
}

TEST(DevelopmentBundleSounds, EveryRequiredSoundIsThereAndShort) {
    auto entries = load_audio_sample_entries(development_bundle);
    ASSERT_TRUE(entries.has_value()) << entries.error().message();
    auto table = decode_audio_samples(*entries, 44100);
    ASSERT_TRUE(table.has_value()) << table.error().message();
    for (auto key : keys::required) {
        auto samples = table->find(key);
        // At 44100 Hz these bounds mean longer than about 23 ms and shorter than 2 s.
        EXPECT_GT(samples.size(), 1000u) << key;
        EXPECT_LT(samples.size(), 44100u * 2) << key;
        float peak = 0.0f;
        for (float s : samples) peak = std::max(peak, std::abs(s));
        EXPECT_GT(peak, 0.3f) << key << " is audible";
        // A peak of exactly 1.0 fails too, so a sound must stay below full scale before any gain
        // is applied.
        EXPECT_LT(peak, 1.0f) << key << " does not clip";
    }
}

TEST(GameAudio, CuesAreHeardInTheRenderedOutput) {
    FakeOutput output({48000, 1});  // the samples are decoded for the device's own rate
    GameAudio audio = GameAudio::open(development_bundle, output);
    ASSERT_TRUE(audio.enabled()) << audio.disabled_reason();
    // A second decoding at the same rate serves as the reference for the rendered samples.
    const auto table = decode_audio_samples(*load_audio_sample_entries(development_bundle), 48000);
    const auto click = table->find(keys::gun_empty);

    audio.play_primary_dry_fire_click();
    auto out = output.render(4096);
    // Keeps the indexing below in range and leaves a tail in which silence can be checked.
    ASSERT_LT(click.size(), out.size());
    // Exact equality holds because the click is the only voice, at its natural pitch, so each
    // output sample is one product with the gain 0.45.
    for (std::size_t i = 0; i < click.size(); ++i) ASSERT_EQ(out[i], click[i] * 0.45f) << i;
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(click.size()), out.end(),
                            [](float v) { return v == 0.0f; }));

    // A cue queued by the client state.
    const auto clunk = table->find(keys::bomb_load);
    audio.play_combat_feedback({zorv_client::state::CombatFeedbackCueKind::BombLoaded, 0});
    // Renders past the end of the clunk, so that it is over before the engine part starts and
    // cannot be mistaken for it.
    out = output.render(clunk.size() + 1024);
    for (std::size_t i = 0; i < clunk.size(); ++i) ASSERT_EQ(out[i], clunk[i] * 0.68f) << i;

    // The engine: the start sound at once, the loop after 0.3 s.
    Plane me{.ignition = true};
    me.spool = 50000;
    const auto record = me.record();
    audio.sync_local_engine(&record);
    EXPECT_TRUE(audio.cues()->engine_tracker().loop_playing());
    out = output.render(48000);
    // Sample 100 is about 2 ms in, far ahead of the loop, whose 0.3 s delay is 14400 samples at
    // this rate. What sounds here is the start sound.
    EXPECT_NE(out[100], 0.0f);

    audio.set_replay_paused(true);
    // The loop was not stopped, so the silence comes from the pause alone.
    out = output.render(2048);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
}

}  // namespace
