// Scenes whose images are kept as regression goldens in goldens/. The
// goldens only guard against unnoticed changes: the pixel values that tests
// assert are worked out from the rules in the tests themselves. After an
// intended change, regenerate them with the view3d_goldens tool and look at
// the difference before committing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "zorv_client/view3d/raster/soft_framebuffer.hpp"

namespace zorv_client::view3d::testing {

struct GoldenScene {
    std::string name;  // the golden is goldens/<name>.png
    // Draws the scene on that many render threads (0: the default count).
    std::function<SoftFramebuffer(std::size_t render_threads)> draw;
};

const std::vector<GoldenScene>& golden_scenes();

}  // namespace zorv_client::view3d::testing
