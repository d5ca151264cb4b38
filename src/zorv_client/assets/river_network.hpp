// The river network document: polylines in world millimetres, each with a
// width and a tier, checked before the 3D view gets them.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "zorv_assets/manifest.hpp"
#include "zorv_client/assets/asset_load_error.hpp"
#include "zorv_json/describe.hpp"

namespace zorv_client::assets {

namespace json = zorv_protocol::json;

struct RiverPointFile {
    float x_mm = 0.0f;
    float y_mm = 0.0f;
    float z_mm = 0.0f;
    friend bool operator==(const RiverPointFile&, const RiverPointFile&) = default;
};
constexpr auto describe(json::Type<RiverPointFile>) {
    return json::record("RiverPointFile", json::field("x_mm", &RiverPointFile::x_mm),
                        json::field("y_mm", &RiverPointFile::y_mm), json::field("z_mm", &RiverPointFile::z_mm));
}

struct RiverPolylineFile {
    float width_mm = 0.0f;
    std::uint8_t tier = 0;
    std::vector<RiverPointFile> points;
    friend bool operator==(const RiverPolylineFile&, const RiverPolylineFile&) = default;
};
constexpr auto describe(json::Type<RiverPolylineFile>) {
    return json::record("RiverPolylineFile", json::field("width_mm", &RiverPolylineFile::width_mm),
                        json::field("tier", &RiverPolylineFile::tier), json::field("points", &RiverPolylineFile::points));
}

struct RiverNetworkFile {
    std::uint32_t version = 0;
    std::vector<RiverPolylineFile> polylines;
    friend bool operator==(const RiverNetworkFile&, const RiverNetworkFile&) = default;
};
constexpr auto describe(json::Type<RiverNetworkFile>) {
    return json::record("RiverNetworkFile", json::field("version", &RiverNetworkFile::version),
                        json::field("polylines", &RiverNetworkFile::polylines));
}

struct LoadedRiverPolyline {
    std::vector<std::array<float, 3>> points;
    float width_mm = 0.0f;
    std::uint8_t tier = 0;
    friend bool operator==(const LoadedRiverPolyline&, const LoadedRiverPolyline&) = default;
};

struct LoadedRiverNetwork {
    std::vector<LoadedRiverPolyline> polylines;
    friend bool operator==(const LoadedRiverNetwork&, const LoadedRiverNetwork&) = default;
};

// The checked network of a document's text; errors are the messages only.
std::expected<LoadedRiverNetwork, std::string> parse_river_network(std::string_view text);

// The first "river_network" file of the manifest, read and checked; none
// without such a file.
std::expected<std::optional<LoadedRiverNetwork>, AssetLoadError> load_river_network(
    const zorv_assets::AssetBundleLocator& locator, const zorv_assets::AssetBundleManifest& manifest);

// A float in plain decimal with the fewest digits that read back ("NaN",
// "inf" and "-inf" for the others).
std::string format_plain_float(float value);

}  // namespace zorv_client::assets
