// Writes the regression goldens of the 3D view's pixel tests:
//   view3d_goldens [folder]      (default: the source tree's goldens folder)
// Run it only after an intended change to what the scenes draw, and look at
// the images before committing them.
#include <cstdio>
#include <filesystem>

#include "tests/zorv_client/view3d/frame/world_scenes.hpp"
#include "tests/zorv_client/view3d/golden_scenes.hpp"
#include "tests/zorv_client/view3d/pixel_harness.hpp"

int main(int argc, char** argv) {
    using namespace zorv_client::view3d::testing;
    std::filesystem::path dir = argc > 1 ? std::filesystem::path(argv[1])
                                         : std::filesystem::path(ZORV_SOURCE_DIR) / "tests/zorv_client/view3d/goldens";
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    int failures = 0;
    for (const GoldenScene& scene : golden_scenes()) {
        std::filesystem::path path = dir / (scene.name + ".png");
        if (write_png(path, scene.draw(1))) {
            std::printf("wrote %s\n", path.c_str());
        } else {
            std::fprintf(stderr, "could not write %s\n", path.c_str());
            ++failures;
        }
    }
    // The full frames, drawn with an empty environment as their tests draw
    // them in processes with a cleared one.
    for (const WorldSceneSpec& spec : world_scene_specs()) {
        std::filesystem::path path = dir / (spec.name + ".png");
        auto fixture = load_world_scene_fixture(world_scene_dir() / spec.fixture);
        if (fixture && write_png(path, draw_world_scene(*fixture, spec.target, zorv_client::Environment::from_map({})).image)) {
            std::printf("wrote %s\n", path.c_str());
        } else {
            std::fprintf(stderr, "could not write %s%s\n", path.c_str(),
                         fixture ? "" : (": " + fixture.error()).c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
