// Failures of loading the canonical world and the world scale contract.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

#include "zorv_assets/manifest.hpp"

namespace zorv_assets {

// One failure out of a closed set of causes, each holding the values its message needs. A new
// cause takes a struct, an entry in Variant and an overload in the Visitor of message(); without
// the overload std::visit does not compile.
class WorldLoadError {
public:
    struct Manifest {
        ManifestLoadError error;
    };
    struct ReadFile {
        std::filesystem::path path;
        std::string message;
    };
    struct ParseFile {
        std::filesystem::path path;
        std::string message;
    };
    struct MissingWorldDefinitionAsset {
        std::string profile_id;
    };
    struct MissingAsset {
        // Used for height, byte plane and palette assets alike; the id is what tells them apart.
        std::string asset_id;
    };
    struct MissingHeightSamplesFile {
        std::string asset_id;
    };
    struct MissingMaterialFile {
        std::string asset_id;
        // The role that was asked for, even where a second role name would have been accepted too.
        std::string role;
    };
    struct MissingPaletteFile {
        std::string asset_id;
    };
    struct UnsupportedSampleFormat {
        std::string sample_format;
        std::filesystem::path path;
    };
    struct SamplePayloadSize {
        std::filesystem::path path;
        std::uint64_t actual_bytes;
        // Counts samples, not bytes: a grid of 4 by 3 gives 12 here, while a fitting file has an
        // actual_bytes of 48.
        std::uint64_t expected_samples;
    };
    struct BytePlaneSize {
        std::string role;
        std::filesystem::path path;
        std::uint64_t actual_bytes;
        std::uint64_t expected_bytes;
    };
    struct PalettePayloadSize {
        std::filesystem::path path;
        std::uint64_t actual_bytes;
        std::uint64_t expected_bytes;
    };
    using Variant = std::variant<Manifest, ReadFile, ParseFile, MissingWorldDefinitionAsset, MissingAsset,
                                 MissingHeightSamplesFile, MissingMaterialFile, MissingPaletteFile,
                                 UnsupportedSampleFormat, SamplePayloadSize, BytePlaneSize, PalettePayloadSize>;

    // Not explicit, so a Variant converts to an error by itself.
    WorldLoadError(Variant v) : value(std::move(v)) {}
    std::string message() const;

    Variant value;
};

}  // namespace zorv_assets
