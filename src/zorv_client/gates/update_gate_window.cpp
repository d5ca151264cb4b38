/*
 * Runs the update gate as a window loop on the calling thread. It wires the browser launcher and
 * the release check into UpdateGate, feeds it the waiting events, and draws the blocker's lines
 * until the gate reports Quit or Passed. Both actions run inside the event handling, so the window
 * is not redrawn while a recheck is under way.
 */
#include "zorv_client/gates/update_gate_window.hpp"

#include <chrono>
#include <thread>

#include "zorv_client/auth/system_browser.hpp"
#include "zorv_client/common/deployment.hpp"
#include "zorv_client/platform/game_window.hpp"
#include "zorv_client/platform/sdl_events.hpp"
#include "zorv_client/platform/window_sizing.hpp"

namespace zorv_client::gates {

std::expected<UpdateGateEnd, std::string> run_native_update_gate(const release_metadata::ReleaseMetadataSource& source,
                                                                 NativeUpdateGateBlocker blocker,
                                                                 const UpdateGateServices& services) {
    // Declared before the window, so on every return the window is destroyed first and the video
    // system after it.
    auto video = platform::VideoSystem::start();
    if (!video) return std::unexpected(std::move(video.error()));
    canvas::Size points = render_target::default_windowed_box(video->display_usable_bounds());
    auto window = platform::open_game_window(*video, "ZORV Update", points, true);
    if (!window) return std::unexpected(std::move(window.error()));
    const layout::LayoutContext& layout = services.layout;
    // Drawing uses the layout's screen size as logical size, independent of the window size picked
    // from the display.
    canvas::Size logical{static_cast<std::uint32_t>(layout(layout::Metric::SCREEN_WIDTH)),
                         static_cast<std::uint32_t>(layout(layout::Metric::SCREEN_HEIGHT))};
    if (auto sized = (*window)->set_logical_size(logical); !sized) return std::unexpected(std::move(sized.error()));

    // The actions capture by reference, which holds because the gate lives only within this call.
    // services.launcher must not be null, as it is dereferenced when a page is opened.
    UpdateGate::Actions actions{
        .open_browser = [&](const std::string& url) -> std::expected<void, std::string> {
            auto opened = auth::open_system_browser(url, *services.launcher, services.programs);
            if (!opened) return std::unexpected(opened.error().message());
            return {};
        },
        .recheck =
            [&] {
                return release_metadata::check_release_metadata(source, deployment::client_version,
                                                                deployment::protocol_version, "macos", services.check);
            },
    };
    UpdateGate gate(std::move(blocker), std::move(actions), services.check.hosts);

    for (;;) {
        // Empties the event queue before drawing, so several key presses share one frame; Quit or
        // Passed returns at once and leaves later events unread.
        while (auto event = platform::poll_window_event()) {
            switch (gate.handle(*event)) {
                case UpdateGate::Step::Quit: return UpdateGateEnd::Quit;
                case UpdateGate::Step::Passed: return UpdateGateEnd::Passed;
                case UpdateGate::Step::Continue: break;
            }
        }
        // Built anew for each frame, because handling an event may have changed the detail line or
        // the whole blocker.
        auto lines = native_pre_game_gate_lines(gate.blocker().state());
        if (auto drawn = draw_pre_game_status((*window)->canvas(), layout, lines); !drawn) {
            return std::unexpected(std::move(drawn.error()));
        }
        (*window)->present();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
}

}  // namespace zorv_client::gates
