// The error of building the client's render assets, and the lookups by asset
// key that every render asset loader shares.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "zorv_assets/manifest.hpp"
#include "zorv_assets/world_load_error.hpp"

namespace zorv_client::assets {

class AssetLoadError {
public:
    struct Manifest {
        zorv_assets::ManifestLoadError error;
    };
    struct World {
        zorv_assets::WorldLoadError error;
    };
    struct ReadFile {
        std::filesystem::path path;
        std::string message;
    };
    struct ParseFile {
        std::filesystem::path path;
        std::string message;
    };
    using Variant = std::variant<Manifest, World, ReadFile, ParseFile>;

    AssetLoadError(Variant v) : value(std::move(v)) {}
    // The wrapped error's own text, "failed to read asset file {}: {}" or
    // "failed to parse asset file {}: {}".
    std::string message() const;

    Variant value;
};

// The pseudo path of errors about the scale ledger and the contract.
inline constexpr std::string_view world_scale_contract_path = "<world-scale-contract>";

// An asset id that begins with "assets/" is its own key; any other id gets
// "assets/" in front.
std::string asset_key(std::string_view asset_id);

// The manifest's assets by asset key; the later of two with one key wins.
using AssetMap = std::map<std::string, zorv_assets::AssetEntry, std::less<>>;
AssetMap build_asset_map(const zorv_assets::AssetBundleManifest& manifest);

}  // namespace zorv_client::assets
