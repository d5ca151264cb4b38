// The glass cracks that the viewed aircraft's own young gun shots leave on
// the cockpit view: a few seeded rays from the firing gun's anchor, bright
// at the root and darkening toward the tips, with a faint dark outline that
// shows only over a bright scene.
#pragma once

#include <cstdint>
#include <span>

#include "zorv_client/common/canvas.hpp"
#include "zorv_client/view3d/aircraft/scene_aircraft.hpp"
#include "zorv_client/view3d/cockpit/cockpit_reaction.hpp"
#include "zorv_client/view3d/raster/draw_result.hpp"
#include "zorv_client/view3d/raster/soft_framebuffer.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"

namespace zorv_client::view3d {

// The SplitMix64 finaliser.
constexpr std::uint64_t splitmix64_finalize(std::uint64_t z) {
    z ^= z >> 30;
    z *= 0xBF58476D1CE4E5B9ull;
    z ^= z >> 27;
    z *= 0x94D049BB133111EBull;
    z ^= z >> 31;
    return z;
}

struct GlassCrack {
    ColoredPixelMap lit;  // canvas pixel -> colour (RGBA bytes)
    PixelSet outline;     // left empty for the smallest cracks
};

// The crack of one reaction (age at most 5; none after).
GlassCrack generate_glass_crack(const CockpitReaction& reaction);

// Each record's crack in turn: its outline, blended, where the scene below
// is bright; then its lit pixels, added.
DrawResult draw_glass_cracks(canvas::Canvas& canvas, const SoftFramebuffer& scene, const ViewportRect& viewport,
                             std::span<const CockpitReaction> reactions);

}  // namespace zorv_client::view3d
