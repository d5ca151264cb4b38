/*
 * Applies the release rules to a bundle and derives one hash for its payload. The calls are
 * layered: the payload hash first runs the release check, which first runs the semantic check,
 * which in turn runs the schema check. Each layer loads the manifest for itself, since the checks
 * return only success or an error. The payload hash works from the declared checksums, which the
 * semantic check has compared with the files' contents.
 */
#include "zorv_assets/release_provenance.hpp"

#include <algorithm>
#include <array>

#include "zorv_assets/sha256.hpp"

namespace zorv_assets {

namespace {

// Entries must be lower case, because they are searched for in lower-cased text. They match as
// plain substrings, so "token" is also found in "tokenizer".
constexpr std::array<std::string_view, 11> blocked_markers = {
    "/users/",
    "private/tmp",
    "raw.githubusercontent.com",
    "github.com/skarnveil-games/skarnveil-client/releases/download",
    "packet",
    "dump",
    "extract",
    "proprietary",
    "original asset",
    "secret",
    "token",
};

}  // namespace

void collect_public_text_errors(std::string_view label, std::string_view text, std::vector<std::string>& errors) {
    std::string lowered(text);
    // Only A to Z are changed, whatever the locale; the bytes of other UTF-8 characters stay as
    // they are.
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // A marker is reported once per text, however often it occurs there.
    for (std::string_view marker : blocked_markers) {
        if (lowered.find(marker) == std::string::npos) continue;
        errors.push_back(std::string(label) + " contains blocked clean-room/public-release marker " + std::string(marker));
    }
}

std::expected<void, ManifestSemanticError> validate_release_bundle_provenance(const AssetBundleLocator& locator) {
    return validate_release_bundle_provenance_with(locator, manifest_schema_path());
}

std::expected<void, ManifestSemanticError> validate_release_bundle_provenance_with(
    const AssetBundleLocator& locator, const std::filesystem::path& schema_path) {
    using E = ManifestSemanticError;
    // The error type is the same, so it is passed on unwrapped. Release findings are therefore
    // never mixed with semantic ones.
    if (auto semantics = validate_manifest_semantics_with(locator, schema_path); !semantics)
        return std::unexpected(std::move(semantics.error()));
    auto manifest = load_manifest(locator);
    if (!manifest) return std::unexpected(E(E::Load{std::move(manifest.error())}));
    std::vector<std::string> messages;
    for (const auto& note : manifest->notes) collect_public_text_errors("notes", note, messages);
    collect_public_text_errors("bundle_id", manifest->bundle_id, messages);
    collect_public_text_errors("bundle_version", manifest->bundle_version, messages);
    for (const auto& asset : manifest->assets) {
        collect_public_text_errors("asset_id", asset.asset_id, messages);
        collect_public_text_errors("asset category", asset.category, messages);
        collect_public_text_errors("asset kind", asset.kind, messages);
        collect_public_text_errors("asset status", asset.status, messages);
        // The match is exact and case-sensitive.
        if (asset.status == "unresolved")
            messages.push_back("asset " + asset.asset_id + " must not be unresolved for release packaging");
        if (asset.notes) collect_public_text_errors("asset notes", *asset.notes, messages);
        for (const auto& file : asset.files) {
            collect_public_text_errors("asset file path", file.path, messages);
            // The semantic check accepts a file without a checksum; for a release its absence
            // becomes an error.
            if (!file.sha256)
                messages.push_back("asset " + asset.asset_id + " file " + file.path +
                                   " must declare sha256 for release packaging");
        }
    }
    if (!messages.empty())
        return std::unexpected(E(E::Invalid{locator.root() / std::string(manifest_file_name), std::move(messages)}));
    return {};
}

std::expected<std::string, ManifestSemanticError> compute_bundle_payload_sha256_hex(const AssetBundleLocator& locator) {
    return compute_bundle_payload_sha256_hex_with(locator, manifest_schema_path());
}

std::expected<std::string, ManifestSemanticError> compute_bundle_payload_sha256_hex_with(
    const AssetBundleLocator& locator, const std::filesystem::path& schema_path) {
    using E = ManifestSemanticError;
    if (auto provenance = validate_release_bundle_provenance_with(locator, schema_path); !provenance)
        return std::unexpected(std::move(provenance.error()));
    auto manifest = load_manifest(locator);
    if (!manifest) return std::unexpected(E(E::Load{std::move(manifest.error())}));
    std::vector<std::string> lines;
    for (const auto& asset : manifest->assets) {
        for (const auto& file : asset.files) {
            // The release check has already refused such files, but on its own load of the
            // manifest. This test keeps the dereference below valid for the present one.
            if (!file.sha256) {
                return std::unexpected(E(E::Invalid{locator.root() / std::string(manifest_file_name),
                                                    {"asset " + asset.asset_id + " file " + file.path +
                                                     " must declare a SHA-256 checksum"}}));
            }
            // Two spaces and a line feed follow the layout of sha256sum output. The line feed is
            // part of what is hashed.
            lines.push_back(*file.sha256 + "  " + file.path + "\n");
        }
    }
    // Sorting makes the hash independent of the order in the manifest. Lines sort by checksum
    // first, then by path.
    std::sort(lines.begin(), lines.end());
    Sha256 hasher;
    // Only checksums and paths enter the hash, so a change to the notes or the bundle version
    // leaves it as it was.
    for (const auto& line : lines) hasher.update(line);
    return to_hex(hasher.finish());
}

}  // namespace zorv_assets
