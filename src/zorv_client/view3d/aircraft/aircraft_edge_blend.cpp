#include "zorv_client/view3d/aircraft/aircraft_edge_blend.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include "zorv_client/view3d/raster/argb.hpp"
#include "zorv_client/view3d/raster/view_env.hpp"

namespace zorv_client::view3d {

namespace {

// Each channel separately: (sum + n / 2) / n.
std::uint32_t channel_average(const std::array<std::uint32_t, 4>& colours, std::size_t n) {
    std::uint32_t out = 0;
    for (unsigned shift : {24u, 16u, 8u, 0u}) {
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < n; ++i) sum += (colours[i] >> shift) & 0xFFu;
        out |= ((sum + static_cast<std::uint32_t>(n) / 2) / static_cast<std::uint32_t>(n)) << shift;
    }
    return out;
}

// The neighbours up, left, right and down of pixel (x, y), index i, that
// lie in the image, in that order; `visit(index, x, y)` for each.
template <typename Visit>
void for_each_neighbour(std::size_t i, std::size_t x, std::size_t y, std::size_t width, std::size_t height,
                        Visit&& visit) {
    if (y > 0) visit(i - width, x, y - 1);
    if (x > 0) visit(i - 1, x - 1, y);
    if (x + 1 < width) visit(i + 1, x + 1, y);
    if (y + 1 < height) visit(i + width, x, y + 1);
}

// 1 or 0, as numbers, so that the tests combine without branches (and
// many pixels at a time). A NaN is neither.
std::uint32_t infinite_depth(float depth) {
    return std::fabs(depth) == std::numeric_limits<float>::infinity() ? 1 : 0;
}
std::uint32_t finite_depth(float depth) { return std::fabs(depth) < std::numeric_limits<float>::infinity() ? 1 : 0; }

// Calls `visit(x)` for each pixel x = first ..= last of row y whose depth
// is finite and which has a neighbour of infinite depth (empty sky): the
// only pixels that the blend changes or looks from. Away from the image's
// border the test runs without branches, many pixels at a time, so that a
// silhouette filling the screen costs little.
template <typename Visit>
void for_each_pixel_next_to_sky(std::span<const float> depth, std::size_t width, std::size_t height, std::size_t y,
                                std::size_t first, std::size_t last, Visit&& visit) {
    const float* row = depth.data() + y * width;
    const auto above = -static_cast<std::ptrdiff_t>(width);
    auto test_one = [&](std::size_t x) {
        const float* p = row + x;
        if (!finite_depth(p[0])) return;
        if ((y > 0 && infinite_depth(p[above])) || (x > 0 && infinite_depth(p[-1])) ||
            (x + 1 < width && infinite_depth(p[1])) || (y + 1 < height && infinite_depth(p[width])))
            visit(x);
    };
    if (y == 0 || y + 1 >= height || width < 3) {
        for (std::size_t x = first; x <= last; ++x) test_one(x);
        return;
    }
    std::size_t x = first;
    if (x == 0) test_one(x++);
    const std::size_t inner_end = std::min(last + 1, width - 1);
    constexpr std::size_t chunk = 64;
    std::array<std::uint8_t, chunk> next_to_sky;
    auto mark = [&](std::size_t x, std::size_t k) {
        const float* p = row + x + k;
        const auto next = static_cast<std::uint8_t>(
            finite_depth(p[0]) &
            (infinite_depth(p[above]) | infinite_depth(p[-1]) | infinite_depth(p[1]) | infinite_depth(p[width])));
        next_to_sky[k] = next;
        return next;
    };
    while (x < inner_end) {
        const std::size_t n = std::min(chunk, inner_end - x);
        std::uint8_t any = 0;
        // A whole chunk in a loop of known length, which the compiler
        // runs many pixels at a time.
        if (n == chunk) {
            for (std::size_t k = 0; k < chunk; ++k) any |= mark(x, k);
        } else {
            for (std::size_t k = 0; k < n; ++k) any |= mark(x, k);
        }
        if (any)
            for (std::size_t k = 0; k < n; ++k)
                if (next_to_sky[k]) visit(x + k);
        x += n;
    }
    if (last == width - 1 && x <= last) test_one(last);
}

// The columns of row y's covered run first..=last (joined: the columns
// beside it are not covered) that can lie next to sky, as maximal
// intervals in column order, each passed to `each(first, last)`: the run's
// two ends and the columns under or over which the row above or below has
// no covered run (a row beyond the image has no pixels to be sky). Every
// other column has four covered neighbours, and a covered pixel never
// holds an infinite depth. `up` and `down` are cursors into the joined
// runs of the rows above and below, moved along as the row's runs are
// given in column order; `open` is scratch.
struct RunsOfRow {
    const PixelRun* at = nullptr;
    const PixelRun* end = nullptr;
};
template <typename Each>
void for_each_column_that_may_border_sky(std::int32_t first, std::int32_t last, RunsOfRow& up, RunsOfRow& down,
                                         std::vector<std::pair<std::int32_t, std::int32_t>>& open, Each&& each) {
    open.clear();
    open.emplace_back(first, first);
    if (last != first) open.emplace_back(last, last);
    for (RunsOfRow* beside : {&up, &down}) {
        while (beside->at != beside->end && beside->at->last < first) ++beside->at;
        std::int32_t x = first;
        for (const PixelRun* run = beside->at; run != beside->end && run->first <= last; ++run) {
            if (run->first > x) open.emplace_back(x, run->first - 1);
            x = std::max(x, run->last + 1);
        }
        if (x <= last) open.emplace_back(x, last);
    }
    std::sort(open.begin(), open.end());
    auto [from, to] = open.front();
    for (std::size_t i = 1; i < open.size(); ++i) {
        if (open[i].first <= to + 1) {
            to = std::max(to, open[i].second);
            continue;
        }
        each(from, to);
        std::tie(from, to) = open[i];
    }
    each(from, to);
}

// Sets bits a..=b of a row of bits.
void set_covered_bits(std::vector<std::uint64_t>& bits, std::size_t a, std::size_t b) {
    const std::size_t first_word = a / 64, last_word = b / 64;
    const std::uint64_t head = ~std::uint64_t{0} << (a % 64);
    const std::uint64_t tail = ~std::uint64_t{0} >> (63 - b % 64);
    if (first_word == last_word) {
        bits[first_word] |= head & tail;
        return;
    }
    bits[first_word] |= head;
    for (std::size_t w = first_word + 1; w < last_word; ++w) bits[w] = ~std::uint64_t{0};
    bits[last_word] |= tail;
}

// The first bit at or after p that is set (or clear), else the row's end.
std::size_t next_covered_bit(const std::vector<std::uint64_t>& bits, std::size_t p, bool set) {
    std::size_t w = p / 64;
    if (w >= bits.size()) return bits.size() * 64;
    std::uint64_t word = (set ? bits[w] : ~bits[w]) & (~std::uint64_t{0} << (p % 64));
    while (word == 0) {
        if (++w == bits.size()) return bits.size() * 64;
        word = set ? bits[w] : ~bits[w];
    }
    return w * 64 + static_cast<std::size_t>(std::countr_zero(word));
}

}  // namespace

AircraftEdgeBlendConfig aircraft_edge_blend_config_from_env(const Environment& env) {
    AircraftEdgeBlendConfig config;
    config.strength = env_f32_clamped(env, "ZORV_AIRCRAFT_EDGE_BLEND_STRENGTH", 0.35f, 0.0f, 1.0f);
    config.sky_strength = env_f32_clamped(env, "ZORV_AIRCRAFT_EDGE_SKY_BLEND_STRENGTH", 0.15f, 0.0f, 1.0f);
    const float pixels = env_f32_clamped(env, "ZORV_AIRCRAFT_EDGE_BLEND_MIN_SILHOUETTE_PIXELS", 48.0f, 1.0f, 1'000'000.0f);
    config.min_silhouette_pixels = static_cast<std::size_t>(std::round(pixels));
    return config;
}

const AircraftEdgeBlendConfig& aircraft_edge_blend_config(AircraftPassState& aircraft, const Environment& env) {
    if (!aircraft.edge_blend) aircraft.edge_blend = aircraft_edge_blend_config_from_env(env);
    return *aircraft.edge_blend;
}

std::uint32_t apply_aircraft_silhouette_edge_blend(SoftFramebuffer& layer, std::size_t width, std::size_t height,
                                                   std::span<const float> depth, const CoverageRecord& coverage,
                                                   const AircraftEdgeBlendConfig& config,
                                                   AircraftEdgeBlendScratch& scratch, RenderWorkers* workers) {
    const std::size_t n = (height != 0 && width > std::numeric_limits<std::size_t>::max() / height)
                              ? std::numeric_limits<std::size_t>::max()
                              : width * height;
    if (!(config.strength > 0.0f || config.sky_strength > 0.0f)) return 0;
    if (layer.width != width || layer.height != height) return 0;
    if (n < 1 || depth.size() < n || layer.size() < n) return 0;
    RenderWorkers one_thread(1);
    RenderWorkers& run_on = workers ? *workers : one_thread;
    const std::size_t strips = (height + static_cast<std::size_t>(strip_rows) - 1) / static_cast<std::size_t>(strip_rows);
    auto strip_rows_of = [&](std::size_t strip) {
        const std::size_t first = strip * static_cast<std::size_t>(strip_rows);
        return std::pair{first, std::min(height, first + static_cast<std::size_t>(strip_rows))};
    };

    // The covered runs that lie in the image, cut to its columns, sorted by
    // row (counted out row by row, no comparison sort), then within each row
    // joined where they overlap or touch, in column order: every covered
    // pixel in exactly one run. A row's runs are joined by marking them on
    // a row of bits between its first and last covered column, so a close
    // aircraft's many overlapping runs cost no sort. Only the rows and runs
    // covered are touched.
    const auto in_image = [&](const PixelRun& run) {
        return run.row >= 0 && static_cast<std::size_t>(run.row) < height && run.last >= 0 && run.first <= run.last &&
               static_cast<std::size_t>(std::max(run.first, 0)) < width;
    };
    // The renderer's own fills record runs that lie wholly in the image:
    // when all of them do (found in one pass without branches), no run is
    // tested or cut on its own.
    bool all_whole = true;
    for (const PixelRun& run : coverage.runs)
        all_whole &= (static_cast<std::uint64_t>(static_cast<std::uint32_t>(run.row)) < height) &
                     (static_cast<std::uint32_t>(run.first) <= static_cast<std::uint32_t>(run.last)) &
                     (static_cast<std::uint64_t>(static_cast<std::uint32_t>(run.last)) < width);
    const bool test_each = !all_whole;
    std::vector<std::uint32_t>& row_start = scratch.row_start;  // per row: its first run, then the end
    std::vector<std::uint32_t>& row_end = scratch.row_end;      // per row: one past its last joined run
    row_start.assign(height + 1, 0);
    for (const PixelRun& run : coverage.runs)
        if (!test_each || in_image(run)) ++row_start[static_cast<std::size_t>(run.row) + 1];
    for (std::size_t row = 0; row < height; ++row) row_start[row + 1] += row_start[row];
    std::vector<PixelRun>& runs = scratch.sorted_runs;
    runs.resize(row_start[height]);
    row_end.assign(row_start.begin(), row_start.end() - 1);
    for (PixelRun run : coverage.runs) {
        if (test_each) {
            if (!in_image(run)) continue;
            run.first = std::max(run.first, 0);
            run.last = static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(run.last), width - 1));
        }
        runs[row_end[static_cast<std::size_t>(run.row)]++] = run;
    }
    scratch.slots.resize(run_on.threads());
    run_on.run(strips, [&](std::size_t strip, std::size_t slot_index) {
        std::vector<std::uint64_t>& bits = scratch.slots[slot_index].covered_bits;
        const auto [first_row, end_row] = strip_rows_of(strip);
        for (std::size_t row = first_row; row < end_row; ++row) {
            const std::size_t begin = row_start[row], end = row_end[row];
            if (end - begin < 2) continue;  // no run or one: already joined
            std::size_t lo = width, hi = 0;
            for (std::size_t i = begin; i < end; ++i) {
                lo = std::min(lo, static_cast<std::size_t>(runs[i].first));
                hi = std::max(hi, static_cast<std::size_t>(runs[i].last));
            }
            const std::size_t base = lo / 64 * 64;
            bits.assign((hi - base) / 64 + 1, 0);
            for (std::size_t i = begin; i < end; ++i)
                set_covered_bits(bits, static_cast<std::size_t>(runs[i].first) - base,
                                 static_cast<std::size_t>(runs[i].last) - base);
            std::size_t out = begin;
            for (std::size_t p = next_covered_bit(bits, lo - base, true); p < bits.size() * 64;) {
                const std::size_t q = next_covered_bit(bits, p, false);
                runs[out++] = {runs[begin].row, static_cast<std::int32_t>(base + p), static_cast<std::int32_t>(base + q - 1)};
                p = next_covered_bit(bits, q, true);
            }
            row_end[row] = static_cast<std::uint32_t>(out);
        }
    });
    std::size_t covered = 0;
    for (std::size_t row = 0; row < height; ++row)
        for (std::uint32_t i = row_start[row]; i < row_end[row]; ++i)
            covered += static_cast<std::size_t>(runs[i].last - runs[i].first) + 1;
    if (covered < config.min_silhouette_pixels) return 0;

    // Whether pixel (x, y) is covered: the row's runs, searched by halving.
    auto is_covered = [&](std::size_t x, std::size_t y) {
        const PixelRun* first = runs.data() + row_start[y];
        const PixelRun* last = runs.data() + row_end[y];
        const PixelRun* after = std::upper_bound(first, last, static_cast<std::int32_t>(x),
                                                 [](std::int32_t column, const PixelRun& run) { return column < run.first; });
        return after != first && static_cast<std::int32_t>(x) <= (after - 1)->last;
    };

    // Each strip of rows blends its own pixels, reading only the image as
    // it was before the blend; the colours are written when every strip is
    // done. A strip scans its covered runs for pixels next to sky once, a
    // row beyond it on each side included: the sky pixels of its rows may
    // border the silhouette pixels of its neighbours' rows. Within a run
    // only the columns that may border sky are read: a close aircraft's
    // depths are read along its outline, not over its whole area.
    for (auto& slot : scratch.slots) slot.pending_writes.clear();
    const std::uint32_t* pixels = layer.data();
    run_on.run(strips, [&](std::size_t strip, std::size_t slot_index) {
        AircraftEdgeBlendScratch::Slot& slot = scratch.slots[slot_index];
        auto& writes = slot.pending_writes;
        auto& edges = slot.silhouette_edge_pixels;
        auto& sky_edges = slot.sky_edge_pixels;
        edges.clear();
        sky_edges.clear();
        std::array<std::uint32_t, 4> colours{};
        const auto [first_row, end_row] = strip_rows_of(strip);
        const std::size_t scan_first = first_row == 0 ? 0 : first_row - 1;
        const std::size_t scan_end = std::min(height, end_row + 1);
        const auto runs_of_row = [&](std::size_t y) {
            return RunsOfRow{runs.data() + row_start[y], runs.data() + row_end[y]};
        };
        for (std::size_t y = scan_first; y < scan_end; ++y) {
            RunsOfRow up = y > 0 ? runs_of_row(y - 1) : RunsOfRow{};
            RunsOfRow down = y + 1 < height ? runs_of_row(y + 1) : RunsOfRow{};
            for (std::uint32_t r = row_start[y]; r < row_end[y]; ++r) {
                for_each_column_that_may_border_sky(
                    runs[r].first, runs[r].last, up, down, slot.open_columns, [&](std::int32_t first, std::int32_t last) {
                        for_each_pixel_next_to_sky(depth, width, height, y, static_cast<std::size_t>(first),
                                                   static_cast<std::size_t>(last), [&](std::size_t x) {
                            edges.push_back(
                                {y * width + x, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)});
                        });
                    });
            }
        }

        // Silhouette pixels (covered, depth drawn) next to sky.
        if (config.strength > 0.0f) {
            for (const EdgePixel& e : edges) {
                if (e.y < first_row || e.y >= end_row) continue;
                std::size_t sky = 0;
                for_each_neighbour(e.index, e.x, e.y, width, height, [&](std::size_t i, std::size_t, std::size_t) {
                    if (std::isinf(depth[i])) colours[sky++] = pixels[i];
                });
                const std::uint32_t blended =
                    blend_argb_toward(pixels[e.index], channel_average(colours, sky), config.strength);
                if (blended != pixels[e.index]) writes.emplace_back(e.index, blended);
            }
        }
        if (!(config.sky_strength > 0.0f)) return;

        // Sky pixels of the strip next to the silhouette, each once.
        for (const EdgePixel& e : edges) {
            for_each_neighbour(e.index, e.x, e.y, width, height, [&](std::size_t i, std::size_t nx, std::size_t ny) {
                if (ny < first_row || ny >= end_row || !std::isinf(depth[i])) return;
                sky_edges.push_back({i, static_cast<std::uint32_t>(nx), static_cast<std::uint32_t>(ny)});
            });
        }
        std::sort(sky_edges.begin(), sky_edges.end(),
                  [](const EdgePixel& a, const EdgePixel& b) { return a.index < b.index; });
        sky_edges.erase(std::unique(sky_edges.begin(), sky_edges.end(),
                                    [](const EdgePixel& a, const EdgePixel& b) { return a.index == b.index; }),
                        sky_edges.end());
        for (const EdgePixel& s : sky_edges) {
            std::size_t aircraft = 0;
            for_each_neighbour(s.index, s.x, s.y, width, height, [&](std::size_t i, std::size_t nx, std::size_t ny) {
                if (!is_covered(nx, ny) || !std::isfinite(depth[i])) return;
                colours[aircraft++] = pixels[i];
            });
            if (aircraft == 0) continue;
            const std::uint32_t blended =
                blend_argb_toward(pixels[s.index], channel_average(colours, aircraft), config.sky_strength);
            if (blended != pixels[s.index]) writes.emplace_back(s.index, blended);
        }
    });

    std::size_t written = 0;
    std::uint32_t* const target = layer.data();
    for (const auto& slot : scratch.slots) {
        for (const auto& [index, colour] : slot.pending_writes) target[index] = colour;
        written += slot.pending_writes.size();
    }
    return written > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(written);
}

std::uint32_t run_aircraft_edge_blend(RenderContext& context, AircraftPassState& aircraft, std::size_t width,
                                      std::size_t height) {
    if (!context.scene_framebuffer_active) return 0;
    settle_pending_strips(context);
    SoftFramebuffer& layer = context.scene_framebuffer;
    if (layer.width != width || layer.height != height) layer.resize(width, height);
    return apply_aircraft_silhouette_edge_blend(layer, width, height, context.frame_depth,
                                                aircraft.silhouette_coverage,
                                                aircraft_edge_blend_config(aircraft, context.environment),
                                                aircraft.edge_blend_scratch,
                                                &render_workers(context));
}

}  // namespace zorv_client::view3d
