// Writes the regression goldens of the 3D view's pixel tests:
//   view3d_goldens [folder]      (default: the source tree's goldens folder)
// Run it only after an intended change to what the scenes draw, and look at
// the images before committing them.
#include <cstdio>
#include <filesystem>

#include "golden_scenes.hpp"
#include "pixel_harness.hpp"

int main(int argc, char** argv) {
    using namespace zorv_client::view3d::testing;
    std::filesystem::path dir = argc > 1 ? std::filesystem::path(argv[1])
                                         : std::filesystem::path(ZORV_SOURCE_DIR) / "tests/zorv_client/view3d/goldens";
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    int failures = 0;
    for (const GoldenScene& scene : golden_scenes()) {
        std::filesystem::path path = dir / (scene.name + ".png");
        if (write_png(path, scene.draw())) {
            std::printf("wrote %s\n", path.c_str());
        } else {
            std::fprintf(stderr, "could not write %s\n", path.c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
