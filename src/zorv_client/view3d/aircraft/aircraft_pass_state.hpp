// What the aircraft, edge-blend and shadow passes keep between frames: the
// silhouette coverage of the last aircraft pass, the shadow union's mask,
// the edge blend's scratch lists, and their settings, read from the
// environment on first use and kept for the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "zorv_client/view3d/aircraft/mesh_reach.hpp"
#include "zorv_client/view3d/context/world_instance_rules.hpp"
#include "zorv_client/view3d/aircraft/shadow_ground_span.hpp"
#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/pixel_runs.hpp"
#include "zorv_client/view3d/raster/projected_triangle.hpp"
#include "zorv_client/view3d/raster/screen_geometry.hpp"
#include "zorv_client/view3d/raster/triangle_fill.hpp"
#include "zorv_client/view3d/raster/vec3.hpp"
#include "zorv_client/view3d/raster/world_segment.hpp"

namespace zorv_client::assets {
struct LoadedMesh;
}

namespace zorv_client::view3d {

struct AircraftFlatShadeParams {
    float ambient = 0.62f;
    float diffuse = 0.45f;
    friend bool operator==(const AircraftFlatShadeParams&, const AircraftFlatShadeParams&) = default;
};

struct AircraftEdgeBlendConfig {
    std::size_t min_silhouette_pixels = 48;
    float strength = 0.35f;
    float sky_strength = 0.15f;
    friend bool operator==(const AircraftEdgeBlendConfig&, const AircraftEdgeBlendConfig&) = default;
};

// A pixel on either side of the silhouette's edge against sky: its index
// and its column and row.
struct EdgePixel {
    std::size_t index = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
};

struct AircraftEdgeBlendScratch {
    // The covered runs in the image, sorted by row and joined, with where
    // each row's runs start and where its joined runs end.
    std::vector<PixelRun> sorted_runs;
    std::vector<std::uint32_t> row_start;
    std::vector<std::uint32_t> row_end;
    // Per render thread: a row's covered columns while its runs are joined,
    // the colours to write, the covered pixels next to sky in and around
    // its strip, and its strip's sky pixels. Each starts a cache line of
    // its own, so that no two threads write to one line.
    struct alignas(64) Slot {
        std::vector<std::uint64_t> covered_bits;
        std::vector<std::pair<std::size_t, std::uint32_t>> pending_writes;  // pixel index, new colour
        std::vector<EdgePixel> silhouette_edge_pixels;
        std::vector<EdgePixel> sky_edge_pixels;
        std::vector<std::pair<std::int32_t, std::int32_t>> open_columns;  // a run's columns that may border sky
    };
    std::vector<Slot> slots;
};

// How the aircraft pass treats one entry of the frame's aircraft list.
enum class AircraftTreatment : std::uint8_t { NearFirst, MidFirst, Dot, Hidden };

// The lists of a push made one item at a time on the render workers
// (see push_items_in_order), kept for their storage.
struct ItemPushLists {
    std::vector<std::vector<ProjectedTriangle>> triangles;
    std::vector<std::vector<WorldSegment>> segments;
};

// A loaded mesh of the frame's aircraft list whose triangles are pushed:
// the list entry, its mesh and the mesh's reach, where it is and how it is
// turned.
struct AircraftMeshFill {
    const assets::LoadedMesh* mesh = nullptr;
    MeshReach reach;
    Vec3 position;
    OrientationBasis axes;
};

// The lists one aircraft pass builds, kept for their storage.
struct AircraftPassScratch {
    std::vector<AircraftTreatment> treatments;
    std::vector<AircraftMeshFill> fills;
    ItemPushLists fill_lists;
    std::vector<ProjectedTriangle> triangles;
    std::vector<WorldSegment> segments;
    std::vector<ScreenPoint> points;
};

// The structure shadows' look-ups and lists, kept for their storage.
struct StructureShadowScratch {
    ServiceSlotLookup slots;
    std::vector<const assets::WorldModelInstance*> casters;
    struct Ranked {
        const assets::WorldModelInstance* instance = nullptr;
        Vec3 centre;
        float distance_sq = 0.0f;
    };
    std::vector<Ranked> ranked;
};

// The ground shadow pass's lists, kept for their storage.
struct ShadowPassScratch {
    std::vector<ProjectedTriangle> structures;
    StructureShadowScratch structure_lists;
    std::vector<ProjectedTriangle> aircraft;
    std::vector<WorldSegment> outlines;
    // The places, in the frame's aircraft list, of the aircraft whose
    // shadows are drawn.
    std::vector<std::size_t> casters;
    ItemPushLists aircraft_lists;
    GroundHeightBoundsCache ground_bounds;
};

// How the aircraft meshes are shaded (the bombs' mesh too), each setting
// read from the environment on first use and kept for the run.
struct AircraftShadeSettings {
    std::optional<AircraftFlatShadeParams> flat_shade;
    std::optional<bool> subpixel_planes;
};

// The frame driver keeps one for the run and hands it to the passes.
struct AircraftPassState {
    // The pixels the aircraft triangles of the last aircraft pass wrote.
    CoverageRecord silhouette_coverage;
    // The pixels the last aircraft shadow union darkened.
    std::vector<PixelRun> shadow_coverage;
    AircraftEdgeBlendScratch edge_blend_scratch;
    AircraftPassScratch pass_scratch;
    ShadowPassScratch shadow_scratch;
    AircraftShadeSettings shade;
    std::optional<AircraftEdgeBlendConfig> edge_blend;
};

}  // namespace zorv_client::view3d
