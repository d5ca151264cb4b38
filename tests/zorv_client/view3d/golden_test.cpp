/*
 * Draws each golden scene with the default thread count and compares it pixel for pixel with its
 * stored PNG. A missing golden ends the test at once, while a mismatch is recorded and the
 * remaining scenes are still checked.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/zorv_client/view3d/golden_scenes.hpp"
#include "tests/zorv_client/view3d/pixel_harness.hpp"

namespace zorv_client::view3d::testing {
namespace {

TEST(Goldens, ScenesStillDrawTheirStoredImages) {
    const std::filesystem::path dir = std::filesystem::path(ZORV_SOURCE_DIR) / "tests/zorv_client/view3d/goldens";
    for (const GoldenScene& scene : golden_scenes()) {
        SCOPED_TRACE(scene.name);
        auto golden = read_png(dir / (scene.name + ".png"));
        ASSERT_TRUE(golden) << "no golden for " << scene.name << " in " << dir.string()
                            << "; create it with the view3d_goldens tool";
        EXPECT_TRUE(layers_match(scene.draw(0), *golden, "golden_" + scene.name));
    }
}

}  // namespace
}  // namespace zorv_client::view3d::testing
