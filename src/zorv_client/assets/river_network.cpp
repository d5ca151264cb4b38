/*
 * Turns the bundle's river document into checked polylines for the 3D view. The loader picks the
 * document from the manifest, reads it through the locator and hands the text to the parser, which
 * rejects the whole network at the first bad value. The parser returns plain messages; the loader
 * adds the file's display path.
 */
#include "zorv_client/assets/river_network.hpp"

#include <charconv>
#include <cmath>

#include "zorv_protocol/codec.hpp"

namespace zorv_client::assets {

// Fixed notation keeps exponents out of the messages, so 1e10 prints as 10000000000. The 128 bytes
// hold any finite float written this way.
std::string format_plain_float(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[128];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc()) return "NaN";
    return std::string(buffer, end);
}

std::expected<LoadedRiverNetwork, std::string> parse_river_network(std::string_view text) {
    auto file = zorv_protocol::from_json<RiverNetworkFile>(text);
    if (!file) return std::unexpected(file.error().message());
    if (file->version != 1) return std::unexpected("unsupported river network version " + std::to_string(file->version));
    LoadedRiverNetwork network;
    for (std::size_t p = 0; p < file->polylines.size(); ++p) {
        const auto& polyline = file->polylines[p];
        const float width = polyline.width_mm;
        // Zero and negative widths fail as well as NaN and infinity. The index in the message
        // counts from 0.
        if (!std::isfinite(width) || !(width > 0.0f))
            return std::unexpected("river polyline " + std::to_string(p) + " has invalid width_mm " +
                                   format_plain_float(width));
        LoadedRiverPolyline loaded{{}, width, polyline.tier};
        for (std::size_t i = 0; i < polyline.points.size(); ++i) {
            const auto& point = polyline.points[i];
            if (!std::isfinite(point.x_mm) || !std::isfinite(point.y_mm) || !std::isfinite(point.z_mm))
                return std::unexpected("river polyline " + std::to_string(p) + " point " + std::to_string(i) +
                                       " has non-finite coordinates");
            loaded.points.push_back({point.x_mm, point.y_mm, point.z_mm});
        }
        network.polylines.push_back(std::move(loaded));
    }
    return network;
}

std::expected<std::optional<LoadedRiverNetwork>, AssetLoadError> load_river_network(
    const zorv_assets::AssetBundleLocator& locator, const zorv_assets::AssetBundleManifest& manifest) {
    const zorv_assets::AssetFileEntry* document = nullptr;
    for (const auto& asset : manifest.assets) {
        // The condition assigns and tests at once, so document is null after the loop only if no
        // asset has such a file.
        if ((document = zorv_assets::find_file_with_role(asset, "river_network"))) break;
    }
    // A bundle without rivers is a success holding an empty optional, unlike a file that cannot be
    // read or parsed.
    if (!document) return std::optional<LoadedRiverNetwork>{};
    auto display = locator.display_path(document->path);
    auto text = locator.read_declared_file_to_string(document->path);
    if (!text) return std::unexpected(AssetLoadError(AssetLoadError::ReadFile{display, text.error()}));
    auto network = parse_river_network(*text);
    if (!network) return std::unexpected(AssetLoadError(AssetLoadError::ParseFile{display, network.error()}));
    return std::optional<LoadedRiverNetwork>(std::move(*network));
}

}  // namespace zorv_client::assets
