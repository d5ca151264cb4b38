/*
 * Turns an asset's bitmap into a cockpit overlay, held either as RGBA pixels from a PNG or as
 * horizontal runs of palette colour from an 8-bit BMP. load_profile_overlay looks the asset up,
 * takes its "bitmap" file and prefers a declared PNG of the same base name, reading the bitmap
 * itself when there is none. A declared PNG that fails to load is an error and does not fall back
 * to the BMP. The decoders report plain strings, which the loaders wrap with the display path of
 * the file concerned.
 */
#include <algorithm>
#include <cstring>

#include "zorv_assets/utf8_text.hpp"

#include "zorv_client/assets/images.hpp"

namespace zorv_client::assets {

namespace {

// Little-endian, with no bounds check: the caller must know that at + 1 is inside the span.
std::uint64_t u16_at(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint64_t>(b[at]) | static_cast<std::uint64_t>(b[at + 1]) << 8;
}
std::uint64_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
    return u16_at(b, at) | u16_at(b, at + 2) << 16;
}
// Reinterprets the 32 bits as signed before widening, so bytes FF FF FF FF read as -1 and a
// top-down height keeps its sign.
std::int64_t i32_at(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(u32_at(b, at)));
}

}  // namespace

// Every size and offset is worked out in 64 bits from the 32-bit header
// fields, so a hostile header cannot wrap into an in-bounds value.
std::expected<OverlayRuns, std::string> decode_bmp_overlay(std::span<const std::uint8_t> bytes) {
    // The header reads below end at byte 49, so this one length check covers them.
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return std::unexpected(std::string("expected 8-bit BMP"));
    const std::uint64_t length = bytes.size();
    const std::uint64_t pixel_offset = u32_at(bytes, 10);
    // The palette follows the 14-byte file header and an info header whose own size is stored at
    // 14: a 40-byte one puts the palette at 54.
    const std::uint64_t palette_start = 14 + u32_at(bytes, 14);
    const std::int64_t width = i32_at(bytes, 18);
    const std::int64_t height = i32_at(bytes, 22);
    const std::uint64_t planes = u16_at(bytes, 26);
    const std::uint64_t bits = u16_at(bytes, 28);
    const std::uint64_t compression = u32_at(bytes, 30);
    const std::uint64_t colors_used = u32_at(bytes, 46);
    if (height == 0 || width < 1 || compression != 0 || planes != 1 || bits != 8)
        return std::unexpected(std::string("only uncompressed 8-bit BMP overlays are supported"));
    // Zero means a full palette. The offsets are tested against length first, so length -
    // palette_start cannot wrap.
    const std::uint64_t entries = colors_used == 0 ? 256 : colors_used;
    if (pixel_offset > length || palette_start > length || entries * 4 > length - palette_start)
        return std::unexpected(std::string("truncated BMP"));

    // Pixel indices are single bytes, so colours past 256 could not be reached and are not loaded.
    std::vector<Rgba8> palette(static_cast<std::size_t>(std::min<std::uint64_t>(entries, 256)));
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const std::uint8_t* e = bytes.data() + palette_start + i * 4;
        // Palette entries are stored blue, green, red; the fourth byte is ignored and the colour
        // made opaque.
        palette[i] = Rgba8{e[2], e[1], e[0], 255};
    }
    const std::uint64_t rows = height < 0 ? static_cast<std::uint64_t>(-height) : static_cast<std::uint64_t>(height);
    // Rows are padded to four bytes: a width of 5 gives a stride of 8.
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) + 3) / 4 * 4;
    OverlayRuns out;
    out.width = static_cast<std::uint32_t>(width);
    out.height = static_cast<std::uint32_t>(rows);
    for (std::uint64_t y = 0; y < rows; ++y) {
        // A positive height means bottom-up rows: with 3 rows, output row 0 comes from file row 2.
        const std::uint64_t file_row = height > 0 ? rows - 1 - y : y;
        const std::uint64_t start = pixel_offset + file_row * stride;
        if (start > length || stride > length - start)
            return std::unexpected(std::string("pixel rows exceed file length"));
        const std::uint8_t* row = bytes.data() + start;
        std::uint64_t x = 0;
        while (x < static_cast<std::uint64_t>(width)) {
            const std::uint8_t k = row[x];
            // Index 0 and indices beyond the palette are transparent: they leave a gap between
            // runs.
            if (k == 0 || k >= entries) {
                ++x;
                continue;
            }
            // Runs include both ends: the row 0 5 5 7 gives 1 to 2 and 3 to 3.
            std::uint64_t end = x;
            while (end + 1 < static_cast<std::uint64_t>(width) && row[end + 1] == k) ++end;
            out.runs.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(end),
                                static_cast<std::int32_t>(y), palette[k]});
            x = end + 1;
        }
    }
    return out;
}

std::expected<RgbaImage, AssetLoadError> load_png_rgba(const zorv_assets::AssetBundleLocator& locator,
                                                       std::string_view path) {
    auto bytes = locator.read_declared_file(path);
    if (!bytes) return std::unexpected(AssetLoadError(AssetLoadError::ReadFile{locator.display_path(path), bytes.error()}));
    auto image = decode_png_rgba(*bytes);
    if (!image) return std::unexpected(AssetLoadError(AssetLoadError::ParseFile{locator.display_path(path), image.error()}));
    return std::move(*image);
}

std::string png_sibling_path(std::string_view declared_path) {
    std::string text = zorv_assets::lossy_utf8(declared_path);
    std::size_t name_start = text.find_last_of("/\\");
    name_start = name_start == std::string::npos ? 0 : name_start + 1;
    // A dot counts only inside the file name and past its first character: "a.b/c" becomes
    // "a.b/c.png", and ".bmp" becomes ".bmp.png".
    std::size_t dot = text.rfind('.');
    if (dot != std::string::npos && dot > name_start && text.substr(name_start) != "..") text.resize(dot);
    text += ".png";
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

std::expected<CockpitOverlay, AssetLoadError> load_profile_overlay(const zorv_assets::AssetBundleLocator& locator,
                                                                   const AssetMap& assets, std::string_view asset_id) {
    auto parse_error = [&](const std::filesystem::path& path, std::string message) {
        return std::unexpected(AssetLoadError(AssetLoadError::ParseFile{path, std::move(message)}));
    };
    auto entry = assets.find(asset_key(asset_id));
    // No file is known yet, so the asset id stands in for the path in this error and the next.
    if (entry == assets.end()) return parse_error(locator.display_path(asset_id), "missing asset binding");
    const auto* bitmap = zorv_assets::find_file_with_role(entry->second, "bitmap");
    if (!bitmap) return parse_error(locator.display_path(asset_id), "overlay asset missing bitmap file");
    std::string sibling = png_sibling_path(bitmap->path);
    if (locator.has_declared_file(sibling)) {
        auto image = load_png_rgba(locator, sibling);
        if (!image) return std::unexpected(image.error());
        return CockpitOverlay(std::move(*image));
    }
    auto bytes = locator.read_declared_file(bitmap->path);
    if (!bytes)
        return std::unexpected(AssetLoadError(AssetLoadError::ReadFile{locator.display_path(bitmap->path), bytes.error()}));
    auto runs = decode_bmp_overlay(*bytes);
    if (!runs) return parse_error(locator.display_path(bitmap->path), runs.error());
    return CockpitOverlay(std::move(*runs));
}

}  // namespace zorv_client::assets
