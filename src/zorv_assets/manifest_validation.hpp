// Validation of a bundle before it is trusted as a replay's content: the
// manifest against its JSON Schema, then the semantic rules (declared paths
// stay inside the bundle, declared files exist and match their checksums,
// profiles name assets that exist).
#pragma once

#include <expected>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zorv_assets/bundle_locator.hpp"
#include "zorv_assets/manifest.hpp"

namespace zorv_assets {

class ManifestSchemaError {
public:
    struct Locator {
        BundleLocatorError error;
    };
    struct ReadManifest {
        std::filesystem::path manifest_path;
        std::string message;
    };
    struct ParseManifest {
        std::filesystem::path manifest_path;
        std::string message;
    };
    struct ReadSchema {
        std::filesystem::path schema_path;
        std::string message;
    };
    struct ParseSchema {
        std::filesystem::path schema_path;
        std::string message;
    };
    struct InvalidSchema {
        std::filesystem::path schema_path;
        std::string message;
    };
    struct Validation {
        std::filesystem::path manifest_path;
        std::vector<std::string> violations;
    };
    using Variant =
        std::variant<Locator, ReadManifest, ParseManifest, ReadSchema, ParseSchema, InvalidSchema, Validation>;

    ManifestSchemaError(Variant v) : value(std::move(v)) {}
    std::string message() const;

    Variant value;
};

class ManifestSemanticError {
public:
    struct Schema {
        ManifestSchemaError error;
    };
    struct Load {
        ManifestLoadError error;
    };
    struct Invalid {
        std::filesystem::path manifest_path;
        std::vector<std::string> messages;
    };
    using Variant = std::variant<Schema, Load, Invalid>;

    ManifestSemanticError(Variant v) : value(std::move(v)) {}
    // "asset bundle manifest at {} failed semantic validation: {}" for
    // Invalid, the messages joined by "; "; the wrapped error's own text
    // otherwise.
    std::string message() const;

    Variant value;
};

// The schema file in the source tree, fixed at build time:
// <asset library source folder>/../../schemas/runtime_asset_bundle_manifest.schema.json.
std::filesystem::path manifest_schema_path();

std::expected<void, ManifestSchemaError> validate_manifest_schema(const AssetBundleLocator& locator);
// The same against another schema file (for tests and tools).
std::expected<void, ManifestSchemaError> validate_manifest_schema_with(const AssetBundleLocator& locator,
                                                                       const std::filesystem::path& schema_path);

std::expected<void, ManifestSemanticError> validate_manifest_semantics(const AssetBundleLocator& locator);
std::expected<void, ManifestSemanticError> validate_manifest_semantics_with(const AssetBundleLocator& locator,
                                                                           const std::filesystem::path& schema_path);

// Appends "profile asset reference in {group} profile {profile_id} points to
// missing asset_id {id}" for each of the binding's ids that is not known.
void collect_profile_binding_errors(std::string_view group, const ProfileBinding& binding,
                                    const std::set<std::string, std::less<>>& known_asset_ids,
                                    std::vector<std::string>& messages);

}  // namespace zorv_assets
