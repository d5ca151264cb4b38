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
#include "zorv_client/state/model/client_state.hpp"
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

// Where a field's service-slot instances show: the centre of its area and
// the radius around it (the area's half size, from the session's
// rectangle, else the world layout's pad, else the spawn slots, plus
// 240 m).
struct FieldReach {
    float centre_x = 0.0f;
    float centre_y = 0.0f;
    float radius = 0.0f;
};

// The session's field and service slot that each service-slot instance of
// the world names, looked up once for a frame: one walk of the field list
// and of the named fields' slot lists, so that the frame's passes cost the
// lists' lengths plus the instances, not the instances times the lists
// (the client keeps up to 64 fields of up to 64 service slots each,
// state::kMaxWorldFields and kMaxFieldServiceSlots: 4,096 slots). It
// borrows the instances and the client's world: build it again after
// either changes.
class ServiceSlotLookup {
public:
    struct Entry {
        // The first field listed with the instance's field id; none when
        // there is none.
        const zorv_protocol::WorldRuntimeFieldSnapshot* field = nullptr;
        // That field's first service slot with the instance's slot id; none
        // when it lists none.
        const zorv_protocol::WorldRuntimeServiceSlotSnapshot* slot = nullptr;
        FieldReach reach;  // of the field
    };

    // Looks up every service-slot instance of `instances`.
    void build(std::span<const assets::WorldModelInstance> instances, const state::ClientState& client,
               const assets::ClientRenderAssets& assets);
    // The entry of a service-slot instance of the built span; empty for
    // constructs. An instance from elsewhere is looked up in the lists.
    Entry find(const assets::WorldModelInstance& instance) const;

private:
    struct Slot {
        std::size_t index = 0;  // in the span
        Entry entry;
    };
    std::span<const assets::WorldModelInstance> instances_;
    const state::ClientState* client_ = nullptr;
    const assets::ClientRenderAssets* assets_ = nullptr;
    std::vector<Slot> slots_;               // by index in the span
    std::vector<std::uint32_t> by_name_;    // into slots_, by field id then slot id
};

// Whether the session shows the instance: constructs by their category's
// radius around the camera, measured from the instance's base on the drawn
// ground; service slots by the radius of their field, measured from the
// field's centre on the drawn ground (height 0 without a world). This form
// walks the session's lists for the one instance; passes over many
// instances take the lookup.
bool world_instance_is_visible_in_current_layout(const state::ClientState& client,
                                                 const assets::ClientRenderAssets& assets,
                                                 const zorv_assets::CanonicalWorld* world, float height_scale,
                                                 const Camera& camera, const assets::WorldModelInstance& instance);
bool world_instance_is_visible_in_current_layout(const ServiceSlotLookup& slots,
                                                 const zorv_assets::CanonicalWorld* world, float height_scale,
                                                 const Camera& camera, const assets::WorldModelInstance& instance);

// The shown airfield structures, in asset order (`out` emptied first), with
// the frame's lookup, built on `instances`.
void collect_structure_shadow_casters(std::vector<const assets::WorldModelInstance*>& out,
                                      std::span<const assets::WorldModelInstance> instances,
                                      const ServiceSlotLookup& slots, const zorv_assets::CanonicalWorld* world,
                                      float height_scale, const Camera& camera);

}  // namespace zorv_client::view3d
