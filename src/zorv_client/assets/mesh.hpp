// Coloured triangle meshes from the bundle's Wavefront OBJ and MTL subset:
// filled triangles, de-duplicated coloured edges and three bounding figures.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_assets/bundle_locator.hpp"
#include "zorv_client/assets/asset_load_error.hpp"

namespace zorv_client::assets {

struct Rgba8 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Rgba8&, const Rgba8&) = default;
    friend auto operator<=>(const Rgba8&, const Rgba8&) = default;
};

inline constexpr Rgba8 default_mesh_color{214, 220, 228, 255};

using MeshPoint = std::array<float, 3>;

struct ColoredWireSegment {
    MeshPoint start{};
    MeshPoint end{};
    Rgba8 color;
    friend bool operator==(const ColoredWireSegment&, const ColoredWireSegment&) = default;
};

struct ColoredWireTriangle {
    MeshPoint a{};
    MeshPoint b{};
    MeshPoint c{};
    Rgba8 color;
    friend bool operator==(const ColoredWireTriangle&, const ColoredWireTriangle&) = default;
};

struct ColoredWireMesh {
    std::vector<ColoredWireSegment> segments;
    std::vector<ColoredWireTriangle> triangles;
    float longest_extent = 1.0f;
    float bounding_radius = 0.0f;
    float min_z = 0.0f;
    friend bool operator==(const ColoredWireMesh&, const ColoredWireMesh&) = default;
};

using MeshCache = std::map<std::string, ColoredWireMesh, std::less<>>;
using MaterialTable = std::map<std::string, Rgba8, std::less<>>;

// A number of the OBJ and MTL files: optional sign, digits with an optional
// fraction and exponent, or inf, infinity and nan in any case; rounded to
// the nearest float.
std::optional<float> parse_obj_float(std::string_view text);

// The MTL text's colours, or the reason for the first bad line.
std::expected<MaterialTable, std::string> parse_mtl(std::string_view text);
// The OBJ text as a mesh with the given materials, or the reason for the
// first bad line.
std::expected<ColoredWireMesh, std::string> parse_obj(std::string_view text, const MaterialTable& materials);

// The mesh of an asset, from the cache or read and parsed once and cached.
std::expected<ColoredWireMesh, AssetLoadError> load_mesh_by_asset_id(const zorv_assets::AssetBundleLocator& locator,
                                                                     const AssetMap& assets, MeshCache& cache,
                                                                     std::string_view asset_id);

}  // namespace zorv_client::assets
