// A mixer with its command ring, driven buffer by buffer as the audio
// device would.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zorv_client/audio/mixer.hpp"

namespace zorv_client::audio_test {

struct MixerRig {
    explicit MixerRig(std::map<std::string, std::vector<float>> samples, std::uint32_t rate = 44100,
                      std::size_t capacity = audio::default_command_capacity) {
        audio::SampleTable table(std::move(samples));
        auto [s, r] = audio::make_command_channel(table.keys(), capacity);
        sender.emplace(std::move(s));
        mixer = std::make_unique<audio::MixerCallback>(std::move(r), std::move(table), rate);
    }

    bool send(const audio::AudioCommand& command) { return sender->send(command); }

    // `frames` output samples, in device buffers of 1,024.
    std::vector<float> run(std::size_t frames) {
        std::vector<float> out(frames, -7.0f);  // the callback must overwrite every sample
        for (std::size_t at = 0; at < frames; at += 1024)
            mixer->callback(std::span<float>(out).subspan(at, std::min<std::size_t>(1024, frames - at)));
        return out;
    }

    std::span<const audio::Voice> voices() const { return mixer->core().voices(); }

    std::optional<audio::AudioCommandSender> sender;
    std::unique_ptr<audio::MixerCallback> mixer;
};

}  // namespace zorv_client::audio_test
