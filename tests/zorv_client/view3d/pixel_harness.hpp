// Pixel tests of the 3D view without a window: layers compared with
// expected layers built by hand (from character pictures), PNG files of
// both and of their difference written when they differ, and PNG reading
// and writing for the regression goldens.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/view3d/raster/soft_framebuffer.hpp"

namespace zorv_client::view3d::testing {

// Opaque red as the rasterisers take colours (the bytes red, green, blue,
// alpha: red in the low byte) and as layers hold it (0xAARRGGBB).
inline constexpr std::uint32_t red_rgba = 0xFF0000FFu;
inline constexpr std::uint32_t red_argb = 0xFFFF0000u;
// The depth of a pixel that nothing has been drawn on.
inline constexpr float sky = std::numeric_limits<float>::infinity();

// 8-bit RGBA PNG of the layer (0xAARRGGBB, straight alpha). False on failure.
bool write_png(const std::filesystem::path& path, const SoftFramebuffer& layer);
// A PNG read back into a layer (any PNG that libpng can expand to RGBA).
std::optional<SoftFramebuffer> read_png(const std::filesystem::path& path);

struct ImageDifference {
    std::size_t differing_pixels = 0;
    std::uint32_t largest_channel_difference = 0;  // over A, R, G, B
    bool size_differs = false;
};
ImageDifference compare_layers(const SoftFramebuffer& actual, const SoftFramebuffer& expected);

// The folder failed comparisons write to: $ZORV_PIXEL_TEST_OUTPUT, else a
// folder in the build tree.
std::filesystem::path failure_output_dir();

// Success when the layers are equal; otherwise writes <name>.actual.png,
// <name>.expected.png and <name>.diff.png and reports the differing-pixel
// count and the largest channel difference.
::testing::AssertionResult layers_match(const SoftFramebuffer& actual, const SoftFramebuffer& expected,
                                        std::string_view name);

// A layer from a picture: one string per row, one character per pixel,
// each character looked up in `colours` (0xAARRGGBB).
SoftFramebuffer layer_from_picture(std::initializer_list<std::string_view> rows,
                                   const std::map<char, std::uint32_t>& colours);

}  // namespace zorv_client::view3d::testing
