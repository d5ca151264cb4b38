// Why the sound samples of the asset bundle could not be loaded. Its text
// becomes the reason of a disabled GameAudio.
#pragma once

#include <filesystem>
#include <string>
#include <variant>

#include "zorv_assets/manifest.hpp"

namespace zorv_client::audio {

class AudioLoadError {
public:
    struct Manifest {
        zorv_assets::ManifestLoadError error;
    };
    struct MissingProfileAsset {
        std::string asset_id;
    };
    struct MissingWavFile {
        std::string asset_id;
    };
    struct MissingRequiredSample {
        std::string key;
    };
    struct InvalidPath {
        std::string declared_path;  // as written in the manifest
        std::string reason;
    };
    struct Decode {
        std::filesystem::path path;
        std::string message;
    };
    // The bundle has no sound asset at all.
    struct NoSamples {};
    using Variant =
        std::variant<Manifest, MissingProfileAsset, MissingWavFile, MissingRequiredSample, InvalidPath, Decode, NoSamples>;

    AudioLoadError(Variant v) : value(std::move(v)) {}

    // The manifest error's own text, "audio profile references missing asset
    // {}", "audio asset {} is missing a wav sample file", "audio bundle is
    // missing required sample asset {}", "audio asset path {} is invalid: {}",
    // "failed to decode audio sample {}: {}" or "no audio samples in bundle".
    std::string message() const;

    Variant value;
};

// The path of errors about the playback device's format.
inline constexpr const char* audio_device_path = "<audio-device>";

}  // namespace zorv_client::audio
