// The structure pass: the world's placed models (hangars, buildings, trees,
// taxi strips) that the session shows, far to near, each drawn by its
// projected size as nothing, a screen point, a hangar impostor or its full
// mesh standing on the terrain. Hangars in a disabled service slot are
// outlines at any distance; damaged ones are darkened.
//
// All triangles of all instances go through one sorted depth-tested pass,
// all screen items through one pass, all model lines through one pass.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/common/canvas.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/view3d/context/world_instance_rules.hpp"
#include "zorv_client/view3d/context/software_presenter.hpp"
#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/draw_result.hpp"
#include "zorv_client/view3d/raster/projected_triangle.hpp"
#include "zorv_client/view3d/raster/render_stats.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"
#include "zorv_client/view3d/raster/world_segment.hpp"
#include "zorv_client/view3d/structures_effects/effect_pass_state.hpp"
#include "zorv_client/view3d/structures_effects/hangar_impostors.hpp"

namespace zorv_assets {
struct CanonicalWorld;
}

namespace zorv_client::view3d {

// Draws nothing and succeeds without a world.
DrawResult draw_asset_world_instances(SoftwarePresenter& presenter, EffectPassState& effects, canvas::Canvas& canvas,
                                      const state::ClientState& client, const zorv_assets::CanonicalWorld* world,
                                      const assets::ClientRenderAssets& assets, const Camera& camera,
                                      const ViewportRect& viewport);

// The pieces of the pass.

// Decides every shown instance's form, counts it in the statistics and
// fills the three lists (emptied first).
void build_world_instance_geometry(WorldInstanceGeometry& out, RenderStats& stats, const state::ClientState& client,
                                   const zorv_assets::CanonicalWorld* world, float height_scale,
                                   const assets::ClientRenderAssets& assets, const Camera& camera,
                                   const ViewportRect& viewport);

// The instances the layout filter shows, in asset order (`out` emptied
// first), with the frame's lookup of the session's fields and slots, built
// on `instances`.
void collect_layout_visible_instances(std::vector<const assets::WorldModelInstance*>& out,
                                      std::span<const assets::WorldModelInstance> instances,
                                      const ServiceSlotLookup& slots, const zorv_assets::CanonicalWorld* world,
                                      float height_scale, const Camera& camera);

struct SlotState {
    ServiceSlotCondition condition = ServiceSlotCondition::Intact;
    std::uint16_t damage = 0;  // the slot's current value
    friend bool operator==(const SlotState&, const SlotState&) = default;
};
// The instance's service slot as the session lists it this frame; intact
// for constructs and for slots the session does not list. The first form
// walks the session's lists for the one instance.
SlotState service_slot_state(const state::ClientState& client, const assets::WorldModelInstance& instance);
SlotState service_slot_state(const ServiceSlotLookup& slots, const assets::WorldModelInstance& instance);

// The colour (RGBA bytes) a mesh triangle is drawn in: hangar triangles of
// near-black model colours turn grey, damaged slots darken.
std::uint32_t structure_triangle_colour(bool airfield_structure, std::uint32_t model_colour, SlotState slot);

// True when the instance's bounding sphere, around its visual centre
// (world_instance_visual_center), certainly lies outside the view.
bool world_instance_bounds_outside_view(Vec3 centre, const Camera& camera, std::uint32_t viewport_width,
                                        std::uint32_t viewport_height, const assets::WorldModelInstance& instance);

// Appends the instance's model lines, placed in the world.
void place_model_segments(const assets::WorldModelInstance& instance, const zorv_assets::CanonicalWorld* world,
                          float height_scale, std::vector<WorldSegment>& segments);

// RGBA bytes of a model colour.
constexpr std::uint32_t model_colour_bytes(const assets::Rgba8& c) {
    return std::uint32_t{c.r} | (std::uint32_t{c.g} << 8) | (std::uint32_t{c.b} << 16) | (std::uint32_t{c.a} << 24);
}
// The point colour of an instance without triangles or lines.
inline constexpr std::uint32_t instance_point_fallback_colour = 0xB49ACEC4u;

// The framebuffer pass of the screen items; the list is emptied.
DrawResult draw_world_instance_screen_items(SoftwarePresenter& presenter, canvas::Canvas& canvas,
                                            const ViewportRect& viewport, std::vector<WorldInstanceScreenItem>& items);

}  // namespace zorv_client::view3d
