/*
 * Turns each kind of asset loading failure into one line of text, and brings asset ids to a single
 * spelling so that the manifest's entries and later lookups meet at the same map key.
 */
#include "zorv_client/assets/asset_load_error.hpp"

namespace zorv_client::assets {

std::string AssetLoadError::message() const {
    // There is no catch-all overload, so a new alternative in the variant fails to compile until
    // it gets its text here.
    struct Visitor {
        std::string operator()(const Manifest& e) const { return e.error.message(); }
        std::string operator()(const World& e) const { return e.error.message(); }
        std::string operator()(const ReadFile& e) const {
            return "failed to read asset file " + zorv_assets::display_text(e.path) + ": " + e.message;
        }
        std::string operator()(const ParseFile& e) const {
            return "failed to parse asset file " + zorv_assets::display_text(e.path) + ": " + e.message;
        }
    };
    return std::visit(Visitor{}, value);
}

std::string asset_key(std::string_view asset_id) {
    // Makes a second application harmless: "ships/a" becomes "assets/ships/a" and then stays so.
    if (asset_id.starts_with("assets/")) return std::string(asset_id);
    return "assets/" + std::string(asset_id);
}

AssetMap build_asset_map(const zorv_assets::AssetBundleManifest& manifest) {
    AssetMap map;
    for (const auto& asset : manifest.assets) map.insert_or_assign(asset_key(asset.asset_id), asset);
    return map;
}

}  // namespace zorv_client::assets
