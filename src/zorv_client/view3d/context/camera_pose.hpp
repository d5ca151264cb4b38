// Where the 3D view's camera stands and looks each frame: the overview
// when no aircraft is followed, the cockpit eye, the bomb view framing the
// predicted impact point, the focus view on the nearest other aircraft, and
// otherwise the outside camera of the look preset. Also the cockpit eye's
// debug marker, drawn into the scene so that the cockpit camera can be
// checked from outside.
#pragma once

#include <cstdint>
#include <optional>

#include "zorv_client/common/canvas.hpp"
#include "zorv_client/hud/frame_composition.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/view3d/context/software_presenter.hpp"
#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/draw_result.hpp"

namespace zorv_assets {
struct CanonicalWorld;
}

namespace zorv_client::view3d {

// Camera modes as the frame flags carry them (byte 3).
inline constexpr std::uint8_t camera_mode_chase = 0;
inline constexpr std::uint8_t camera_mode_bomb = 1;
inline constexpr std::uint8_t camera_mode_pov = 2;
inline constexpr std::uint8_t camera_mode_focus = 3;
// The look preset when no look key is held: straight ahead.
inline constexpr std::uint8_t look_preset_forward = 6;

// The aircraft the view follows: the replay focus aircraft when a replay
// sets one that exists, else the player's own aircraft as drawn.
const zorv_protocol::AircraftSnapshot* followed_aircraft(const state::ClientState& client);

// The frame's camera choice. Pure; never fails.
CameraPose target_camera_pose_from_state(const state::ClientState& client, const zorv_assets::CanonicalWorld* world,
                                         const hud::WorldRenderFlags& flags);

// The steps of the choice, each on its own.
// No followed aircraft: from south-west of the origin, looking at it.
CameraPose overview_camera_pose(const zorv_assets::CanonicalWorld* world);
// The cockpit eye 500 mm above the aircraft's origin, turned by the look
// preset (values above 6 look ahead); rolls with the aircraft.
CameraPose pov_camera_pose(Vec3 position, const OrientationBasis& axes, std::uint8_t look_preset);
// Beyond the impact point, looking back at it and the aircraft.
CameraPose bomb_camera_pose(Vec3 position, const OrientationBasis& axes, Vec3 impact,
                            const zorv_assets::CanonicalWorld* world);
// From a fixed world offset of the aircraft toward a point 36% of the way
// to the aim point.
CameraPose focus_camera_pose(Vec3 position, Vec3 aim, const zorv_assets::CanonicalWorld* world);
// The aim of the focus view: the nearest other aircraft of the map (the
// first of equally near ones), else 20 m straight ahead.
Vec3 focus_aim_point(const state::ClientState& client, const zorv_protocol::AircraftSnapshot& followed, Vec3 position,
                     const OrientationBasis& axes);

// The cockpit eye's axes (3 m long), three rings and the line to the
// aircraft's origin, drawn depth-tested with the frame's camera. Nothing
// without the player's own aircraft.
DrawResult draw_pov_camera_debug_marker(SoftwarePresenter& presenter, canvas::Canvas& canvas,
                                        const state::ClientState& client, const Camera& camera);

// The 52 segments of that marker, appended.
void push_pov_camera_debug_marker(std::vector<WorldSegment>& segments, Vec3 position, const OrientationBasis& axes);

}  // namespace zorv_client::view3d
