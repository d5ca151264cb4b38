/*
 * Translates game events and aircraft states into mixer commands and sends them to the sink passed
 * with each call. One-off sounds map straight to a command, while engines go through trackers that
 * remember earlier calls and return the actions to send. The pause flag and the impact selector
 * also carry over between calls, so one object has to serve the whole session.
 */
#include "zorv_client/audio/sound_cues.hpp"

namespace zorv_client::audio {

void SoundCues::set_replay_paused(bool paused, AudioCommandSink& sink) {
    // Only a change is sent, so calling this every frame does not fill the queue.
    if (paused == replay_paused_) return;
    replay_paused_ = paused;
    sink.send(SetPaused{paused});
}

// Live play and replay share one tracker and differ only in the mode flag passed to it.
void SoundCues::sync_engine(const zorv_protocol::AircraftSnapshot* aircraft, bool replay_mode, AudioCommandSink& sink) {
    for (const EngineAction& action : engine_tracker_.sync_with_mode(aircraft, replay_mode))
        sink.send(engine_action_command(action));
}

void SoundCues::sync_local_engine(const zorv_protocol::AircraftSnapshot* aircraft, AudioCommandSink& sink) {
    sync_engine(aircraft, false, sink);
}

void SoundCues::sync_replay_focus_engine(const zorv_protocol::AircraftSnapshot* aircraft, AudioCommandSink& sink) {
    sync_engine(aircraft, true, sink);
}

void SoundCues::sync_remote_engines(const zorv_protocol::AircraftSnapshot* listener,
                                    std::span<const zorv_protocol::AircraftSnapshot* const> remotes,
                                    AudioCommandSink& sink) {
    for (const RemoteEngineAction& action : remote_engines_.sync(listener, remotes))
        sink.send(remote_engine_action_command(action));
}

void SoundCues::play_local_gun_fire(bool secondary, AudioCommandSink& sink) { sink.send(local_gun_fire_command(secondary)); }

void SoundCues::play_bomb_release_side_cue(std::uint32_t distance, AudioCommandSink& sink) {
    sink.send(bomb_release_side_cue_command(distance));
}

void SoundCues::play_primary_dry_fire_click(AudioCommandSink& sink) { sink.send(primary_dry_fire_click_command()); }

void SoundCues::play_combat_feedback(std::uint32_t kind, std::uint32_t value, AudioCommandSink& sink) {
    static const std::string no_impact;
    const bool hit = kind == static_cast<std::uint32_t>(state::CombatFeedbackCueKind::Hit);
    // The selector advances only on a hit, so other cues do not use up an impact variant.
    const std::string& impact = hit ? impact_selector_.next() : no_impact;
    // A cue that yields no command sends nothing.
    if (auto command = combat_feedback_audio_command(kind, value, impact)) sink.send(*command);
}

}  // namespace zorv_client::audio
