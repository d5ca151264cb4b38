/*
 * Rebuilds a coarse triangle as a fan when one of its edges lies on a side marked for stitching.
 * The three edges are walked in order to collect a closed outline, with extra points inserted
 * along matched edges, and the outline is then joined to the centroid. Height and shade of the
 * inserted points come from the coarse cache in the stitch, while water weight is interpolated
 * along the edge. The pair function does this for both triangles of a block.
 */
#include "zorv_client/view3d/terrain/terrain_stitch.hpp"

namespace zorv_client::view3d {

namespace {

struct OutlinePoint {
    Vec3 position;
    float a = 0;  // shade
    float b = 0;  // water weight
};

// Each pair runs toward increasing x or y, the direction in which grid vertices are counted from
// the block's origin.
constexpr std::array<std::array<int, 2>, 4> side_corners{{{0, 1}, {1, 3}, {2, 3}, {0, 2}}};

}  // namespace

std::optional<std::vector<TerrainFanTriangle>> terrain_ring_stitched_fan(const zorv_assets::CanonicalWorld& world,
                                                                         float height_scale,
                                                                         const TerrainBlockStitch& stitch,
                                                                         const TerrainCachedCell& block, int t) {
    const TerrainGrid grid = TerrainGrid::of(world);
    const auto& p = block.triangles[t];
    const std::int64_t n = static_cast<std::int64_t>(stitch.cells);
    std::vector<OutlinePoint> outline;
    outline.reserve(3 + 3 * static_cast<std::size_t>(n > 1 ? n - 1 : 0));
    bool matched = false;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const OutlinePoint a{p[i], block.shades[t][i], block.water_weights[t][i]};
        const OutlinePoint b{p[j], block.shades[t][j], block.water_weights[t][j]};
        // Only the edge's start is added; its end is the next edge's start, so no corner appears
        // twice.
        outline.push_back(a);
        int side = -1;
        bool forward = true;
        for (int s = 0; s < 4 && side < 0; ++s) {
            if (!stitch.sides[s]) continue;
            const Vec3 from = block.corners[side_corners[s][0]];
            const Vec3 to = block.corners[side_corners[s][1]];
            // The comparison is exact, so triangle vertices must carry the very same coordinates
            // as the block's corners. Either direction can match, as the triangle's winding
            // decides which way a side is walked.
            if (a.position == from && b.position == to) side = s, forward = true;
            else if (a.position == to && b.position == from) side = s, forward = false;
        }
        // The block's diagonal and unmarked sides add no inner points.
        if (side < 0) continue;
        matched = true;
        for (std::int64_t k = 1; k < n; ++k) {
            // Points must follow the walk from a to b: with n = 4 on a reversed side, k = 1, 2, 3
            // visits grid steps 3, 2, 1.
            const std::int64_t kk = forward ? k : n - k;
            std::int64_t gx = stitch.origin_x, gy = stitch.origin_y;
            switch (side) {
                case 0: gx += kk; break;
                case 1: gx += n, gy += kk; break;
                case 2: gx += kk, gy += n; break;
                default: gy += kk; break;
            }
            const float x = grid.vertex_x(gx), y = grid.vertex_y(gy);
            OutlinePoint point;
            point.position = {x, y, stitch.cache.coarse_surface_height_mm(world, height_scale, x, y)};
            point.a = stitch.cache.coarse_shade_at(world, x, y);
            // Uses k rather than kk because a and b are already in walking order: weights 0 and 1
            // with n = 4 give 0.25 at k = 1.
            point.b = a.b + (b.b - a.b) * static_cast<float>(k) / static_cast<float>(n);
            outline.push_back(point);
        }
    }
    if (!matched) return std::nullopt;

    constexpr float third = 0.33333334f;
    const OutlinePoint centre{{(p[0].x + p[1].x + p[2].x) * third, (p[0].y + p[1].y + p[2].y) * third,
                               (p[0].z + p[1].z + p[2].z) * third},
                              (block.shades[t][0] + block.shades[t][1] + block.shades[t][2]) * third,
                              (block.water_weights[t][0] + block.water_weights[t][1] + block.water_weights[t][2]) * third};
    std::vector<TerrainFanTriangle> fan;
    fan.reserve(outline.size());
    // One triangle per outline point, the modulo closing the loop and the original winding kept.
    // One stitched side with n = 4 gives 3 + 3 = 6 triangles.
    for (std::size_t k = 0; k < outline.size(); ++k) {
        const OutlinePoint& a = outline[k];
        const OutlinePoint& b = outline[(k + 1) % outline.size()];
        fan.push_back({{centre.position, a.position, b.position}, {centre.a, a.a, b.a}, {centre.b, a.b, b.b}});
    }
    return fan;
}

std::array<std::vector<TerrainFanTriangle>, 2> terrain_ring_stitched_fan_pair(const zorv_assets::CanonicalWorld& world,
                                                                              float height_scale,
                                                                              const TerrainBlockStitch& stitch,
                                                                              const TerrainCachedCell& block) {
    std::array<std::vector<TerrainFanTriangle>, 2> pair;
    for (int t = 0; t < 2; ++t) {
        if (auto fan = terrain_ring_stitched_fan(world, height_scale, stitch, block, t)) pair[t] = std::move(*fan);
    }
    return pair;
}

}  // namespace zorv_client::view3d
