// The viewer's controls in replay mode: pause and play, scrub, step, speed,
// focus, camera and restart, given by keys or, once at start-up, as a list
// in ZORV_REPLAY_REVIEW_COMMANDS whose every command prints a checkpoint
// line, so that a review can be scripted and its outcome read.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/common/camera_mode.hpp"
#include "zorv_client/common/environment.hpp"
#include "zorv_client/platform/window_event.hpp"
#include "zorv_client/replay/playback.hpp"

namespace zorv_client {

inline constexpr std::string_view kReplayReviewCommandsEnvVar = "ZORV_REPLAY_REVIEW_COMMANDS";

struct ReplayControlCommand {
    enum class Kind : std::uint8_t { Pause, Play, Restart, Scrub, Step, Speed, SpeedReset, Focus, CameraNext };
    Kind kind = Kind::Pause;
    // Seconds of a scrub, ticks of a step, the step of a speed change
    // (signed 8-bit) or of a focus change; 0 for the others.
    std::int32_t amount = 0;

    static constexpr ReplayControlCommand pause() { return {Kind::Pause, 0}; }
    static constexpr ReplayControlCommand play() { return {Kind::Play, 0}; }
    static constexpr ReplayControlCommand restart() { return {Kind::Restart, 0}; }
    static constexpr ReplayControlCommand scrub(std::int32_t seconds) { return {Kind::Scrub, seconds}; }
    static constexpr ReplayControlCommand step(std::int32_t ticks) { return {Kind::Step, ticks}; }
    static constexpr ReplayControlCommand speed(std::int8_t step) { return {Kind::Speed, step}; }
    static constexpr ReplayControlCommand speed_reset() { return {Kind::SpeedReset, 0}; }
    static constexpr ReplayControlCommand focus(std::int32_t step) { return {Kind::Focus, step}; }
    static constexpr ReplayControlCommand camera_next() { return {Kind::CameraNext, 0}; }

    // The label its checkpoint line shows: "pause", "play", "restart",
    // "scrub:<seconds>", "step:<ticks>", "speed:<step>", "speed:reset",
    // "focus:<step>" or "camera:next". Labels are not all commands of
    // ZORV_REPLAY_REVIEW_COMMANDS: the list names a focus change as
    // "focus:next" or "focus:previous" (labelled "focus:1" and "focus:-1")
    // and has no speed step.
    std::string checkpoint_label() const;

    friend bool operator==(const ReplayControlCommand&, const ReplayControlCommand&) = default;
};

// Camera modes of the frame loop: 0 CHASE, 1 BOMB, 2 POV, 3 FOCUS. The
// camera command cycles CHASE, BOMB, FOCUS, POV; an unknown mode counts as
// POV, so its next is CHASE.
std::uint8_t next_camera_mode(std::uint8_t mode);

// Applies the command to the playback and to the camera mode and map flag;
// sets the notice. Returns true when the camera mode changed, whose follow
// state must then restart for the new mode.
bool apply_replay_control_to(const ReplayControlCommand& command, replay::ReplayPlayback& playback,
                             state::ClientState& state, std::uint8_t& camera_mode, bool& map_view);

// A camera follow state that starts over for a given mode.
template <class F>
concept CameraFollowState = requires(F& follow, std::uint8_t mode) { follow.reset_to_mode(mode); };

// Applies one command, also to the frame loop's camera follow state.
template <CameraFollowState CameraFollow>
void apply_replay_control(const ReplayControlCommand& command, replay::ReplayPlayback& playback,
                          state::ClientState& state, std::uint8_t& camera_mode, CameraFollow& camera_follow,
                          bool& map_view) {
    if (apply_replay_control_to(command, playback, state, camera_mode, map_view))
        camera_follow.reset_to_mode(camera_mode);
}

// The commands of ZORV_REPLAY_REVIEW_COMMANDS (none when it is unset), or
// the error text for its first bad entry. The list is separated by commas
// and takes "pause", "play", "restart", "scrub:<seconds>", "step:<ticks>",
// "focus:next", "focus:previous", "camera:next" and "speed:reset".
std::expected<std::vector<ReplayControlCommand>, std::string> replay_review_commands_from_env(
    const Environment& environment);

// "replay_review_checkpoint command=<label> tick=<t> playing=<true|false>
// focus=<id|none> camera=<name>", without a line feed.
std::string replay_review_checkpoint_line(std::string_view label, const replay::ReplayOverlay& overlay,
                                          std::uint8_t camera_mode);

// Runs the review list: each command applied, then its checkpoint line
// written to `out` with a line feed.
template <CameraFollowState CameraFollow>
void run_replay_review_commands(std::span<const ReplayControlCommand> commands, replay::ReplayPlayback& playback,
                                state::ClientState& state, std::uint8_t& camera_mode, CameraFollow& camera_follow,
                                bool& map_view, std::ostream& out) {
    for (const auto& command : commands) {
        const std::string label = command.checkpoint_label();
        apply_replay_control(command, playback, state, camera_mode, camera_follow, map_view);
        out << replay_review_checkpoint_line(label, playback.overlay(), camera_mode) << '\n';
    }
    out.flush();
}

// The command of a key press in replay mode, or none for other keys and for
// key repeats. `playing` is the overlay's: Space pauses a playing replay and
// plays a paused one.
std::optional<ReplayControlCommand> replay_command_for_key(const platform::KeyDown& key, bool playing);

}  // namespace zorv_client
