// The window side of the 3D view: the one streaming texture through which a
// CPU layer reaches the canvas, and the renderer's working state that every
// pass shares between passes and frames. The frame loop creates one
// presenter and lends it to every 3D frame.
#pragma once

#include <cstdint>
#include <optional>

#include "zorv_client/common/canvas.hpp"
#include "zorv_client/view3d/context/render_context.hpp"
#include "zorv_client/view3d/raster/draw_result.hpp"
#include "zorv_client/view3d/raster/soft_framebuffer.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"

namespace zorv_client::view3d {

struct SoftwarePresenter {
    // The streaming ARGB8888 texture, the size it was made for and the
    // blend mode it has; none and 0 x 0 until the first upload through it.
    canvas::TextureId scene_texture;
    std::uint32_t scene_texture_width = 0;
    std::uint32_t scene_texture_height = 0;
    canvas::BlendMode scene_texture_blend = canvas::BlendMode::blend;
    // Layers, depth buffer, lane and statistics of the frames drawn.
    RenderContext render;

    // Drops the textures (after a change of render target or window mode,
    // or before the canvas goes); the next use creates them again.
    void release_textures(canvas::Canvas& canvas);
};

// The render workers lent to the canvas for bands of rows (see
// canvas::RowBands) of a rectangle of `pixels` pixels: the frame's passes
// are done when the canvas writes the scene and copies the cockpit frame
// image, so the workers are idle. None for fewer pixels than are worth
// waking them for.
canvas::RowBands render_worker_bands(RenderContext& render, std::size_t pixels);

// Makes the presenter's texture for a scene of width x height put on the
// canvas through it (without blending), as the first frame at a render
// target whose scene the canvas cannot write in place would make it.
DrawResult prepare_scene_texture(SoftwarePresenter& presenter, canvas::Canvas& canvas, std::uint32_t width,
                                 std::uint32_t height);

// Uploads the layer into the presenter's texture and copies it onto the
// viewport rectangle of the canvas with alpha blending (its transparent
// pixels leave the canvas as it was), counting the blit in the current
// lane. Does nothing while a batched scene is being drawn, or for an empty
// layer. The texture is created again only when the layer's size changes;
// when that fails the previous texture stays.
DrawResult blit_to_canvas(const SoftFramebuffer& layer, SoftwarePresenter& presenter, canvas::Canvas& canvas,
                          const ViewportRect& viewport);

// Ends the batched scene of a frame: clears the batched flag and puts the
// scene layer on the viewport once, without blending: the backdrop pass
// paints every pixel of it opaque, so it replaces whatever the canvas held.
// The canvas writes it in place when it can, else it goes through the
// presenter's texture. Counted as a blit of the current lane. With a
// cover, the caller copies that texture over the scene afterwards (see
// canvas::LayerWrite), and the canvas may leave alone what it hides. The
// render workers are lent to the canvas for writing the rows.
// A scene drawn in place (draw_scene_in_place) is already there: the loan
// ends, with a copy of the scene kept in the layer when `read_later` (the
// caller reads the scene after drawing over it).
DrawResult finish_scene_framebuffer(SoftwarePresenter& presenter, canvas::Canvas& canvas, const ViewportRect& viewport,
                                    std::optional<canvas::TextureCopy> cover = std::nullopt, bool read_later = false);

// Lends the scene layer, sized for the viewport, the canvas's pixels under
// the viewport where the canvas can (canvas::Canvas::lend_pixels): the
// scene's passes then draw straight where it shows. Nothing may be drawn on
// the canvas until finish_scene_framebuffer.
void draw_scene_in_place(SoftwarePresenter& presenter, canvas::Canvas& canvas, const ViewportRect& viewport);

}  // namespace zorv_client::view3d
