// The client's whole sound output. Built once at start; either disabled with
// a reason (the game then runs silently) or playing through an open device
// whose callback runs the mixer. Lives on the main thread, which only sends
// commands; every operation does nothing while disabled.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <variant>

#include "zorv_assets/bundle_locator.hpp"
#include "zorv_client/audio/command_queue.hpp"
#include "zorv_client/audio/mixer.hpp"
#include "zorv_client/audio/sound_cues.hpp"
#include "zorv_client/common/playback_device.hpp"
#include "zorv_client/state/weapons/combat_feedback.hpp"
#include "zorv_protocol/aircraft.hpp"

namespace zorv_client::audio {

// What the mixer asks of the playback device.
inline constexpr playback::PlaybackRequest game_playback_request{44100, 1, 1024};

class GameAudio {
public:
    static GameAudio disabled(std::string reason);
    // Loads the bundle's sound samples, opens the device, decodes them for
    // its rate and starts playback. Never fails: any failure gives a
    // disabled GameAudio with its reason.
    static GameAudio open(const zorv_assets::AssetBundleLocator& locator, playback::AudioOutput& output);
    // open() once the device library's audio subsystem has started; disabled
    // with "audio subsystem unavailable: " and its error text when it has not.
    static GameAudio start(const std::expected<void, std::string>& subsystem,
                           const zorv_assets::AssetBundleLocator& locator, playback::AudioOutput& output);

    GameAudio(GameAudio&&) noexcept;
    GameAudio& operator=(GameAudio&&) noexcept;
    ~GameAudio();  // closes the device, which stops the callback

    bool enabled() const;
    // Empty while enabled.
    const std::string& disabled_reason() const;
    // "audio enabled", or "audio disabled: ", the reason and that the game
    // plays without sound.
    std::string status_line() const;

    // Replay pause: silences the mixer; voices resume where they stopped.
    void set_replay_paused(bool paused);
    // The own aircraft's engine in live play (the client state's local
    // aircraft for presence), or none.
    void sync_local_engine(const zorv_protocol::AircraftSnapshot* aircraft);
    // The followed aircraft's engine in a replay, or none.
    void sync_replay_focus_engine(const zorv_protocol::AircraftSnapshot* aircraft);
    // The five nearest running engines around the listener; none without one.
    void sync_remote_engines(const zorv_protocol::AircraftSnapshot* listener,
                             std::span<const zorv_protocol::AircraftSnapshot* const> remotes);
    // A gun shot, or with `secondary` a bomb release heard falling.
    void play_local_gun_fire(bool secondary);
    void play_bomb_release_side_cue(std::uint32_t distance_mm);
    void play_primary_dry_fire_click();
    // One queued combat cue of the client state.
    void play_combat_feedback(const state::CombatFeedbackCue& cue);

    // The cue state, for diagnostics and tests; null while disabled.
    const SoundCues* cues() const;

private:
    struct Enabled {
        // Declared before the device so that the device closes first.
        std::unique_ptr<MixerCallback> mixer;
        std::unique_ptr<playback::PlaybackDevice> device;
        AudioCommandSender sender;
        SoundCues cues;
    };
    explicit GameAudio(std::variant<std::string, std::unique_ptr<Enabled>> state) : state_(std::move(state)) {}
    Enabled* on();

    std::variant<std::string, std::unique_ptr<Enabled>> state_;
};

}  // namespace zorv_client::audio
