/*
 * Works out the small decisions of a pass from the values it is handed: where the player looks,
 * how far the aircraft is led, the view after a spawn, loss or death, the sleep, and what an event
 * does in replay mode. No state is kept here; results are returned or written to objects the
 * caller owns. In replay mode the view keys act on the spot, while a playback command or a quit
 * travels back in the outcome.
 */
#include "zorv_client/shell/loop_rules.hpp"

#include <type_traits>

namespace zorv_client {

// The first match wins: left and right held together give 1, and look_forward_up_held with
// pad_down gives 3.
std::uint8_t look_preset(const input::InputState& input) {
    if (input.look_rear_down_held) return 0;
    if (input.look_left_held || input.pad_left) return 1;
    if (input.look_right_held || input.pad_right) return 2;
    if (input.look_forward_up_held) return 3;
    if (input.pad_down) return 0;
    if (input.pad_up) return 5;
    return 6;
}

// The lead is the time since the last send, but at least dt. With a dt of 16 ms, a send 40 ms ago
// gives 40 ms and one 5 ms ago gives 16 ms. A send time later than now counts as 0 and so gives
// dt.
nanoseconds free_running_ownship_visual_lead(nanoseconds dt, MonoInstant now, std::optional<MonoInstant> last_sent) {
    if (!last_sent) return dt;
    const nanoseconds since = now < *last_sent ? nanoseconds{0} : now - *last_sent;
    return std::max(dt, since);
}

bool apply_presence_change(ViewState& view, std::optional<bool>& previous_fatal, bool had, bool has,
                           std::optional<bool> fatal) {
    const bool spawned = !had && has;
    const bool lost = had && !has;
    if (lost) view.map_shown = true;
    if (spawned) {
        view.map_shown = false;
        view.camera = CameraMode::pov;
    }
    // Only the step from false to true switches to chase, so a camera chosen after the death is
    // left alone. Without an earlier flag, as on a spawn, nothing switches.
    if (previous_fatal && fatal && *fatal && !*previous_fatal) view.camera = CameraMode::chase;
    if (lost) view.ready_room_zoom = 1;
    previous_fatal = fatal;
    return spawned;
}

nanoseconds pacing_sleep(bool vsync, nanoseconds elapsed) {
    // A pass over the budget must give 0, not a negative sleep. With a budget of 16.667 ms, a pass
    // of 10 ms sleeps 6.667 ms.
    if (vsync || elapsed >= frame_budget) return nanoseconds{0};
    return frame_budget - elapsed;
}

std::optional<presentation::AdaptivePresentationDelay> adaptive_presentation_delay(
    const state::PresentationSettings& settings, std::ostream& out) {
    if (!settings.remote || settings.fixed_remote_delay) return std::nullopt;
    out << presentation::AdaptivePresentationDelay::echo_line(settings.remote->delay_ms);
    return presentation::AdaptivePresentationDelay(settings.remote->delay_ms);
}

namespace {

constexpr std::int32_t semicolon = ';';

ReplayKeyOutcome end_loop(bool end = true) {
    ReplayKeyOutcome outcome;
    outcome.end_loop = end;
    return outcome;
}

ReplayKeyOutcome command(std::optional<ReplayControlCommand> command) {
    ReplayKeyOutcome outcome;
    outcome.command = command;
    return outcome;
}

// The held look flag of a look key, or null for other keys.
bool* look_flag(input::InputState& input, std::int32_t key) {
    // Press and release both look the key up here, so the same key sets and clears the same flag.
    switch (key) {
        case 'j': return &input.look_left_held;
        case 'l': return &input.look_right_held;
        case 'k': return &input.look_rear_down_held;
        case semicolon: return &input.look_forward_up_held;
        default: return nullptr;
    }
}

ReplayKeyOutcome key_down(const platform::KeyDown& key, bool playing, input::InputState& input, bool& map_shown) {
    if (!key.key) return {};
    if (*key.key == platform::keys::escape) return end_loop();
    // Escape is tested before this and so works on a repeat as well; a held tab must not flip the
    // map back and forth.
    if (key.repeat) return {};
    switch (*key.key) {
        case platform::keys::tab: map_shown = !map_shown; return {};
        case 'h':
        case platform::keys::f1: input.help_open = !input.help_open; return {};
        case 'n': input.nameplates_on = !input.nameplates_on; return {};
        // The HUD key of live play: the rail shows the replay's notices.
        case '`': input.view_caption_hidden = !input.view_caption_hidden; return {};
        default: break;
    }
    if (bool* flag = look_flag(input, *key.key)) {
        *flag = true;
        // Looking around needs the 3D view, so the map closes; releasing the key does not bring it
        // back.
        map_shown = false;
        return {};
    }
    return command(replay_command_for_key(key, playing));
}

}  // namespace

ReplayKeyOutcome handle_replay_event(const platform::WindowEvent& event, bool playing, input::InputState& input,
                                     bool& map_shown) {
    return std::visit(
        [&](const auto& e) -> ReplayKeyOutcome {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, platform::QuitRequested>) {
                return end_loop();
            } else if constexpr (std::is_same_v<E, platform::WindowChange>) {
                return end_loop(e.kind == platform::WindowChangeKind::CloseRequested);
            } else if constexpr (std::is_same_v<E, platform::KeyDown>) {
                return key_down(e, playing, input, map_shown);
            } else if constexpr (std::is_same_v<E, platform::KeyUp>) {
                if (e.key)
                    if (bool* flag = look_flag(input, *e.key)) *flag = false;
                return {};
            } else {
                return {};
            }
        },
        event);
}

}  // namespace zorv_client
