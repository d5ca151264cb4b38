// A sound playback device as a plain fill interface: the platform layer opens
// SDL's device behind it and knows nothing of what fills the buffers; the
// sound front end's mixer implements AudioRenderer; tests use a device they
// drive by hand.
#pragma once

#include <expected>
#include <memory>
#include <span>
#include <string>

namespace zorv_client::playback {

// Fills one buffer of mono 32-bit float samples. Called on the device's own
// thread, one buffer at a time.
class AudioRenderer {
public:
    virtual ~AudioRenderer() = default;
    virtual void render(std::span<float> buffer) = 0;
};

struct PlaybackRequest {
    int sample_rate = 44100;
    int channels = 1;
    int buffer_frames = 1024;
};

// The device's actual format, which the samples are decoded for.
struct PlaybackFormat {
    int sample_rate = 0;
    int channels = 0;
};

// An open playback device; destroying it closes the device, after which the
// renderer is never called again.
class PlaybackDevice {
public:
    virtual ~PlaybackDevice() = default;
    virtual PlaybackFormat format() const = 0;
    // Starts playback into `renderer`, which must outlive the device.
    virtual void start(AudioRenderer& renderer) = 0;
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // The open device, or the output's own error text.
    virtual std::expected<std::unique_ptr<PlaybackDevice>, std::string> open_playback(const PlaybackRequest& request) = 0;
};

}  // namespace zorv_client::playback
