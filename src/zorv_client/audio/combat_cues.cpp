/*
 * Maps combat events and the own aircraft's weapon use to mixer commands; nothing is sent here,
 * the caller gets a command or none. Where loudness depends on distance, it falls by decibels or,
 * for another aircraft's crash, along a curve that reaches silence. The falling-bomb sound has its
 * own channel: a release replaces what plays there and an impact stops it.
 */
#include "zorv_client/audio/combat_cues.hpp"

#include <algorithm>
#include <cmath>

#include "zorv_client/audio/sound_keys.hpp"

namespace zorv_client::audio {

namespace {

std::string key(std::string_view k) { return std::string(k); }

// A crash far away: full level within 30 m, silent at 210 m and beyond.
float remote_crash_gain(std::uint32_t distance) {
    if (distance > 210000) return 0.0f;
    if (distance <= 30000) return 0.95f;
    // At 120 m the share is 90000 / 180000 = 0.5 and the gain 0.95 * 0.25 = 0.2375. The check for
    // more than 210000 keeps this unsigned subtraction from wrapping.
    const float share = std::min(1.0f, static_cast<float>(210000 - distance) / 180000.0f);
    return 0.95f * share * share;
}

}  // namespace

const std::string& ImpactVariantSelector::next() {
    // The remainder needs at least one variant. With three, the stored index runs 0, 1, 2, 0 and
    // so stays below the size.
    const std::size_t index = next_index_ % variants_.size();
    next_index_ = index + 1 == variants_.size() ? 0 : index + 1;
    return variants_[index];
}

float distance_gain(float base, std::uint32_t distance, std::uint32_t divisor) {
    // The divisor must not be zero. With 30, a distance of 60000 mm gives 2000 steps and a tenth
    // of the base: 0.88 becomes 0.088.
    const std::uint32_t steps = std::min<std::uint32_t>(distance / divisor, 10000);
    return base * std::pow(10.0f, -static_cast<float>(steps) / 2000.0f);
}

std::optional<AudioCommand> combat_feedback_audio_command(std::uint32_t kind, std::uint32_t value,
                                                          std::string_view impact_key) {
    using Kind = state::CombatFeedbackCueKind;
    // A number outside the enum matches no case and ends in nullopt, like the two kill kinds.
    switch (static_cast<Kind>(kind)) {
        case Kind::GroundContact:
            return PlayOnChannelIfIdle{key(keys::wheel_squeak), 0.5f, wheel_squeak_channel};
        case Kind::BombLoaded:
            return PlayOneShot{key(keys::bomb_load), 0.68f};
        case Kind::BombExplosion:
            return PlayOneShot{key(keys::bomb_explosion), distance_gain(0.88f, value, 30)};
        case Kind::StructuralCollision:
            return PlayOneShot{key(keys::collision_heavy), distance_gain(0.88f, value, 30)};
        case Kind::Hit:
            return PlayOneShot{key(impact_key), 0.66f};
        case Kind::OwnAircraftCrashed:
            return PlayOneShot{key(keys::crash_fatal), 0.95f};
        case Kind::AircraftCrashed: {
            const float gain = remote_crash_gain(value);
            // A silent voice would still occupy the crash channel and keep an audible crash from
            // starting.
            if (!(gain > 0.0f)) return std::nullopt;
            return PlayOnChannelIfIdle{key(keys::crash_fatal), gain, remote_crash_channel};
        }
        case Kind::BombRelease:
            return PlayOnChannelReplacing{key(keys::bomb_drop), distance_gain(0.72f, value, 12), bomb_fall_channel};
        case Kind::BombImpact:
            return StopChannel{bomb_fall_channel};
        case Kind::KillScored:
        case Kind::OwnAircraftKilled:
            break;
    }
    return std::nullopt;
}

AudioCommand local_gun_fire_command(bool secondary) {
    if (secondary) return PlayOnChannelReplacing{key(keys::bomb_drop), 0.72f, bomb_fall_channel};
    return PlayOneShot{key(keys::gun_fire), 0.6f};
}

AudioCommand bomb_release_side_cue_command(std::uint32_t distance) {
    return PlayOnChannelReplacing{key(keys::bomb_drop), distance_gain(0.72f, distance, 12), bomb_fall_channel};
}

AudioCommand primary_dry_fire_click_command() { return PlayOneShot{key(keys::gun_empty), 0.45f}; }

}  // namespace zorv_client::audio
