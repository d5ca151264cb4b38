// The row sampler against the world's own material query, point by point,
// on grids with offsets, both diagonals, cell edges and the grid's far
// borders, and on worlds the query treats as having no materials.
#include "zorv_client/map/terrain_row_sampler.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

namespace zorv_client::map {
namespace {

constexpr std::uint32_t outside = 0xFF0A0E18;

// Colour i is i, so the sampled colour is the material index itself.
std::array<std::uint32_t, 256> identity_colors() {
    std::array<std::uint32_t, 256> colors{};
    for (std::uint32_t i = 0; i < 256; ++i) colors[i] = i;
    return colors;
}

zorv_assets::CanonicalWorld world_of(std::uint32_t w, std::uint32_t h, std::int32_t cell, std::int32_t bias_x,
                                     std::int32_t bias_y, bool with_diagonals) {
    zorv_assets::CanonicalWorld world;
    auto& t = world.definition.terrain;
    t.width = w;
    t.height = h;
    t.cell_size_mm = cell;
    t.world_x_bias_mm = bias_x;
    t.world_y_bias_mm = bias_y;
    const std::size_t n = std::size_t{w} * h;
    for (std::size_t i = 0; i < n; ++i) {
        world.tri_byte_a.push_back(static_cast<std::uint8_t>(i % 128));
        world.tri_byte_b.push_back(static_cast<std::uint8_t>(128 + i % 128));
        if (with_diagonals) world.diagonal_selector.push_back(static_cast<std::uint8_t>((i * 7) % 3 == 0));
    }
    return world;
}

// Every sample of a `columns` x `rows` raster from (x0, y0), stepping
// `step` east and south, against the world's query.
void expect_rows_match(const zorv_assets::CanonicalWorld& world, std::int32_t x0, std::int32_t y0,
                       std::int32_t step, std::size_t columns, std::size_t rows, const char* what) {
    const auto colors = identity_colors();
    std::vector<TerrainColumn> scratch;
    const TerrainRowSampler sampler(world, x0, step, columns, scratch);
    std::vector<std::uint32_t> out(columns);
    std::size_t mismatches = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        const std::int64_t y64 = std::int64_t{y0} - static_cast<std::int64_t>(r) * step;
        const auto y = static_cast<std::int32_t>(std::clamp<std::int64_t>(y64, INT32_MIN, INT32_MAX));
        sampler.sample_row(y, colors, outside, out);
        std::int64_t x = x0;
        for (std::size_t c = 0; c < columns; ++c) {
            const auto expected = world.terrain_map_material_index_at(static_cast<float>(x), static_cast<float>(y));
            const std::uint32_t want = expected ? *expected : outside;
            if (out[c] != want && ++mismatches <= 5)
                ADD_FAILURE() << what << ": at (" << x << ", " << y << ") sampled " << out[c] << ", query " << want;
            x = std::clamp<std::int64_t>(x + step, INT32_MIN, INT32_MAX);
        }
    }
    EXPECT_EQ(mismatches, 0u) << what;
}

TEST(TerrainRowSampler, SameMaterialsAsTheWorldQuery) {
    // Steps that land on cell edges, inside cells and on the far borders.
    const auto plain = world_of(5, 4, 1000, 0, 0, false);
    expect_rows_match(plain, -1500, 4500, 250, 30, 30, "plain 5x4, quarter cells");
    expect_rows_match(plain, -999, 3001, 333, 20, 15, "plain 5x4, odd steps");
    const auto diagonals = world_of(6, 7, 1500, 4000, -2000, true);
    expect_rows_match(diagonals, -6000, 12000, 125, 120, 120, "both diagonals, biased");
    // Long runs of columns in one cell, split where the diagonal crosses.
    expect_rows_match(diagonals, -1000, 9000, 7, 1200, 60, "both diagonals, long runs");
    // Columns stepping west: offsets fall along each run.
    expect_rows_match(diagonals, 9000, 9000, -125, 120, 120, "both diagonals, westward");
    const auto fine = world_of(9, 9, 1, 0, 0, true);
    expect_rows_match(fine, -2, 10, 1, 14, 14, "1 mm cells");
    // Large coordinates where single precision rounds the sample points.
    const auto big = world_of(64, 64, 700'001, 22'400'032, 22'400'032, true);
    expect_rows_match(big, -23'000'000, 23'000'000, 99'999, 480, 480, "large, rounded");
    // Steps that saturate at the 32-bit limits.
    expect_rows_match(plain, 2'147'000'000, 0, 100'000, 12, 2, "saturating columns");
    expect_rows_match(plain, -2'147'483'000, -2'147'483'000, 1'000'000'000, 5, 3, "saturating rows");
}

TEST(TerrainRowSampler, WorldsWithoutMaterialsAreOutsideEverywhere) {
    struct Case {
        const char* what;
        zorv_assets::CanonicalWorld world;
    };
    auto short_plane = world_of(4, 4, 1000, 0, 0, false);
    short_plane.tri_byte_b.pop_back();
    std::vector<Case> cases;
    cases.push_back({"one column", world_of(1, 4, 1000, 0, 0, false)});
    cases.push_back({"one row", world_of(4, 1, 1000, 0, 0, false)});
    cases.push_back({"no cell size", world_of(4, 4, 0, 0, 0, false)});
    cases.push_back({"short plane", short_plane});
    for (const auto& c : cases) {
        std::vector<TerrainColumn> scratch;
        const TerrainRowSampler sampler(c.world, 0, 250, 8, scratch);
        std::vector<std::uint32_t> out(8, 0);
        sampler.sample_row(500, identity_colors(), outside, out);
        EXPECT_EQ(out, std::vector<std::uint32_t>(8, outside)) << c.what;
        expect_rows_match(c.world, -500, 2500, 250, 16, 16, c.what);
    }
}

}  // namespace
}  // namespace zorv_client::map
