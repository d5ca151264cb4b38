/*
 * Builds and serves three terrain caches: full-detail cells, coarse blocks for distant ground, and
 * the coarse surface sampled at the fine grid's vertices. Each rebuild_if_needed compares the
 * stored inputs with the new ones and returns early on a match, so it has to run before the cache
 * is read. The third cache samples the second and watches its rebuild counter, so the far cache
 * must be brought up to date first. Lists are stored row by row, and a row of vertices is one
 * longer than the row of blocks or cells it bounds.
 */
#include "zorv_client/view3d/terrain/terrain_caches.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include "zorv_assets/canonical_world.hpp"

namespace zorv_client::view3d {

namespace {

// The sun of the relief shading and its strength (0: no relief).
constexpr Vec3 sun_direction{-0.5494783f, -0.5494783f, 0.6294024f};
// At 0 the slope term vanishes and terrain_relief_shade returns 1 for finite slopes. A larger
// value lets slopes facing the sun brighten, up to the clamp there.
constexpr float relief_strength = 0.0f;

// Cache keys compare floats by bit pattern: a NaN then equals itself and does not force a rebuild
// on every call, while 0 and -0 count as different.
std::uint32_t bits_of(float value) { return std::bit_cast<std::uint32_t>(value); }

// Whether grid index `index` lies inside both material planes.
bool materials_cover(const zorv_assets::CanonicalWorld& world, std::size_t index) {
    return index < world.tri_byte_a.size() && index < world.tri_byte_b.size();
}

// An index past the end of the selector list means the standard split.
bool alternate_split(const zorv_assets::CanonicalWorld& world, std::size_t index) {
    return index < world.diagonal_selector.size() && world.diagonal_selector[index] != 0;
}

// The shade of grid vertex (i, j) of a grid of `across` x `down` values
// spaced `spacing` apart, from central differences clamped to the grid.
float shade_at_vertex(const std::vector<float>& values, std::size_t across, std::size_t down, std::size_t i,
                      std::size_t j, float spacing) {
    // Inside the grid the neighbours on both sides are used, two spacings apart. On a border one
    // of them clamps to the vertex itself, so column 0 uses columns 0 and 1 and divides by one
    // spacing. The grid must hold at least one value each way, or the unsigned `across - 1` wraps.
    const std::size_t i0 = i == 0 ? 0 : i - 1, i1 = std::min(i + 1, across - 1);
    const std::size_t j0 = j == 0 ? 0 : j - 1, j1 = std::min(j + 1, down - 1);
    auto at = [&](std::size_t a, std::size_t b) { return values[b * across + a]; };
    // i1 equals i0 only in a grid one value wide, where the slope is taken as 0 instead of
    // dividing by zero.
    const float dx = i1 > i0 ? (at(i1, j) - at(i0, j)) / (static_cast<float>(i1 - i0) * spacing) : 0.0f;
    const float dy = j1 > j0 ? (at(i, j1) - at(i, j0)) / (static_cast<float>(j1 - j0) * spacing) : 0.0f;
    return terrain_relief_shade(dx, dy);
}

// The two triangles of a cell over its corners c00, c10, c01, c11 (corner
// indices 0..3), by the cell's diagonal.
constexpr std::array<std::array<int, 3>, 2> split_standard{{{0, 3, 1}, {0, 2, 3}}};
// The standard split cuts from c00 to c11, this one from c10 to c01. The four triangles of both
// tables run the same way round, clockwise with x to the right and y up, so the choice of diagonal
// does not flip a face.
constexpr std::array<std::array<int, 3>, 2> split_alternate{{{0, 2, 1}, {1, 2, 3}}};

// Fills triangles, vertex cells, shades and water weights of a cell from its
// corners and the per-corner values.
void lay_out_triangles(TerrainCachedCell& cell, const std::array<std::array<std::uint32_t, 2>, 4>& corner_vertices,
                       const std::array<float, 4>& corner_shades, const std::array<float, 4>& corner_water,
                       bool alternate) {
    // Position, vertex index, shade and water weight are copied through the same corner number c,
    // so the four arrays describe the same vertex at the same place [t][v].
    const auto& split = alternate ? split_alternate : split_standard;
    for (int t = 0; t < 2; ++t) {
        for (int v = 0; v < 3; ++v) {
            const int c = split[t][v];
            cell.triangles[t][v] = cell.corners[c];
            cell.vertex_cells[t][v] = corner_vertices[c];
            cell.shades[t][v] = corner_shades[c];
            cell.water_weights[t][v] = corner_water[c];
        }
    }
}

// The value over the coarse cell (block x, block y) at fractions (fx, fy),
// the cell split on its diagonal.
float coarse_interpolate(const std::vector<float>& grid, std::size_t across, std::size_t bx, std::size_t by, float fx,
                         float fy) {
    // `across` counts blocks, while the grid holds vertices, hence one more per row.
    const std::size_t stride = across + 1;
    const float c00 = grid[by * stride + bx];
    const float c10 = grid[by * stride + bx + 1];
    const float c01 = grid[(by + 1) * stride + bx];
    const float c11 = grid[(by + 1) * stride + bx + 1];
    // fx >= fy selects the triangle c00, c10, c11, otherwise c00, c01, c11. With c00 = 10, c10 =
    // 20, c11 = 40 and fractions (0.5, 0.25) the result is 10 + 0.5 * 10 + 0.25 * 20 = 20. On the
    // diagonal both formulas give c00 + f * (c11 - c00), so there is no step between the halves.
    if (fx >= fy) return c00 + fx * (c10 - c00) + fy * (c11 - c10);
    return c00 + fy * (c01 - c00) + fx * (c11 - c01);
}

}  // namespace

TerrainGrid TerrainGrid::of(const zorv_assets::CanonicalWorld& world) {
    const auto& t = world.definition.terrain;
    return {t.width, t.height, t.cell_size_mm, t.world_x_bias_mm, t.world_y_bias_mm};
}

float terrain_relief_shade(float dh_dx, float dh_dy) {
    // Slopes are steepened 24 times before shading: a rise of 1 in 24 already tilts the normal by
    // 45 degrees.
    const Vec3 normal = normalize_or_zero({-24.0f * dh_dx, -24.0f * dh_dy, 1.0f});
    // 0.6294024 is the sun's z component, which is what flat ground gets from the dot product.
    // Subtracting it makes flat ground come out at exactly 1 whatever the strength.
    return std::clamp(1.0f + relief_strength * (dot(normal, sun_direction) - 0.6294024f), 0.74f, 1.24f);
}

// Identity is by address and sample count, not by content: heights changed in place within the
// same buffer leave the key the same and trigger no rebuild.
TerrainWorldKey TerrainWorldKey::of(const zorv_assets::CanonicalWorld& world) {
    return {&world, world.height_samples.data(), world.height_samples.size()};
}

// One height per grid vertex, row by row, so vertex (i, j) is at j * width + i. A negative scale
// counts as 0 and flattens the terrain.
std::vector<float> scaled_grid_heights(const zorv_assets::CanonicalWorld& world, float height_scale) {
    const TerrainGrid grid = TerrainGrid::of(world);
    const float scale = std::max(height_scale, 0.0f);
    std::vector<float> heights;
    heights.reserve(static_cast<std::size_t>(grid.width) * grid.height);
    for (std::uint32_t j = 0; j < grid.height; ++j) {
        const float y = grid.vertex_y(j);
        for (std::uint32_t i = 0; i < grid.width; ++i)
            heights.push_back(scale * world.terrain_height_mm_at(grid.vertex_x(i), y).first);
    }
    return heights;
}

void TerrainRenderCache::rebuild_if_needed(const zorv_assets::CanonicalWorld& world, float height_scale) {
    const TerrainGrid grid = TerrainGrid::of(world);
    const std::size_t across = grid.cells_across(), down = grid.cells_down();
    const TerrainWorldKey key = TerrainWorldKey::of(world);
    // The last test also compares the list's real length with the grid, so a list that does not
    // fit the dimensions is rebuilt.
    if (built && key == this->world && bits_of(height_scale) == height_scale_bits && across == cells_across &&
        down == cells_down && cells.size() == across * down)
        return;
    // The key is stored before the return for small grids below, so that an empty result is keyed
    // like a full one.
    built = true;
    ++rebuilds;
    this->world = key;
    height_scale_bits = bits_of(height_scale);
    cells_across = across;
    cells_down = down;
    cells.clear();
    // Under two vertices on a side there is no cell. Returning here also keeps the unsigned `h -
    // 2` and `w - 2` below from wrapping.
    if (grid.width < 2 || grid.height < 2) return;
    cells.reserve(across * down);

    const std::vector<float> heights = scaled_grid_heights(world, height_scale);
    const std::size_t w = grid.width, h = grid.height;
    const float cell_mm = static_cast<float>(grid.cell_size_mm);

    // Per grid vertex: its shade and the water share of the cells around it.
    std::vector<float> vertex_shades(w * h), vertex_water(w * h);
    for (std::size_t j = 0; j < h; ++j) {
        for (std::size_t i = 0; i < w; ++i) {
            vertex_shades[j * w + i] = shade_at_vertex(heights, w, h, i, j, cell_mm);
            std::uint32_t water = 0, all = 0;
            // Visits the cells that touch the vertex: four inside the grid, two on an edge, one at
            // a corner.
            for (std::size_t cj = j == 0 ? 0 : j - 1; cj <= std::min(j, h - 2); ++cj) {
                for (std::size_t ci = i == 0 ? 0 : i - 1; ci <= std::min(i, w - 2); ++ci) {
                    const std::size_t index = cj * w + ci;
                    if (!materials_cover(world, index)) continue;
                    water += is_water_material(world.tri_byte_a[index]) ? 1 : 0;
                    water += is_water_material(world.tri_byte_b[index]) ? 1 : 0;
                    all += 2;
                }
            }
            // The share is raised by half and capped at 1, so two thirds water already counts as
            // full. Of 8 triangles around a vertex, 4 of water give 0.75, and 6 give 1.125, cut to
            // 1. A vertex without material data gets 0.
            vertex_water[j * w + i] =
                all == 0 ? 0.0f : std::min(1.0f, 1.5f * static_cast<float>(water) / static_cast<float>(all));
        }
    }

    for (std::size_t j = 0; j < down; ++j) {
        for (std::size_t i = 0; i < across; ++i) {
            // Materials and diagonals are stored with the vertex row length w, not the cell count.
            // In a grid 5 vertices wide, cell (1, 2) has index 2 * 5 + 1 = 11 here but sits at 2 *
            // 4 + 1 = 9 in `cells`.
            const std::size_t index = j * w + i;
            TerrainCachedCell cell;
            // The order c00, c10, c01, c11 is what the split tables index, so it must not change
            // on its own.
            const std::array<std::array<std::uint32_t, 2>, 4> vertices{{
                {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)},
                {static_cast<std::uint32_t>(i + 1), static_cast<std::uint32_t>(j)},
                {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j + 1)},
                {static_cast<std::uint32_t>(i + 1), static_cast<std::uint32_t>(j + 1)},
            }};
            std::array<float, 4> shades{}, water{};
            for (int c = 0; c < 4; ++c) {
                const std::size_t vi = vertices[c][0], vj = vertices[c][1];
                cell.corners[c] = {grid.vertex_x(static_cast<std::int64_t>(vi)), grid.vertex_y(static_cast<std::int64_t>(vj)),
                                   heights[vj * w + vi]};
                shades[c] = vertex_shades[vj * w + vi];
                water[c] = vertex_water[vj * w + vi];
            }
            lay_out_triangles(cell, vertices, shades, water, alternate_split(world, index));
            // A cell without materials is still pushed, just marked invalid. Skipping it would
            // shift the later cells away from the position cell_at computes.
            cell.valid = materials_cover(world, index);
            if (cell.valid) {
                // The first triangle plane goes in the high byte and the second in the low one:
                // materials 3 and 7 give 0x0307.
                cell.materials = static_cast<std::uint16_t>(world.tri_byte_a[index] << 8 | world.tri_byte_b[index]);
            }
            // Two ids per cell, built from the material index: index 11 gives 22 and 23.
            cell.triangle_ids = {2 * static_cast<std::uint64_t>(index), 2 * static_cast<std::uint64_t>(index) + 1};
            cells.push_back(cell);
        }
    }
}

// The pointer leads into `cells` and is good until the next rebuild. Null means outside the grid,
// not built yet, or no materials for that cell.
const TerrainCachedCell* TerrainRenderCache::cell_at(std::size_t i, std::size_t j) const {
    if (i >= cells_across || j >= cells_down) return nullptr;
    const std::size_t index = j * cells_across + i;
    if (index >= cells.size() || !cells[index].valid) return nullptr;
    return &cells[index];
}

void TerrainFarLodCache::rebuild_if_needed(const zorv_assets::CanonicalWorld& world, float height_scale,
                                           std::size_t stride, std::size_t mean_r, std::size_t peak_r, bool peak,
                                           bool use_water_rule, float water_fraction_min) {
    const TerrainGrid grid = TerrainGrid::of(world);
    // A stride of 0 counts as 1. This comes before the comparison so that the stored and the
    // requested stride are in the same form, and the division below cannot be by zero.
    stride = std::max<std::size_t>(stride, 1);
    const std::size_t across_cells = grid.cells_across(), down_cells = grid.cells_down();
    // Rounded up so that leftover cells get a block of their own: 10 cells at stride 4 give (10 +
    // 3) / 4 = 3 blocks, the last 2 cells wide.
    const std::size_t nx = (across_cells + stride - 1) / stride, ny = (down_cells + stride - 1) / stride;
    const TerrainWorldKey key = TerrainWorldKey::of(world);
    const std::uint32_t water_bits = use_water_rule ? bits_of(water_fraction_min) : 0;
    if (built && key == this->world && bits_of(height_scale) == height_scale_bits && stride == stride_cells &&
        mean_r == mean_radius && peak_r == peak_radius && peak == use_peak && water_bits == water_fraction_min_bits &&
        nx == blocks_across && ny == blocks_down && blocks.size() == nx * ny)
        return;
    built = true;
    this->world = key;
    height_scale_bits = bits_of(height_scale);
    stride_cells = stride;
    mean_radius = mean_r;
    peak_radius = peak_r;
    use_peak = peak;
    water_fraction_min_bits = water_bits;
    blocks_across = nx;
    blocks_down = ny;
    // TerrainCoarseUnderVertices compares this counter to notice that the coarse surface it
    // sampled has been replaced.
    ++rebuilds;
    blocks.clear();
    block_water_fractions.clear();
    coarse_heights.clear();
    coarse_shades.clear();

    const std::size_t w = grid.width, h = grid.height;
    const std::size_t vertex_count = (nx + 1) * (ny + 1);
    const bool has_grid = w >= 1 && h >= 1;
    const std::vector<float> heights = has_grid ? scaled_grid_heights(world, height_scale) : std::vector<float>{};

    // Coarse vertex heights.
    coarse_heights.reserve(vertex_count);
    // Mean height of the square window around a vertex, cut off at the grid's edges and divided by
    // the number of heights really summed. Radius 1 covers 9 vertices inside the grid and 4 at a
    // corner. The test gx > r keeps the unsigned subtraction from wrapping.
    auto window_mean = [&](std::size_t gx, std::size_t gy, std::size_t r) {
        const std::size_t x0 = gx > r ? gx - r : 0, x1 = std::min(gx + r, w - 1);
        const std::size_t y0 = gy > r ? gy - r : 0, y1 = std::min(gy + r, h - 1);
        float sum = 0;
        std::size_t count = 0;
        for (std::size_t y = y0; y <= y1; ++y)
            for (std::size_t x = x0; x <= x1; ++x, ++count) sum += heights[y * w + x];
        return sum / static_cast<float>(count);
    };
    // Highest value in the same kind of window. A NaN height loses each comparison and is passed
    // over; if no finite peak remains, the vertex's own height is returned.
    auto window_peak = [&](std::size_t gx, std::size_t gy, std::size_t r) {
        const std::size_t x0 = gx > r ? gx - r : 0, x1 = std::min(gx + r, w - 1);
        const std::size_t y0 = gy > r ? gy - r : 0, y1 = std::min(gy + r, h - 1);
        float best = -std::numeric_limits<float>::infinity();
        for (std::size_t y = y0; y <= y1; ++y)
            for (std::size_t x = x0; x <= x1; ++x) best = std::max(best, heights[y * w + x]);
        return std::isfinite(best) ? best : heights[gy * w + gx];
    };
    const float scale = std::max(height_scale, 0.0f);
    for (std::size_t b = 0; b <= ny; ++b) {
        for (std::size_t a = 0; a <= nx; ++a) {
            // The last row and column are pulled back to the grid's edge: with 11 vertices and
            // stride 4, coarse column 3 would be vertex 12 and becomes 10.
            const std::size_t gx = std::min(a * stride, w == 0 ? 0 : w - 1);
            const std::size_t gy = std::min(b * stride, h == 0 ? 0 : h - 1);
            float value;
            // With no stored heights to average, the terrain is sampled directly at vertex 0 of
            // the empty axis, so the coarse lists still get their full length.
            if (!has_grid) {
                value = scale * world.terrain_height_mm_at(grid.vertex_x(static_cast<std::int64_t>(gx)),
                                                           grid.vertex_y(static_cast<std::int64_t>(gy)))
                                    .first;
            } else {
                value = mean_r == 0 ? heights[gy * w + gx] : window_mean(gx, gy, mean_r);
                // The peak can raise the mean but not lower it, so a ridge is not averaged away.
                if (peak) value = std::max(value, window_peak(gx, gy, peak_r));
            }
            coarse_heights.push_back(value);
        }
    }

    // Coarse shades over the coarse grid.
    coarse_shades.assign(vertex_count, 1.0f);
    const float block_mm = static_cast<float>(stride) * grid.cell_mm();
    if (nx > 0 && ny > 0 && block_mm > 0.0f) {
        for (std::size_t b = 0; b <= ny; ++b)
            for (std::size_t a = 0; a <= nx; ++a)
                coarse_shades[b * (nx + 1) + a] = shade_at_vertex(coarse_heights, nx + 1, ny + 1, a, b, block_mm);
    }

    // Blocks.
    blocks.reserve(nx * ny);
    block_water_fractions.reserve(nx * ny);
    for (std::size_t b = 0; b < ny; ++b) {
        for (std::size_t a = 0; a < nx; ++a) {
            TerrainCachedCell block;
            std::array<std::uint32_t, 256> histogram{};
            std::uint32_t water_count = 0, triangle_count = 0;
            // The last block in a row or column ends at the grid's last cell instead of covering a
            // full stride.
            const std::size_t i_end = std::min((a + 1) * stride, across_cells);
            const std::size_t j_end = std::min((b + 1) * stride, down_cells);
            for (std::size_t j = b * stride; j < j_end; ++j) {
                for (std::size_t i = a * stride; i < i_end; ++i) {
                    const std::size_t index = j * w + i;
                    // Cells without material data add to neither count, so the water fraction is
                    // taken over known triangles alone.
                    if (!materials_cover(world, index)) continue;
                    for (std::uint8_t m : {world.tri_byte_a[index], world.tri_byte_b[index]}) {
                        ++histogram[m];
                        water_count += is_water_material(m) ? 1 : 0;
                    }
                    triangle_count += 2;
                }
            }
            float water_fraction = 0.0f;
            if (triangle_count > 0 && w >= 2 && h >= 2) {
                std::size_t dominant = 0, land = 0;
                for (std::size_t m = 0; m < 256; ++m) {
                    // Ties go to the higher material number because of >=: if materials 5 and 9
                    // both have 8 triangles, 9 wins. The best land material is tracked separately
                    // for the water rule below.
                    if (histogram[m] >= histogram[dominant]) dominant = m;
                    if (!is_water_material(static_cast<std::uint8_t>(m)) && histogram[m] >= histogram[land]) land = m;
                }
                const std::size_t water_material =
                    histogram[water_material_a] > histogram[water_material_b] ? water_material_a : water_material_b;
                water_fraction = static_cast<float>(water_count) / static_cast<float>(triangle_count);
                std::size_t material = dominant;
                if (use_water_rule) {
                    // The rule can overrule the most frequent material both ways. With a minimum
                    // of 0.4, 14 water triangles of 32 (0.4375) turn the block to water even if
                    // land leads. With one water material at 10 and land materials at 8, 7 and 7,
                    // water leads but its share is 0.3125, so the land material with 8 is used.
                    if (water_fraction >= water_fraction_min) {
                        if (histogram[water_material] > 0) material = water_material;
                    } else if (is_water_material(static_cast<std::uint8_t>(dominant)) && histogram[land] > 0) {
                        material = land;
                    }
                }

                // Corners are clamped like the coarse vertices above, so each corner's position
                // and its coarse height come from the same grid vertex.
                const std::size_t a0 = std::min(a * stride, w - 1), a1 = std::min((a + 1) * stride, w - 1);
                const std::size_t b0 = std::min(b * stride, h - 1), b1 = std::min((b + 1) * stride, h - 1);
                const std::array<std::array<std::uint32_t, 2>, 4> vertices{{
                    {static_cast<std::uint32_t>(a0), static_cast<std::uint32_t>(b0)},
                    {static_cast<std::uint32_t>(a1), static_cast<std::uint32_t>(b0)},
                    {static_cast<std::uint32_t>(a0), static_cast<std::uint32_t>(b1)},
                    {static_cast<std::uint32_t>(a1), static_cast<std::uint32_t>(b1)},
                }};
                const std::size_t row = nx + 1;
                const std::array<std::size_t, 4> coarse_index{b * row + a, b * row + a + 1, (b + 1) * row + a,
                                                              (b + 1) * row + a + 1};
                std::array<float, 4> shades{};
                for (int c = 0; c < 4; ++c) {
                    block.corners[c] = {grid.vertex_x(vertices[c][0]), grid.vertex_y(vertices[c][1]),
                                        coarse_heights[coarse_index[c]]};
                    shades[c] = coarse_shades[coarse_index[c]];
                }
                // Blocks use the standard diagonal, the one coarse_interpolate assumes, and carry
                // no water weights.
                lay_out_triangles(block, vertices, shades, {0, 0, 0, 0}, false);
                // The block has one material for both triangles, so it fills both bytes: material
                // 5 gives 0x0505.
                block.materials = static_cast<std::uint16_t>(material << 8 | material);
                // Bit 62 sets block ids apart from the cell ids, which are twice a grid index.
                const std::uint64_t id = (std::uint64_t{1} << 62) + 2 * static_cast<std::uint64_t>(b * nx + a);
                block.triangle_ids = {id, id + 1};
                block.valid = true;
            }
            // Pushed even when left invalid, so that block (a, b) stays at b * nx + a in both
            // lists.
            blocks.push_back(block);
            block_water_fractions.push_back(water_fraction);
        }
    }
}

// False before the first build and for a grid without blocks. Callers test this before
// interpolating, which reads the corners without bounds checks.
bool TerrainFarLodCache::has_coarse_grid() const {
    return stride_cells != 0 && blocks_across > 0 && blocks_down > 0 &&
           coarse_heights.size() == (blocks_across + 1) * (blocks_down + 1);
}

// Finds the block under a world point and the point's place within it. The caller must have
// checked that coarse data exists, since a stride of 0 would make the block size 0.
TerrainFarLodCache::LocalCoords TerrainFarLodCache::coarse_block_local_coords(const zorv_assets::CanonicalWorld& world,
                                                                              float x, float y) const {
    const TerrainGrid grid = TerrainGrid::of(world);
    const float block = static_cast<float>(stride_cells) * grid.cell_mm();
    const float px = (x + static_cast<float>(grid.x_bias_mm)) / block;
    const float py = (y + static_cast<float>(grid.y_bias_mm)) / block;
    // With 3 blocks, p = 1.25 gives block 1 at 0.25, p = -0.5 gives block 0 at 0, and p = 3.4
    // gives block 2 at 1. Points off the grid thus take the value at its border.
    auto axis = [](float p, std::size_t count) {
        const float last = static_cast<float>(count == 0 ? 0 : count - 1);
        const float cell = std::clamp(std::floor(p), 0.0f, last);
        return std::pair{static_cast<std::size_t>(cell), std::clamp(p - cell, 0.0f, 1.0f)};
    };
    auto [bx, fx] = axis(px, blocks_across);
    auto [by, fy] = axis(py, blocks_down);
    return {bx, by, fx, fy};
}

// Without a coarse grid this falls back to the full-detail terrain height at the same scale,
// negative scales again counting as 0.
float TerrainFarLodCache::coarse_surface_height_mm(const zorv_assets::CanonicalWorld& world, float height_scale,
                                                   float x, float y) const {
    if (!has_coarse_grid()) return std::max(height_scale, 0.0f) * world.terrain_height_mm_at(x, y).first;
    const LocalCoords c = coarse_block_local_coords(world, x, y);
    return coarse_interpolate(coarse_heights, blocks_across, c.block_x, c.block_y, c.fraction_x, c.fraction_y);
}

bool TerrainFarLodCache::has_coarse_shades() const {
    return stride_cells != 0 && blocks_across >= 1 && blocks_down >= 1 &&
           coarse_shades.size() == (blocks_across + 1) * (blocks_down + 1);
}

float TerrainFarLodCache::coarse_shade_at(const zorv_assets::CanonicalWorld& world, float x, float y) const {
    if (!has_coarse_shades()) return 1.0f;
    const LocalCoords c = coarse_block_local_coords(world, x, y);
    return coarse_interpolate(coarse_shades, blocks_across, c.block_x, c.block_y, c.fraction_x, c.fraction_y);
}

// Finds the block once for both values. If either list is missing, the two single lookups run
// instead, so that each applies its own fallback.
std::pair<float, float> TerrainFarLodCache::coarse_height_and_shade(const zorv_assets::CanonicalWorld& world,
                                                                    float height_scale, float x, float y) const {
    if (!has_coarse_grid() || !has_coarse_shades())
        return {coarse_surface_height_mm(world, height_scale, x, y), coarse_shade_at(world, x, y)};
    const LocalCoords c = coarse_block_local_coords(world, x, y);
    return {coarse_interpolate(coarse_heights, blocks_across, c.block_x, c.block_y, c.fraction_x, c.fraction_y),
            coarse_interpolate(coarse_shades, blocks_across, c.block_x, c.block_y, c.fraction_x, c.fraction_y)};
}

void TerrainCoarseUnderVertices::rebuild_if_needed(const zorv_assets::CanonicalWorld& world, float height_scale,
                                                   const TerrainFarLodCache& source) {
    const TerrainWorldKey key = TerrainWorldKey::of(world);
    // The source is recognized by address and rebuild counter together; the counter catches a
    // cache that was refilled in place.
    if (built && key == this->world && bits_of(height_scale) == height_scale_bits && &source == coarse &&
        source.rebuilds == coarse_rebuilds)
        return;
    built = true;
    this->world = key;
    height_scale_bits = bits_of(height_scale);
    coarse = &source;
    coarse_rebuilds = source.rebuilds;
    grid = TerrainGrid::of(world);
    // Kept so that at_vertex can multiply instead of dividing on each lookup.
    inverse_cell_mm = 1.0f / grid.cell_mm();
    across = grid.width;
    down = grid.height;
    values.clear();
    values.reserve(across * down);
    for (std::size_t j = 0; j < down; ++j) {
        const float y = grid.vertex_y(static_cast<std::int64_t>(j));
        for (std::size_t i = 0; i < across; ++i)
            values.push_back(
                source.coarse_height_and_shade(world, height_scale, grid.vertex_x(static_cast<std::int64_t>(i)), y));
    }
}

// Returns the stored height and shade only for a point lying exactly on a grid vertex, otherwise
// null. The pointer leads into `values` and is good until the next rebuild.
const std::pair<float, float>* TerrainCoarseUnderVertices::at_vertex(float x, float y) const {
    // The nearest vertex, then whether the point is exactly it.
    auto index = [&](float p, std::int32_t bias, std::size_t count) -> std::optional<std::size_t> {
        const float scaled = (p + static_cast<float>(bias)) * inverse_cell_mm;
        // The negated form also rejects NaN, and negative values are gone before the conversion to
        // an unsigned index.
        if (!(scaled >= 0.0f && scaled < static_cast<float>(count))) return std::nullopt;
        // Rounds to the nearest vertex, so that a product of 4.9999 still finds vertex 5. Rounding
        // can step past the end: with 5 vertices, 4.6 passes the range test but rounds to 5, which
        // the next check refuses.
        const auto nearest = static_cast<std::size_t>(scaled + 0.5f);
        if (nearest >= count) return std::nullopt;
        return nearest;
    };
    const auto i = index(x, grid.x_bias_mm, across), j = index(y, grid.y_bias_mm, down);
    if (!i || !j || values.size() != across * down) return nullptr;
    // The vertex position is computed again and compared bit for bit, so a point merely close to a
    // vertex does not receive that vertex's value.
    if (bits_of(grid.vertex_x(static_cast<std::int64_t>(*i))) != bits_of(x) ||
        bits_of(grid.vertex_y(static_cast<std::int64_t>(*j))) != bits_of(y))
        return nullptr;
    return &values[*j * across + *i];
}

// Null for a position outside the blocks, before the first build, or for a block without material
// data.
const TerrainCachedCell* TerrainFarLodCache::block_at(std::size_t bx, std::size_t by) const {
    if (bx >= blocks_across || by >= blocks_down) return nullptr;
    const std::size_t index = by * blocks_across + bx;
    if (index >= blocks.size() || !blocks[index].valid) return nullptr;
    return &blocks[index];
}

// Unlike block_at, this does not look at the valid flag: an invalid block answers with its stored
// fraction of 0, the same as a position outside the grid.
float TerrainFarLodCache::water_fraction_at(std::size_t bx, std::size_t by) const {
    if (bx >= blocks_across || by >= blocks_down) return 0.0f;
    const std::size_t index = by * blocks_across + bx;
    return index < block_water_fractions.size() ? block_water_fractions[index] : 0.0f;
}

}  // namespace zorv_client::view3d
