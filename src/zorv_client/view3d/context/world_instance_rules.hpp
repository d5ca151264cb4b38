// The per-instance rules of the world's placed models that the structure
// pass and the ground shadows share: which instances the current session
// shows (the layout filter), which are airfield structures (the hangars),
// where an instance's visual centre lies on the terrain, and how an
// instance is drawn at a given projected size.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/state/client_state.hpp"
#include "zorv_client/view3d/raster/camera.hpp"

namespace zorv_assets {
struct CanonicalWorld;
}

namespace zorv_client::view3d {

enum class WorldInstanceRenderMode : std::uint8_t { Culled, Point, Impostor, Mesh };

struct MeshLocalBounds {
    Vec3 min;
    Vec3 max;
    friend bool operator==(const MeshLocalBounds&, const MeshLocalBounds&) = default;
};

// The box of every model triangle vertex and segment end, scaled; none for
// a model without either.
std::optional<MeshLocalBounds> mesh_local_bounds(const assets::WorldModelInstance& instance);

// A hangar: a construct of the airfield-structure category, or a service
// slot holding one of the three airfield structure assets.
bool is_airfield_structure(const assets::WorldModelInstance& instance);

// How far an instance's origin is raised: the drawn terrain height at its
// position (0 without a world) and the lift that brings the model's lowest
// point up to the placement height.
float world_instance_terrain_offset(const zorv_assets::CanonicalWorld* world, float height_scale,
                                    const assets::WorldModelInstance& instance);
float world_instance_lift(const assets::WorldModelInstance& instance);

// The centre of the model's box, placed on the terrain and turned by yaw.
Vec3 world_instance_visual_center(const zorv_assets::CanonicalWorld* world, float height_scale,
                                  const assets::WorldModelInstance& instance);

// Culled below 1 px; hangars an impostor to 6 px, other slot assets a
// point to 12 px, constructs other than hangars culled to 12 px; a mesh
// beyond (a NaN size too).
WorldInstanceRenderMode world_instance_render_mode(const assets::WorldModelInstance& instance, float projected_size);

// Whether the session shows the instance: constructs by their category's
// radius around the camera, measured from the instance's base on the drawn
// ground; service slots by the radius of their field, measured from the
// field's centre on the drawn ground (height 0 without a world).
bool world_instance_is_visible_in_current_layout(const state::ClientState& client,
                                                 const assets::ClientRenderAssets& assets,
                                                 const zorv_assets::CanonicalWorld* world, float height_scale,
                                                 const Camera& camera, const assets::WorldModelInstance& instance);

// The shown airfield structures, in asset order (`out` emptied first).
void collect_structure_shadow_casters(std::vector<const assets::WorldModelInstance*>& out,
                                      std::span<const assets::WorldModelInstance> instances,
                                      const state::ClientState& client, const assets::ClientRenderAssets& assets,
                                      const zorv_assets::CanonicalWorld* world, float height_scale,
                                      const Camera& camera);

}  // namespace zorv_client::view3d
