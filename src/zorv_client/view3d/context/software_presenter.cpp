#include "zorv_client/view3d/context/software_presenter.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <span>
#include <string>

#include "zorv_client/view3d/raster/numeric.hpp"

namespace zorv_client::view3d {

void SoftwarePresenter::release_textures(canvas::Canvas& canvas) {
    if (scene_texture.valid()) canvas.destroy_texture(scene_texture);
    scene_texture = {};
    scene_texture_width = 0;
    scene_texture_height = 0;
    scene_texture_blend = canvas::BlendMode::blend;
}

namespace {

// A texture of the layer's size with the blend mode, replacing the old one
// only once it exists.
DrawResult ensure_scene_texture(SoftwarePresenter& presenter, canvas::Canvas& canvas, std::uint32_t width,
                                std::uint32_t height, canvas::BlendMode blend) {
    if (presenter.scene_texture.valid() && presenter.scene_texture_width == width &&
        presenter.scene_texture_height == height) {
        if (presenter.scene_texture_blend == blend) return {};
        if (auto set = canvas.set_texture_blend_mode(presenter.scene_texture, blend); !set) return set;
        presenter.scene_texture_blend = blend;
        return {};
    }
    auto created = canvas.create_texture(canvas::TextureAccess::streaming, width, height);
    if (!created) return std::unexpected(created.error());
    // A texture without the blend mode asked for would cover the canvas
    // wrongly (a layer's transparent pixels in black): it is not used.
    if (auto set = canvas.set_texture_blend_mode(*created, blend); !set) {
        canvas.destroy_texture(*created);
        return set;
    }
    if (presenter.scene_texture.valid()) canvas.destroy_texture(presenter.scene_texture);
    presenter.scene_texture = *created;
    presenter.scene_texture_width = width;
    presenter.scene_texture_height = height;
    presenter.scene_texture_blend = blend;
    return {};
}

// Rows of a band the canvas draws on one render thread, and the least
// pixels lent threads draw: at 640 x 480 waking them takes longer than the
// copies.
constexpr std::uint32_t band_rows = 64;
constexpr std::size_t banded_pixels = std::size_t{1} << 20;

void count_blit(RenderContext& render) {
    render.stats.framebuffer_blits = saturating_add(render.stats.framebuffer_blits, 1);
    auto& lane_blits = render.stats.blits_by_phase[lane_index(render.current_lane)];
    lane_blits = saturating_add(lane_blits, 1);
}

// Puts the layer on the viewport: blended through the texture, or (blend
// none) written in place when the canvas can and the viewport is the
// layer's size, else copied through the texture without blending.
DrawResult present_layer(const SoftFramebuffer& layer, SoftwarePresenter& presenter, canvas::Canvas& canvas,
                         const ViewportRect& viewport, canvas::BlendMode blend,
                         std::optional<canvas::TextureCopy> cover) {
    if (layer.size() == 0) return {};
    constexpr std::size_t max_side = std::numeric_limits<std::int32_t>::max();
    if (layer.width == 0 || layer.height == 0 || layer.width > max_side || layer.height > max_side ||
        layer.size() < layer.width * layer.height)
        return std::unexpected(std::string("3D layer size does not match its pixels"));
    const auto width = static_cast<std::uint32_t>(layer.width);
    const auto height = static_cast<std::uint32_t>(layer.height);
    std::span<const std::uint32_t> pixels(layer.data(), layer.width * layer.height);
    canvas::Rect destination{viewport.x, viewport.y, static_cast<std::int32_t>(std::min<std::uint32_t>(viewport.width, max_side)),
                             static_cast<std::int32_t>(std::min<std::uint32_t>(viewport.height, max_side))};
    const auto write = [&] {
        return canvas.write_layer(pixels, layer.width, destination,
                                  canvas::LayerWrite{cover, render_worker_bands(presenter.render, pixels.size())});
    };
    if (blend == canvas::BlendMode::none && viewport.width == width && viewport.height == height && write()) {
        count_blit(presenter.render);
        return {};
    }
    if (auto texture = ensure_scene_texture(presenter, canvas, width, height, blend); !texture) return texture;
    if (auto uploaded = canvas.update_texture(presenter.scene_texture, std::nullopt, pixels, layer.width); !uploaded)
        return uploaded;
    count_blit(presenter.render);
    return canvas.copy_texture(presenter.scene_texture, std::nullopt, destination);
}

}  // namespace

canvas::RowBands render_worker_bands(RenderContext& render, std::size_t pixels) {
    if (pixels < banded_pixels) return {};
    return [&render](std::uint32_t rows, const std::function<void(std::uint32_t, std::uint32_t)>& band) {
        // One thread draws them all at once.
        if (render_workers(render).threads() == 1) return band(0, rows);
        const std::size_t count = (rows + band_rows - 1) / band_rows;
        run_on_workers(render, count, [&](std::size_t item, std::size_t) {
            const auto first = static_cast<std::uint32_t>(item) * band_rows;
            band(first, std::min(band_rows, rows - first));
        });
    };
}

DrawResult prepare_scene_texture(SoftwarePresenter& presenter, canvas::Canvas& canvas, std::uint32_t width,
                                 std::uint32_t height) {
    if (width == 0 || height == 0) return {};
    return ensure_scene_texture(presenter, canvas, width, height, canvas::BlendMode::none);
}

DrawResult blit_to_canvas(const SoftFramebuffer& layer, SoftwarePresenter& presenter, canvas::Canvas& canvas,
                          const ViewportRect& viewport) {
    if (presenter.render.scene_framebuffer_active) return {};
    return present_layer(layer, presenter, canvas, viewport, canvas::BlendMode::blend, std::nullopt);
}

void draw_scene_in_place(SoftwarePresenter& presenter, canvas::Canvas& canvas, const ViewportRect& viewport) {
    SoftFramebuffer& layer = presenter.render.scene_framebuffer;
    // A frame that ended early (a failed pass) left its loan: that memory
    // may be gone by now.
    layer.end_loan(false);
    const canvas::Rect destination{viewport.x, viewport.y, static_cast<std::int32_t>(viewport.width),
                                   static_cast<std::int32_t>(viewport.height)};
    if (viewport.width > std::numeric_limits<std::int32_t>::max() ||
        viewport.height > std::numeric_limits<std::int32_t>::max() || layer.width != viewport.width ||
        layer.height != viewport.height)
        return;
    const auto lent = canvas.lend_pixels(destination);
    if (lent && lent->width == layer.width && lent->height == layer.height) layer.lend(lent->pixels);
}

DrawResult finish_scene_framebuffer(SoftwarePresenter& presenter, canvas::Canvas& canvas, const ViewportRect& viewport,
                                    std::optional<canvas::TextureCopy> cover, bool read_later) {
    presenter.render.scene_framebuffer_active = false;
    SoftFramebuffer& layer = presenter.render.scene_framebuffer;
    if (layer.lent()) {
        // Drawn where it shows: nothing to write.
        layer.end_loan(read_later);
        count_blit(presenter.render);
        return {};
    }
    return present_layer(layer, presenter, canvas, viewport, canvas::BlendMode::none, cover);
}

}  // namespace zorv_client::view3d
