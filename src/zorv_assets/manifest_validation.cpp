/*
 * Checks an asset bundle in two layers and turns each kind of failure into a typed error. The
 * schema layer reads the manifest and the schema as JSON, compiles the schema and stops at the
 * first step that fails. The semantic layer runs the schema layer first, loads the manifest again
 * as typed data, then tests the declared files and the profile references and gathers what it
 * finds into one list. No state is kept between calls, so each one reads the bundle afresh. The
 * errors stay structured until message() turns them into text.
 */
#include "zorv_assets/manifest_validation.hpp"

#include <fstream>
#include <sstream>

#include "zorv_assets/json_schema.hpp"
#include "zorv_assets/sha256.hpp"
#include "zorv_json/text_reader.hpp"

namespace zorv_assets {

namespace {

// The separator goes in front of each part but the first, so an empty list gives an empty string
// and a single part comes back unchanged: {"a", "b"} with "; " gives "a; b".
std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

// A document is accepted only if both parse_value() and the closing finish() succeed. Either error
// is reduced to its text, to which the caller adds the path.
std::expected<zorv_protocol::json::Value, std::string> parse_document(std::string_view text) {
    zorv_protocol::json::TextReader reader(text);
    auto value = reader.parse_value();
    if (!value) return std::unexpected(value.error().message());
    if (auto end = reader.finish(); !end) return std::unexpected(end.error().message());
    return std::move(*value);
}

std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as they are on disk, with no line-end translation on any
    // platform.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(std::system_category().message(errno));
    std::ostringstream content;
    // An empty file sets the fail bit of `content`, not of `in`, so it passes the check below and
    // is returned as an empty string.
    content << in.rdbuf();
    if (in.bad()) return std::unexpected(std::system_category().message(errno));
    return content.str();
}

}  // namespace

// std::visit picks the overload for the alternative held. An alternative added to Variant does not
// compile until the Visitor has an overload for it.
std::string ManifestSchemaError::message() const {
    struct Visitor {
        std::string operator()(const Locator& e) const { return e.error.message(); }
        std::string operator()(const ReadManifest& e) const {
            return "failed to read asset bundle manifest at " + display_text(e.manifest_path) + ": " + e.message;
        }
        std::string operator()(const ParseManifest& e) const {
            return "failed to parse asset bundle manifest json at " + display_text(e.manifest_path) + ": " + e.message;
        }
        std::string operator()(const ReadSchema& e) const {
            return "failed to read manifest schema at " + display_text(e.schema_path) + ": " + e.message;
        }
        std::string operator()(const ParseSchema& e) const {
            return "failed to parse manifest schema at " + display_text(e.schema_path) + ": " + e.message;
        }
        std::string operator()(const InvalidSchema& e) const {
            return "invalid manifest schema at " + display_text(e.schema_path) + ": " + e.message;
        }
        std::string operator()(const Validation& e) const {
            return "asset bundle manifest at " + display_text(e.manifest_path) +
                   " failed schema validation: " + join(e.violations, "; ");
        }
    };
    return std::visit(Visitor{}, value);
}

// Findings are joined only here, so a caller that wants them one by one can take them from the
// Invalid alternative in `value`.
std::string ManifestSemanticError::message() const {
    struct Visitor {
        std::string operator()(const Schema& e) const { return e.error.message(); }
        std::string operator()(const Load& e) const { return e.error.message(); }
        std::string operator()(const Invalid& e) const {
            return "asset bundle manifest at " + display_text(e.manifest_path) +
                   " failed semantic validation: " + join(e.messages, "; ");
        }
    };
    return std::visit(Visitor{}, value);
}

// The folder is compiled in, so the schema must still be at that place when the program runs.
// Otherwise validation ends in ReadSchema, even for a sound manifest.
std::filesystem::path manifest_schema_path() {
    return std::filesystem::path(ZORV_ASSETS_SOURCE_DIR "/../../schemas/runtime_asset_bundle_manifest.schema.json");
}

std::expected<void, ManifestSchemaError> validate_manifest_schema(const AssetBundleLocator& locator) {
    return validate_manifest_schema_with(locator, manifest_schema_path());
}

// The steps run from the bundle to the schema: layout, manifest text, manifest JSON, schema text,
// schema JSON, schema compilation, validation. The first failure is returned, so an unreadable
// manifest is reported even when the schema file is missing as well.
std::expected<void, ManifestSchemaError> validate_manifest_schema_with(const AssetBundleLocator& locator,
                                                                       const std::filesystem::path& schema_path) {
    using E = ManifestSchemaError;
    if (auto layout = locator.ensure_layout_exists(); !layout) return std::unexpected(E(E::Locator{layout.error()}));
    // This path serves only the error texts; the read itself goes through the locator by file
    // name.
    auto manifest_path = locator.root() / std::string(manifest_file_name);
    auto text = locator.read_declared_file_to_string(manifest_file_name);
    if (!text) return std::unexpected(E(E::ReadManifest{manifest_path, text.error()}));
    auto manifest = parse_document(*text);
    if (!manifest) return std::unexpected(E(E::ParseManifest{manifest_path, manifest.error()}));
    auto schema_text = read_text_file(schema_path);
    if (!schema_text) return std::unexpected(E(E::ReadSchema{schema_path, schema_text.error()}));
    auto schema = parse_document(*schema_text);
    if (!schema) return std::unexpected(E(E::ParseSchema{schema_path, schema.error()}));
    auto validator = json_schema::Validator::compile(*schema);
    if (!validator) return std::unexpected(E(E::InvalidSchema{schema_path, validator.error()}));
    // An empty list means the manifest conforms. Otherwise the whole list travels in the error.
    auto violations = validator->validate(*manifest);
    if (!violations.empty()) return std::unexpected(E(E::Validation{manifest_path, std::move(violations)}));
    return {};
}

// Messages follow the order of the binding's ids, and an id listed twice is reported twice.
// Existing entries of `messages` are kept, so one list can serve many bindings.
void collect_profile_binding_errors(std::string_view group, const ProfileBinding& binding,
                                    const std::set<std::string, std::less<>>& known_asset_ids,
                                    std::vector<std::string>& messages) {
    for (const auto& id : binding.asset_ids) {
        if (known_asset_ids.contains(id)) continue;
        messages.push_back("profile asset reference in " + std::string(group) + " profile " + binding.profile_id +
                           " points to missing asset_id " + id);
    }
}

std::expected<void, ManifestSemanticError> validate_manifest_semantics(const AssetBundleLocator& locator) {
    return validate_manifest_semantics_with(locator, manifest_schema_path());
}

// A schema or load failure returns at once, because the later checks need a well-formed manifest.
// From there on findings are collected instead of returned, so one run reports the problems of all
// files and profiles together.
std::expected<void, ManifestSemanticError> validate_manifest_semantics_with(const AssetBundleLocator& locator,
                                                                           const std::filesystem::path& schema_path) {
    using E = ManifestSemanticError;
    if (auto schema = validate_manifest_schema_with(locator, schema_path); !schema)
        return std::unexpected(E(E::Schema{std::move(schema.error())}));
    // The schema check hands back only success or an error, so the manifest is loaded here in
    // typed form.
    auto manifest = load_manifest(locator);
    if (!manifest) return std::unexpected(E(E::Load{std::move(manifest.error())}));

    // Filled from all assets before any profile is looked at, so a profile may name an asset
    // wherever it stands in the manifest.
    std::set<std::string, std::less<>> known;
    for (const auto& asset : manifest->assets) known.insert(asset.asset_id);

    std::vector<std::string> messages;
    for (const auto& asset : manifest->assets) {
        for (const auto& file : asset.files) {
            // The path is tested before anything is opened. The normalised form is used only for
            // this test; the read below gets the path as declared. Each failing file adds one
            // message and is then left by `continue`.
            if (auto normalized = normalize_declared_path(file.path); !normalized) {
                messages.push_back("asset " + asset.asset_id + " file path must stay within the bundle root: " +
                                   file.path + " (" + normalized.error() + ")");
                continue;
            }
            // One pass over the file both proves that it can be read and,
            // when a checksum is declared, hashes it.
            Sha256 hasher;
            auto read = locator.stream_declared_file(file.path, [&](std::span<const std::uint8_t> piece) {
                if (file.sha256) hasher.update(piece);
            });
            // The case is recognised by the exact error text of the locator. If that text changes
            // there, it must change here too, or such a file falls through to the "does not exist"
            // message below.
            if (!read && read.error() == "path escapes bundle root") {
                // A symbolic link inside the bundle that leads out of it.
                messages.push_back("asset " + asset.asset_id + " file path must stay within the bundle root: " +
                                   file.path + " (" + read.error() + ")");
                continue;
            }
            // Other read errors share this one wording; the locator's own text is not passed on.
            if (!read) {
                messages.push_back("asset " + asset.asset_id + " declared file does not exist or is not a file: " +
                                   file.path);
                continue;
            }
            // A checksum is optional at this level: a file without one has passed once it has been
            // read.
            if (!file.sha256) continue;
            std::string actual = to_hex(hasher.finish());
            // The comparison is of text, and to_hex writes lower-case digits, so a declared
            // "AB..." does not match a computed "ab...".
            if (actual != *file.sha256)
                messages.push_back("asset " + asset.asset_id + " sha256 mismatch for " + file.path + ": expected " +
                                   *file.sha256 + ", got " + actual);
        }
    }
    // The table holds pointers, so the binding lists are not copied. The names are the group words
    // that appear in the messages.
    const std::pair<std::string_view, const std::vector<ProfileBinding>*> groups[] = {
        {"ui", &manifest->profiles.ui}, {"world", &manifest->profiles.world}, {"audio", &manifest->profiles.audio}};
    for (const auto& [name, bindings] : groups)
        for (const auto& binding : *bindings) collect_profile_binding_errors(name, binding, known, messages);
    for (const auto& profile : manifest->profiles.aircraft) {
        const auto& b = profile.bindings;
        // Aircraft bindings are named fields rather than a list, so this table pairs each field
        // with the name used in its message. A new binding field needs a row here to be checked.
        const std::pair<std::string_view, const std::string*> slots[] = {
            {"mesh_near", &b.mesh_near},
            {"mesh_mid", &b.mesh_mid},
            {"mesh_shadow", &b.mesh_shadow},
            {"view_overlay_forward", &b.view_overlay_forward},
            {"view_overlay_left", &b.view_overlay_left},
            {"view_overlay_right", &b.view_overlay_right},
            {"view_overlay_rear_down", &b.view_overlay_rear_down},
        };
        // No slot is treated as optional: its id is looked up whatever it holds, and reported if
        // no asset has it.
        for (const auto& [slot, id] : slots) {
            if (known.contains(*id)) continue;
            messages.push_back("profile asset reference in aircraft profile " + profile.aircraft_id + " binding " +
                               std::string(slot) + " points to missing asset_id " + *id);
        }
    }
    // File findings come first, in manifest order, then those of the ui, world and audio profiles,
    // then those of the aircraft.
    if (!messages.empty())
        return std::unexpected(E(E::Invalid{locator.root() / std::string(manifest_file_name), std::move(messages)}));
    return {};
}

}  // namespace zorv_assets
