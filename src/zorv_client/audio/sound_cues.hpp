// What the player hears, decided on the main thread: the engine of the own
// (or followed) aircraft, the nearest remote engines, weapon sounds and
// combat feedback. Every operation sends its commands to a sink; a dropped
// command is ignored.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zorv_client/audio/audio_command.hpp"
#include "zorv_client/audio/combat_cues.hpp"
#include "zorv_client/audio/engine_audio.hpp"
#include "zorv_protocol/aircraft.hpp"

namespace zorv_client::audio {

class SoundCues {
public:
    explicit SoundCues(std::vector<std::string> impact_variants) : impact_selector_(std::move(impact_variants)) {}

    // Sends SetPaused only when the state changes.
    void set_replay_paused(bool paused, AudioCommandSink& sink);
    void sync_local_engine(const zorv_protocol::AircraftSnapshot* aircraft, AudioCommandSink& sink);
    void sync_replay_focus_engine(const zorv_protocol::AircraftSnapshot* aircraft, AudioCommandSink& sink);
    void sync_remote_engines(const zorv_protocol::AircraftSnapshot* listener,
                             std::span<const zorv_protocol::AircraftSnapshot* const> remotes, AudioCommandSink& sink);
    void play_local_gun_fire(bool secondary, AudioCommandSink& sink);
    void play_bomb_release_side_cue(std::uint32_t distance, AudioCommandSink& sink);
    void play_primary_dry_fire_click(AudioCommandSink& sink);
    void play_combat_feedback(std::uint32_t kind, std::uint32_t value, AudioCommandSink& sink);

    const EngineAudioTracker& engine_tracker() const { return engine_tracker_; }
    const ImpactVariantSelector& impact_selector() const { return impact_selector_; }

private:
    void sync_engine(const zorv_protocol::AircraftSnapshot* aircraft, bool replay_mode, AudioCommandSink& sink);

    ImpactVariantSelector impact_selector_;
    EngineAudioTracker engine_tracker_;
    RemoteEngineSlots remote_engines_;
    bool replay_paused_ = false;
};

}  // namespace zorv_client::audio
