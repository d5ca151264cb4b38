// The mixer, one buffer at a time: exact output samples of voices, loops,
// delays and fades, the channel rules of every command, the voice cap,
// pause, clipping, and the command ring between the threads.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/zorv_client/audio/mixer_rig.hpp"

namespace {

using namespace zorv_client::audio;
using zorv_client::audio_test::MixerRig;

// Drives the mixer through MixerRig and compares its output and voice list with values worked out
// by hand. Commands wait in the ring until run() calls the callback, so a test sends first and
// then runs, often for one sample just to have the commands carried out. Constant samples make the
// output equal to level times gain, which leaves delays and fades directly readable. Times in
// commands are seconds, and the checks count samples, 44100 to the second unless a rig sets
// another rate.
std::vector<float> constant(std::size_t n, float value) { return std::vector<float>(n, value); }

TEST(Mixer, AOneShotPlaysItsSamplesAtItsGainAndEnds) {
    MixerRig rig({{"s", {0.1f, 0.2f, -0.3f, 0.4f}}});
    rig.send(PlayOneShot{"s", 0.5f});
    auto out = rig.run(2048);
    // The fifth value shows that the sound stops after its last sample instead of wrapping round.
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 5),
              (std::vector<float>{0.1f * 0.5f, 0.2f * 0.5f, -0.3f * 0.5f, 0.4f * 0.5f, 0.0f}));
    EXPECT_TRUE(std::all_of(out.begin() + 4, out.end(), [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(rig.voices().empty());
}

TEST(Mixer, ALoopWaitsOutItsDelayThenFadesInLinearly) {
    MixerRig rig({{"hum", constant(30000, 0.5f)}});
    rig.send(StartLoop{"hum", 0.8f, 0.3f, 0.3f, own_engine_channel});
    // 0.3 s is 13230 samples, so this covers the delay, the fade-in and 2000 samples at the steady
    // level of 0.5 * 0.8 = 0.4.
    auto out = rig.run(13230 * 2 + 2000);
    for (std::size_t i = 0; i < 13230; ++i) ASSERT_EQ(out[i], 0.0f) << i;
    for (std::size_t j = 0; j < 13230; ++j)
        ASSERT_NEAR(out[13230 + j], 0.4f * static_cast<float>(j) / 13230.0f, 1e-6f) << j;
    for (std::size_t i = 26460; i < out.size(); ++i) ASSERT_NEAR(out[i], 0.4f, 1e-6f) << i;
}

TEST(Mixer, FadingOutEndsWaitingLoopsAtOnceAndOthersOverTheirLength) {
    MixerRig rig({{"hum", constant(30000, 0.5f)}});
    // The delay is 44100 samples, so after one buffer of 1024 the loop is still waiting.
    rig.send(StartLoop{"hum", 1.0f, 1.0f, 0.0f, own_engine_channel});
    rig.run(1024);
    rig.send(FadeOutChannel{2.0f, own_engine_channel});
    auto out = rig.run(1024);
    EXPECT_TRUE(rig.voices().empty()) << "a loop still in its delay ends instead of fading";
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));

    rig.send(StartLoop{"hum", 1.0f, 0.0f, 0.0f, own_engine_channel});
    rig.run(1024);
    rig.send(FadeOutChannel{0.01f, own_engine_channel});  // 441 samples
    rig.send(FadeOutChannel{5.0f, own_engine_channel});   // a fading voice keeps its fade
    out = rig.run(1024);
    // The fade starts at full level and counts down: sample 0 is 0.5, sample 440 is 0.5 / 441, and
    // sample 441 is silent. Had the second fade taken over, the level would hardly have moved by
    // then.
    for (std::size_t j = 0; j < 441; ++j) ASSERT_NEAR(out[j], 0.5f * (441.0f - j) / 441.0f, 1e-6f) << j;
    for (std::size_t j = 441; j < 1024; ++j) ASSERT_EQ(out[j], 0.0f) << j;
    EXPECT_TRUE(rig.voices().empty());

    rig.send(StartLoop{"hum", 1.0f, 0.0f, 0.0f, own_engine_channel});
    rig.run(1024);
    rig.send(FadeOutChannel{0.0f, own_engine_channel});
    out = rig.run(1024);
    EXPECT_EQ(out[0], 0.0f) << "a fade of 0 s ends the voice at the next sample";
    EXPECT_TRUE(rig.voices().empty());
}

TEST(Mixer, AFadeGlidesThePitchDown) {
    MixerRig rig({{"hum", constant(30000, 0.5f)}});
    rig.send(StartLoop{"hum", 1.0f, 0.0f, 0.0f, own_engine_channel});
    // Both commands are carried out in order at the start of the same buffer, so the fade covers
    // all 1024 samples rendered next.
    rig.send(FadeOutChannel{1.0f, own_engine_channel});
    rig.run(1024);
    ASSERT_EQ(rig.voices().size(), 1u);
    EXPECT_EQ(rig.voices()[0].target_rate, 0.3f);
    // 1024 steps of 0.9 / 44100 bring the rate to about 0.979, still well above its target of 0.3.
    EXPECT_NEAR(rig.voices()[0].rate, 1.0f - 1024 * 0.9f / 44100.0f, 1e-4f);
    // The field counts the samples left in the fade: 44100 - 1024 = 43076.
    EXPECT_EQ(rig.voices()[0].fade_out, 44100u - 1024u);
}

TEST(Mixer, ChannelTargetsRampGainAndRateOfLoopsOnly) {
    MixerRig rig({{"hum", constant(30000, 0.5f)}, {"shot", constant(30000, 0.1f)}});
    rig.send(StartLoop{"hum", 0.5f, 0.0f, 0.0f, remote_engine_channel(1)});
    rig.send(StartLoop{"hum", 0.5f, 0.0f, 0.0f, remote_engine_channel(2)});
    rig.send(PlayOnChannelReplacing{"shot", 0.5f, remote_engine_channel(1)});
    rig.send(StartLoop{"hum", 0.4f, 0.0f, 0.0f, remote_engine_channel(1)});  // replaces slot 1's loop only
    // New voices go to the end of the list, so the order is now slot 2's loop, the one-shot, then
    // slot 1's new loop. The indices below rely on it.
    ASSERT_EQ(rig.run(1).size(), 1u);
    ASSERT_EQ(rig.voices().size(), 3u);
    EXPECT_FALSE(rig.voices()[1].looping) << "the one-shot on slot 1 stays";
    EXPECT_EQ(rig.voices()[2].gain, 0.4f);

    rig.send(SetChannelTargets{1.0f, -2.0f, remote_engine_channel(1)});
    rig.run(1024);
    // Refers to a voice inside the mixer, so the checks read it before the next run() changes the
    // list or the ramp.
    const auto& loop = rig.voices()[2];
    EXPECT_EQ(loop.target_gain, 1.0f);
    EXPECT_EQ(loop.target_rate, 0.0f) << "negative targets count as 0";
    // Both are summed in single precision, a step a sample.
    EXPECT_NEAR(loop.gain, 0.4f + 1024.0f / 44100.0f, 1e-4f) << "gain moves 1.0 per second";
    EXPECT_NEAR(loop.rate, 1.0f - 1024.0f * 0.9f / 44100.0f, 1e-4f) << "rate moves 0.9 per second";
    EXPECT_EQ(rig.voices()[0].target_gain, 0.5f) << "slot 2 untouched";
    EXPECT_EQ(rig.voices()[1].target_gain, 0.5f) << "one-shots untouched";

    // The gain is about 0.4232 here and has 0.0132 to fall, some 583 steps, so it arrives within
    // the buffer. The exact comparison shows that it neither overshoots nor swings around the
    // target.
    rig.send(SetChannelTargets{0.41f, 1.0f, remote_engine_channel(1)});
    rig.run(1024);
    EXPECT_EQ(rig.voices()[2].gain, 0.41f) << "within one step the gain lands on its target";
}

TEST(Mixer, ChannelCommandsReplaceSkipAndStop) {
    MixerRig rig({{"squeak", constant(5000, 0.1f)}, {"bomb", constant(5000, 0.2f)}});
    rig.send(PlayOnChannelIfIdle{"squeak", 0.5f, wheel_squeak_channel});
    rig.send(PlayOnChannelIfIdle{"squeak", 0.5f, wheel_squeak_channel});
    rig.run(1);
    EXPECT_EQ(rig.voices().size(), 1u) << "the second squeak of a frame finds the channel busy";

    rig.send(PlayOnChannelReplacing{"bomb", 0.7f, bomb_fall_channel});
    // Moves the first bomb sound on by 100 samples, so that a position of 1 after the next command
    // can only belong to a fresh voice.
    rig.run(100);
    rig.send(PlayOnChannelReplacing{"bomb", 0.6f, bomb_fall_channel});
    rig.run(1);
    ASSERT_EQ(rig.voices().size(), 2u);
    EXPECT_EQ(rig.voices()[1].gain, 0.6f);
    EXPECT_EQ(rig.voices()[1].position, 1.0) << "the replacement starts from the beginning";

    rig.send(StopChannel{bomb_fall_channel});
    rig.send(PlayOneShot{"absent", 1.0f});
    rig.send(PlayOnChannelIfIdle{"absent", 1.0f, remote_crash_channel});
    rig.run(1);
    ASSERT_EQ(rig.voices().size(), 1u) << "stopped at once; keys not in the table are dropped";
    EXPECT_TRUE(rig.voices()[0].on(wheel_squeak_channel));
}

TEST(Mixer, TheThirtyThirdVoiceReplacesTheFirstOneShot) {
    struct Case {
        const char* name;
        int one_shot_at;  // -1: every voice loops
        std::size_t removed;
    };
    for (const Case& c : {Case{"all loops", -1, 0}, Case{"one one-shot", 5, 5}, Case{"all one-shots", 0, 0}}) {
        MixerRig rig({{"hum", constant(5000, 0.001f)}});
        for (int i = 0; i < 32; ++i) {
            // Gives each voice a gain of its own, which works as its label when the list is
            // compared below.
            const float gain = static_cast<float>(i + 1);
            if (c.one_shot_at == 0 || i == c.one_shot_at) rig.send(PlayOneShot{"hum", gain});
            else rig.send(StartLoop{"hum", gain, 0.0f, 0.0f, own_engine_channel});
        }
        rig.send(PlayOneShot{"hum", 100.0f});
        rig.run(1);
        ASSERT_EQ(rig.voices().size(), 32u) << c.name;
        std::vector<float> gains;
        for (const auto& v : rig.voices()) gains.push_back(v.gain);
        std::vector<float> expected;
        // Builds the expected labels with the removed one left out: for index 5 that is 1 to 5,
        // then 7 to 32, with the new voice's 100 at the end.
        for (std::size_t i = 0; i < 32; ++i)
            if (i != c.removed) expected.push_back(static_cast<float>(i + 1));
        expected.push_back(100.0f);
        EXPECT_EQ(gains, expected) << c.name;
    }
}

TEST(Mixer, PauseSilencesWithoutLosingCommandsOrPositions) {
    MixerRig rig({{"s", {0.1f, 0.2f, 0.3f, 0.4f}}});
    rig.send(SetPaused{true});
    rig.send(PlayOneShot{"s", 1.0f});
    auto out = rig.run(1024);
    EXPECT_TRUE(rig.mixer->paused());
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
    // The sound sent after the pause is already a voice, so commands are still taken while paused,
    // and its position shows that no sample was used up.
    ASSERT_EQ(rig.voices().size(), 1u);
    EXPECT_EQ(rig.voices()[0].position, 0.0);
    rig.send(SetPaused{false});
    out = rig.run(1024);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
}

TEST(Mixer, TheSumIsClippedToPlusMinusOne) {
    // The second sound lasts only 10 samples, so one buffer reaches the lower limit first and the
    // upper limit after it.
    MixerRig rig({{"up", constant(100, 0.9f)}, {"down", constant(10, -0.9f)}});
    for (int i = 0; i < 2; ++i) rig.send(PlayOneShot{"up", 1.0f});
    for (int i = 0; i < 4; ++i) rig.send(PlayOneShot{"down", 1.0f});
    auto out = rig.run(100);
    EXPECT_EQ(out[0], -1.0f);  // 1.8 - 3.6
    EXPECT_EQ(out[10], 1.0f);  // 1.8
}

TEST(Mixer, ShortLoopsWrapWithoutCrossfadeTowardIndexZero) {
    MixerRig plain({{"pair", {0.0f, 1.0f}}});
    plain.send(StartLoop{"pair", 1.0f, 0.0f, 0.0f, own_engine_channel});
    EXPECT_EQ(plain.run(5), (std::vector<float>{0.0f, 1.0f, 0.0f, 1.0f, 0.0f}));

    MixerRig slow({{"pair", {0.0f, 1.0f}}}, 2);  // at 2 Hz the rate moves 0.45 a sample
    slow.send(StartLoop{"pair", 1.0f, 0.0f, 0.0f, own_engine_channel});
    // The first step takes the rate from 1 to 0.55. The next needs only 0.05 of its 0.45, so it
    // lands on 0.5.
    slow.send(SetChannelTargets{1.0f, 0.5f, own_engine_channel});
    auto out = slow.run(6);
    // Positions 0, 1 (rate then 0.55), 1.55 (rate 0.5), 2.05 -> 0.05, 0.55, 1.05.
    EXPECT_NEAR(out[0], 0.0f, 1e-6f);
    EXPECT_NEAR(out[1], 1.0f, 1e-6f);
    // At position 1.55 the neighbours are index 1 and, past the end, index 0: 1.0 * 0.45 + 0.0 *
    // 0.55 = 0.45.
    EXPECT_NEAR(out[2], 0.45f, 1e-6f) << "index 1 interpolates toward index 0";
    EXPECT_NEAR(out[3], 0.05f, 1e-6f);
    EXPECT_NEAR(out[4], 0.55f, 1e-6f);
    EXPECT_NEAR(out[5], 0.95f, 1e-6f);
}

TEST(Mixer, LongLoopsCrossfadeTheirTailIntoTheStart) {
    std::vector<float> ramp(2000);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 2000.0f;
    MixerRig rig({{"ramp", ramp}});
    rig.send(StartLoop{"ramp", 1.0f, 0.0f, 0.0f, own_engine_channel});
    // Two full turns and one sample more, so both wraps of the loop are covered.
    auto out = rig.run(2 * 1471 + 1);
    // 529 samples of crossfade at 44,100 Hz; the loop is 2000 - 529 = 1471 long.
    EXPECT_EQ(out[0], ramp[1471]);
    const float w = 100.0f / 529.0f;
    // With w near 0.189 this is 0.05 * 0.189 + 0.7855 * 0.811, about 0.646.
    EXPECT_NEAR(out[100], ramp[100] * w + ramp[1571] * (1.0f - w), 1e-6f);
    EXPECT_EQ(out[529], ramp[529]);
    EXPECT_EQ(out[1470], ramp[1470]);
    EXPECT_EQ(out[1471], ramp[1471]) << "the next turn starts blended from the tail again";
    EXPECT_NEAR(out[1471 + 100], out[100], 1e-6f);
}

TEST(CommandRing, FullOrAbandonedRingsDropCommands) {
    MixerRig rig({{"s", {0.5f}}}, 44100, 4);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(rig.send(PlayOneShot{"s", 1.0f})) << i;
    EXPECT_FALSE(rig.send(PlayOneShot{"s", 1.0f})) << "the fifth command does not fit";
    rig.run(2);
    EXPECT_EQ(rig.voices().size(), 0u);  // four one-sample voices, played and gone
    EXPECT_TRUE(rig.send(PlayOneShot{"s", 1.0f})) << "the callback emptied the ring";
    // Destroys the callback and the receiving end it holds, while the sender in the rig lives on.
    rig.mixer.reset();
    EXPECT_FALSE(rig.send(PlayOneShot{"s", 1.0f})) << "the callback side is gone";
}

TEST(CommandRing, KeysBecomeTableIndicesOnTheSendingSide) {
    SampleTable table({{"b", {1.0f}}, {"a", {1.0f}}, {"empty", {}}});
    // Indices follow the sorted keys, not the order written above: a is 0 and b is 1.
    EXPECT_EQ(resolve_command(PlayOneShot{"b", 0.5f}, table.keys()).sample, 1u);
    // A key with no samples is treated like an absent one, so no voice is started with nothing to
    // read.
    EXPECT_EQ(resolve_command(PlayOneShot{"empty", 0.5f}, table.keys()).sample, MixerCommand::no_sample);
    auto loop = resolve_command(StartLoop{"a", 0.4f, 0.3f, 0.2f, remote_engine_channel(3)}, table.keys());
    EXPECT_EQ(loop.op, 4);
    EXPECT_EQ(loop.sample, 0u);
    EXPECT_EQ(loop.channel, remote_engine_channel(3));
    EXPECT_EQ(loop.delay, 0.3f);
    EXPECT_EQ(loop.fade_in, 0.2f);
}

TEST(Mixer, NonFiniteGainsAndRatesCountAsZero) {
    MixerRig rig({{"hum", constant(3000, 0.5f)}});
    rig.send(StartLoop{"hum", NAN, INFINITY, NAN, own_engine_channel});
    rig.send(SetChannelTargets{INFINITY, NAN, own_engine_channel});
    auto out = rig.run(2048);
    // NaN compares unequal to 0, so this catches a NaN in the output as well as sound.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
    ASSERT_EQ(rig.voices().size(), 1u);
    // The rate is added to the position at each sample, so a NaN rate would spoil it for good, and
    // the position decides which sample is read.
    EXPECT_TRUE(std::isfinite(rig.voices()[0].position));
}

}  // namespace
