#include "zorv_client/view3d/aircraft/aircraft_edge_blend.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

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

}  // namespace

AircraftEdgeBlendConfig aircraft_edge_blend_config_from_env(const Environment& env) {
    AircraftEdgeBlendConfig config;
    config.strength = env_f32_clamped(env, "ZORV_AIRCRAFT_EDGE_BLEND_STRENGTH", 0.35f, 0.0f, 1.0f);
    config.sky_strength = env_f32_clamped(env, "ZORV_AIRCRAFT_EDGE_SKY_BLEND_STRENGTH", 0.15f, 0.0f, 1.0f);
    const float pixels = env_f32_clamped(env, "ZORV_AIRCRAFT_EDGE_BLEND_MIN_SILHOUETTE_PIXELS", 48.0f, 1.0f, 1'000'000.0f);
    config.min_silhouette_pixels = static_cast<std::size_t>(std::round(pixels));
    return config;
}

const AircraftEdgeBlendConfig& aircraft_edge_blend_config(RenderContext& context) {
    if (!context.aircraft.edge_blend) context.aircraft.edge_blend = aircraft_edge_blend_config_from_env(context.environment);
    return *context.aircraft.edge_blend;
}

std::uint32_t apply_aircraft_silhouette_edge_blend(SoftFramebuffer& layer, std::size_t width, std::size_t height,
                                                   std::span<const float> depth, const CoverageRecord& coverage,
                                                   const AircraftEdgeBlendConfig& config,
                                                   AircraftEdgeBlendScratch& scratch) {
    const std::size_t n = (height != 0 && width > std::numeric_limits<std::size_t>::max() / height)
                              ? std::numeric_limits<std::size_t>::max()
                              : width * height;
    if (!(config.strength > 0.0f || config.sky_strength > 0.0f)) return 0;
    if (layer.width != width || layer.height != height) return 0;
    if (n < 1 || depth.size() < n || layer.pixels.size() < n) return 0;

    // The covered pixels, each once, as runs of rows.
    std::vector<PixelRun>& runs = scratch.runs;
    runs.clear();
    for (PixelRun run : coverage.runs) {
        if (run.row < 0 || static_cast<std::size_t>(run.row) >= height || run.last < 0 ||
            run.first > run.last || static_cast<std::size_t>(std::max(run.first, 0)) >= width)
            continue;
        run.first = std::max(run.first, 0);
        run.last = static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(run.last), width - 1));
        runs.push_back(run);
    }
    merge_pixel_runs(runs);
    std::size_t covered = 0;
    for (const PixelRun& run : runs) covered += static_cast<std::size_t>(run.last - run.first) + 1;
    if (covered < config.min_silhouette_pixels) return 0;

    // The mask holds 1 for the covered pixels during the blend and is all
    // zero between blends: only the covered runs are set and cleared.
    std::vector<std::uint8_t>& mask = scratch.mask;
    if (mask.size() != n) mask.assign(n, 0);
    auto mark = [&](std::uint8_t value) {
        for (const PixelRun& run : runs) {
            std::uint8_t* row = mask.data() + static_cast<std::size_t>(run.row) * width;
            std::fill(row + run.first, row + run.last + 1, value);
        }
    };
    mark(1);

    auto& writes = scratch.pending_writes;
    auto& sky_edges = scratch.sky_edge_pixels;
    writes.clear();
    sky_edges.clear();
    const std::uint32_t* pixels = layer.pixels.data();
    std::array<std::uint32_t, 4> colours{};

    // Silhouette pixels (covered, depth drawn) next to sky.
    for (const PixelRun& run : runs) {
        const auto y = static_cast<std::size_t>(run.row);
        for (auto x = static_cast<std::size_t>(run.first); x <= static_cast<std::size_t>(run.last); ++x) {
            const std::size_t t = y * width + x;
            if (!std::isfinite(depth[t])) continue;
            std::size_t sky = 0;
            for_each_neighbour(t, x, y, width, height, [&](std::size_t i, std::size_t nx, std::size_t ny) {
                if (!std::isinf(depth[i])) return;
                colours[sky++] = pixels[i];
                sky_edges.push_back({i, static_cast<std::uint32_t>(nx), static_cast<std::uint32_t>(ny)});
            });
            if (sky == 0 || !(config.strength > 0.0f)) continue;
            const std::uint32_t blended = blend_argb_toward(pixels[t], channel_average(colours, sky), config.strength);
            if (blended != pixels[t]) writes.emplace_back(t, blended);
        }
    }

    // Sky pixels next to the silhouette, each once.
    if (config.sky_strength > 0.0f) {
        std::sort(sky_edges.begin(), sky_edges.end(),
                  [](const SkyEdgePixel& a, const SkyEdgePixel& b) { return a.index < b.index; });
        sky_edges.erase(std::unique(sky_edges.begin(), sky_edges.end(),
                                    [](const SkyEdgePixel& a, const SkyEdgePixel& b) { return a.index == b.index; }),
                        sky_edges.end());
        for (const SkyEdgePixel& s : sky_edges) {
            std::size_t aircraft = 0;
            for_each_neighbour(s.index, s.x, s.y, width, height, [&](std::size_t i, std::size_t, std::size_t) {
                if (mask[i] != 1 || !std::isfinite(depth[i])) return;
                colours[aircraft++] = pixels[i];
            });
            if (aircraft == 0) continue;
            const std::uint32_t blended =
                blend_argb_toward(pixels[s.index], channel_average(colours, aircraft), config.sky_strength);
            if (blended != pixels[s.index]) writes.emplace_back(s.index, blended);
        }
    }
    mark(0);

    for (const auto& [index, colour] : writes) layer.pixels[index] = colour;
    return writes.size() > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(writes.size());
}

std::uint32_t run_aircraft_edge_blend(RenderContext& context, std::size_t width, std::size_t height) {
    if (!context.scene_framebuffer_active) return 0;
    SoftFramebuffer& layer = context.scene_framebuffer;
    if (layer.width != width || layer.height != height) layer.resize(width, height);
    return apply_aircraft_silhouette_edge_blend(layer, width, height, context.frame_depth,
                                                context.aircraft.silhouette_coverage,
                                                aircraft_edge_blend_config(context), context.aircraft.edge_blend_scratch);
}

}  // namespace zorv_client::view3d
