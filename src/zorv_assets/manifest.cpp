/*
 * Loads a bundle's manifest and looks up entries in it. Loading stops at the first step that fails
 * and records that step as an alternative of ManifestLoadError, which message() turns into text.
 * The lookups scan in order and return pointers into the object passed in, so these last only
 * while it lives and its vectors stay unchanged.
 */
#include "zorv_assets/manifest.hpp"

#include "zorv_protocol/codec.hpp"

namespace zorv_assets {

std::string ManifestLoadError::message() const {
    struct Visitor {
        std::string operator()(const Locator& e) const { return e.error.message(); }
        std::string operator()(const Read& e) const {
            return "failed to read asset bundle manifest at " + display_text(e.manifest_path) + ": " + e.message;
        }
        std::string operator()(const Parse& e) const {
            return "failed to parse asset bundle manifest at " + display_text(e.manifest_path) + ": " + e.message;
        }
    };
    // The visitor needs an overload for each alternative, so a new one does not compile until it
    // has a text.
    return std::visit(Visitor{}, value);
}

std::expected<AssetBundleManifest, ManifestLoadError> load_manifest(const AssetBundleLocator& locator) {
    if (auto layout = locator.ensure_layout_exists(); !layout)
        return std::unexpected(ManifestLoadError(ManifestLoadError::Locator{layout.error()}));
    // Used for error texts only; the read itself goes by file name through the locator.
    auto manifest_path = locator.root() / std::string(manifest_file_name);
    auto text = locator.read_declared_file_to_string(manifest_file_name);
    if (!text) return std::unexpected(ManifestLoadError(ManifestLoadError::Read{manifest_path, text.error()}));
    auto manifest = zorv_protocol::from_json<AssetBundleManifest>(*text);
    if (!manifest)
        return std::unexpected(ManifestLoadError(ManifestLoadError::Parse{manifest_path, manifest.error().message()}));
    return std::move(*manifest);
}

const AssetEntry* find_asset(const AssetBundleManifest& manifest, std::string_view asset_id) {
    for (const auto& asset : manifest.assets)
        if (asset.asset_id == asset_id) return &asset;
    return nullptr;
}

const AssetFileEntry* find_file_with_role(const AssetEntry& asset, std::string_view role) {
    for (const auto& file : asset.files)
        if (file.role == role) return &file;
    return nullptr;
}

}  // namespace zorv_assets
