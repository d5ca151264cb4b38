// Weapon sounds and the one-shot feedback for combat events that the client
// state queues.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/audio/audio_command.hpp"
#include "zorv_client/state/weapons/combat_feedback.hpp"

namespace zorv_client::audio {

// Hands out the impact variants in turn: a, b, c, a, ...
class ImpactVariantSelector {
public:
    // `variants` is never empty (see impact_variant_list).
    explicit ImpactVariantSelector(std::vector<std::string> variants) : variants_(std::move(variants)) {}

    const std::string& next();
    std::size_t next_index() const { return next_index_; }
    const std::vector<std::string>& variants() const { return variants_; }

private:
    std::vector<std::string> variants_;
    std::size_t next_index_ = 0;
};

// base * 10^(-min(floor(distance / divisor), 10000) / 2000): the level falls
// by 1 dB per 100 divisors of distance, to at most 100 dB down.
float distance_gain(float base, std::uint32_t distance, std::uint32_t divisor);

// The command for one combat cue of the client state (its kind numbers;
// `value` is a distance in millimetres for the distance-dependent kinds),
// or none. `impact_key` is used by hits only.
std::optional<AudioCommand> combat_feedback_audio_command(std::uint32_t kind, std::uint32_t value,
                                                          std::string_view impact_key);

// Weapon cues of the own aircraft.
AudioCommand local_gun_fire_command(bool secondary);
AudioCommand bomb_release_side_cue_command(std::uint32_t distance);
AudioCommand primary_dry_fire_click_command();

}  // namespace zorv_client::audio
