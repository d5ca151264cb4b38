// Softens aircraft outlines against the sky: right after the aircraft
// pass, each aircraft pixel next to empty sky moves part of the way toward
// the average of its sky neighbours, and each sky pixel next to the
// aircraft a smaller part toward the average of its aircraft neighbours.
// Edges against anything that wrote a depth are left alone.
#pragma once

#include <cstdint>
#include <span>

#include "zorv_client/common/environment.hpp"
#include "zorv_client/view3d/aircraft/aircraft_pass_state.hpp"
#include "zorv_client/view3d/context/render_context.hpp"

namespace zorv_client::view3d {

// ZORV_AIRCRAFT_EDGE_BLEND_STRENGTH (0.35), ZORV_AIRCRAFT_EDGE_SKY_BLEND_STRENGTH
// (0.15), both clamped to [0, 1], and
// ZORV_AIRCRAFT_EDGE_BLEND_MIN_SILHOUETTE_PIXELS (48), clamped to
// [1, 1,000,000] and rounded; untrimmed decimals, defaults when unset,
// unparsable or not finite.
AircraftEdgeBlendConfig aircraft_edge_blend_config_from_env(const Environment& env);
// Read on first use and kept for the run.
const AircraftEdgeBlendConfig& aircraft_edge_blend_config(AircraftPassState& aircraft, const Environment& env);

// The blend on a viewport-sized layer with its depth values and the
// aircraft coverage. Returns the number of pixels whose colour changed;
// does nothing (0) when a size does not match, the silhouette is smaller
// than the configured minimum or both strengths are 0. Every colour is
// read before any is written. A covered pixel is taken never to hold an
// infinite depth (the aircraft pass stores depths at or beyond its near
// plane), so the depths around a pixel whose four neighbours are all
// covered are not read. The strips of rows are worked on the render
// workers when they are given, else on the calling thread.
std::uint32_t apply_aircraft_silhouette_edge_blend(SoftFramebuffer& layer, std::size_t width, std::size_t height,
                                                   std::span<const float> depth, const CoverageRecord& coverage,
                                                   const AircraftEdgeBlendConfig& config,
                                                   AircraftEdgeBlendScratch& scratch, RenderWorkers* workers = nullptr);

// The blend on the scene layer of a batched frame (0 outside one), over
// the coverage of the last aircraft pass.
std::uint32_t run_aircraft_edge_blend(RenderContext& context, AircraftPassState& aircraft, std::size_t width,
                                      std::size_t height);

}  // namespace zorv_client::view3d
