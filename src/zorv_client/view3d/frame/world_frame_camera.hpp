// The camera of a 3D frame: which world is drawn (and so the focal lengths,
// the gunsight's range limits and the legend's title), the smooth move of
// the camera when the camera mode changes, the clearance above the ground
// and the fixed debug camera of ZORV_DEBUG_CAMERA.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "zorv_client/view3d/cockpit/lead_assist.hpp"
#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"

namespace zorv_assets {
struct CanonicalWorld;
}
namespace zorv_client::assets {
struct ClientRenderAssets;
struct LoadedRiverNetwork;
}  // namespace zorv_client::assets
namespace zorv_client::state {
class ClientState;
}

namespace zorv_client::view3d {

inline constexpr std::string_view legend_title_auth_world = "3D AUTH WORLD";
inline constexpr std::string_view legend_title_bundle_world = "3D BUNDLE WORLD";
inline constexpr std::string_view legend_title_fallback = "3D FALLBACK";

// What the frame draws the world with.
struct WorldChoice {
    // The loaded world, or none for the fallback view.
    const zorv_assets::CanonicalWorld* world = nullptr;
    const assets::LoadedRiverNetwork* rivers = nullptr;
    float focal_x = 0;
    float focal_y = 0;
    // sticky: the target range limit; normal: 0.9 of it.
    ReticleRangeLimits limits;
    std::string_view legend_title = legend_title_fallback;
};

// The loaded world is drawn when the session's world has terrain enabled
// and names the loaded world's id; otherwise the fallback view, with fixed
// focal lengths and a 360 m target range.
WorldChoice choose_world(const state::ClientState& client, const assets::ClientRenderAssets& assets,
                         const ViewportRect& viewport);

// The focal lengths of a viewport: the world's projection scale (350 by 317
// without a world) per 640 x 480 pixels.
float world_focal_x(const zorv_assets::CanonicalWorld* world, const ViewportRect& viewport);
float world_focal_y(const zorv_assets::CanonicalWorld* world, const ViewportRect& viewport);

inline constexpr std::chrono::nanoseconds camera_transition_duration{728'000'000};
// The eased progress from which a move into the cockpit shows the cockpit.
inline constexpr float cockpit_layers_progress = 0.82f;

// Kept by the frame loop between frames.
struct CameraTransitionState {
    // Present while a transition runs.
    std::optional<std::chrono::nanoseconds> elapsed;
    std::chrono::nanoseconds duration{0};
    CameraPose from_pose;
    std::uint8_t from_mode = 0;
    // The pose drawn in the previous frame.
    std::optional<CameraPose> last_pose;
    // The camera mode seen in the previous frame.
    std::uint8_t current_mode = 0;
    friend bool operator==(const CameraTransitionState&, const CameraTransitionState&) = default;
};

struct FrameCameraChoice {
    CameraPose pose;
    // The mode whose layers the frame draws: the requested one, except
    // early in a move into the cockpit.
    std::uint8_t effective_mode = 0;
};

// The pose of this frame from the target pose of the requested mode. With
// a transition state: a mode change starts a 728 ms eased move from the
// pose drawn last; outside the cockpit (and outside a move out of it) the
// camera stays 8 m above the ground; the pose is remembered. Without one
// the target pose and the requested mode are used as they are.
FrameCameraChoice choose_frame_camera(CameraTransitionState* transition, const CameraPose& target,
                                      std::uint8_t camera_mode, std::chrono::nanoseconds frame_delta,
                                      const zorv_assets::CanonicalWorld* world);

// The eased progress e = s^2 (3 - 2 s) of s = elapsed / duration in f32
// seconds, at most 1 (1 for a zero duration).
float camera_transition_progress(std::chrono::nanoseconds elapsed, std::chrono::nanoseconds duration);

// The fixed camera of ZORV_DEBUG_CAMERA: "eye=x,y,z;target=x,y,z".
struct DebugCameraPoints {
    Vec3 eye;
    Vec3 target;
    friend bool operator==(const DebugCameraPoints&, const DebugCameraPoints&) = default;
};

// Parts separated by ';', each "key=value" with the key eye or target
// (blanks around parts, keys and numbers allowed). A part without '=' (an
// empty one too) or with another key rejects the whole text; a value that
// is not three numbers unsets its point; a later part replaces an earlier
// one. None unless both points are set and more than 1 mm apart.
std::optional<DebugCameraPoints> parse_debug_camera(std::string_view text);

// The eye kept 8 m and the target 2 m above the ground (z = 0 without a
// world), looking from the eye at the target with z up.
CameraPose debug_camera_pose(const DebugCameraPoints& points, const zorv_assets::CanonicalWorld* world);

}  // namespace zorv_client::view3d
