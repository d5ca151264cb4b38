// Plays a replay bundle (by default the demo) as the frame loop does, at a
// fixed frame time of 1/60 s, headless: the playback's advance, the drawn
// positions of the remote aircraft, then the 3D view at 640x480 in the
// chase camera. Prints one line per frame:
//   frame=<n> tick=<t> projectiles=<count> digest=<16 hex digits>
// the digest being FNV-1a over the scene's pixels and the 2D calls drawn
// over it. Two builds that print the same lines drew the same pictures.
//   demo_frame_digests [--replay MANIFEST] [--bundle-root DIR] [--frames N]
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "tools/recording_canvas/recording_canvas.hpp"
#include "tools/demo_frame_digests/fnv1a.hpp"
#include "zorv_assets/bundle_locator.hpp"
#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/common/render_target.hpp"
#include "zorv_client/replay/playback.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/state/presentation/presentation_settings.hpp"
#include "zorv_client/view3d/context/software_presenter.hpp"
#include "zorv_client/view3d/frame/world_frame.hpp"

namespace {

namespace fs = std::filesystem;
namespace view3d = zorv_client::view3d;
using zorv_client::state::ClientState;

constexpr std::chrono::nanoseconds kFrame{16'666'667};

int fail(std::string_view message) {
    std::fprintf(stderr, "demo_frame_digests: %.*s\n", static_cast<int>(message.size()), message.data());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path manifest = "bundles/demo_replay/manifest.json";
    fs::path bundle_root = "bundles/runtime";
    long frames = 4900;
    for (int i = 1; i < argc; i += 2) {
        const std::string_view option = argv[i];
        if (i + 1 == argc) return fail("option " + std::string(option) + " takes a value");
        const std::string_view value = argv[i + 1];
        if (option == "--replay") manifest = value;
        else if (option == "--bundle-root") bundle_root = value;
        else if (option == "--frames") {
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), frames);
            if (error != std::errc{} || end != value.data() + value.size() || frames < 0)
                return fail("--frames takes a whole number, not '" + std::string(value) + "'");
        } else return fail("unknown option " + std::string(option));
    }

    const zorv_assets::AssetBundleLocator locator(bundle_root);
    auto assets = zorv_client::assets::load_render_assets(locator, nullptr);
    if (!assets) return fail(assets.error().message());
    auto bundle = zorv_client::replay::LoadedReplayBundle::load(manifest, locator);
    if (!bundle) return fail(bundle.error().message());
    // Passes bounded by their weight alone, as on any machine.
    namespace replay = zorv_client::replay;
    replay::ReplayPlayback playback(std::move(*bundle), false, replay::kMaxReplayPassWork, replay::standing_clock);

    ClientState state("viewer", "demo", bundle_root);
    playback.activate(state);
    const zorv_client::state::RemoteAircraftPresentationConfig presentation;
    state.set_remote_aircraft_presentation_config(presentation);

    const auto target = zorv_client::render_target::RenderTarget::from_index(0);
    const view3d::ViewportRect viewport{0, 0, target.logical_width(), target.logical_height()};
    view3d::SoftwarePresenter presenter;
    view3d::WorldViewState view;
    const view3d::WorldRenderFlags flags{};
    const zorv_client::layout::LayoutContext layout{0};
    recording_canvas::RecordingCanvas canvas({viewport.width, viewport.height});

    for (long frame = 0; frame < frames; ++frame) {
        playback.advance_for_frame(kFrame, state, *assets);
        state.update_remote_visual_aircraft_for_render(kFrame, presentation);
        canvas.clear_log();
        if (auto drawn = view3d::render_world(presenter, canvas, layout, state, *assets, viewport, flags, view, kFrame);
            !drawn)
            return fail(drawn.error());
        demo_frame_digests::Fnv1a digest;
        const auto& scene = presenter.render.scene_framebuffer;
        digest.add(scene.data(), scene.size() * sizeof(std::uint32_t));
        const std::string calls = canvas.log_text();
        digest.add(calls.data(), calls.size());
        std::printf("frame=%ld tick=%u projectiles=%zu digest=%016llx\n", frame, state.tick,
                    state.local_projectiles.size(), static_cast<unsigned long long>(digest.value));
    }
    return 0;
}
