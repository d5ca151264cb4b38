// The terrain diagnostics, each off unless its variable is present: how
// the horizon clip treated each terrain triangle (statistics, the frame's
// worst offenders, a standard-error line when a triangle's treatment
// changes between frames), the frame's skyline values, and how far the
// terrain skyline moves between frames of a steady camera.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/projected_triangle.hpp"
#include "zorv_client/view3d/raster/triangle_fill.hpp"
#include "zorv_client/view3d/terrain/terrain_cell_rect.hpp"
#include "zorv_client/view3d/terrain/terrain_clip_offenders.hpp"

namespace zorv_assets {
struct CanonicalWorld;
}

namespace zorv_client::view3d {

struct RenderStats;

// The last clip state of each terrain triangle (cell, triangle, band) seen
// by the diagnostic. Entries not seen for `forget_after_frames` frames are
// dropped, so the map holds only triangles seen recently; a triangle that
// comes back after that counts as new.
class TerrainClipPreviousStates {
public:
    static constexpr std::uint64_t forget_after_frames = 600;

    struct Key {
        std::uint64_t cell_x = 0, cell_y = 0, triangle = 0;
        std::uint8_t band = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };

    // Starts a frame; every `forget_after_frames` frames drops the entries
    // not seen since the previous such sweep.
    void begin_frame();
    // Stores the state and returns the one stored before, if any.
    std::optional<TerrainClipState> exchange(const Key& key, TerrainClipState state);
    std::size_t size() const { return entries_.size(); }

private:
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept;
    };
    struct Entry {
        TerrainClipState state;
        std::uint64_t last_seen;
    };
    std::unordered_map<Key, Entry, KeyHash> entries_;
    std::uint64_t frame_ = 0;
};

// rows skipped x 1000 + spans skipped x 100 + spans clipped x 10 + (1
// without writes), saturating.
std::uint32_t terrain_clip_severity(const TerrainClipOffender& offender);
// Keeps the 8 worst, worst first; equal severities in order of arrival.
void push_terrain_clip_offender(std::vector<TerrainClipOffender>& offenders, const TerrainClipOffender& offender);

// The clip state of a filled terrain triangle.
TerrainClipState terrain_clip_state(bool preserve_sky_side, bool touches_sky, bool clip_applied, const FillStats& fill);

// What the clip diagnostic of a frame writes to.
struct TerrainClipDiagnostics {
    bool enabled = false;  // ZORV_TERRAIN_SKYLINE_DIAG present
    RenderStats& stats;
    std::vector<TerrainClipOffender>& offenders;
    TerrainClipPreviousStates& previous;
    const LineSink& sink;
};

// Counts, ranks and logs one filled terrain triangle (classified ones only).
void record_terrain_triangle_clip_diag(TerrainClipDiagnostics& diag, const ProjectedTriangle& triangle,
                                       bool clip_applied, const FillStats& fill);

// The "terrain_clip_transition ..." line, with its line feed.
std::string terrain_clip_transition_line(const ProjectedTriangle& triangle, TerrainClipState from,
                                         TerrainClipState to, const FillStats& fill);

// The frame's skyline values: height above ground, visible and solid
// radii, and whether the horizon clip is on.
void record_terrain_skyline_diag_stats(RenderStats& stats, const zorv_assets::CanonicalWorld& world,
                                       const Camera& camera, const TerrainCellRect& rect, bool horizon_clip);

// The skyline of the previous frame for the ring diagnostic.
struct TerrainRingSkylineDiag {
    std::vector<std::int32_t> rows;  // 32 columns, -1 where none
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Vec3 forward;
    float depth_cutoff = 0;  // only nearer terrain counts as skyline
};

struct RingSkylineScan {
    std::array<std::int32_t, 32> rows;
    std::uint32_t holes = 0;  // runs of 1 to 4 sky pixels below a column's skyline
};

// The skyline row of 32 columns spread over the width, and the holes below
// it; all -1 and no holes unless the depth buffer holds width x height.
RingSkylineScan scan_ring_skyline_columns(std::span<const float> depth, std::uint32_t width, std::uint32_t height,
                                          float depth_cutoff);
// Compares with the previous frame (same size, camera turned by less than
// about 0.26 degrees) into the skyline statistics, then keeps this frame's.
void update_ring_skyline_diag(TerrainRingSkylineDiag& diag, RenderStats& stats, const RingSkylineScan& scan,
                              std::uint32_t width, std::uint32_t height, Vec3 forward);

}  // namespace zorv_client::view3d
