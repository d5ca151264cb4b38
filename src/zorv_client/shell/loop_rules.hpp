// The small decisions of one frame-loop pass that need no window: the look
// preset handed to the 3D view, the free-running ownship's visual lead, what
// gaining or losing the player's aircraft does to the view, the replay
// mode's keys, and how long a pass sleeps to keep 60 passes a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>

#include "zorv_client/diag/net_timing.hpp"
#include "zorv_client/input/input_state.hpp"
#include "zorv_client/platform/window_event.hpp"
#include "zorv_client/replay/review_controls.hpp"
#include "zorv_client/shell/player_actions.hpp"
#include "zorv_client/state/presentation/adaptive_presentation_delay.hpp"
#include "zorv_client/state/presentation/presentation_settings.hpp"

namespace zorv_client {

// The pass length the loop keeps to when presenting does not wait for the
// display: 16,667,000 ns.
inline constexpr nanoseconds frame_budget{16'667'000};

// 0 look rear-down (K), 1 left (J or hat left), 2 right (L or hat right),
// 3 forward-up (;), 0 hat down, 5 hat up, 6 straight ahead; first match wins.
std::uint8_t look_preset(const input::InputState& input);

// How far the free-running ownship runs ahead: the pass's dt, or the time
// since the last control frame went out when that is longer.
nanoseconds free_running_ownship_visual_lead(nanoseconds dt, MonoInstant now, std::optional<MonoInstant> last_sent);

// What the pass does when the player's aircraft comes or goes. `fatal` is
// the aircraft's fatal flag now (none without one); `previous_fatal` is the
// flag of the previous pass and is replaced by `fatal`. Returns true when
// the camera transition must start over at the view's camera mode (spawn).
bool apply_presence_change(ViewState& view, std::optional<bool>& previous_fatal, bool had, bool has,
                           std::optional<bool> fatal);

// The run's adaptive presentation delay: only with remote presentation on
// and no fixed delay set (ZORV_PRESENTATION_DELAY_MS). It starts from the
// configured delay held between its floor and ceiling; making it writes
// "presentation_delay adaptive=1 initial_ms=..." with the configured value.
std::optional<presentation::AdaptivePresentationDelay> adaptive_presentation_delay(
    const state::PresentationSettings& settings, std::ostream& out);

// The time to sleep after a pass that took `elapsed`: the rest of the frame
// budget with vsync off, nothing with vsync on or after an overrun.
nanoseconds pacing_sleep(bool vsync, nanoseconds elapsed);

// What one window event does in replay mode.
struct ReplayKeyOutcome {
    bool end_loop = false;
    std::optional<ReplayControlCommand> command;
};

// The replay mode's keys: Escape and a window close end the loop; Tab
// toggles the map; H and F1 the help, N the nameplates, the backquote the
// HUD (as in live play); J, L, K and ; hold a
// look (and hide the map) until released; the review keys become commands.
// Key repeats do nothing but Escape.
ReplayKeyOutcome handle_replay_event(const platform::WindowEvent& event, bool playing, input::InputState& input,
                                     bool& map_shown);

}  // namespace zorv_client
