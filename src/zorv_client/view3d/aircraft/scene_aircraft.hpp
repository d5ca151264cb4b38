// The frame's list of aircraft to draw: every aircraft of the session as
// presented this frame, with its tint by side and state and its squared
// distance to the camera, farthest first. The shadows, trails, meshes and
// nameplates all walk it in this order. Also the ordered pixel lists of the
// cockpit's glass-crack splats.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "zorv_client/state/model/aircraft_sides.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/view3d/raster/camera.hpp"

namespace zorv_client::view3d {

struct SceneAircraftEntry {
    const zorv_protocol::AircraftSnapshot* aircraft = nullptr;  // the presented record, borrowed for the frame
    std::uint32_t tint = 0;                                     // RGBA bytes (0xAABBGGRR)
    float distance_sq = 0;                                      // mm^2 from the camera position
};

// Tints, RGBA bytes.
inline constexpr std::uint32_t tint_own = 0xFF8CE664u;
inline constexpr std::uint32_t tint_fatal = 0xFF488CFFu;
inline constexpr std::uint32_t tint_side_a = 0xFF5C5CF4u;
inline constexpr std::uint32_t tint_side_b = 0xFF40362Eu;
inline constexpr std::uint32_t tint_other_side = 0xFFF0AA78u;
inline constexpr std::uint32_t tint_no_side = 0xFFAEA6A0u;

// The tint of a presented record: own aircraft, then fatal, then by the
// side `sides` gives it.
std::uint32_t scene_aircraft_tint(const state::AircraftSides& sides, const zorv_protocol::AircraftSnapshot& presented,
                                  const std::string* own_aircraft_id);

// Fills `out` (emptied first; its storage is kept) with the aircraft of the
// map in id order, leaving out the viewed aircraft (the own one, or the one
// a replay follows) in the cockpit view unless the cockpit debug marker is
// on, then sorted stably farthest first. `sides` is rebuilt from the
// client's roster for the tints (its storage is kept too).
void build_scene_aircraft_list(std::vector<SceneAircraftEntry>& out, state::AircraftSides& sides,
                               const state::ClientState& client, const std::string* own_aircraft_id,
                               std::uint8_t camera_mode, bool pov_camera_debug, const Camera& camera);

struct ColoredPixel {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t colour = 0;  // RGBA bytes
    friend bool operator==(const ColoredPixel&, const ColoredPixel&) = default;
};
struct PixelPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const PixelPosition&, const PixelPosition&) = default;
    friend auto operator<=>(const PixelPosition&, const PixelPosition&) = default;
};

// A splat's pixels with their colours and its outline pixels.
using ColoredPixelMap = std::map<PixelPosition, std::uint32_t>;
using PixelSet = std::set<PixelPosition>;

// Each entry clamped to [-2^30, 2^30 - 1] on both axes, then ordered row by
// row, left to right (stable).
std::vector<ColoredPixel> collect_colored_pixels(ColoredPixelMap pixels);
std::vector<PixelPosition> collect_pixels(PixelSet pixels);

}  // namespace zorv_client::view3d
