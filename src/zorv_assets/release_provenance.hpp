// Release rules of a bundle and its payload hash: every file carries a
// checksum, no asset is unresolved, no public text carries private or
// internal wording; the payload hash then digests the sorted
// "<sha256>  <path>" lines of every declared file.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_assets/bundle_locator.hpp"
#include "zorv_assets/manifest_validation.hpp"

namespace zorv_assets {

// Appends "{label} contains blocked clean-room/public-release marker {marker}"
// for every blocked marker that the ASCII-lower-cased text contains, in
// marker order.
void collect_public_text_errors(std::string_view label, std::string_view text, std::vector<std::string>& errors);

std::expected<void, ManifestSemanticError> validate_release_bundle_provenance(const AssetBundleLocator& locator);
std::expected<void, ManifestSemanticError> validate_release_bundle_provenance_with(
    const AssetBundleLocator& locator, const std::filesystem::path& schema_path);

// 64 lower-case hexadecimal digits, after the schema, semantic and release
// checks have passed.
std::expected<std::string, ManifestSemanticError> compute_bundle_payload_sha256_hex(const AssetBundleLocator& locator);
std::expected<std::string, ManifestSemanticError> compute_bundle_payload_sha256_hex_with(
    const AssetBundleLocator& locator, const std::filesystem::path& schema_path);

}  // namespace zorv_assets
