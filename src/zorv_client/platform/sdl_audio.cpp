/*
 * Plays sound through SDL's default device. open_playback builds a device object and opens it,
 * which leaves it paused; start then publishes a renderer and unpauses it, and from there SDL's
 * audio thread calls back for each buffer, which the renderer fills in place. The renderer pointer
 * is what the two threads share, so it is atomic.
 */
#include "zorv_client/platform/sdl_audio.hpp"

#include <SDL.h>

#include <atomic>
#include <cstring>

#include "zorv_client/platform/alsa_messages.hpp"
#include "zorv_client/platform/sdl_error.hpp"

namespace zorv_client::platform {

namespace {

class SdlPlaybackDevice final : public playback::PlaybackDevice {
public:
    // The renderer must outlive this object: a callback may still be using it until the close
    // returns.
    ~SdlPlaybackDevice() override {
        if (id_ != 0) SDL_CloseAudioDevice(id_);  // waits for a running callback
    }

    std::expected<void, std::string> open(const playback::PlaybackRequest& request) {
        SDL_AudioSpec desired{};
        desired.freq = request.sample_rate;
        desired.format = AUDIO_F32LSB;
        desired.channels = static_cast<Uint8>(request.channels);
        desired.samples = static_cast<Uint16>(request.buffer_frames);
        desired.callback = &SdlPlaybackDevice::trampoline;
        // The callback gets this address back, so the object must not move once opened;
        // open_playback keeps it on the heap.
        desired.userdata = this;
        SDL_AudioSpec obtained{};
        AlsaMessages alsa;
        id_ = SDL_OpenAudioDevice(nullptr, 0, &desired, &obtained, 0);
        if (id_ == 0) return std::unexpected(alsa.with_cause(SDL_GetError()));
        alsa.pass_on();
        format_ = {obtained.freq, obtained.channels};
        return {};
    }

    playback::PlaybackFormat format() const override { return format_; }

    void start(playback::AudioRenderer& renderer) override {
        // Stored before the device is unpaused, so that the first callback already finds it; the
        // release pairs with the acquire in trampoline.
        renderer_.store(&renderer, std::memory_order_release);
        SDL_PauseAudioDevice(id_, 0);
    }

private:
    // SDL's audio thread: the buffer is `length` bytes of 32-bit floats.
    static void SDLCALL trampoline(void* userdata, Uint8* stream, int length) {
        auto* self = static_cast<SdlPlaybackDevice*>(userdata);
        playback::AudioRenderer* renderer = self->renderer_.load(std::memory_order_acquire);
        if (renderer == nullptr || length <= 0) {
            // With no renderer yet the buffer is filled with zero bytes, which as floats are
            // silence.
            if (length > 0) std::memset(stream, 0, static_cast<std::size_t>(length));
            return;
        }
        renderer->render({reinterpret_cast<float*>(stream), static_cast<std::size_t>(length) / sizeof(float)});
    }

    SDL_AudioDeviceID id_ = 0;
    playback::PlaybackFormat format_;
    std::atomic<playback::AudioRenderer*> renderer_{nullptr};
};

}  // namespace

std::expected<void, std::string> init_sdl_audio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return sdl_error();
    return {};
}

std::expected<std::unique_ptr<playback::PlaybackDevice>, std::string> SdlAudioOutput::open_playback(
    const playback::PlaybackRequest& request) {
    auto device = std::make_unique<SdlPlaybackDevice>();
    if (auto opened = device->open(request); !opened) return std::unexpected(std::move(opened.error()));
    return device;
}

}  // namespace zorv_client::platform
