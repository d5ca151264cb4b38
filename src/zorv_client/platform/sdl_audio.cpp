#include "zorv_client/platform/sdl_audio.hpp"

#include <SDL.h>

#include <atomic>
#include <cstring>

namespace zorv_client::platform {

namespace {

class SdlPlaybackDevice final : public audio::PlaybackDevice {
public:
    ~SdlPlaybackDevice() override {
        if (id_ != 0) SDL_CloseAudioDevice(id_);  // waits for a running callback
    }

    std::expected<void, std::string> open(const audio::PlaybackRequest& request) {
        SDL_AudioSpec desired{};
        desired.freq = request.sample_rate;
        desired.format = AUDIO_F32LSB;
        desired.channels = static_cast<Uint8>(request.channels);
        desired.samples = static_cast<Uint16>(request.buffer_frames);
        desired.callback = &SdlPlaybackDevice::trampoline;
        desired.userdata = this;
        SDL_AudioSpec obtained{};
        id_ = SDL_OpenAudioDevice(nullptr, 0, &desired, &obtained, 0);
        if (id_ == 0) return std::unexpected(std::string(SDL_GetError()));
        format_ = {obtained.freq, obtained.channels};
        return {};
    }

    audio::PlaybackFormat format() const override { return format_; }

    void start(audio::AudioRenderer& renderer) override {
        renderer_.store(&renderer, std::memory_order_release);
        SDL_PauseAudioDevice(id_, 0);
    }

private:
    // SDL's audio thread: the buffer is `length` bytes of 32-bit floats.
    static void SDLCALL trampoline(void* userdata, Uint8* stream, int length) {
        auto* self = static_cast<SdlPlaybackDevice*>(userdata);
        audio::AudioRenderer* renderer = self->renderer_.load(std::memory_order_acquire);
        if (renderer == nullptr || length <= 0) {
            if (length > 0) std::memset(stream, 0, static_cast<std::size_t>(length));
            return;
        }
        renderer->render({reinterpret_cast<float*>(stream), static_cast<std::size_t>(length) / sizeof(float)});
    }

    SDL_AudioDeviceID id_ = 0;
    audio::PlaybackFormat format_;
    std::atomic<audio::AudioRenderer*> renderer_{nullptr};
};

}  // namespace

std::expected<void, std::string> init_sdl_audio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return std::unexpected(std::string(SDL_GetError()));
    return {};
}

std::expected<std::unique_ptr<audio::PlaybackDevice>, std::string> SdlAudioOutput::open_playback(
    const audio::PlaybackRequest& request) {
    auto device = std::make_unique<SdlPlaybackDevice>();
    if (auto opened = device->open(request); !opened) return std::unexpected(std::move(opened.error()));
    return device;
}

audio::GameAudio start_game_audio(const zorv_assets::AssetBundleLocator& locator) {
    if (auto started = init_sdl_audio(); !started)
        return audio::GameAudio::disabled("audio subsystem unavailable: " + started.error());
    SdlAudioOutput output;
    return audio::GameAudio::open(locator, output);
}

}  // namespace zorv_client::platform
