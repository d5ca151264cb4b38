// The aircraft pass: every aircraft of the frame's list as the camera sees
// it. The four nearest within 200 m get the near mesh, others up to 500 m
// the mid mesh, flat-shaded; up to 1 km an aircraft is a dark dot; beyond
// it is not drawn. An aircraft without a mesh is a built-in wireframe. All
// of it goes through one depth-tested batch, which records the pixels the
// aircraft triangles wrote for the silhouette edge blend.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/common/canvas.hpp"
#include "zorv_client/view3d/aircraft/aircraft_pass_state.hpp"
#include "zorv_client/view3d/aircraft/mesh_reach.hpp"
#include "zorv_client/view3d/aircraft/scene_aircraft.hpp"
#include "zorv_client/view3d/context/software_presenter.hpp"
#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/draw_result.hpp"
#include "zorv_client/view3d/raster/projected_triangle.hpp"
#include "zorv_client/view3d/raster/screen_geometry.hpp"

namespace zorv_client::view3d {

// The built-in aircraft outline, local millimetres (x forward, y right,
// z up), and its edges as vertex index pairs.
inline constexpr std::array<Vec3, 7> fallback_aircraft_wire_vertices{{
    {14000, 0, 0},
    {-2000, 10000, 0},
    {-2000, -10000, 0},
    {-11000, 0, 0},
    {-8000, 0, 5000},
    {-5000, 4000, 0},
    {-5000, -4000, 0},
}};
inline constexpr std::array<std::array<std::uint8_t, 2>, 8> fallback_aircraft_wire_edges{{
    {0, 1}, {0, 2}, {1, 3}, {2, 3}, {3, 4}, {5, 6}, {1, 5}, {2, 6},
}};

// Toward the light from a lit surface.
inline constexpr Vec3 aircraft_light_direction{-0.5494783f, -0.5494783f, 0.6294024f};

// Squared distance limits (mm^2): near mesh, mesh zone, dot zone.
inline constexpr float aircraft_near_distance_sq = 4.0e10f;
inline constexpr float aircraft_mid_distance_sq = 2.5e11f;
inline constexpr float aircraft_dot_distance_sq = 1.0e12f;
inline constexpr std::size_t aircraft_near_mesh_slots = 4;
inline constexpr std::uint32_t aircraft_dot_colour = 0xFF201C18u;

// The flat shading settings: ZORV_AIRCRAFT_FLAT_SHADE_AMBIENT (0.62) and
// ZORV_AIRCRAFT_FLAT_SHADE_DIFFUSE (0.45), untrimmed decimals clamped to
// [0, 1]. Read on first use and kept.
const AircraftFlatShadeParams& aircraft_flat_shade_params(AircraftShadeSettings& shade, const Environment& env);
AircraftFlatShadeParams aircraft_flat_shade_params_from_env(const Environment& env);
// Subpixel triangle planes for aircraft: on unless ZORV_AIRCRAFT_SUBPIXEL,
// trimmed, is exactly "0". Decided on first use and kept.
bool aircraft_subpixel_enabled(AircraftShadeSettings& shade, const Environment& env);
bool aircraft_subpixel_enabled_from_env(const Environment& env);

// A mesh-local point placed with the aircraft's axes, scaled.
Vec3 place_on_aircraft(Vec3 position, const OrientationBasis& axes, float scale, const assets::MeshPoint& local);

// A box around the position holding every point of the mesh as
// place_on_aircraft places it: the mesh's reach along each body axis, taken
// along the world axes and widened past the rounding of the placing. None
// when a bound is not a finite number (a point of the mesh, the position or
// an axis that is not).
struct PlacedMeshBox {
    Vec3 low, high;
};
std::optional<PlacedMeshBox> placed_mesh_box(const MeshReach& reach, Vec3 position, const OrientationBasis& axes);

// Whether a placed box lies wholly outside one plane of the view (the near
// plane or a side of the camera's `slopes`), by a margin far wider than the
// rounding of placing and projecting what it holds: then nothing within it
// can be seen.
bool placed_box_outside_view(const Camera& camera, const FrustumSlopes& slopes, const PlacedMeshBox& box);

// What an item drawn within a placed box weighs of its pass's budget
// (DrawBudget): none when the box lies out of sight (behind the camera,
// beside the view), the item then taking no place, for what it draws shows
// nothing; otherwise the pixels of the view the box may cover (the part of
// it beyond the near plane), or the whole viewport when there is no box
// (a bound that is not a finite number).
std::optional<std::uint64_t> placed_box_weight(const Camera& camera, const FrustumSlopes& slopes,
                                               const std::optional<PlacedMeshBox>& box);

// Whether `point` lies in the mesh's box in the aircraft's own frame (its
// bounds along the body axes about the aircraft's position, bounds
// included): within the body, where a box along the world axes around a
// turned aircraft also takes in the air beside its wings, nose and tail.
// Not when the bounds, the position, an axis or the point is not a finite
// number.
bool body_box_holds(const MeshReach& reach, Vec3 position, const OrientationBasis& axes, Vec3 point);

// The flat shade of a triangle colour (RGBA bytes) for a world triangle
// seen from `camera_position`: lit on the side the camera sees; a
// degenerate triangle keeps its colour.
std::uint32_t flat_shaded_colour(const std::array<Vec3, 3>& world, Vec3 camera_position, std::uint32_t colour,
                                 const AircraftFlatShadeParams& shade);

// The mesh's triangles, placed, shaded and pushed for depth-tested drawing;
// `reach` is the mesh's, kept by a caller that draws it many times.
void push_loaded_aircraft_fill_triangles(RenderContext& context, AircraftShadeSettings& shade,
                                         std::vector<ProjectedTriangle>& triangles,
                                         const Camera& camera, Vec3 position, const OrientationBasis& axes,
                                         const assets::LoadedMesh& mesh, const MeshReach& reach);

// The built-in outline's 8 segments in the body colour.
void push_fallback_aircraft_wireframe(std::vector<WorldSegment>& segments, Vec3 position, const OrientationBasis& axes,
                                      std::uint32_t body_colour);

// A profile's near and mid meshes, when bound.
const assets::LoadedMesh* profile_near_mesh(const assets::LoadedAircraftProfile& profile);
const assets::LoadedMesh* profile_mid_mesh(const assets::LoadedAircraftProfile& profile);
const assets::LoadedMesh* profile_shadow_mesh(const assets::LoadedAircraftProfile& profile);

// The most aircraft drawn with a mesh, and the viewports' worth of screen
// their meshes' boxes may cover, summed: far above what a session shows
// (a few dozen aircraft, a handful of them near), so that a crowd at the
// camera costs a bounded number of triangles and pixels. The nearest are
// drawn in full; the rest within the mesh zones are drawn as dots. An
// aircraft out of sight (behind the camera, beside the view) is neither
// counted nor weighed, and one partly behind the near plane weighs the part
// of the view it may cover (placed_box_weight): aircraft on the pilot's
// tail never take the place of one in view.
inline constexpr std::size_t aircraft_most_meshes = 128;
inline constexpr std::uint32_t aircraft_mesh_screens = 6;

// The treatment of every entry, in list order (the near-slot choice).
void choose_aircraft_treatments(std::vector<AircraftTreatment>& out, std::span<const SceneAircraftEntry> list,
                                const Camera& camera, const std::string* own_aircraft_id, std::uint8_t camera_mode);

// Turns the meshes of the aircraft beyond the limits above into dots,
// taking the aircraft nearest first; an aircraft without a mesh (drawn as
// an outline) or out of sight (placed_box_weight: its mesh drawn, which
// shows nothing) is not counted. A body that holds the camera (its box in
// its own frame, body_box_holds) is not drawn: seen from inside, it would
// be its own faces over the whole view. One that only comes near it, a
// wing tip beside the cockpit, is drawn.
void limit_aircraft_meshes(std::vector<AircraftTreatment>& treatments, std::span<const SceneAircraftEntry> list,
                           const Camera& camera, const assets::ClientRenderAssets& assets);

// The pass's lists, built into the pass state's scratch (emptied first):
// triangles, world segments and dots.
void collect_scene_aircraft_geometry(RenderContext& context, AircraftPassState& state,
                                     const assets::ClientRenderAssets& assets,
                                     const Camera& camera, std::span<const SceneAircraftEntry> list,
                                     const std::string* own_aircraft_id, std::uint8_t camera_mode,
                                     bool pov_camera_debug);

// The pass. The silhouette coverage of the pass state is reset to the
// viewport and filled by the aircraft triangles.
DrawResult draw_scene_aircraft_geometry(SoftwarePresenter& presenter, AircraftPassState& state, canvas::Canvas& canvas,
                                        const assets::ClientRenderAssets& assets, const Camera& camera,
                                        std::span<const SceneAircraftEntry> list, const std::string* own_aircraft_id,
                                        std::uint8_t camera_mode, bool pov_camera_debug);

}  // namespace zorv_client::view3d
