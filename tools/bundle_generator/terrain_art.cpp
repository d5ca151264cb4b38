/*
 * Builds the landscape from integer arithmetic alone: a grid of ground heights, a material for
 * each triangle and the river lines laid over it. Height comes in layers, each function starting
 * from the one before: wild_height, calm_height around the airfields, lake_height, then
 * land_height with the river channels. The tables of field levels, lake levels and river beds are
 * filled on first use from a layer below the one that reads them, and that order keeps their
 * initialisation from calling itself. make_terrain samples the top layer into the grid, then picks
 * split and materials per cell, and river_lines needs that finished grid. World positions and
 * heights are in millimetres, blend factors in 1/65536.
 */
#include "tools/bundle_generator/terrain_art.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

#include "zorv_core/fixed_math.hpp"

namespace bundle_generator {

namespace {

using i64 = std::int64_t;

// A world position in millimetres. 64 bits leave room for squared distances: 30 km squared is 9 *
// 10^14.
struct Point {
    i64 x;
    i64 y;
};

// Points given in metres, kept in millimetres.
std::vector<Point> metres(std::initializer_list<std::array<i64, 2>> points) {
    std::vector<Point> out;
    for (const auto& p : points) out.push_back({p[0] * 1000, p[1] * 1000});
    return out;
}

// Negative input counts as zero, because the cast to unsigned would turn it into a huge number.
i64 root(i64 square) { return static_cast<i64>(zorv_core::isqrt_u64(static_cast<std::uint64_t>(std::max<i64>(square, 0)))); }

// Rounds towards minus infinity for a positive b: -1 by 1000 gives -1, where plain division gives
// 0. Lattice cells therefore keep one size across the world's origin.
i64 floor_div(i64 a, i64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// ------------------------------------------------------------------ noise
// Value noise in 1/65536 units: a hash per lattice point, blended by a
// smoothstep between them.

constexpr i64 one = 65'536;

// The casts to 32 bits wrap, so negative lattice coordinates hash as well as positive ones, and
// the same point and seed give the same value, 0 .. 65535.
i64 lattice(i64 ix, i64 iy, std::uint32_t seed) {
    std::uint32_t h = static_cast<std::uint32_t>(ix) * 374'761'393u + static_cast<std::uint32_t>(iy) * 668'265'263u +
                      seed * 2'246'822'519u;
    h = (h ^ (h >> 13)) * 1'274'126'177u;
    h ^= h >> 16;
    return h & 0xFFFF;
}

// Maps 0 .. one onto itself with a level slope at both ends, which hides the lattice lines: 16384
// (a quarter) gives 10240, 32768 stays 32768. The largest product is 2^48.
i64 smooth(i64 f) { return f * f * (3 * one - 2 * f) / (one * one); }

// Finds the lattice cell holding the point, blends along x on its lower and upper edges, then
// blends those two results along y. The floored division keeps both fractions in 0 .. one for
// negative coordinates too.
i64 noise(i64 x, i64 y, i64 spacing, std::uint32_t seed) {
    const i64 ix = floor_div(x, spacing), iy = floor_div(y, spacing);
    const i64 sx = smooth((x - ix * spacing) * one / spacing), sy = smooth((y - iy * spacing) * one / spacing);
    const i64 a = lattice(ix, iy, seed) + (lattice(ix + 1, iy, seed) - lattice(ix, iy, seed)) * sx / one;
    const i64 b = lattice(ix, iy + 1, seed) + (lattice(ix + 1, iy + 1, seed) - lattice(ix, iy + 1, seed)) * sx / one;
    return a + (b - a) * sy / one;
}

// Octaves of halving spacing and weight, 0 .. 65535.
i64 fractal(i64 x, i64 y, i64 spacing, int octaves, std::uint32_t seed) {
    // Four octaves weigh 16, 8, 4 and 2, and the sum is divided by 30. Past five octaves the
    // weight reaches zero and adds nothing; at least one octave is needed, or the division is by
    // zero.
    i64 sum = 0, weight = 0, amplitude = 16;
    for (int o = 0; o < octaves; ++o, spacing /= 2, amplitude /= 2) {
        // Each octave hashes with its own seed, so the finer layers don't repeat the pattern of
        // the coarser ones.
        sum += noise(x, y, spacing, seed + static_cast<std::uint32_t>(o)) * amplitude;
        weight += amplitude;
    }
    return sum / weight;
}

// Sharp crests where the noise crosses its middle: 0 .. 65535.
i64 ridged(i64 x, i64 y, i64 spacing, std::uint32_t seed) { return 65'535 - std::abs(2 * noise(x, y, spacing, seed) - 65'535); }

// Signed noise scaled to +-amplitude.
i64 wobble(i64 x, i64 y, i64 spacing, std::uint32_t seed, i64 amplitude) {
    // Noise 0 gives -amplitude, 32768 gives 0, and 65535 falls just short of +amplitude.
    return (noise(x, y, spacing, seed) - 32'768) * amplitude / 32'768;
}

// ------------------------------------------------------------- polylines

struct Nearest {
    i64 distance;
    i64 along;  // distance along the polyline to the nearest point
};

// Projects the point on each segment, clamps to the segment's ends and keeps the closest; on a tie
// the earlier segment wins. A line of fewer than two points has no segment and returns the
// INT64_MAX distance.
Nearest nearest_on(const std::vector<Point>& line, Point p) {
    Nearest best{INT64_MAX, 0};
    i64 walked = 0;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const Point a = line[i], b = line[i + 1];
        const i64 ex = b.x - a.x, ey = b.y - a.y;
        const i64 length_sq = ex * ex + ey * ey;
        const i64 length = root(length_sq);
        const i64 dot = (p.x - a.x) * ex + (p.y - a.y) * ey;
        // The product needs 128 bits: a span of 7.5 km and a point 25.5 km along its direction
        // give a dot of about 1.9 * 10^14, and 65536 times that is beyond 64 bits.
        const i64 t = length_sq == 0 ? 0 : std::clamp<i64>(static_cast<i64>(static_cast<__int128>(dot) * one / length_sq), 0, one);
        const i64 cx = a.x + ex * t / one, cy = a.y + ey * t / one;
        const i64 d = root((p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy));
        if (d < best.distance) best = {d, walked + length * t / one};
        walked += length;
    }
    return best;
}

// Sums the same rounded segment lengths that nearest_on and point_along walk by, so that distances
// along a line agree among the three.
i64 length_of(const std::vector<Point>& line) {
    i64 total = 0;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const i64 ex = line[i + 1].x - line[i].x, ey = line[i + 1].y - line[i].y;
        total += root(ex * ex + ey * ey);
    }
    return total;
}

// Walks the segments, taking each length off `along` until the rest falls inside one. Distances
// below zero give the first point and those past the end the last. The line must hold at least one
// point.
Point point_along(const std::vector<Point>& line, i64 along) {
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const i64 ex = line[i + 1].x - line[i].x, ey = line[i + 1].y - line[i].y;
        const i64 length = root(ex * ex + ey * ey);
        // The last segment takes whatever distance is left, and the clamp below pins it to the
        // line's end.
        if (along <= length || i + 2 == line.size()) {
            const i64 t = length == 0 ? 0 : std::clamp<i64>(along, 0, length) * one / length;
            return {line[i].x + ex * t / one, line[i].y + ey * t / one};
        }
        along -= length;
    }
    return line.front();
}

// ------------------------------------------------------------ the land

struct Range {
    std::vector<Point> crest;
    i64 half_width;
    i64 crest_height;
    i64 crest_variation;
    std::uint32_t seed;
};

// Crest points are written in metres and converted; half width, height and variation are already
// millimetres. wild_height draws on the given seed and the two after it.
const std::vector<Range>& ranges() {
    static const std::vector<Range> all = {
        {metres({{-16'500, 8'500}, {-11'500, 10'500}, {-6'500, 8'800}, {-1'000, 10'800}, {4'000, 9'000}, {9'000, 11'000},
                 {16'500, 9'500}}),
         5'000'000, 850'000, 320'000, 11},
        {metres({{-16'500, -3'000}, {-13'000, -8'000}, {-10'500, -12'500}, {-7'000, -16'500}}), 3'200'000, 420'000,
         130'000, 23},
        // Foothills between the western field and the range.
        {metres({{-15'000, 4'200}, {-10'500, 4'800}, {-6'500, 3'800}, {-3'500, 5'200}}), 2'600'000, 260'000, 90'000, 29},
        // Hills south of the eastern field.
        {metres({{4'000, -3'000}, {7'000, -2'600}, {12'500, -3'600}, {16'500, -2'400}}), 2'200'000, 200'000, 70'000, 33},
    };
    return all;
}

constexpr Point plateau_centre{9'000'000, -8'000'000};
constexpr i64 plateau_radius = 2'800'000;
constexpr i64 plateau_cliff = 600'000;
constexpr i64 plateau_top = 340'000;

// Rolling lowland, the ranges with their ridges, the plateau.
i64 wild_height(i64 x, i64 y) {
    // The lowland lies about 100 m, give or take 110 m.
    i64 h = 100'000 + (fractal(x, y, 3'000'000, 4, 3) - 32'768) * 110'000 / 32'768;
    for (const Range& range : ranges()) {
        const i64 d = nearest_on(range.crest, {x, y}).distance;
        if (d >= range.half_width) continue;
        const i64 near = (range.half_width - d) * one / range.half_width;  // 1 on the crest
        // Squaring makes the flanks steepen towards the crest: halfway out `near` is 32768 and the
        // weight 16384, a quarter of the full height.
        const i64 weight = near * near / one;
        const i64 crest = range.crest_height + wobble(x, y, 2'500'000, range.seed, range.crest_variation);
        // The broad ridges count twice as much as the fine ones; taking off 32768 centres the sum,
        // so spurs both raise and cut the crest by up to about 300 m.
        const i64 spurs = (2 * ridged(x, y, 1'400'000, range.seed + 1) + ridged(x, y, 700'000, range.seed + 2)) / 3 - 32'768;
        // Ranges add to the height, so where two overlap their contributions pile up.
        h += weight * (crest + spurs * 300'000 / 32'768) / one;
    }
    const i64 dx = x - plateau_centre.x, dy = y - plateau_centre.y;
    const i64 d = root(dx * dx + dy * dy);
    const i64 edge = plateau_radius + wobble(x, y, 1'500'000, 31, 500'000);
    if (d < edge + plateau_cliff) {
        const i64 top = plateau_top + wobble(x, y, 600'000, 37, 6'000);
        // Full plateau height inside the ragged edge, then a smooth fall to the surrounding ground
        // over the 600 m of the cliff.
        const i64 s = d <= edge ? one : smooth((edge + plateau_cliff - d) * one / plateau_cliff);
        // The plateau only lifts the ground; land already higher than its top shows through
        // unchanged.
        if (top > h) h += (top - h) * s / one;
    }
    return h;
}

// The land about each airfield eases towards the height of its centre.
constexpr i64 field_calm_radius = 1'500'000;
// Beyond the level radius the natural relief returns over this band: 2400 m from the centre is
// halfway through it, and half of the height difference is kept.
constexpr i64 field_calm_band = 1'800'000;

i64 calm_height(i64 x, i64 y) {
    i64 h = wild_height(x, y);
    // Taken from wild_height, since asking calm_height here would re-enter this initialisation.
    static const std::vector<i64> levels = [] {
        std::vector<i64> out;
        for (const FieldSite& field : field_sites()) out.push_back(wild_height(field.x_mm, field.y_mm));
        return out;
    }();
    // Fields reach 3300 m each and the closest two are some 7160 m apart, so at most one changes a
    // given point. If fields stood closer, the later one in the list would have the last word.
    for (std::size_t f = 0; f < field_sites().size(); ++f) {
        const FieldSite& field = field_sites()[f];
        const i64 dx = x - field.x_mm, dy = y - field.y_mm;
        const i64 d = root(dx * dx + dy * dy);
        if (d >= field_calm_radius + field_calm_band) continue;
        const i64 level = levels[f];
        const i64 keep = d <= field_calm_radius ? 0 : smooth((d - field_calm_radius) * one / field_calm_band);
        h = level + (h - level) * keep / one;
    }
    return h;
}

// ------------------------------------------------------------------ water

struct Lake {
    Point centre;
    i64 radius;
    std::uint32_t seed;
};

const std::vector<Lake>& lakes() {
    static const std::vector<Lake> all = {{{-4'000'000, -4'500'000}, 1'700'000, 41}, {{-8'000'000, 6'700'000}, 800'000, 43}};
    return all;
}

// The shore, a little ragged.
i64 shore_radius(const Lake& lake, i64 x, i64 y) { return lake.radius + wobble(x, y, 900'000, lake.seed, lake.radius / 4); }

// The water's level: a little under the lowest ground on its shore.
i64 lake_level(const Lake& lake) {
    // Sixteen compass directions in thousandths, used on the lake's nominal radius and not on its
    // ragged shore.
    static constexpr int directions[16][2] = {{1000, 0},  {924, 383},   {707, 707},   {383, 924},  {0, 1000},  {-383, 924},
                                              {-707, 707}, {-924, 383}, {-1000, 0},  {-924, -383}, {-707, -707}, {-383, -924},
                                              {0, -1000}, {383, -924},  {707, -707}, {924, -383}};
    i64 lowest = INT64_MAX;
    for (const auto& d : directions) {
        const i64 x = lake.centre.x + lake.radius * d[0] / 1000, y = lake.centre.y + lake.radius * d[1] / 1000;
        // Reads calm_height because lake_height itself waits for these levels.
        lowest = std::min(lowest, calm_height(x, y));
    }
    return lowest - 4'000;
}

// Inside the shore (and one coarse cell beyond, so that every water
// triangle lies flat) the ground is the water's level; outside it the bank
// rises one in four.
constexpr i64 shore_margin = 130'000;

// Within the margin the level replaces the ground, whether higher or lower. Beyond it the bank is
// only a ceiling: 400 m out the ground may stand at most 101 m above the water, and lower ground
// stays as it is.
i64 lake_height(i64 x, i64 y) {
    static const std::vector<i64> levels = [] {
        std::vector<i64> out;
        for (const Lake& lake : lakes()) out.push_back(lake_level(lake));
        return out;
    }();
    i64 h = calm_height(x, y);
    for (std::size_t l = 0; l < lakes().size(); ++l) {
        const Lake& lake = lakes()[l];
        const i64 dx = x - lake.centre.x, dy = y - lake.centre.y;
        const i64 d = root(dx * dx + dy * dy);
        const i64 shore = shore_radius(lake, x, y) + shore_margin;
        if (d <= shore) h = levels[l];
        else h = std::min(h, levels[l] + 1'000 + (d - shore) / 4);
    }
    return h;
}

// The line runs from source to mouth in millimetres. `joins` is an index into rivers() and must
// name an earlier entry, because beds() reads the main river's finished bed while building the
// tributary's.
struct River {
    std::vector<Point> line;
    i64 width;
    std::int32_t tier;
    std::optional<std::size_t> joins;  // the river it flows into, else a lake or the edge
};

// Order matters here: tributaries follow the river they join, and beds() treats the entry at index
// 1 specially.
const std::vector<River>& rivers() {
    static const std::vector<River> all = {
        {metres({{3'500, 8'600}, {2'600, 6'600}, {1'200, 4'600}, {300, 2'600}, {-1'200, 400}, {-2'300, -1'800}, {-3'300, -3'000}}),
         80'000, 1, std::nullopt},
        {metres({{-4'300, -6'100}, {-3'400, -8'500}, {-4'000, -11'000}, {-3'000, -13'500}, {-3'600, -16'000}}), 100'000, 1,
         std::nullopt},
        {metres({{12'500, 7'500}, {10'000, 6'300}, {7'000, 5'000}, {4'200, 3'600}, {1'500, 3'000}, {620, 3'300}}), 50'000, 2,
         0},
        {metres({{-7'400, 6'000}, {-5'300, 4'400}, {-3'500, 3'000}, {-1'800, 1'400}, {-1'060, 620}}), 40'000, 2, 0},
    };
    return all;
}

// A river's bed, sampled every 50 m along it: never above the ground it
// runs over less 8 m, falling from its source to its mouth, never below
// the level it meets there.
constexpr i64 bed_step = 50'000;

struct Bed {
    std::vector<i64> heights;
    // Takes the sample at or before `along` without blending: 120 m reads the one at 100 m. Past
    // the end the last sample holds. `heights` must not be empty.
    i64 at(i64 along) const {
        const i64 i = std::clamp<i64>(along / bed_step, 0, static_cast<i64>(heights.size()) - 1);
        return heights[static_cast<std::size_t>(i)];
    }
};

// Works on lake_height, the ground before any channel is cut; land_height reads this table and
// would re-enter its initialisation.
const std::vector<Bed>& beds() {
    static const std::vector<Bed> all = [] {
        std::vector<Bed> out;
        for (const River& river : rivers()) {
            const i64 length = length_of(river.line);
            const i64 steps = length / bed_step + 1;
            const i64 start = lake_height(river.line.front().x, river.line.front().y) - 8'000;
            i64 mouth = lake_height(river.line.back().x, river.line.back().y) - 8'000;
            if (river.joins) {
                const Bed& main = out[*river.joins];
                // A tributary ends at the main river's bed height at the point nearest to its
                // mouth, so the two channels meet level.
                mouth = main.at(nearest_on(rivers()[*river.joins].line, river.line.back()).along);
            } else if (&river == &rivers()[1]) {
                // Puts this river's mouth at least 30 m below its source, so that the bed has a
                // fall even where the ground at its end is no lower.
                mouth = std::min(mouth, start - 30'000);
            }
            Bed bed;
            i64 lowest = INT64_MAX;
            for (i64 s = 0; s < steps; ++s) {
                const Point p = point_along(river.line, s * bed_step);
                // A running minimum: once the bed has passed a dip it doesn't climb again behind
                // it.
                lowest = std::min(lowest, lake_height(p.x, p.y) - 8'000);
                const i64 slope = start + (mouth - start) * s / std::max<i64>(steps - 1, 1);
                // Takes the lower of ground and even slope, but not below the mouth. With a source
                // at 100 m and a mouth at 40 m, the slope halfway is 70 m; if the lowest bed level
                // the ground has allowed so far is 65 m, the bed is 65 m.
                bed.heights.push_back(std::max(std::min(lowest, slope), mouth));
            }
            out.push_back(std::move(bed));
        }
        return out;
    }();
    return all;
}

// Each river cuts a channel, and in high ground a valley whose sides rise
// one in five.
i64 land_height(i64 x, i64 y) {
    i64 h = lake_height(x, y);
    for (std::size_t r = 0; r < rivers().size(); ++r) {
        const Nearest n = nearest_on(rivers()[r].line, {x, y});
        const i64 half = rivers()[r].width / 2;
        // Taking the minimum means a river only cuts. For a river 80 m wide, a point 290 m from
        // its line is capped at 50 m above the bed: 290 less 40, over 5.
        h = std::min(h, beds()[r].at(n.along) + std::max<i64>(n.distance - half, 0) / 5);
    }
    return h;
}

// Tests the shore without shore_margin, so the water material ends before the levelled ground
// does.
bool in_lake(i64 x, i64 y) {
    return std::ranges::any_of(lakes(), [&](const Lake& lake) {
        const i64 dx = x - lake.centre.x, dy = y - lake.centre.y;
        return root(dx * dx + dy * dy) <= shore_radius(lake, x, y);
    });
}

// Reaches 40 m past each bank, since a triangle is tested at its centroid alone: a river 40 m wide
// counts up to 60 m from its line.
bool in_river(i64 x, i64 y) {
    return std::ranges::any_of(rivers(), [&](const River& river) {
        return nearest_on(river.line, {x, y}).distance <= river.width / 2 + 40'000;
    });
}

// --------------------------------------------------------------- surface

std::uint8_t land_material(i64 x, i64 y, i64 h, i64 slope_milli, std::uint32_t pick) {
    // The runway is tested first because it lies inside the airfield's rectangle. Both return at
    // once and so skip the alternate shade. The rectangles run along the x axis.
    for (const FieldSite& field : field_sites()) {
        const i64 dx = std::abs(x - field.x_mm), dy = std::abs(y - field.y_mm);
        if (dx <= runway_length_mm / 2 && dy <= runway_width_mm / 2 + 20'000) return material::runway;
        if (dx <= runway_length_mm / 2 + 300'000 && dy <= 350'000) return material::airfield;
    }
    std::uint8_t m;
    // Heights are in millimetres and slopes in thousandths, so 550 is a rise of 0.55 per unit run.
    // The order decides: ground above 980 m is summit however steep, and steep ground below that
    // is rock at any height.
    if (h > 980'000) m = material::summit;
    else if (slope_milli > 550) m = material::rock;
    else if (h > 640'000) m = slope_milli > 350 ? material::rock : material::high_ground;
    else if (h > 270'000) m = noise(x, y, 900'000, 51) > 36'000 ? material::forest : material::hills;
    else {
        // Lowland: fields in patches, woods, meadow.
        const i64 wood = noise(x, y, 1'100'000, 53);
        // One hash per 450 by 350 m cell gives a whole field one material; shifting the point by
        // up to 60 m first bends the field borders.
        const i64 patch = lattice(floor_div(x + wobble(x, y, 400'000, 55, 60'000), 450'000),
                                  floor_div(y + wobble(x, y, 400'000, 57, 60'000), 350'000), 59);
        m = wood > 40'000 ? material::forest : patch < 26'000 ? material::farmland : material::grass;
    }
    // One triangle in four takes the material's alternate shade.
    return static_cast<std::uint8_t>((pick & 3u) == 0 ? m + material::alternate : m);
}

// Water comes before land, so a river or lake crossing an airfield's rectangle would show as
// water.
std::uint8_t triangle_material(i64 x, i64 y, i64 h, i64 slope_milli, std::uint32_t pick) {
    if (in_lake(x, y)) return material::lake;
    if (in_river(x, y)) return material::river;
    return land_material(x, y, h, slope_milli, pick);
}

}  // namespace

// calm_height and land_material both read this table, so moving a field takes its level ground and
// its runway with it.
const std::vector<FieldSite>& field_sites() {
    static const std::vector<FieldSite> all = {
        {"west_main", "Westmere Field", "side_a", -9'500'000, 500'000, 0},
        {"west_forward", "Harrowgate Strip", "side_a", -8'000'000, -6'500'000, 0},
        {"east_main", "Eastholm Field", "side_b", 9'500'000, 500'000, 180},
        {"east_plateau", "Tablerock Field", "side_b", 9'000'000, -8'000'000, 180},
    };
    return all;
}

// Interpolates on the plane of the triangle under the point, following the cell's split, so the
// result lies on the meshed surface to within rounding. Points off the grid give 0.
std::int32_t TerrainGrid::height_at(std::int32_t x_mm, std::int32_t y_mm) const {
    const i64 gx = i64{x_mm} + bias_mm, gy = i64{y_mm} + bias_mm;
    const i64 last = i64{samples - 1} * cell_mm;
    if (samples < 2 || gx < 0 || gy < 0 || gx > last || gy > last) return 0;
    // A point on the far edge belongs to the last cell, with an offset of a full cell; otherwise
    // the corner reads would leave the grid.
    const i64 col = std::min<i64>(gx / cell_mm, samples - 2), row = std::min<i64>(gy / cell_mm, samples - 2);
    const i64 fx = gx - col * cell_mm, fy = gy - row * cell_mm;
    const std::size_t i = static_cast<std::size_t>(row * samples + col);
    const i64 h00 = heights[i], h10 = heights[i + 1], h01 = heights[i + samples], h11 = heights[i + samples + 1];
    // The split changes the answer. With corners h00 0, h10 10, h01 20 and h11 50 and a point 70%
    // along x and 50% along y, this branch gives 21, the other split 27.
    if (diagonal[i] != 0) {
        if (fx + fy <= cell_mm) return static_cast<std::int32_t>(h00 + (h10 - h00) * fx / cell_mm + (h01 - h00) * fy / cell_mm);
        return static_cast<std::int32_t>(h01 + (h11 - h01) * fx / cell_mm + (h10 - h11) * (cell_mm - fy) / cell_mm);
    }
    if (fy < fx) return static_cast<std::int32_t>(h00 + (h10 - h00) * fx / cell_mm + (h11 - h10) * fy / cell_mm);
    return static_cast<std::int32_t>(h00 + (h11 - h01) * fx / cell_mm + (h01 - h00) * fy / cell_mm);
}

// Density 1 gives 256 cells and 257 samples a side; it must be at least 1, or the cell size
// divides by zero. All heights are filled before the cell loop, which reads four corners at a
// time.
TerrainGrid make_terrain(std::int32_t density) {
    TerrainGrid grid;
    grid.samples = 256 * density + 1;
    grid.cell_mm = world_span_mm / (grid.samples - 1);
    grid.bias_mm = world_span_mm / 2;
    const auto n = static_cast<std::size_t>(grid.samples);
    grid.heights.resize(n * n);
    for (std::size_t row = 0; row < n; ++row)
        for (std::size_t col = 0; col < n; ++col)
            grid.heights[row * n + col] = static_cast<std::int32_t>(
                land_height(grid.world_of(static_cast<std::int32_t>(col)), grid.world_of(static_cast<std::int32_t>(row))));

    // Each cell splits along its diagonal of the smaller height difference,
    // so that crests and valley floors stay edges of the surface. Plane b
    // holds the triangle on the lower-y side of the split, plane a the other.
    grid.tri_a.assign(n * n, material::grass);
    // The cell arrays share the heights' indexing, so their last row and column belong to no cell
    // and keep these defaults.
    grid.tri_b.assign(n * n, material::grass);
    grid.diagonal.assign(n * n, 0);
    const i64 c = grid.cell_mm;
    for (std::size_t row = 0; row + 1 < n; ++row) {
        for (std::size_t col = 0; col + 1 < n; ++col) {
            const std::size_t i = row * n + col;
            const i64 h00 = grid.heights[i], h10 = grid.heights[i + 1], h01 = grid.heights[i + n],
                      h11 = grid.heights[i + n + 1];
            // Equal differences leave the split between h00 and h11.
            const bool anti = std::abs(h00 - h11) > std::abs(h10 - h01);
            grid.diagonal[i] = anti ? 1 : 0;
            const i64 x0 = grid.world_of(static_cast<std::int32_t>(col)), y0 = grid.world_of(static_cast<std::int32_t>(row));
            // `a` must be the triangle's right-angle corner, so that both differences run along
            // cell edges of length c. The steeper edge counts: 60 m over a 100 m cell gives 600.
            const auto slope = [&](i64 a, i64 b, i64 d) {
                return std::max(std::abs(a - b), std::abs(a - d)) * 1000 / c;
            };
            // Hashes the cell's column and row, with a separate seed for each triangle, so the two
            // shades in a cell are chosen independently.
            const auto pick = [&](std::uint32_t which) {
                return static_cast<std::uint32_t>(lattice(static_cast<i64>(col), static_cast<i64>(row), 61 + which));
            };
            // Centroids and heights of the two triangles.
            if (anti) {
                grid.tri_b[i] = triangle_material(x0 + c / 3, y0 + c / 3, (h00 + h10 + h01) / 3, slope(h00, h10, h01), pick(0));
                grid.tri_a[i] = triangle_material(x0 + 2 * c / 3, y0 + 2 * c / 3, (h10 + h01 + h11) / 3,
                                                  slope(h11, h01, h10), pick(1));
            } else {
                grid.tri_b[i] = triangle_material(x0 + 2 * c / 3, y0 + c / 3, (h00 + h10 + h11) / 3, slope(h10, h00, h11),
                                                  pick(0));
                grid.tri_a[i] = triangle_material(x0 + c / 3, y0 + 2 * c / 3, (h00 + h01 + h11) / 3, slope(h01, h00, h11),
                                                  pick(1));
            }
        }
    }
    return grid;
}

// Follows each river in steps of 250 m and takes heights from the grid, not from land_height, so
// the points sit on the meshed surface.
std::vector<RiverLine> river_lines(const TerrainGrid& grid) {
    std::vector<RiverLine> out;
    for (const River& river : rivers()) {
        RiverLine line{static_cast<std::int32_t>(river.width), river.tier, {}};
        const i64 length = length_of(river.line);
        constexpr i64 spacing = 250'000;
        for (i64 s = 0;; s += spacing) {
            // The clamp makes the final point the river's exact end: 600 m of river gives points
            // at 0, 250, 500 and 600 m.
            const Point p = point_along(river.line, std::min(s, length));
            const auto x = static_cast<std::int32_t>(p.x), y = static_cast<std::int32_t>(p.y);
            line.points.push_back({x, y, grid.height_at(x, y)});
            if (s >= length) break;
        }
        out.push_back(std::move(line));
    }
    return out;
}

}  // namespace bundle_generator
