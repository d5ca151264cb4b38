// The sample keys the sound cues play. Every one must be an audio sample of
// the asset bundle; impact variants are any further keys with the variant
// prefix.
#pragma once

#include <array>
#include <string_view>

namespace zorv_client::audio::keys {

inline constexpr std::string_view engine_loop = "audio/engine_loop_primary";
inline constexpr std::string_view engine_start = "audio/engine_start_followthrough";
inline constexpr std::string_view gun_fire = "audio/gun_fire_primary";
inline constexpr std::string_view gun_empty = "audio/gun_fire_empty";
inline constexpr std::string_view bomb_load = "audio/bomb_load_clunk";
inline constexpr std::string_view bomb_drop = "audio/bomb_drop";
inline constexpr std::string_view bomb_explosion = "audio/bomb_explosion";
inline constexpr std::string_view collision_heavy = "audio/collision_heavy_main";
inline constexpr std::string_view impact_variant_a = "audio/impact_variant_a";
inline constexpr std::string_view crash_fatal = "audio/crash_fatal_primary";
inline constexpr std::string_view wheel_squeak = "audio/wheel_squeak";

inline constexpr std::string_view impact_variant_prefix = "audio/impact_variant_";

// In the order they are checked.
inline constexpr std::array<std::string_view, 11> required = {
    engine_loop, engine_start, gun_fire,        gun_empty,        bomb_load,   bomb_drop,
    bomb_explosion, collision_heavy, impact_variant_a, crash_fatal, wheel_squeak};

}  // namespace zorv_client::audio::keys
