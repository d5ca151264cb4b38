// SDL's default playback device: the audio subsystem, the device in the
// requested format and the callback that hands each buffer to whatever
// renderer is started on it.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "zorv_client/common/playback_device.hpp"

namespace zorv_client::platform {

// Starts SDL's audio subsystem (SDL_AUDIODRIVER picks the driver); SDL's
// error text on failure. SDL_Quit stops it again.
std::expected<void, std::string> init_sdl_audio();

// Opens SDL's default playback device in exactly the requested format (SDL
// converts for the hardware). Needs the audio subsystem.
class SdlAudioOutput final : public playback::AudioOutput {
public:
    std::expected<std::unique_ptr<playback::PlaybackDevice>, std::string> open_playback(
        const playback::PlaybackRequest& request) override;
};

}  // namespace zorv_client::platform
