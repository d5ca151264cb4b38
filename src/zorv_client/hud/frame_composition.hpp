// One game frame on the canvas: the scene (the tactical map or the 3D view)
// and over it, in a fixed order, the ready-room panel, the flight HUD (the
// readouts, the right rail, the key strip), the prompt, the chat box, the
// ready-room hint band, the roster, the control help, the game menu and the
// performance and replay boxes. Nothing is kept between frames.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/common/environment.hpp"
#include "zorv_client/hud/control_help.hpp"
#include "zorv_client/hud/status_boxes.hpp"
#include "zorv_client/hud/widgets.hpp"
#include "zorv_client/menu/game_menu.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::hud {

// What the 3D view is told about the frame: six bytes packed into one word,
// byte 0 lowest.
struct WorldRenderFlags {
    std::uint8_t hud_shown = 1;     // the backquote toggle is clear
    std::uint8_t nameplates = 0;    // the N toggle, unless switched off by ZORV_NAMEPLATES
    std::uint8_t reticle_mode = 0;  // the G toggle
    std::uint8_t camera_mode = 0;   // 0 chase, 1 bomb, 2 cockpit, 3 focus
    std::uint8_t view_flag = 0;     // the input state's view byte, unchanged
    std::uint8_t view_preset = 6;   // 6 the forward look, 0 to 5 the look keys
    std::uint64_t packed() const;
    friend bool operator==(const WorldRenderFlags&, const WorldRenderFlags&) = default;
};

// The scene under the HUD. The frame loop implements it with the tactical
// map and the 3D view, which keep their own state and statistics for the
// frame (presenter, map raster, camera transition, lead assist).
class FrameScene {
public:
    virtual ~FrameScene() = default;
    virtual Result render_map_world(Canvas& canvas, const state::ClientState& client, std::uint8_t map_zoom_level,
                                    Rect viewport) = 0;
    // Covers every pixel of the viewport opaque.
    virtual Result render_world(Canvas& canvas, const state::ClientState& client, Rect viewport,
                                WorldRenderFlags flags) = 0;
};

// What the frame reads of the input state.
struct FrameInput {
    bool hud_hidden = false;  // the backquote toggle
    bool nameplates = false;
    bool reticle_mode = false;
    bool help_open = false;
    bool roster_open = false;
    std::uint8_t view_flag = 0;
    const game_menu::GameMenu* game_menu = nullptr;
    std::optional<std::string_view> typed_chat;
    bool typed_chat_to_team = false;
    std::uint8_t throttle = 0;
    bool primary_trigger_held = false;
    bool secondary_release_requested = false;
    bool debug_damage_allowed = false;
};

struct FrameArgs {
    FrameArgs(const state::ClientState& client_state, const assets::ClientRenderAssets& render_assets,
              const FrameInput& frame_input, const Environment& env)
        : client(client_state), assets(render_assets), input(frame_input), environment(env) {}

    const state::ClientState& client;
    const assets::ClientRenderAssets& assets;
    const FrameInput& input;
    const Environment& environment;
    bool map_open = false;
    std::uint8_t map_zoom_level = 1;
    // The frame instant, the camera mode and the look preset.
    game_menu::Instant now{};
    std::uint8_t camera_mode = 0;
    std::uint8_t view_preset = 6;
    // The field the ready room shows as selected, or none.
    const zorv_protocol::WorldRuntimeFieldSnapshot* selected_field = nullptr;
    std::optional<std::string_view> performance_text;
    const ReplayStatus* replay = nullptr;
    // The flight help's controller picture; the band is drawn without one.
    ControllerPicture* controller_picture = nullptr;
};

struct FrameTimes {
    std::chrono::nanoseconds scene{0};  // from the start to the end of the scene
    std::chrono::nanoseconds hud{0};    // from the end of the scene to the end of the frame
};

// Draws the frame; the first failed draw ends it with its error.
std::expected<FrameTimes, std::string> render(Canvas& canvas, const LayoutContext& layout, FrameScene& scene,
                                              const FrameArgs& args);

// The flags of a 3D frame; ZORV_NAMEPLATES is read when the N toggle is on.
WorldRenderFlags world_render_flags(const FrameArgs& args);

// The player is in a session without an aircraft.
bool in_ready_room(const state::ClientState& client);

}  // namespace zorv_client::hud
