/*
 * Turns a cockpit frame, held as an RGBA image or as coloured runs, into canvas textures, and
 * computes glow textures that fade with distance from a reaction. Drawing builds a key, looks it
 * up in the caches and, on a miss, computes ARGB pixels, creates the texture and stores its id.
 * The texture then gets its alpha and is stretched over the viewport. The caches hold the ids
 * until release destroys the textures, so an overlay's pixel data must stay in place and unchanged
 * while its key is cached. The first failing canvas call ends the work and its error goes to the
 * caller.
 */
#include "zorv_client/view3d/cockpit/cockpit_overlay.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <variant>

#include "zorv_client/view3d/context/software_presenter.hpp"

namespace zorv_client::view3d {

namespace {

// Mixes one value into a running hash. The result depends on the order of the calls, so the
// hashers below must feed the fields in one fixed order.
std::size_t combine(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

// Keeps every texture and pixel buffer at least 1 x 1: a 0 x 0 overlay becomes one transparent
// pixel. Buffer and texture sizes must both go through this, or the pixel count would no longer
// match the texture.
std::uint32_t raised(std::uint32_t v) { return v == 0 ? 1 : v; }

// How much of the frame is at each pixel: the image's alpha, or 255 inside
// a span.
std::vector<std::uint8_t> overlay_coverage(const assets::CockpitOverlay& overlay, std::uint32_t width,
                                           std::uint32_t height) {
    std::vector<std::uint8_t> out(std::size_t{width} * height, 0);
    if (const auto* image = std::get_if<assets::RgbaImage>(&overlay)) {
        // Takes the smaller count, so pixel data shorter than the frame leaves the remaining
        // coverage at 0 instead of being read past its end.
        const std::size_t pixels = std::min(out.size(), image->pixels.size() / 4);
        for (std::size_t i = 0; i < pixels; ++i) out[i] = image->pixels[i * 4 + 3];
        return out;
    }
    for (const auto& run : std::get<assets::OverlayRuns>(overlay).runs) {
        if (run.y < 0 || run.y >= static_cast<std::int64_t>(height)) continue;
        // Both ends of a run are inclusive. Clipping in 64 bits leaves first above last for a run
        // wholly outside the row, so nothing is written: at width 640, a run from 700 to 710 gives
        // 700 and 639.
        const std::int64_t first = std::max<std::int64_t>(run.x_start, 0);
        const std::int64_t last = std::min<std::int64_t>(run.x_end, std::int64_t{width} - 1);
        for (std::int64_t x = first; x <= last; ++x) out[static_cast<std::size_t>(run.y) * width + x] = 255;
    }
    return out;
}

std::pair<std::uint32_t, std::uint32_t> overlay_size(const assets::CockpitOverlay& overlay) {
    return std::visit([](const auto& o) { return std::pair{o.width, o.height}; }, overlay);
}

// A texture of the pixels with the blend mode; nothing is left behind on
// failure.
std::expected<canvas::TextureId, std::string> make_texture(canvas::Canvas& canvas, std::uint32_t width,
                                                           std::uint32_t height, canvas::BlendMode blend,
                                                           const std::vector<std::uint32_t>& pixels) {
    auto texture = canvas.create_texture(canvas::TextureAccess::static_pixels, width, height);
    if (!texture) return texture;
    // The new id is not in a cache yet, so a failure after creation has to destroy the texture
    // here; the caller receives only the error.
    auto fail = [&](const std::string& error) -> std::expected<canvas::TextureId, std::string> {
        canvas.destroy_texture(*texture);
        return std::unexpected(error);
    };
    if (auto r = canvas.set_texture_blend_mode(*texture, blend); !r) return fail(r.error());
    if (auto r = canvas.update_texture(*texture, std::nullopt, pixels, width); !r) return fail(r.error());
    return texture;
}

}  // namespace

std::size_t OverlayTextureKeyHash::operator()(const OverlayTextureKey& k) const {
    std::size_t h = std::hash<const void*>{}(k.source);
    h = combine(h, k.length);
    // Width fills the upper 32 bits and height the lower, so the two cannot overlap; this relies
    // on a 64-bit size_t.
    h = combine(h, (std::size_t{k.width} << 32) | k.height);
    return combine(h, k.form);
}

std::size_t ReactionTextureKeyHash::operator()(const ReactionTextureKey& k) const {
    std::size_t h = OverlayTextureKeyHash{}(k.overlay);
    // The pass occupies the low 8 bits and the kind the bits above: kind 1 with pass 1 gives 257,
    // kind 1 with pass 0 gives 256.
    h = combine(h, (std::size_t{k.kind} << 8) | k.pass);
    h = combine(h, static_cast<std::size_t>(k.relative_x));
    h = combine(h, static_cast<std::size_t>(k.relative_y));
    return combine(h, (std::size_t{k.viewport_width} << 32) | k.viewport_height);
}

// Destroys the textures before clearing the maps, because the maps hold the ids needed to do it.
// Afterwards both caches are empty, so a second call does nothing and the next draw builds its
// textures again.
void CockpitTextureCaches::release(canvas::Canvas& canvas) {
    for (const auto& [key, texture] : overlays) canvas.destroy_texture(texture);
    for (const auto& [key, texture] : reactions) canvas.destroy_texture(texture);
    overlays.clear();
    reactions.clear();
}

// Identifies the overlay by address and length without reading its pixels, which keeps a lookup
// cheap. The length counts bytes for an image and runs for spans; the form field keeps the two
// kinds apart.
OverlayTextureKey overlay_texture_key(const assets::CockpitOverlay& overlay) {
    if (const auto* image = std::get_if<assets::RgbaImage>(&overlay))
        return {image->pixels.data(), image->pixels.size(), image->width, image->height, 1};
    const auto& runs = std::get<assets::OverlayRuns>(overlay);
    return {runs.runs.data(), runs.runs.size(), runs.width, runs.height, 0};
}

std::vector<std::uint32_t> overlay_pixels(const assets::CockpitOverlay& overlay) {
    const auto [w, h] = overlay_size(overlay);
    const std::uint32_t width = raised(w), height = raised(h);
    std::vector<std::uint32_t> out(std::size_t{width} * height, 0);
    if (const auto* image = std::get_if<assets::RgbaImage>(&overlay)) {
        // Uses the unraised size, so an overlay with a zero side copies nothing and stays
        // transparent. Missing pixel data likewise leaves the tail transparent.
        const std::size_t count = std::min(std::size_t{w} * h, image->pixels.size() / 4);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* p = &image->pixels[i * 4];
            // Reorders RGBA bytes into 0xAARRGGBB: bytes 10 20 30 FF in hex become 0xFF102030.
            out[i] = (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
        }
        return out;
    }
    for (const auto& run : std::get<assets::OverlayRuns>(overlay).runs) {
        if (run.y < 0 || run.y >= static_cast<std::int64_t>(height)) continue;
        const std::int64_t first = std::clamp<std::int64_t>(run.x_start, 0, std::int64_t{width} - 1);
        const std::int64_t last = std::clamp<std::int64_t>(run.x_end, 0, std::int64_t{width} - 1);
        if (first > last) continue;
        const std::uint32_t colour = 0xFF000000u | (std::uint32_t{run.color.r} << 16) |
                                     (std::uint32_t{run.color.g} << 8) | run.color.b;
        for (std::int64_t x = first; x <= last; ++x) out[static_cast<std::size_t>(run.y) * width + x] = colour;
    }
    return out;
}

// Measures distance in the 640 x 480 cockpit space, so the glow keeps its proportions whatever the
// overlay's resolution. Only the alpha varies between the pixels of a pass; the colour is
// constant.
std::vector<std::uint32_t> reaction_glow_pixels(const assets::CockpitOverlay& overlay, std::uint8_t pass,
                                                std::int32_t reaction_x, std::int32_t reaction_y,
                                                const ViewportRect& viewport) {
    const auto [w, h] = overlay_size(overlay);
    const std::uint32_t width = raised(w), height = raised(h);
    const std::vector<std::uint8_t> coverage = overlay_coverage(overlay, width, height);
    // An empty viewport counts as 1 pixel on that side, which avoids a division by zero below.
    const float vw = static_cast<float>(std::max<std::uint32_t>(viewport.width, 1));
    const float vh = static_cast<float>(std::max<std::uint32_t>(viewport.height, 1));
    // Maps the reaction from canvas to cockpit space, subtracting in 64 bits so that distant
    // coordinates cannot overflow. With the viewport at x 100 and 1280 wide, a reaction at 740
    // gives 640 * 640 / 1280 = 320.
    const float rx = static_cast<float>(std::int64_t{reaction_x} - viewport.x) * 640.0f / vw;
    const float ry = static_cast<float>(std::int64_t{reaction_y} - viewport.y) * 480.0f / vh;
    std::vector<std::uint32_t> out(coverage.size(), 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const float lx = static_cast<float>(x) * 640.0f / static_cast<float>(width);
            const float ly = static_cast<float>(y) * 480.0f / static_cast<float>(height);
            const float d = std::hypot(lx - rx, ly - ry);
            const std::uint8_t g = coverage[std::size_t{y} * width + x];
            float alpha = 0.0f;
            std::uint32_t colour = 0;
            if (pass == 0) {
                colour = 0xFF7C1Eu;
                if (d < 64.0f && g != 0) {
                    // Quadratic falloff scaled by coverage: at full coverage the centre gives
                    // 36.975, rounded to 37, and a distance of 32 gives 0.25 * 36.975, rounded to
                    // 9.
                    const float q = 1.0f - d / 64.0f;
                    alpha = q * q * 36.975f * static_cast<float>(g) / 255.0f;
                }
            } else {
                colour = 0xFF963Cu;
                // The signed comparison admits coverage 13 to 127. Values from 128 up read as
                // negative, so opaque pixels, including those of runs, get no glow in this pass.
                if (d < 190.0f && static_cast<std::int8_t>(g) >= 13) {
                    // Coverage only decides whether the pixel takes part here and does not scale
                    // the alpha: the centre gives 15 and a distance of 95 gives 0.25 * 15.3,
                    // rounded to 4.
                    const float q = 1.0f - d / 190.0f;
                    alpha = q * q * 15.3f;
                }
            }
            const auto a = static_cast<std::uint32_t>(std::clamp(std::round(alpha), 0.0f, 255.0f));
            out[std::size_t{y} * width + x] = (a << 24) | colour;
        }
    }
    return out;
}

canvas::Rect cockpit_overlay_destination(const ViewportRect& viewport) {
    return {viewport.x, viewport.y, static_cast<std::int32_t>(viewport.width),
            static_cast<std::int32_t>(viewport.height)};
}

std::expected<canvas::TextureId, std::string> cockpit_overlay_texture(CockpitTextureCaches& textures,
                                                                      canvas::Canvas& canvas,
                                                                      const assets::CockpitOverlay& overlay) {
    const OverlayTextureKey key = overlay_texture_key(overlay);
    auto& cache = textures.overlays;
    if (auto found = cache.find(key); found != cache.end()) return found->second;
    const auto [w, h] = overlay_size(overlay);
    auto texture = make_texture(canvas, raised(w), raised(h), canvas::BlendMode::blend, overlay_pixels(overlay));
    if (!texture) return texture;
    // Only a finished texture is stored, so a failed attempt is tried again on the next call.
    cache.emplace(key, *texture);
    return texture;
}

DrawResult draw_cockpit_overlay(SoftwarePresenter& presenter, CockpitTextureCaches& textures, canvas::Canvas& canvas,
                                const ViewportRect& viewport, const assets::CockpitOverlay& overlay) {
    const auto texture = cockpit_overlay_texture(textures, canvas, overlay);
    if (!texture) return std::unexpected(texture.error());
    // The alpha belongs to the cached texture, so it is set before each copy rather than assumed
    // from an earlier one.
    if (auto r = canvas.set_texture_alpha(*texture, 255); !r) return r;
    return canvas.copy_texture_in_bands(*texture, std::nullopt, cockpit_overlay_destination(viewport),
                                        render_worker_bands(presenter.render,
                                                            std::size_t{viewport.width} * viewport.height));
}

std::expected<canvas::TextureId, std::string> reaction_glow_texture(CockpitTextureCaches& textures,
                                                                    canvas::Canvas& canvas,
                                                                    const assets::CockpitOverlay& overlay,
                                                                    const CockpitReaction& reaction, std::uint8_t pass,
                                                                    const ViewportRect& viewport) {
    auto& cache = textures.reactions;
    // Positions are relative to the viewport, so moving viewport and reaction together reuses the
    // texture: a reaction at 740 with the viewport at 100 and one at 840 with it at 200 both give
    // 640. A resized viewport gets a new entry.
    const ReactionTextureKey key{overlay_texture_key(overlay),
                                 reaction_kind(reaction),
                                 pass,
                                 std::int64_t{reaction.screen_x} - viewport.x,
                                 std::int64_t{reaction.screen_y} - viewport.y,
                                 viewport.width,
                                 viewport.height};
    if (auto found = cache.find(key); found != cache.end()) return found->second;
    const auto [w, h] = overlay_size(overlay);
    auto texture = make_texture(canvas, raised(w), raised(h), canvas::BlendMode::add,
                                reaction_glow_pixels(overlay, pass, reaction.screen_x, reaction.screen_y, viewport));
    if (!texture) return texture;
    cache.emplace(key, *texture);
    return texture;
}

DrawResult blit_pov_cockpit_reaction(CockpitTextureCaches& textures, canvas::Canvas& canvas,
                                     const ViewportRect& viewport, const assets::CockpitOverlay& overlay,
                                     const CockpitReaction& reaction, std::uint8_t alpha,
                                     const canvas::RowBands& bands) {
    // The tight pass goes first, then the wide one. If the second fails, the first has already
    // been copied to the canvas.
    for (std::uint8_t pass = 0; pass < 2; ++pass) {
        const auto texture = reaction_glow_texture(textures, canvas, overlay, reaction, pass, viewport);
        if (!texture) return std::unexpected(texture.error());
        // Cached glow textures are shared by calls with different strengths, so the alpha is
        // applied at copy time and is not part of the key.
        if (auto r = canvas.set_texture_alpha(*texture, alpha); !r) return r;
        if (auto r = canvas.copy_texture_in_bands(*texture, std::nullopt, cockpit_overlay_destination(viewport), bands);
            !r)
            return r;
    }
    return {};
}

}  // namespace zorv_client::view3d
