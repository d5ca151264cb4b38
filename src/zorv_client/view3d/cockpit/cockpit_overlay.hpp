// The cockpit frame image over the viewport in the cockpit camera, and the
// orange glow around a struck point of the frame. Both images become window
// textures once and stay in the cockpit's texture caches; later frames copy
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "zorv_client/assets/images.hpp"
#include "zorv_client/common/canvas.hpp"
#include "zorv_client/view3d/cockpit/cockpit_reaction.hpp"
#include "zorv_client/view3d/context/software_presenter.hpp"
#include "zorv_client/view3d/raster/draw_result.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"

namespace zorv_client::view3d {

// An overlay's identity: overlays never change after loading, so their
// pixel data identifies them.
struct OverlayTextureKey {
    const void* source = nullptr;
    std::size_t length = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t form = 0;  // 0 spans, 1 image
    friend bool operator==(const OverlayTextureKey&, const OverlayTextureKey&) = default;
};

// A glow texture: the overlay, the reaction kind and pass, and where the
// glow is centred (relative to the viewport, with the viewport's size): a
// reaction elsewhere gets its own glow.
struct ReactionTextureKey {
    OverlayTextureKey overlay;
    std::uint8_t kind = 0;
    std::uint8_t pass = 0;
    std::int64_t relative_x = 0;
    std::int64_t relative_y = 0;
    std::uint32_t viewport_width = 0;
    std::uint32_t viewport_height = 0;
    friend bool operator==(const ReactionTextureKey&, const ReactionTextureKey&) = default;
};

struct OverlayTextureKeyHash {
    std::size_t operator()(const OverlayTextureKey& k) const;
};
struct ReactionTextureKeyHash {
    std::size_t operator()(const ReactionTextureKey& k) const;
};

// The cockpit's window textures, kept for the run and dropped when the
// render target changes.
struct CockpitTextureCaches {
    std::unordered_map<OverlayTextureKey, canvas::TextureId, OverlayTextureKeyHash> overlays;
    std::unordered_map<ReactionTextureKey, canvas::TextureId, ReactionTextureKeyHash> reactions;
    void release(canvas::Canvas& canvas);
};

OverlayTextureKey overlay_texture_key(const assets::CockpitOverlay& overlay);

// The overlay as 0xAARRGGBB pixels of its size (0 raised to 1): image
// pixels converted, spans opaque, everything else transparent.
std::vector<std::uint32_t> overlay_pixels(const assets::CockpitOverlay& overlay);

// The glow of one pass (0 tight, 1 wide) around a reaction at
// (reaction_x, reaction_y) in a viewport, as pixels of the overlay's size.
std::vector<std::uint32_t> reaction_glow_pixels(const assets::CockpitOverlay& overlay, std::uint8_t pass,
                                                std::int32_t reaction_x, std::int32_t reaction_y,
                                                const ViewportRect& viewport);

// The overlay's texture (blended), made on first use and kept in the
// caches.
std::expected<canvas::TextureId, std::string> cockpit_overlay_texture(CockpitTextureCaches& textures,
                                                                      canvas::Canvas& canvas,
                                                                      const assets::CockpitOverlay& overlay);
// Where the overlay is copied over a viewport: all of it.
canvas::Rect cockpit_overlay_destination(const ViewportRect& viewport);

// The overlay's texture copied over the viewport, its rows written on the
// presenter's render workers.
DrawResult draw_cockpit_overlay(SoftwarePresenter& presenter, CockpitTextureCaches& textures, canvas::Canvas& canvas,
                                const ViewportRect& viewport, const assets::CockpitOverlay& overlay);

// The glow texture of one pass around the reaction (its kind and place)
// over a viewport, made on first use and kept in the caches.
std::expected<canvas::TextureId, std::string> reaction_glow_texture(CockpitTextureCaches& textures,
                                                                    canvas::Canvas& canvas,
                                                                    const assets::CockpitOverlay& overlay,
                                                                    const CockpitReaction& reaction, std::uint8_t pass,
                                                                    const ViewportRect& viewport);

// Both passes of the reaction's glow added over the viewport with the
// texture alpha `alpha`, their rows written in the bands when given.
DrawResult blit_pov_cockpit_reaction(CockpitTextureCaches& textures, canvas::Canvas& canvas,
                                     const ViewportRect& viewport, const assets::CockpitOverlay& overlay,
                                     const CockpitReaction& reaction, std::uint8_t alpha,
                                     const canvas::RowBands& bands = {});

}  // namespace zorv_client::view3d
