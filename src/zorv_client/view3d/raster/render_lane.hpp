// The scene pass that is running now: the statistics lanes of the renderer
// (not threads). The rasterisers and the blit attribute their per-lane
// counters to the current lane; drawing outside any pass counts as Other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zorv_client::view3d {

enum class RenderLane : std::uint8_t {
    Horizon = 0,
    Terrain = 1,
    Shadow = 2,
    World = 3,
    Trail = 4,
    Aircraft = 5,
    Smoke = 6,
    Projectile = 7,
    Debug = 8,
    Other = 9,
};

inline constexpr std::size_t render_lane_count = 10;

// The lower-case names of the statistics keys, by lane.
inline constexpr std::array<std::string_view, render_lane_count> render_lane_names = {
    "horizon", "terrain", "shadow", "world", "trail", "aircraft", "smoke", "projectile", "debug", "other"};

constexpr std::size_t lane_index(RenderLane lane) { return static_cast<std::size_t>(lane); }

}  // namespace zorv_client::view3d
