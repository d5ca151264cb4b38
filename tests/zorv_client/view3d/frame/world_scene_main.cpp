// Draws one scene file through the 3D view's frame driver, in this process
// and with this process's environment:
//   view3d_world_scene SCENE.json TARGET OUT_DIR
// TARGET is a render target index (0 to 3) or label ("1024x768"). Writes
// OUT_DIR/scene.png (the uploaded scene layer), OUT_DIR/image.png (the
// canvas with the 2D layers) and OUT_DIR/canvas.log (the canvas calls), and
// prints one "frames=N result=ok" or "result=error error=TEXT" line.
// Exit status 0 when the last frame drew, 1 when it failed, 2 for a bad
// command line or scene file.
#include <cstdio>
#include <exception>
#include <fstream>

#include "tests/zorv_client/view3d/frame/world_scenes.hpp"
#include "tests/zorv_client/view3d/pixel_harness.hpp"
#include "zorv_client/common/render_target.hpp"

int main(int argc, char** argv) {
    using namespace zorv_client;
    using namespace zorv_client::view3d::testing;
    if (argc != 4) {
        std::fprintf(stderr, "usage: view3d_world_scene SCENE.json TARGET OUT_DIR\n");
        return 2;
    }
    std::optional<render_target::RenderTarget> target;
    const std::string target_text = argv[2];
    if (target_text.size() == 1 && target_text[0] >= '0' && target_text[0] <= '3')
        target = render_target::RenderTarget::from_index(static_cast<std::uint8_t>(target_text[0] - '0'));
    else
        target = render_target::RenderTarget::parse(target_text);
    if (!target) {
        std::fprintf(stderr, "unknown render target \"%s\"\n", argv[2]);
        return 2;
    }
    auto fixture = load_world_scene_fixture(argv[1]);
    if (!fixture) {
        std::fprintf(stderr, "%s\n", fixture.error().c_str());
        return 2;
    }
    try {
        const WorldSceneImage drawn = draw_world_scene(*fixture, target->index(), Environment::process());
        const std::filesystem::path out(argv[3]);
        std::filesystem::create_directories(out);
        std::ofstream(out / "canvas.log", std::ios::binary) << drawn.log;
        bool written = write_png(out / "image.png", drawn.image);
        if (!drawn.scene.pixels.empty()) written = write_png(out / "scene.png", drawn.scene) && written;
        if (!written) {
            std::fprintf(stderr, "cannot write the images to %s\n", out.c_str());
            return 2;
        }
        if (drawn.error) {
            std::printf("frames=%zu result=error error=%s\n", fixture->frames_ms.size(), drawn.error->c_str());
            return 1;
        }
        std::printf("frames=%zu result=ok\n", fixture->frames_ms.size());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
