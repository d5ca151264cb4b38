// Everything the terrain pass keeps between frames: the meshes and coarse
// blocks, the fine-ring membership, the built ring-1 blocks, the skyline
// smoothing cache, the triangle lists whose storage is reused, and the
// diagnostics' memory. The frame driver keeps one for the run and hands it
// to the pass.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "zorv_client/common/log_line.hpp"
#include "zorv_client/view3d/backdrop/ground_fill.hpp"
#include "zorv_client/view3d/raster/projected_triangle.hpp"
#include "zorv_client/view3d/raster/strip_triangles.hpp"
#include "zorv_client/view3d/terrain/terrain_caches.hpp"
#include "zorv_client/view3d/terrain/terrain_cell_select.hpp"
#include "zorv_client/view3d/terrain/terrain_clip_diag.hpp"
#include "zorv_client/view3d/terrain/terrain_clip_offenders.hpp"
#include "zorv_client/view3d/terrain/terrain_ring.hpp"
#include "zorv_client/view3d/terrain/terrain_skyline_smooth.hpp"

namespace zorv_client::view3d {

struct TerrainState {
    TerrainRenderCache render_cache;
    TerrainFarLodCache ring1_cache;
    TerrainCoarseUnderVertices ring1_under_vertices;
    TerrainFarLodCache far_lod_cache;
    TerrainFarLodCache distant_visual_cache;
    TerrainRingFineSet fine_set;
    TerrainRing1BuiltCache ring1_built;
    TerrainFineBlockBoxes fine_block_boxes;
    TerrainSkylineSmoothFrameCache skyline_smooth;
    // The frame's terrain triangles and distant triangles, and both set up
    // for drawing in strips.
    std::vector<ProjectedTriangle> triangles;
    std::vector<ProjectedTriangle> distant;
    StripTriangles strip_triangles;
    StripTriangles strip_distant;
    // The distant triangles' own depths, reset strip by strip.
    std::vector<float> distant_depth;
    // The frame's cell pushes, listed in order, and the triangles of each
    // run of them, kept for their storage.
    std::vector<TerrainCellPush> cell_pushes;
    std::vector<std::vector<ProjectedTriangle>> cell_push_lists;
    // The vertex memo of each render thread.
    std::vector<TerrainVertexMemo> vertex_memos;
    // The diagnostics' memory between frames, and the frame's clip
    // offenders (the frame driver empties them before the pass).
    TerrainClipPreviousStates clip_states;
    std::vector<TerrainClipOffender> clip_offenders;
    TerrainRingSkylineDiag ring_skyline;
    // Frames drawn with the ground visual diagnostic on.
    std::uint64_t ground_visual_diag_frame = 0;
    // Where the diagnostic lines go (each line ends in a line feed).
    LineSink diagnostic_lines = write_log_text_to_stderr;
    // The ground colour the far fade meets, read on first use.
    std::optional<GroundFillSettings> ground_fill;
    // Switches read once, on first use.
    std::optional<bool> skyline_diag;        // ZORV_TERRAIN_SKYLINE_DIAG present
    std::optional<bool> ring_diag;           // ZORV_TERRAIN_RING_DIAG present
    std::optional<bool> variant_depth_view;  // ZORV_TERRAIN_VARIANT_DEPTH is "view"
};

}  // namespace zorv_client::view3d
