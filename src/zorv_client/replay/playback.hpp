// The offline player of replay mode. It owns the loaded bundle and feeds its
// frames into the client state through the same operations as the network,
// at the recorded tick rate times the chosen speed. A seek rebuilds the
// state from the nearest earlier keyframe and applies the frames after it
// quietly, so that the jump plays no recorded events or sounds, and leaves
// the message feed as it stood at the new tick.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_assets/bundle_locator.hpp"
#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/common/environment.hpp"
#include "zorv_client/replay/loaded_bundle.hpp"
#include "zorv_client/state/client_state.hpp"
#include "zorv_protocol/signals.hpp"

namespace zorv_client::replay {

using state::ClientState;
using state::Duration;
using state::PresentationUpdateReport;

inline constexpr std::string_view kStartPausedEnvVar = "ZORV_REPLAY_START_PAUSED";

struct ReplaySpeed {
    std::string_view label;
    double multiplier = 1.0;
};
inline constexpr std::array<ReplaySpeed, 5> kReplaySpeeds{
    {{"0.25x", 0.25}, {"0.5x", 0.5}, {"1x", 1.0}, {"2x", 2.0}, {"4x", 4.0}}};
inline constexpr std::size_t kNormalSpeedIndex = 2;

// The replay status line's content. The texts point into the playback and
// hold until it changes.
struct ReplayOverlay {
    std::string_view label;
    bool playing = false;
    std::uint32_t current_tick = 0;
    std::uint32_t start_tick = 0;
    std::uint32_t end_tick = 0;
    std::string_view speed_label;
    std::optional<std::string_view> focus;
    bool degraded = false;
    std::size_t warning_count = 0;
    friend bool operator==(const ReplayOverlay&, const ReplayOverlay&) = default;
};

// What one frame's advance applied.
struct ReplayAdvance {
    std::vector<PresentationUpdateReport> reports;  // one per applied frame
    // The weapon of every "weapon_fired" signal of the applied deltas, in
    // frame order and signal order.
    std::vector<zorv_protocol::CombatWeaponKind> fired_weapons;
};

class ReplayPlayback {
public:
    // Loads the bundle and sets up the initial state; paused when the
    // environment has ZORV_REPLAY_START_PAUSED, whatever its value.
    static std::expected<ReplayPlayback, ReplayLoadError> load(const std::filesystem::path& manifest_path,
                                                               const zorv_assets::AssetBundleLocator& bundle,
                                                               const Environment& environment,
                                                               const ReplayLoadLimits& limits = {});

    // The initial state over a loaded bundle: the first follow candidate in
    // focus, at the start tick, at "1x", playing unless `start_paused`.
    ReplayPlayback(LoadedReplayBundle bundle, bool start_paused);

    // The first application to a fresh client state: a seek to the start,
    // then the notice "replay loaded <label> tick <t> focus <id|none>".
    std::vector<PresentationUpdateReport> activate(ClientState& state);

    // Applies the frames that the real time since the last frame has earned.
    // `terrain` is what the live projectile advance gets.
    ReplayAdvance advance_for_frame(Duration elapsed, ClientState& state, const assets::ClientRenderAssets& terrain);

    // Pause, then seek by ticks or by seconds of recorded time.
    std::vector<PresentationUpdateReport> step_ticks(std::int32_t delta, ClientState& state);
    std::vector<PresentationUpdateReport> scrub_seconds(std::int32_t seconds, ClientState& state);
    // Play again from the start tick.
    std::vector<PresentationUpdateReport> restart(ClientState& state);

    // Follows the next (+1) or previous (-1) candidate and says so in the
    // notice; "replay focus unavailable" without candidates.
    void cycle_focus(ClientState& state, std::int32_t step);
    // Takes the first candidate when nothing is followed, and copies the
    // focus into the client state.
    void sync_focus_after_apply(ClientState& state);

    ReplayOverlay overlay() const;

    // Pause and play as the review commands do: the fraction of a tick not
    // yet applied is dropped. Nothing changes when already in that state.
    void pause();
    void play();
    // One step faster (step > 0) or slower (step < 0) within the table.
    void change_speed(std::int32_t step);
    void reset_speed() { speed_index_ = kNormalSpeedIndex; }

    bool playing() const { return playing_; }
    std::uint32_t current_tick() const { return current_tick_; }
    std::size_t cursor() const { return cursor_; }
    std::size_t speed_index() const { return speed_index_; }
    std::string_view speed_label() const { return kReplaySpeeds[speed_index_].label; }
    double tick_accumulator() const { return tick_accumulator_; }
    const std::optional<std::string>& focus_aircraft_id() const { return focus_aircraft_id_; }
    const LoadedReplayBundle& bundle() const { return bundle_; }

    // The manifest's tick rate, 1 when it says 0.
    std::uint32_t tick_rate() const;
    // The manifest's bounds, else the first and the last frame's tick.
    std::uint32_t start_tick() const;
    std::uint32_t end_tick() const;
    // The manifest's label, else its capture id.
    std::string_view label() const;
    bool degraded() const;

private:
    std::vector<PresentationUpdateReport> seek_to_tick(std::uint32_t target, ClientState& state);
    std::uint32_t clamp_to_range(std::uint32_t tick) const;
    std::uint32_t frame_tick(std::size_t index) const { return bundle_.frames[index].frame.tick(); }
    // The number of frames whose tick is at most `tick`.
    std::size_t frames_through(std::uint32_t tick) const;
    // The follow list, else the client state's aircraft in id order.
    std::vector<std::string_view> focus_candidates(const ClientState& state) const;

    LoadedReplayBundle bundle_;
    std::optional<std::string> focus_aircraft_id_;
    std::size_t cursor_ = 0;
    std::size_t speed_index_ = kNormalSpeedIndex;
    double tick_accumulator_ = 0.0;
    std::uint32_t current_tick_ = 0;
    bool playing_ = true;
};

// The update as a seek applies it: the same session, tick, aircraft and
// world, no events, and a signal block that keeps only the identity and
// member stats lists.
zorv_protocol::SessionReplicatedUpdate quiet_replay_update(const zorv_protocol::SessionReplicatedUpdate& update);

// The update that carries an events frame in playback: its events, the
// client state's current aircraft and world, and no signals.
zorv_protocol::SessionReplicatedUpdate events_frame_update(const zorv_replay::ReplayEventFrame& frame,
                                                           const ClientState& state);

// The same during a seek: no events, no aircraft, the state's world.
zorv_protocol::SessionReplicatedUpdate quiet_events_frame_update(const zorv_replay::ReplayEventFrame& frame,
                                                                 const ClientState& state);

}  // namespace zorv_client::replay
