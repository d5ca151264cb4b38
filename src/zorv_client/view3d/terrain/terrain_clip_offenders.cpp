/*
 * Turns offender records into text: two lookups give the words for a band number and a clip state,
 * the line builder formats a record with them, and the print loop hands the finished lines to the
 * sink. Nothing is kept between calls, and the list is printed in the order it arrives, so the
 * ranks mean something only if it was sorted worst first beforehand.
 */
#include "zorv_client/view3d/terrain/terrain_clip_offenders.hpp"

#include <array>
#include <cstdio>

namespace zorv_client::view3d {

std::string_view terrain_band_name(std::uint8_t band) {
    // The band number is the index, so this order must follow the numbering of
    // TerrainClipOffender::band: 3 gives "far_lod", and 6 or more falls through to "unknown".
    static constexpr std::array<std::string_view, 6> names = {"solid_raw", "guard_raw", "boundary_raw",
                                                               "far_lod",   "distant_visual", "ring1"};
    return band < names.size() ? names[band] : "unknown";
}

std::string_view terrain_clip_state_name(TerrainClipState state) {
    switch (state) {
        case TerrainClipState::Drawn: return "drawn";
        case TerrainClipState::RowSkipped: return "row_skipped";
        case TerrainClipState::SpanSkipped: return "span_skipped";
        case TerrainClipState::SpanClipped: return "span_clipped";
        case TerrainClipState::PreservedSkySide: return "preserved_sky_side";
        case TerrainClipState::CulledNoWrites: return "culled_no_writes";
    }
    // Reached when the value matches no enumerator, for example after a cast from a raw number.
    return "unknown";
}

std::string terrain_clip_offender_line(std::size_t rank, const TerrainClipOffender& o) {
    // Copied into strings because %s needs a terminating null, which a string_view does not
    // promise.
    std::string band(terrain_band_name(o.band));
    std::string state(terrain_clip_state_name(o.state));
    char buffer[640];
    // At most 639 characters and the terminator are written; a longer line would be cut, not
    // overflow. The 64-bit fields are cast so that they match %llu on platforms where uint64_t is
    // another type.
    std::snprintf(buffer, sizeof buffer,
                  "terrain_clip_offender rank=%zu band=%s cell=(%llu, %llu) tri=%llu policy=%s state=%s "
                  "bbox=%d..%d,%d..%d y_pre=%d..%d y_post=%d..%d rows_skipped=%u spans_skipped=%u "
                  "spans_clipped=%u writes=%u touches_sky=%d crosses_horizon=%d authored_palette=0x%02x "
                  "base_palette=0x%02x sort_id=%llu",
                  rank, band.c_str(), static_cast<unsigned long long>(o.cell_x),
                  static_cast<unsigned long long>(o.cell_y), static_cast<unsigned long long>(o.tri),
                  o.preserve_sky_side ? "preserve_sky_side" : "default", state.c_str(), o.bbox_x_from, o.bbox_x_to,
                  o.bbox_y_from, o.bbox_y_to, o.y_pre_first, o.y_pre_last, o.y_post_first, o.y_post_last,
                  o.rows_skipped, o.spans_skipped, o.spans_clipped, o.writes, o.touches_sky ? 1 : 0,
                  o.crosses_horizon ? 1 : 0, static_cast<unsigned>(o.authored_palette),
                  static_cast<unsigned>(o.base_palette), static_cast<unsigned long long>(o.sort_id));
    return buffer;
}

void print_terrain_clip_offenders(const std::vector<TerrainClipOffender>& offenders, const LineSink& sink) {
    for (std::size_t i = 0; i < offenders.size(); ++i) sink(terrain_clip_offender_line(i + 1, offenders[i]) + "\n");
}

}  // namespace zorv_client::view3d
