// The sound front end on SDL's default playback device: the audio subsystem,
// the device (mono 32-bit float, 44,100 Hz, 1,024 frames per buffer) and the
// callback that hands each buffer to the mixer.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "zorv_assets/bundle_locator.hpp"
#include "zorv_client/audio/audio_output.hpp"
#include "zorv_client/audio/game_audio.hpp"

namespace zorv_client::platform {

// Starts SDL's audio subsystem (SDL_AUDIODRIVER picks the driver); SDL's
// error text on failure. SDL_Quit stops it again.
std::expected<void, std::string> init_sdl_audio();

// Opens SDL's default playback device in exactly the requested format (SDL
// converts for the hardware). Needs the audio subsystem.
class SdlAudioOutput final : public audio::AudioOutput {
public:
    std::expected<std::unique_ptr<audio::PlaybackDevice>, std::string> open_playback(
        const audio::PlaybackRequest& request) override;
};

// GameAudio on SDL: disabled with "audio subsystem unavailable: " and SDL's
// text when the subsystem does not start, else GameAudio::open. The owner
// prints its status line.
audio::GameAudio start_game_audio(const zorv_assets::AssetBundleLocator& locator);

}  // namespace zorv_client::platform
