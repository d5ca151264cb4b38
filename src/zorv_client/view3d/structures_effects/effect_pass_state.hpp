// What the structure and effect passes keep between frames: the lists each
// pass builds, kept only for their storage so that a frame allocates
// nothing once the lists have grown.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "zorv_client/view3d/aircraft/aircraft_pass_state.hpp"
#include "zorv_client/view3d/context/world_instance_rules.hpp"
#include "zorv_client/view3d/raster/projected_triangle.hpp"
#include "zorv_client/view3d/raster/screen_geometry.hpp"
#include "zorv_client/view3d/raster/world_segment.hpp"
#include "zorv_client/view3d/structures_effects/hangar_impostors.hpp"

namespace zorv_client::view3d {

// What the structure pass hands to its three drawing steps.
struct WorldInstanceGeometry {
    std::vector<ProjectedTriangle> triangles;
    std::vector<WorldInstanceScreenItem> items;
    std::vector<WorldSegment> segments;
    // Scratch: the shown instances, far to near, with their distances.
    std::vector<const assets::WorldModelInstance*> order;
    std::vector<float> distance_sq;
    // Scratch: the session's fields and slots, looked up once a frame for
    // every instance (built again at the start of each).
    ServiceSlotLookup slots;

    void clear() {
        triangles.clear();
        items.clear();
        segments.clear();
        order.clear();
        distance_sq.clear();
    }
};

// The three primitive lists of the projectile pass.
struct ProjectileGeometry {
    std::vector<ScreenPoint> points;
    std::vector<ScreenSegment> screen_segments;
    std::vector<WorldSegment> world_segments;

    bool empty() const { return points.empty() && screen_segments.empty() && world_segments.empty(); }
    void clear() {
        points.clear();
        screen_segments.clear();
        world_segments.clear();
    }
};

// How the projectile pass draws a bomb while a bomb mesh is loaded: as the
// mesh, as the flat mark (past the meshes' limits, or not falling), or not
// at all (out of sight, where its mesh would show nothing).
enum class BombLook : std::uint8_t { mark, mesh, unseen };

// The frame driver keeps one for the run and hands it to the passes.
struct EffectPassState {
    WorldInstanceGeometry structures;
    ProjectileGeometry projectiles;
    // A bomb mesh's triangles and lines, drawn bomb by bomb, and its shading
    // (that of the aircraft meshes).
    std::vector<ProjectedTriangle> bomb_triangles;
    std::vector<ModelSegment> bomb_outline;
    AircraftShadeSettings bomb_shade;
    MeshReaches bomb_reaches;
    // How each projectile of the list is drawn if it is a bomb, this frame,
    // and the candidates for a mesh: their distances with their places.
    std::vector<BombLook> bomb_looks;
    std::vector<std::pair<float, std::uint32_t>> bomb_nearest;
    std::vector<ScreenSmokePuff> puffs;
    std::vector<ScreenSmokePuff> puff_merge_buffer;
    std::vector<WorldSegment> trail_segments;
};

}  // namespace zorv_client::view3d
