/*
 * Sets up sound output and then forwards game events to it. Opening goes from the bundle's files
 * to an open device, then to samples decoded at that device's rate and a started mixer callback;
 * the first step that fails ends in the disabled state with its message. The state is either that
 * reason or an owned Enabled block. The playing and syncing methods reach the block through on(),
 * pass its sender to the cues, and the mixer callback drains the resulting commands.
 */
#include "zorv_client/audio/game_audio.hpp"

#include "zorv_client/audio/sample_loading.hpp"

namespace zorv_client::audio {

// Moving hands over the Enabled block by pointer, so the mixer object the device was started with
// keeps its address.
GameAudio::GameAudio(GameAudio&&) noexcept = default;
GameAudio& GameAudio::operator=(GameAudio&&) noexcept = default;
GameAudio::~GameAudio() = default;

GameAudio GameAudio::disabled(std::string reason) { return GameAudio(std::move(reason)); }

GameAudio GameAudio::start(const std::expected<void, std::string>& subsystem,
                           const zorv_assets::AssetBundleLocator& locator, playback::AudioOutput& output) {
    if (!subsystem) return disabled("audio subsystem unavailable: " + subsystem.error());
    return open(locator, output);
}

GameAudio GameAudio::open(const zorv_assets::AssetBundleLocator& locator, playback::AudioOutput& output) {
    auto entries = load_audio_sample_entries(locator);
    if (!entries) return disabled(entries.error().message());

    // The device is opened before decoding because its actual format, not the requested one, sets
    // the rate the samples are resampled to.
    auto device = output.open_playback(game_playback_request);
    if (!device) return disabled("audio device unavailable: " + device.error());
    const playback::PlaybackFormat format = (*device)->format();
    auto device_error = [](std::string text) {
        return disabled(AudioLoadError(AudioLoadError::Decode{audio_device_path, std::move(text)}).message());
    };
    // The mixer writes one float per sample step and knows nothing of interleaved channels, so
    // only mono can be played.
    if (format.channels != 1)
        return device_error("unsupported playback channel count " + std::to_string(format.channels) + "; expected mono");
    // Tested while still signed; after the cast below a negative rate would be a huge positive
    // one.
    if (format.sample_rate <= 0)
        return device_error("unsupported playback sample rate " + std::to_string(format.sample_rate));
    const auto rate = static_cast<std::uint32_t>(format.sample_rate);
    auto table = decode_audio_samples(*entries, rate);
    if (!table) return disabled(table.error().message());  // the device closes on the way out

    // The table's keys are needed here, so this has to come before the table is moved into the
    // mixer.
    auto [sender, receiver] = make_command_channel(table->keys());
    // Held on the heap because the device is given a reference to it; moving the pointer into
    // Enabled afterwards leaves that reference valid.
    auto mixer = std::make_unique<MixerCallback>(std::move(receiver), std::move(*table), rate);
    (*device)->start(*mixer);
    auto enabled = std::make_unique<Enabled>(Enabled{std::move(mixer), std::move(*device), std::move(sender),
                                                     SoundCues(impact_variant_list(*entries))});
    return GameAudio(std::move(enabled));
}

bool GameAudio::enabled() const { return std::holds_alternative<std::unique_ptr<Enabled>>(state_); }

const std::string& GameAudio::disabled_reason() const {
    // Gives the enabled case a string that outlives the call, since a reference is returned.
    static const std::string none;
    const auto* reason = std::get_if<std::string>(&state_);
    return reason ? *reason : none;
}

std::string GameAudio::status_line() const {
    return enabled() ? "audio enabled" : "audio disabled: " + disabled_reason() + "; the game plays without sound";
}

GameAudio::Enabled* GameAudio::on() {
    auto* enabled = std::get_if<std::unique_ptr<Enabled>>(&state_);
    return enabled ? enabled->get() : nullptr;
}

const SoundCues* GameAudio::cues() const {
    const auto* enabled = std::get_if<std::unique_ptr<Enabled>>(&state_);
    return enabled ? &(*enabled)->cues : nullptr;
}

void GameAudio::set_replay_paused(bool paused) {
    if (auto* e = on()) e->cues.set_replay_paused(paused, e->sender);
}

void GameAudio::sync_local_engine(const zorv_protocol::AircraftSnapshot* aircraft) {
    if (auto* e = on()) e->cues.sync_local_engine(aircraft, e->sender);
}

void GameAudio::sync_replay_focus_engine(const zorv_protocol::AircraftSnapshot* aircraft) {
    if (auto* e = on()) e->cues.sync_replay_focus_engine(aircraft, e->sender);
}

void GameAudio::sync_remote_engines(const zorv_protocol::AircraftSnapshot* listener,
                                    std::span<const zorv_protocol::AircraftSnapshot* const> remotes) {
    if (auto* e = on()) e->cues.sync_remote_engines(listener, remotes, e->sender);
}

void GameAudio::play_local_gun_fire(bool secondary) {
    if (auto* e = on()) e->cues.play_local_gun_fire(secondary, e->sender);
}

void GameAudio::play_bomb_release_side_cue(std::uint32_t distance_mm) {
    if (auto* e = on()) e->cues.play_bomb_release_side_cue(distance_mm, e->sender);
}

void GameAudio::play_primary_dry_fire_click() {
    if (auto* e = on()) e->cues.play_primary_dry_fire_click(e->sender);
}

void GameAudio::play_combat_feedback(const state::CombatFeedbackCue& cue) {
    // The kind travels as its number, which SoundCues compares with the number of
    // CombatFeedbackCueKind::Hit.
    if (auto* e = on()) e->cues.play_combat_feedback(static_cast<std::uint32_t>(cue.kind), cue.value, e->sender);
}

}  // namespace zorv_client::audio
