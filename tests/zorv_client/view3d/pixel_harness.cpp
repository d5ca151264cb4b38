/*
 * Stores and loads layers as PNG files, compares two layers exactly, and builds small layers from
 * rows of characters. layers_match ties these together: it compares first, and on a mismatch of
 * equally sized layers writes the actual, expected and difference images and lists the first
 * differing pixels in the failure message. Pixels are packed ARGB in memory and RGBA bytes in the
 * files, so both PNG functions reorder the channels.
 */
#include "tests/zorv_client/view3d/pixel_harness.hpp"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace zorv_client::view3d::testing {

namespace {

// Lets the early returns below close the file without a call of their own.
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool write_png(const std::filesystem::path& path, const SoftFramebuffer& layer) {
    // An empty layer, or one with fewer pixels than its size promises, is refused before the file
    // is opened, so an existing file isn't truncated.
    if (layer.width == 0 || layer.height == 0 || layer.pixels.size() < layer.width * layer.height) return false;
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point, so a failure in any later png call
    // lands in this branch and returns false. The jump target must be set before those calls.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(layer.width), static_cast<png_uint_32>(layer.height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(layer.width * 4);
    for (std::size_t y = 0; y < layer.height; ++y) {
        for (std::size_t x = 0; x < layer.width; ++x) {
            std::uint32_t p = layer.pixels[y * layer.width + x];
            // 0x80112233 is written as the bytes 11 22 33 80.
            row[x * 4 + 0] = static_cast<png_byte>(p >> 16);
            row[x * 4 + 1] = static_cast<png_byte>(p >> 8);
            row[x * 4 + 2] = static_cast<png_byte>(p);
            row[x * 4 + 3] = static_cast<png_byte>(p >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Returns nothing both when the file can't be opened and when libpng fails to decode it.
std::optional<SoftFramebuffer> read_png(const std::filesystem::path& path) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return std::nullopt;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return std::nullopt;
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    // These conversions bring palette, grey, low-depth and 16-bit images to four 8-bit channels,
    // with opaque alpha where the file has none. They must be requested before
    // png_read_update_info, which makes the row size below reflect them.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    SoftFramebuffer layer;
    layer.resize(png_get_image_width(png, info), png_get_image_height(png, info));
    std::vector<png_byte> row(png_get_rowbytes(png, info));
    for (std::size_t y = 0; y < layer.height; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (std::size_t x = 0; x < layer.width; ++x) {
            const png_byte* px = &row[x * 4];
            layer.pixels[y * layer.width + x] = (std::uint32_t{px[3]} << 24) | (std::uint32_t{px[0]} << 16) |
                                                (std::uint32_t{px[1]} << 8) | std::uint32_t{px[2]};
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return layer;
}

// Layers of different size return at once with zero differing pixels, so callers have to look at
// size_differs before they trust the count.
ImageDifference compare_layers(const SoftFramebuffer& actual, const SoftFramebuffer& expected) {
    ImageDifference diff;
    if (actual.width != expected.width || actual.height != expected.height ||
        actual.pixels.size() != expected.pixels.size()) {
        diff.size_differs = true;
        return diff;
    }
    for (std::size_t i = 0; i < actual.pixels.size(); ++i) {
        std::uint32_t a = actual.pixels[i], e = expected.pixels[i];
        if (a == e) continue;
        ++diff.differing_pixels;
        for (unsigned shift : {24u, 16u, 8u, 0u}) {
            // The subtraction is signed so that a darker actual channel gives a small distance
            // instead of wrapping: 10 against 12 is 2.
            int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((e >> shift) & 0xFF));
            diff.largest_channel_difference = std::max(diff.largest_channel_difference, static_cast<std::uint32_t>(d));
        }
    }
    return diff;
}

std::filesystem::path failure_output_dir() {
    // A variable that is set but empty counts as unset and leaves the built-in default.
    if (const char* dir = std::getenv("ZORV_PIXEL_TEST_OUTPUT"); dir && *dir) return dir;
    return ZORV_PIXEL_TEST_OUTPUT_DEFAULT;
}

namespace {

// Opaque: differing pixels red, scaled by the largest channel difference;
// equal pixels a dim grey of the expected pixel's brightness.
SoftFramebuffer difference_image(const SoftFramebuffer& actual, const SoftFramebuffer& expected) {
    // Both layers must have the same size, as one index reads them both.
    SoftFramebuffer out;
    out.resize(expected.width, expected.height);
    for (std::size_t i = 0; i < out.pixels.size(); ++i) {
        std::uint32_t a = actual.pixels[i], e = expected.pixels[i];
        if (a == e) {
            // Dividing the sum of three channels by 12 gives a quarter of their mean, so white
            // becomes 63 and stays darker than any marked pixel.
            std::uint32_t grey = (((e >> 16) & 0xFF) + ((e >> 8) & 0xFF) + (e & 0xFF)) / 12;
            out.pixels[i] = 0xFF000000u | (grey << 16) | (grey << 8) | grey;
            continue;
        }
        std::uint32_t largest = 0;
        for (unsigned shift : {24u, 16u, 8u, 0u}) {
            int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((e >> shift) & 0xFF));
            largest = std::max(largest, static_cast<std::uint32_t>(d));
        }
        // Starts at 128 so that even a difference of 1 stands out; a difference of 255 gives 255.
        std::uint32_t red = 128 + largest / 2;
        out.pixels[i] = 0xFF000000u | (red << 16);
    }
    return out;
}

}  // namespace

::testing::AssertionResult layers_match(const SoftFramebuffer& actual, const SoftFramebuffer& expected,
                                        std::string_view name) {
    ImageDifference diff = compare_layers(actual, expected);
    if (!diff.size_differs && diff.differing_pixels == 0) return ::testing::AssertionSuccess();
    std::ostringstream message;
    if (diff.size_differs) {
        message << name << ": size " << actual.width << "x" << actual.height << " (" << actual.pixels.size()
                << " pixels), expected " << expected.width << "x" << expected.height;
        // Leaves before any image is written, because the difference image needs equal sizes.
        return ::testing::AssertionFailure() << message.str();
    }
    std::filesystem::path dir = failure_output_dir();
    std::error_code ignored;
    // A folder that can't be created isn't reported here: the writes then fail, and the message
    // says so at the end.
    std::filesystem::create_directories(dir, ignored);
    std::string base(name);
    bool written = write_png(dir / (base + ".actual.png"), actual) &&
                   write_png(dir / (base + ".expected.png"), expected) &&
                   write_png(dir / (base + ".diff.png"), difference_image(actual, expected));
    message << name << ": " << diff.differing_pixels << " pixels differ, largest channel difference "
            << diff.largest_channel_difference;
    // Lists at most eight pixels so that a wholly different image doesn't flood the log. The index
    // is turned into column and row: in a layer 96 wide, 200 is (8, 2).
    for (std::size_t i = 0, shown = 0; i < actual.pixels.size() && shown < 8; ++i) {
        if (actual.pixels[i] == expected.pixels[i]) continue;
        ++shown;
        char line[96];
        std::snprintf(line, sizeof line, "\n  (%zu, %zu): 0x%08X, expected 0x%08X", i % actual.width, i / actual.width,
                      actual.pixels[i], expected.pixels[i]);
        message << line;
    }
    if (written) message << "\n  images in " << dir.string() << "/" << base << ".{actual,expected,diff}.png";
    else message << "\n  (could not write the images to " << dir.string() << ")";
    return ::testing::AssertionFailure() << message.str();
}

SoftFramebuffer layer_from_picture(std::initializer_list<std::string_view> rows,
                                   const std::map<char, std::uint32_t>& colours) {
    SoftFramebuffer layer;
    // The first row sets the width. Longer rows are cut off there, and shorter ones leave their
    // remaining pixels as resize made them.
    std::size_t width = rows.size() == 0 ? 0 : rows.begin()->size();
    layer.resize(width, rows.size());
    std::size_t y = 0;
    for (std::string_view row : rows) {
        for (std::size_t x = 0; x < width && x < row.size(); ++x) {
            auto it = colours.find(row[x]);
            // A character without an entry in the map gets this fixed colour instead of raising an
            // error.
            layer.pixels[y * width + x] = it == colours.end() ? 0xDEADBEEFu : it->second;
        }
        ++y;
    }
    return layer;
}

}  // namespace zorv_client::view3d::testing
