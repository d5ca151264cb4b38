// The cockpit scene at each render target: the player's aircraft seen from
// its cockpit with another aircraft ahead, the development bundle's frame
// image, glyph sheets and meshes, a young gun reaction, a hit flash and a
// damage readout; the 3D layer drawn by the scene passes and the 2D layers
// on a pixel canvas. Kept as regression goldens; its test checks pixels
// worked out from the rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zorv_client/view3d/raster/soft_framebuffer.hpp"

namespace zorv_client::view3d::testing {

struct CockpitSceneFrame {
    SoftFramebuffer before_shadows;  // the scene layer after the backdrop
    SoftFramebuffer scene;           // the scene layer after every pass
    std::vector<std::uint8_t> shadow_mask;
    SoftFramebuffer image;           // the canvas with the 2D layers
};

// Render target index 0 to 3: 640 x 480, 1024 x 768, 1280 x 960, 1920 x 1440;
// drawn on that many render threads (0: the default count).
CockpitSceneFrame draw_cockpit_scene(std::uint8_t target, std::size_t render_threads = 0);

std::string cockpit_scene_name(std::uint8_t target);

}  // namespace zorv_client::view3d::testing
