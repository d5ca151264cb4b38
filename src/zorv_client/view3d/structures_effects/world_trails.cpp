/*
 * Joins each listed aircraft's recent positions into coloured world lines and draws them in one
 * depth-tested call. The line list is scratch storage in the effect state; it is cleared first
 * because push_world_trail_segments only appends.
 */
#include "zorv_client/view3d/structures_effects/world_trails.hpp"

#include "zorv_client/view3d/context/camera_pose.hpp"
#include "zorv_client/view3d/context/triangle_batches.hpp"

namespace zorv_client::view3d {

void push_world_trail_segments(std::vector<WorldSegment>& segments, const state::ClientState& client,
                               std::span<const SceneAircraftEntry> list) {
    for (const SceneAircraftEntry& entry : list) {
        const auto* trail = client.trail_for_aircraft(entry.aircraft->aircraft_id);
        // A line needs two positions, so missing or shorter trails add nothing.
        if (trail == nullptr || trail->size() < 2) continue;
        // The tint's own alpha is dropped: 110 is 0x6E, so tint 0xFF304050 becomes 0x6E304050.
        const std::uint32_t colour = (entry.tint & 0x00FFFFFFu) | (trail_alpha << 24);
        // Starts at 1 to look back one position; five positions give four segments.
        for (std::size_t i = 1; i < trail->size(); ++i)
            segments.push_back({world_point((*trail)[i - 1]), world_point((*trail)[i]), colour});
    }
}

DrawResult draw_world_trails(SoftwarePresenter& presenter, EffectPassState& effects, canvas::Canvas& canvas,
                             const state::ClientState& client, std::span<const SceneAircraftEntry> list,
                             const Camera& camera) {
    if (list.empty()) return {};
    std::vector<WorldSegment>& segments = effects.trail_segments;
    segments.clear();
    push_world_trail_segments(segments, client, list);
    if (segments.empty()) return {};
    const ViewportRect viewport{camera.viewport_x, camera.viewport_y, camera.viewport_width, camera.viewport_height};
    return draw_depth_tested_screen_geometry(presenter, canvas, camera, viewport, segments);
}

}  // namespace zorv_client::view3d
