// Small asset bundles of sounds for tests: every required sample key as a
// tiny WAV file, plus whatever a test adds or leaves out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/zorv_assets/bundle_builder.hpp"
#include "tools/sound_generator/wav_writer.hpp"
#include "zorv_client/audio/sound_keys.hpp"

namespace zorv_client::audio_test {

inline std::string bytes_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline std::vector<std::uint8_t> mono_wav(std::vector<std::int16_t> values, std::uint32_t rate = 44100) {
    return sound_generator::encode_pcm16_wav(rate, 1, values);
}

class SoundBundle {
public:
    SoundBundle() : builder_(dir_) {}

    // A sound asset with one file, written under the bundle root unless
    // `write` is false.
    SoundBundle& sound(const std::string& asset_id, const std::string& path, const std::vector<std::uint8_t>& wav,
                       const std::string& kind = "audio_sample", bool write = true) {
        return asset(asset_id, kind, {{"primary_wav", path, "wav", wav, write}});
    }

    struct File {
        std::string role;
        std::string path;
        std::string format;
        std::vector<std::uint8_t> content;
        bool write = true;
    };
    SoundBundle& asset(const std::string& asset_id, const std::string& kind, const std::vector<File>& files) {
        std::vector<zorv_assets_test::FileSpec> specs;
        for (const auto& f : files) {
            if (f.write) builder_.file(f.path, bytes_text(f.content));
            specs.push_back({f.role, f.path, f.format, std::nullopt});
        }
        zorv_assets_test::AssetSpec spec(asset_id, specs);
        spec.category = "audio";
        spec.kind = kind;
        builder_.asset(spec);
        return *this;
    }

    // Every required key but those in `except`, each a one-frame file at
    // 44,100 Hz named after its key.
    SoundBundle& required(std::vector<std::string_view> except = {}) {
        std::int16_t value = 1000;
        for (std::string_view key : zorv_client::audio::keys::required) {
            value = static_cast<std::int16_t>(value + 1000);
            if (std::find(except.begin(), except.end(), key) != except.end()) continue;
            sound(std::string(key), "sounds/" + std::string(key.substr(6)) + ".wav", mono_wav({value}));
        }
        return *this;
    }

    SoundBundle& audio_profile(std::vector<std::string> ids) {
        builder_.profile("audio", "audio/default", std::move(ids));
        return *this;
    }

    zorv_assets::AssetBundleLocator write() const { return builder_.write(); }
    std::filesystem::path root() const { return builder_.root(); }

private:
    zorv_assets_test::TempDir dir_;
    zorv_assets_test::BundleBuilder builder_;
};

}  // namespace zorv_client::audio_test
