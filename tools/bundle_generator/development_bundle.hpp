// Writes the project's development asset bundle: the world of two sides
// (terrain, rivers, airfields with their buildings and spawn slots), the
// aircraft, bomb and structure meshes, the cockpit overlays and glyph
// sheets, the sound effects, the scale contract and a manifest that
// declares a checksum for every file. The output depends on nothing but
// this code, so a bundle can be written again byte for byte.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace bundle_generator {

struct BundleOptions {
    // Terrain samples per 125 m: 1 is the committed bundle's 257 x 257;
    // 2 samples the same land four times as densely.
    std::int32_t terrain_density = 1;
};

// Replaces whatever is at `root` with the bundle; gives a message when a
// file cannot be written.
std::expected<void, std::string> write_development_bundle(const std::filesystem::path& root,
                                                          const BundleOptions& options = {});

}  // namespace bundle_generator
