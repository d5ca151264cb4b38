// The mixer: up to 32 voices summed into a mono float stream, run in the
// audio device's callback. It alone owns the voices and the sample table;
// the main thread reaches it only through the command ring.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "zorv_client/audio/command_queue.hpp"
#include "zorv_client/audio/sample_table.hpp"
#include "zorv_client/common/playback_device.hpp"

namespace zorv_client::audio {

inline constexpr std::size_t max_voices = 32;

// One playing sample.
struct Voice {
    std::uint32_t sample = MixerCommand::no_sample;  // index of its key in the table
    bool fading = false;
    std::uint64_t fade_out = 0;  // samples left of the fade-out, while fading
    std::uint64_t fade_out_total = 0;
    double position = 0.0;  // read position in samples of the stored sample
    std::uint64_t delay_samples = 0;
    std::uint64_t fade_in_remaining = 0;
    std::uint64_t fade_in_total = 0;
    float gain = 1.0f;
    float target_gain = 1.0f;
    float rate = 1.0f;
    float target_rate = 1.0f;
    std::optional<VoiceChannel> channel;  // none: matches no channel
    bool looping = false;

    bool on(const VoiceChannel& c) const { return channel && channel->matches(c); }
};

// A voice at the start of its sample, at rate 1, gain and target `gain`.
Voice make_voice(std::uint32_t sample, float gain, std::optional<VoiceChannel> channel, bool looping);

class MixerCore {
public:
    MixerCore(SampleTable table, std::uint32_t sample_rate);

    // Adds the voice unless its sample is not in the table. At the cap the
    // first non-looping voice makes room, or the first voice when all loop.
    void push_voice(const Voice& voice);
    // Every command but SetPaused, which belongs to the callback.
    void apply(const MixerCommand& command);
    // Adds every voice into `out`, advances them, drops the finished ones
    // and clamps `out` to -1..1.
    void mix(std::span<float> out);

    std::span<const Voice> voices() const { return {voices_.data(), count_}; }
    const SampleTable& table() const { return table_; }
    std::uint32_t sample_rate() const { return sample_rate_; }

private:
    template <class Predicate>
    void remove_if(Predicate predicate);
    bool busy(const VoiceChannel& channel) const;
    // Renders one voice; false once it has ended.
    bool render_voice(Voice& voice, std::span<float> out) const;

    SampleTable table_;
    std::uint32_t sample_rate_;
    std::uint64_t crossfade_;  // loop crossfade length: 12 ms
    float gain_step_;          // gain moves at most 1.0 per second
    float rate_step_;          // rate moves at most 0.9 per second
    std::array<Voice, max_voices> voices_{};
    std::size_t count_ = 0;
};

// The device's callback object: applies the queued commands, then mixes one
// buffer. It takes no lock and allocates nothing.
class MixerCallback final : public playback::AudioRenderer {
public:
    MixerCallback(MixerCommandReceiver receiver, SampleTable table, std::uint32_t sample_rate);

    void callback(std::span<float> buffer);
    void render(std::span<float> buffer) override { callback(buffer); }

    bool paused() const { return paused_; }
    const MixerCore& core() const { return core_; }

private:
    MixerCommandReceiver receiver_;
    MixerCore core_;
    bool paused_ = false;
};

}  // namespace zorv_client::audio
