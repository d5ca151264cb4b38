/*
 * Carries a software-drawn layer to the canvas through one streaming texture, which is kept
 * between frames and replaced when the layer's size changes. Passes end with blit_to_canvas, which
 * does nothing while the scene is being batched; finish_scene_framebuffer ends the batch and sends
 * the gathered scene down the same path. A failing canvas step hands its error back to the caller,
 * and the texture and its recorded size change together.
 */
#include "zorv_client/view3d/frame/software_presenter.hpp"

#include <algorithm>
#include <limits>
#include <span>
#include <string>

#include "zorv_client/view3d/raster/numeric.hpp"

namespace zorv_client::view3d {

void SoftwarePresenter::release_textures(canvas::Canvas& canvas) {
    if (scene_texture.valid()) canvas.destroy_texture(scene_texture);
    scene_texture = {};
    // A zero size matches no layer that blit_to_canvas lets through, so the next blit creates a
    // new texture.
    scene_texture_width = 0;
    scene_texture_height = 0;
    cockpit_textures.release(canvas);
}

namespace {

// A texture of the layer's size with alpha blending, replacing the old one
// only once it exists.
DrawResult ensure_scene_texture(SoftwarePresenter& presenter, canvas::Canvas& canvas, std::uint32_t width,
                                std::uint32_t height) {
    if (presenter.scene_texture.valid() && presenter.scene_texture_width == width &&
        presenter.scene_texture_height == height)
        return {};
    auto created = canvas.create_texture(canvas::TextureAccess::streaming, width, height);
    if (!created) return std::unexpected(created.error());
    // Without blending, the transparent pixels of a layer would cover the
    // canvas with black: a texture that cannot blend is not used.
    if (auto blend = canvas.set_texture_blend_mode(*created, canvas::BlendMode::blend); !blend) {
        // The presenter does not hold the new texture yet, so it has to be freed here; the old
        // texture and its size stay in place.
        canvas.destroy_texture(*created);
        return blend;
    }
    if (presenter.scene_texture.valid()) canvas.destroy_texture(presenter.scene_texture);
    presenter.scene_texture = *created;
    presenter.scene_texture_width = width;
    presenter.scene_texture_height = height;
    return {};
}

}  // namespace

DrawResult blit_to_canvas(const SoftFramebuffer& layer, SoftwarePresenter& presenter, canvas::Canvas& canvas,
                          const ViewportRect& viewport) {
    RenderContext& render = presenter.render;
    if (render.scene_framebuffer_active) return {};
    if (layer.pixels.empty()) return {};
    constexpr std::size_t max_side = std::numeric_limits<std::int32_t>::max();
    // The sides are bounded before they are multiplied: two sides under 2^31 give a product under
    // 2^62, which 64 bits hold, and both fit the casts below.
    if (layer.width == 0 || layer.height == 0 || layer.width > max_side || layer.height > max_side ||
        layer.pixels.size() < layer.width * layer.height)
        return std::unexpected(std::string("3D layer size does not match its pixels"));
    const auto width = static_cast<std::uint32_t>(layer.width);
    const auto height = static_cast<std::uint32_t>(layer.height);
    if (auto texture = ensure_scene_texture(presenter, canvas, width, height); !texture) return texture;
    std::span<const std::uint32_t> pixels(layer.pixels.data(), layer.width * layer.height);
    if (auto uploaded = canvas.update_texture(presenter.scene_texture, std::nullopt, pixels, layer.width); !uploaded)
        return uploaded;
    // Counted once the upload succeeds, so a blit whose copy then fails is still in the figures.
    render.stats.framebuffer_blits = saturating_add(render.stats.framebuffer_blits, 1);
    auto& lane_blits = render.stats.blits_by_phase[lane_index(render.current_lane)];
    lane_blits = saturating_add(lane_blits, 1);
    canvas::Rect destination{viewport.x, viewport.y, static_cast<std::int32_t>(std::min<std::uint32_t>(viewport.width, max_side)),
                             static_cast<std::int32_t>(std::min<std::uint32_t>(viewport.height, max_side))};
    return canvas.copy_texture(presenter.scene_texture, std::nullopt, destination);
}

DrawResult finish_scene_framebuffer(SoftwarePresenter& presenter, canvas::Canvas& canvas, const ViewportRect& viewport) {
    // The flag has to fall first, because blit_to_canvas returns success without drawing while it
    // is set. It stays cleared even when the upload fails.
    presenter.render.scene_framebuffer_active = false;
    return blit_to_canvas(presenter.render.scene_framebuffer, presenter, canvas, viewport);
}

}  // namespace zorv_client::view3d
