// The frame loop: one pass per displayed frame until the player quits. A
// pass takes the window events, runs the game-menu step, drains the network
// (live mode) or advances the replay (replay mode), carries out the player's
// requests and the paced control sends, presents the player's aircraft and
// the remote ones, plays the engine sounds, draws the frame with its HUD,
// sets the title, presents and, with vsync off, sleeps out the rest of its
// 16.667 ms. The opt-in diagnostics are fed at their hooks.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/audio/game_audio.hpp"
#include "zorv_client/common/environment.hpp"
#include "zorv_client/diag/diagnostics.hpp"
#include "zorv_client/hud/control_help.hpp"
#include "zorv_client/input/input_devices.hpp"
#include "zorv_client/input/input_state.hpp"
#include "zorv_client/platform/window_event.hpp"
#include "zorv_client/replay/playback.hpp"
#include "zorv_client/shell/autopilot.hpp"
#include "zorv_client/shell/client_error.hpp"
#include "zorv_client/shell/control_sends.hpp"
#include "zorv_client/shell/display.hpp"
#include "zorv_client/shell/frame_scene.hpp"
#include "zorv_client/shell/network_link.hpp"
#include "zorv_client/shell/network_step.hpp"
#include "zorv_client/shell/player_actions.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/state/presentation/adaptive_presentation_delay.hpp"
#include "zorv_client/state/presentation/presentation_settings.hpp"

namespace zorv_client {

// What the loop keeps from pass to pass besides the objects it borrows.
struct LoopState {
    LoopState(MonoInstant start_instant, bool replay_mode)
        : start(start_instant), previous_pass_start(start_instant), network(start_instant) {
        view.map_shown = !replay_mode;
    }

    MonoInstant start;
    MonoInstant previous_pass_start;
    std::uint64_t pass_index = 0;
    ViewState view;
    AutopilotState autopilot;
    ControlSendState sends;
    NetworkStepState network;
    // The local aircraft's fatal flag at the end of the previous pass; none
    // without an aircraft.
    std::optional<bool> previous_fatal;
    // The pass's network results; emptied by every pass.
    PassNetwork pass_network;
    // The title last set on the window; none before the first.
    std::optional<std::string> window_title;
};

// The window side of the loop: the next pending event (none once the queue
// is empty), the sleep of the pacing and the clocks. The window library's
// in a run; scripted in tests.
struct LoopServices {
    std::function<std::optional<platform::WindowEvent>()> next_event;
    std::function<void(nanoseconds)> sleep;
    FrameClock clock;
    // Whether the process was asked from outside to quit (SIGTERM,
    // SIGINT), read once a pass; and what is told once the loop quits,
    // whatever asked it to. Either may be empty.
    std::function<bool()> quit_signalled{};
    std::function<void()> quitting{};
};

// Everything the loop borrows for the whole run.
struct FrameLoopParts {
    const Environment& environment;
    bool vsync = true;
    const assets::ClientRenderAssets& assets;
    // Replay mode has a playback and never a link.
    replay::ReplayPlayback* playback = nullptr;
    std::unique_ptr<NetworkLink>& link;
    audio::GameAudio& audio;
    Display& display;
    GameFrameScene& scene;
    hud::ControllerPicture* controller_picture = nullptr;
    input::InputDevices& devices;
    state::ClientState& state;
    input::InputState& input;
    Diagnostics& diagnostics;
    presentation::AdaptivePresentationDelay* adaptive_delay = nullptr;
    const state::PresentationSettings& presentation;
    std::optional<std::filesystem::path> settings_path;
    PlayerActionsContext actions;
    LoopServices services;
    std::ostream& out;
    std::ostream& err;
};

// Runs passes until the player quits, then shuts the network runtime down.
// A quit is a success; a render, title or network failure ends the run.
std::expected<void, ClientError> run_frame_loop(FrameLoopParts& parts, LoopState& loop);

// The replay status box's content.
hud::ReplayStatus replay_status(const replay::ReplayOverlay& overlay);

}  // namespace zorv_client
