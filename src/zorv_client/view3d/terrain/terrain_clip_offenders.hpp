// The terrain clip offender list of a frame: the terrain triangles the
// horizon clip trimmed most, worst first, printed at the end of the frame
// when the terrain skyline diagnostic is on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/view3d/raster/view_env.hpp"

namespace zorv_client::view3d {

enum class TerrainClipState : std::uint8_t {
    Drawn = 0,
    RowSkipped = 1,
    SpanSkipped = 2,
    SpanClipped = 3,
    PreservedSkySide = 4,
    CulledNoWrites = 5,
};

struct TerrainClipOffender {
    std::uint64_t cell_x = 0;
    std::uint64_t cell_y = 0;
    std::uint64_t tri = 0;
    std::uint8_t band = 0;  // 0 solid_raw .. 5 ring1
    std::uint64_t sort_id = 0;
    std::uint8_t authored_palette = 0;
    std::uint8_t base_palette = 0;
    bool touches_sky = false;
    bool crosses_horizon = false;
    std::int32_t bbox_x_from = 0, bbox_x_to = 0, bbox_y_from = 0, bbox_y_to = 0;
    std::int32_t y_pre_first = 0, y_pre_last = 0;
    std::int32_t y_post_first = 0, y_post_last = 0;
    std::uint32_t rows_skipped = 0;
    std::uint32_t spans_skipped = 0;
    std::uint32_t spans_clipped = 0;
    std::uint32_t writes = 0;
    TerrainClipState state = TerrainClipState::Drawn;
    bool preserve_sky_side = false;  // the policy
    friend bool operator==(const TerrainClipOffender&, const TerrainClipOffender&) = default;
};

// "solid_raw", "guard_raw", "boundary_raw", "far_lod", "distant_visual",
// "ring1"; "unknown" past them.
std::string_view terrain_band_name(std::uint8_t band);
std::string_view terrain_clip_state_name(TerrainClipState state);

// One "terrain_clip_offender rank=..." line, without a line end.
std::string terrain_clip_offender_line(std::size_t rank, const TerrainClipOffender& offender);

// One line per offender, ranked from 1, each ending in a line feed.
void print_terrain_clip_offenders(const std::vector<TerrainClipOffender>& offenders, const LineSink& sink);

}  // namespace zorv_client::view3d
