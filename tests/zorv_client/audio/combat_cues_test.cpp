// Combat feedback and weapon cues: the command of every cue kind, the gain
// laws over distance, the impact variant rotation, replay pause, and cues
// followed through the command ring into the mixer.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/zorv_client/audio/cue_fixtures.hpp"
#include "tests/zorv_client/audio/mixer_rig.hpp"
#include "zorv_client/audio/combat_cues.hpp"
#include "zorv_client/audio/sound_cues.hpp"

namespace {

using namespace zorv_client::audio;
using zorv_client::audio_test::MixerRig;
using zorv_client::audio_test::RecordingSink;

// Checks the cues at two depths. Most tests look at the commands themselves, taken straight from
// combat_feedback_audio_command or collected by a RecordingSink behind SoundCues; the last one
// sends them through a MixerRig and looks at the voices that result. gain_of and shape_of split a
// command in two, so that names and channels compare as exact text and gains compare with a
// tolerance. A command without a gain yields NAN, which the table also uses to mark rows whose
// gain is not checked.
float gain_of(const AudioCommand& c) {
    if (auto* p = std::get_if<PlayOneShot>(&c)) return p->gain;
    if (auto* p = std::get_if<PlayOnChannelReplacing>(&c)) return p->gain;
    if (auto* p = std::get_if<PlayOnChannelIfIdle>(&c)) return p->gain;
    return NAN;
}

// The command without its gain, e.g. "PlayOneShot(audio/bomb_explosion)".
std::string shape_of(const AudioCommand& c) {
    // The described text has the gain after the key, as in
    // "PlayOnChannelReplacing(audio/bomb_drop,0.720000029,BombFall)".
    std::string text = describe_command(c);
    if (std::isnan(gain_of(c))) return text;
    auto open = text.find('(');
    auto key_end = text.find(',', open);
    // The gain ends at a comma when a channel follows and at the bracket when it does not. Cutting
    // from key_end to here also removes the comma before the gain, leaving
    // "(audio/bomb_drop,BombFall)" in the example.
    auto gain_end = text.find_first_of(",)", key_end + 1);
    return text.substr(0, key_end) + text.substr(gain_end);
}

struct Cue {
    std::uint32_t kind;
    std::uint32_t value;
    const char* shape;  // null: no command
    float gain;
};

TEST(CombatFeedback, EveryKindHasItsCommandAndGainLaw) {
    // This factor is 10 to the power -0.1, about 0.794. A step is 30 units of value for kinds 2
    // and 3 (6000 / 30 = 200) and 12 for kind 9 (2400 / 12 = 200).
    const float tenth_db_down = std::pow(10.0f, -200.0f / 2000.0f);  // 200 distance steps
    // Steps are whole, so kind 2 at 29 still has full gain, and a huge value stops at a factor of
    // 1e-5. Kind 8 is full up to 30000 and silent from 210000; halfway, at 120000, it has a
    // quarter of 0.95. Kind 256 must give nothing: cut down to a byte it would become 0 and
    // squeak.
    const Cue cues[] = {
        {0, 0, "PlayOnChannelIfIdle(audio/wheel_squeak,WheelSqueak)", 0.5f},
        {1, 0, "PlayOneShot(audio/bomb_load_clunk)", 0.68f},
        {2, 0, "PlayOneShot(audio/bomb_explosion)", 0.88f},
        {2, 29, "PlayOneShot(audio/bomb_explosion)", 0.88f},
        {2, 6000, "PlayOneShot(audio/bomb_explosion)", 0.88f * tenth_db_down},
        {2, 4000000000u, "PlayOneShot(audio/bomb_explosion)", 0.88f * 1e-5f},
        {3, 6000, "PlayOneShot(audio/collision_heavy_main)", 0.88f * tenth_db_down},
        {4, 0, "PlayOneShot(audio/impact_variant_q)", 0.66f},
        {5, 100, nullptr, 0},
        {6, 0, nullptr, 0},
        {7, 0, "PlayOneShot(audio/crash_fatal_primary)", 0.95f},
        {8, 0, "PlayOnChannelIfIdle(audio/crash_fatal_primary,RemoteCrash)", 0.95f},
        {8, 30000, "PlayOnChannelIfIdle(audio/crash_fatal_primary,RemoteCrash)", 0.95f},
        {8, 120000, "PlayOnChannelIfIdle(audio/crash_fatal_primary,RemoteCrash)", 0.2375f},
        {8, 210000, nullptr, 0},
        {8, 210001, nullptr, 0},
        {9, 0, "PlayOnChannelReplacing(audio/bomb_drop,BombFall)", 0.72f},
        {9, 2400, "PlayOnChannelReplacing(audio/bomb_drop,BombFall)", 0.72f * tenth_db_down},
        {10, 5000, "StopChannel(BombFall)", NAN},
        {11, 0, nullptr, 0},
        {255, 0, nullptr, 0},
        {256, 0, nullptr, 0},
    };
    for (const auto& c : cues) {
        // The variant key is passed in and comes back in the command for kind 4; the other kinds
        // use fixed keys.
        auto command = combat_feedback_audio_command(c.kind, c.value, "audio/impact_variant_q");
        const std::string label = std::to_string(c.kind) + " at " + std::to_string(c.value);
        if (c.shape == nullptr) {
            EXPECT_FALSE(command.has_value()) << label;
            continue;
        }
        ASSERT_TRUE(command.has_value()) << label;
        EXPECT_EQ(shape_of(*command), c.shape) << label;
        if (!std::isnan(c.gain)) {
            // The tolerance is relative to the expected gain, so the faintest row, about
            // 0.0000088, is checked as strictly as the loud ones.
            EXPECT_NEAR(gain_of(*command), c.gain, c.gain * 1e-6f) << label;
        }
    }
}

TEST(WeaponCues, GunsBombsAndTheDryClick) {
    RecordingSink sink;
    SoundCues cues({"audio/impact_variant_a"});
    cues.play_local_gun_fire(false, sink);
    // The flag selects the sound: false gives the gun shot and true the bomb drop, which is why
    // the expected list holds two bomb commands in a row.
    cues.play_local_gun_fire(true, sink);
    cues.play_bomb_release_side_cue(0, sink);
    cues.play_primary_dry_fire_click(sink);
    // The long decimals are the nearest floats to 0.6, 0.72 and 0.45 written out. take() also
    // empties the sink, so the command checked next is at index 0.
    EXPECT_EQ(sink.take(), (std::vector<std::string>{"PlayOneShot(audio/gun_fire_primary,0.600000024)",
                                                     "PlayOnChannelReplacing(audio/bomb_drop,0.720000029,BombFall)",
                                                     "PlayOnChannelReplacing(audio/bomb_drop,0.720000029,BombFall)",
                                                     "PlayOneShot(audio/gun_fire_empty,0.449999988)"}));
    cues.play_bomb_release_side_cue(2400, sink);
    EXPECT_NEAR(gain_of(sink.commands.at(0)), 0.72f * std::pow(10.0f, -0.1f), 1e-6f);
}

TEST(ImpactVariants, HitsTakeTheVariantsInTurn) {
    RecordingSink sink;
    SoundCues cues({"audio/impact_variant_a", "audio/impact_variant_b", "audio/impact_variant_c"});
    // Five hits among seven cues: kinds 2 and 1 in between must not advance the rotation, and the
    // fourth hit wraps round to the first variant.
    for (std::uint32_t kind : {4, 4, 2, 4, 4, 1, 4})
        cues.play_combat_feedback(kind, 0, sink);
    std::vector<std::string> hits;
    // "audio/impact_variant_" is 21 characters long, so substr(21) leaves just the variant letter.
    for (const auto& c : sink.commands)
        if (auto* shot = std::get_if<PlayOneShot>(&c); shot && shot->key.starts_with("audio/impact_variant_"))
            hits.push_back(shot->key.substr(21));
    EXPECT_EQ(hits, (std::vector<std::string>{"a", "b", "c", "a", "b"})) << "other kinds leave the turn alone";

    ImpactVariantSelector single({"audio/impact_variant_a"});
    EXPECT_EQ(single.next(), "audio/impact_variant_a");
    EXPECT_EQ(single.next(), "audio/impact_variant_a");
    // With a single variant the index wraps to 0 after each call.
    EXPECT_EQ(single.next_index(), 0u);
}

TEST(ReplayPause, SentOnlyWhenItChanges) {
    RecordingSink sink;
    SoundCues cues({"audio/impact_variant_a"});
    // Cues start out unpaused, so the first false sends nothing, and repeats are dropped: five
    // calls give two commands.
    for (bool paused : {false, true, true, false, false}) cues.set_replay_paused(paused, sink);
    EXPECT_EQ(sink.take(), (std::vector<std::string>{"SetPaused(true)", "SetPaused(false)"}));
}

TEST(CuesInTheMixer, BombFallReplacesAndLandsSquealsDoNotStack) {
    // At 20,000 samples the sounds outlast the three runs of 1024, so a voice that disappears was
    // replaced or stopped and did not simply end.
    MixerRig rig({{"audio/bomb_drop", std::vector<float>(20000, 0.1f)},
                  {"audio/wheel_squeak", std::vector<float>(20000, 0.1f)},
                  {"audio/crash_fatal_primary", std::vector<float>(20000, 0.1f)}});
    SoundCues cues({"audio/impact_variant_a"});
    cues.play_combat_feedback(9, 1000, *rig.sender);
    cues.play_combat_feedback(9, 500, *rig.sender);
    cues.play_combat_feedback(0, 0, *rig.sender);
    cues.play_combat_feedback(8, 50000, *rig.sender);
    rig.run(1024);
    ASSERT_EQ(rig.voices().size(), 3u);
    // The second bomb, at 500, is 41 whole steps of 12 away, giving about 0.687; the first, at
    // 1000, would have been 83 steps and quieter.
    EXPECT_NEAR(rig.voices()[0].gain, 0.72f * std::pow(10.0f, -41.0f / 2000.0f), 1e-6f) << "the second bomb replaced the first";

    cues.play_combat_feedback(0, 0, *rig.sender);
    // At distance 0 this crash would be louder than the one playing at 50000, yet it does not
    // displace it, because the command plays only on an idle channel.
    cues.play_combat_feedback(8, 0, *rig.sender);
    rig.run(1024);
    EXPECT_EQ(rig.voices().size(), 3u) << "a squeak or a remote crash while one plays is dropped";

    cues.play_combat_feedback(10, 0, *rig.sender);
    rig.run(1024);
    ASSERT_EQ(rig.voices().size(), 2u);
    EXPECT_FALSE(rig.voices()[0].on(bomb_fall_channel));
}

}  // namespace
