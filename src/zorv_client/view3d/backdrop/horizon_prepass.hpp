// The first pass of every 3D frame (lane Horizon): sky, ground and the
// horizon band over the whole viewport, before any geometry. It draws colour
// only; the depth buffer is reset after it.
#pragma once

#include "zorv_client/common/canvas.hpp"
#include "zorv_client/view3d/backdrop/backdrop_rows.hpp"
#include "zorv_client/view3d/backdrop/horizon_plane.hpp"
#include "zorv_client/view3d/context/software_presenter.hpp"
#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/draw_result.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"

namespace zorv_assets {
struct CanonicalWorld;
}

namespace zorv_client::view3d {

// Sizes and clears the pass's layer (the scene layer while batched, else
// the scratch layer), draws the backdrop into it and blits it. While
// batched, the backdrop is worked out into `backdrop` and painted strip by
// strip afterwards: `backdrop` must live until the frame's strips settle.
DrawResult draw_horizon_prepass(SoftwarePresenter& presenter, BackdropState& backdrop, canvas::Canvas& canvas,
                                const zorv_assets::CanonicalWorld* world, const Camera& camera,
                                const ViewportRect& viewport);

// The drawing of the prepass on a layer of the viewport's size, which it
// clears: with a world its sky and ground, without one the gradient sky and
// the striped fallback ground; then the band; each step timed into the
// statistics; then the blit.
DrawResult horizon_prepass_raster(SoftFramebuffer& layer, const zorv_assets::CanonicalWorld* world,
                                  const Camera& camera, const HorizonPlane& plane, const ViewportRect& viewport,
                                  SoftwarePresenter& presenter, BackdropState& backdrop, canvas::Canvas& canvas);

}  // namespace zorv_client::view3d
