#include "zorv_client/view3d/aircraft/aircraft_edge_blend.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "zorv_client/view3d/raster/argb.hpp"
#include "zorv_client/view3d/raster/view_env.hpp"

namespace zorv_client::view3d {

namespace {

// The neighbours up, left, right, down that exist; returns their count.
std::size_t neighbours(std::size_t index, std::size_t width, std::size_t height, std::array<std::size_t, 4>& out) {
    const std::size_t x = index % width;
    const std::size_t y = index / width;
    std::size_t n = 0;
    if (y > 0) out[n++] = index - width;
    if (x > 0) out[n++] = index - 1;
    if (x + 1 < width) out[n++] = index + 1;
    if (y + 1 < height) out[n++] = index + width;
    return n;
}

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
    if (n < 1 || depth.size() < n || layer.pixels.size() < n || coverage.mask.size() < n) return 0;
    if (coverage.indices.size() < config.min_silhouette_pixels) return 0;

    auto& writes = scratch.pending_writes;
    auto& sky_edges = scratch.sky_edge_pixels;
    writes.clear();
    sky_edges.clear();
    const std::uint32_t* pixels = layer.pixels.data();
    std::array<std::size_t, 4> around{};
    std::array<std::uint32_t, 4> colours{};

    for (std::size_t t : coverage.indices) {
        if (t >= n || (coverage.mask[t] & 1u) == 0 || !std::isfinite(depth[t])) continue;
        const std::size_t count = neighbours(t, width, height, around);
        std::size_t sky = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (!std::isinf(depth[around[i]])) continue;
            colours[sky++] = pixels[around[i]];
            sky_edges.push_back(around[i]);
        }
        if (sky == 0 || !(config.strength > 0.0f)) continue;
        const std::uint32_t blended = blend_argb_toward(pixels[t], channel_average(colours, sky), config.strength);
        if (blended != pixels[t]) writes.emplace_back(t, blended);
    }

    if (config.sky_strength > 0.0f) {
        std::sort(sky_edges.begin(), sky_edges.end());
        sky_edges.erase(std::unique(sky_edges.begin(), sky_edges.end()), sky_edges.end());
        for (std::size_t s : sky_edges) {
            const std::size_t count = neighbours(s, width, height, around);
            std::size_t covered = 0;
            for (std::size_t i = 0; i < count; ++i) {
                if (coverage.mask[around[i]] != 1 || !std::isfinite(depth[around[i]])) continue;
                colours[covered++] = pixels[around[i]];
            }
            if (covered == 0) continue;
            const std::uint32_t blended =
                blend_argb_toward(pixels[s], channel_average(colours, covered), config.sky_strength);
            if (blended != pixels[s]) writes.emplace_back(s, blended);
        }
    }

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
