// Ground shadows, drawn right after the terrain so that everything later
// covers them: each airfield structure's shadow mesh laid on the ground and
// blended triangle by triangle; the shadow mesh of every aircraft (the
// nearest aircraft_most_shadows) projected straight down onto the terrain,
// all of them merged into one union so that overlapping shadows darken a
// pixel once; and, for an aircraft without a shadow mesh, the built-in
// outline on the ground. No depth is read or written.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/common/canvas.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/view3d/aircraft/aircraft_pass_state.hpp"
#include "zorv_client/view3d/aircraft/mesh_reach.hpp"
#include "zorv_client/view3d/aircraft/scene_aircraft.hpp"
#include "zorv_client/view3d/aircraft/shadow_ground_span.hpp"
#include "zorv_client/view3d/context/software_presenter.hpp"
#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/draw_result.hpp"
#include "zorv_client/view3d/raster/pixel_runs.hpp"
#include "zorv_client/view3d/raster/projected_triangle.hpp"

namespace zorv_assets {
struct CanonicalWorld;
}

namespace zorv_client::view3d {

// RGBA bytes: red 10, green 12, blue 16 at alpha 72 and 110.
inline constexpr std::uint32_t structure_shadow_colour = 0x48100C0Au;
inline constexpr std::uint32_t aircraft_shadow_colour = 0x6E100C0Au;
// The union's shadow as a layer pixel (0xAARRGGBB).
inline constexpr std::uint32_t aircraft_shadow_pixel = 0x6E0A0C10u;

// The most aircraft that cast a shadow in one frame, the nearest: far above
// the few dozen of a session, so that a crowd's shadows cost a bounded
// number of triangles (each crossing up to every row of the union). A
// shadow out of sight is not drawn and takes no place; whether it is in
// sight is asked of the shadow on the ground, not of the aircraft (one
// behind the camera may cast its shadow into the view).
inline constexpr std::size_t aircraft_most_shadows = 128;

DrawResult draw_scene_ground_shadows(SoftwarePresenter& presenter, AircraftPassState& state, canvas::Canvas& canvas,
                                     const state::ClientState& client, const assets::ClientRenderAssets& assets,
                                     const zorv_assets::CanonicalWorld* world, const Camera& camera,
                                     const ViewportRect& viewport, std::span<const SceneAircraftEntry> list);

// The pieces of the pass.
// The structure shadow triangles, far structures first.
void push_structure_shadow_triangles(std::vector<ProjectedTriangle>& triangles, StructureShadowScratch& scratch,
                                     RenderStats& stats,
                                     const state::ClientState& client, const assets::ClientRenderAssets& assets,
                                     const zorv_assets::CanonicalWorld* world, float height_scale,
                                     const Camera& camera, const ViewportRect& viewport);
// Every listed aircraft's shadow triangles, or its outline segments. With
// `ground_bounds` (those of the world and scale), a shadow mesh that lies
// wholly outside the view wherever the ground is within them is only
// counted, as its triangles would be (submitted and outside); its reach is
// taken from `reaches` (worked out there unless kept).
void push_aircraft_shadows(std::vector<ProjectedTriangle>& triangles, std::vector<WorldSegment>& segments,
                           RenderStats& stats, const assets::ClientRenderAssets& assets,
                           const zorv_assets::CanonicalWorld* world, float height_scale, const Camera& camera,
                           const ViewportRect& viewport, std::span<const SceneAircraftEntry> list,
                           const GroundHeightBounds* ground_bounds = nullptr, const MeshReaches& reaches = {});

// The places in `list` (which runs farthest first) of the nearest
// aircraft_most_shadows aircraft whose shadows, on ground within
// `ground_bounds`, may be seen, in list order (`casters`, emptied first);
// the reaches of their shadow meshes are kept in `reaches`.
void choose_shadow_casters(std::vector<std::size_t>& casters, std::span<const SceneAircraftEntry> list,
                           const assets::ClientRenderAssets& assets, const Camera& camera,
                           const ViewportRect& viewport, const GroundHeightBounds& ground_bounds,
                           MeshReaches& reaches);

// Finds the pixels of the strip's rows that any of the triangles covers,
// as runs of layer pixels (`runs`, emptied first, then each covered pixel
// in exactly one run), and darkens each of them once. Only the rows and
// spans the triangles reach are touched.
void raster_aircraft_shadow_union_no_depth(SoftFramebuffer& layer, const ViewportRect& viewport,
                                           std::span<const ProjectedTriangle> triangles, std::vector<PixelRun>& runs,
                                           RowStrip strip = RowStrip::all());

// The framebuffer pass around the union.
DrawResult run_aircraft_shadow_union(SoftwarePresenter& presenter, AircraftPassState& state, canvas::Canvas& canvas,
                                     const ViewportRect& viewport, std::span<const ProjectedTriangle> triangles);

}  // namespace zorv_client::view3d
