// The frame loop's control sends: the pass's flight controls from the input
// state, the autopilot's rewrite, primary and bomb shots booked into shot
// reports with their sounds, and the sends the pacer lets through.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>

#include "zorv_client/audio/game_audio.hpp"
#include "zorv_client/input/input_state.hpp"
#include "zorv_client/net/send_pacing.hpp"
#include "zorv_client/shell/autopilot.hpp"
#include "zorv_client/shell/client_error.hpp"
#include "zorv_client/shell/network_link.hpp"
#include "zorv_client/shell/network_step.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client {

// The sounds a control pass plays; the game's audio in a run, a recorder in
// tests.
class ControlSounds {
public:
    virtual ~ControlSounds() = default;
    virtual void primary_dry_fire_click() = 0;
    virtual void local_gun_fire() = 0;
    virtual void bomb_release_side_cue() = 0;
};

// The control sounds played by the game's audio.
class GameAudioSounds final : public ControlSounds {
public:
    explicit GameAudioSounds(audio::GameAudio& audio) : audio_(audio) {}
    void primary_dry_fire_click() override { audio_.play_primary_dry_fire_click(); }
    void local_gun_fire() override { audio_.play_local_gun_fire(false); }
    void bomb_release_side_cue() override { audio_.play_bomb_release_side_cue(0); }

private:
    audio::GameAudio& audio_;
};

// Kept by the frame loop across passes.
struct ControlSendState {
    net::LocalInputSendPacer pacer;
    std::uint32_t input_seq = 1;  // of the next send; never reset
};

struct ControlSendsOutcome {
    // The pass's controls, when it produced any for sending.
    std::optional<zorv_protocol::FlightControlInput> controls;
    std::optional<MonoInstant> sampled_at;
    std::optional<zorv_protocol::ShotReport> primary_report;
};

// One pass's control sends over `dt`. `link` is null without a network
// runtime. A command that cannot be queued ends the run.
std::expected<ControlSendsOutcome, ClientError> run_control_sends(state::ClientState& state,
                                                                  input::InputState& input, NetworkLink* link,
                                                                  ControlSendState& sends, AutopilotState& autopilot,
                                                                  nanoseconds dt, ControlSounds& sounds,
                                                                  const FrameClock& clock);

}  // namespace zorv_client
