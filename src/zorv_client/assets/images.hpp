// Images of the bundle: PNG files decoded to RGBA, and the cockpit view
// overlays, either a PNG or an uncompressed 8-bit palette BMP turned into
// runs of one colour (palette index 0 is transparent).
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zorv_assets/bundle_locator.hpp"
#include "zorv_client/assets/asset_load_error.hpp"
#include "zorv_client/assets/mesh.hpp"

namespace zorv_client::assets {

struct RgbaImage {
    std::vector<std::uint8_t> pixels;  // RGBA, rows from the top
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

struct OverlayRun {
    std::int32_t x_start = 0;
    std::int32_t x_end = 0;  // inclusive
    std::int32_t y = 0;      // 0 = top row
    Rgba8 color;
    friend bool operator==(const OverlayRun&, const OverlayRun&) = default;
};

struct OverlayRuns {
    std::vector<OverlayRun> runs;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const OverlayRuns&, const OverlayRuns&) = default;
};

// Runs (alternative 0) or an image (alternative 1).
using CockpitOverlay = std::variant<OverlayRuns, RgbaImage>;

// The first image of a PNG held in memory, or the decoder's message.
std::expected<RgbaImage, std::string> decode_png_rgba(std::span<const std::uint8_t> bytes);
// An 8-bit palette BMP as runs, or the reason it is refused.
std::expected<OverlayRuns, std::string> decode_bmp_overlay(std::span<const std::uint8_t> bytes);

std::expected<RgbaImage, AssetLoadError> load_png_rgba(const zorv_assets::AssetBundleLocator& locator,
                                                       std::string_view path);
std::expected<CockpitOverlay, AssetLoadError> load_profile_overlay(const zorv_assets::AssetBundleLocator& locator,
                                                                   const AssetMap& assets, std::string_view asset_id);

// The declared path with its extension replaced by "png" (added when it has
// none), backslashes turned into slashes.
std::string png_sibling_path(std::string_view declared_path);

}  // namespace zorv_client::assets
