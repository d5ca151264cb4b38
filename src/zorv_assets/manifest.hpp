// The bundle manifest, "manifest.json" at the bundle root: the bundle's
// identity, every asset with its declared files, and the profiles that bind
// assets to their uses.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zorv_assets/bundle_locator.hpp"
#include "zorv_assets/record_keys.hpp"
#include "zorv_json/describe.hpp"

namespace zorv_assets {

namespace json = zorv_protocol::json;

// One file of an asset. find_file_with_role compares role byte for byte and takes the first hit,
// so of two entries with the same role the later one is not found that way.
struct AssetFileEntry {
    std::string role;
    std::string path;
    std::string format;
    // An absent digest and an empty string are different values, also to operator==.
    std::optional<std::string> sha256;
    friend bool operator==(const AssetFileEntry&, const AssetFileEntry&) = default;
};
// Ties each JSON key to its member. The json::Type argument lets argument-dependent lookup find
// this overload in zorv_assets. A new member has to be listed here as well: operator== picks it up
// by itself, the description does not.
constexpr auto describe(json::Type<AssetFileEntry>) {
    return json::record("AssetFileEntry", json::field("role", &AssetFileEntry::role),
                        json::field("path", &AssetFileEntry::path), json::field("format", &AssetFileEntry::format),
                        json::field("sha256", &AssetFileEntry::sha256, json::defaulted));
}

// One asset of the bundle, looked up by asset_id through find_asset. If an id occurs twice, the
// entry that comes first in the manifest is the one returned.
struct AssetEntry {
    std::string asset_id;
    std::string category;
    std::string kind;
    std::string status;
    std::optional<std::string> logical_group;
    std::optional<std::string> variant;
    std::vector<AssetFileEntry> files;
    std::vector<std::string> dependencies;
    std::vector<std::string> runtime_usage;
    std::vector<std::string> tags;
    std::optional<std::string> notes;

    // Forwards to the template of the same name at namespace scope. The qualification is needed,
    // because inside the class the plain name finds this member and hides the template.
    static std::size_t field_index_for_key(std::string_view key) {
        return zorv_assets::field_index_for_key<AssetEntry>(key);
    }
    // Compares member by member, and lists in order: the same tags in another order make two
    // entries unequal.
    friend bool operator==(const AssetEntry&, const AssetEntry&) = default;
};
// The keys not marked json::defaulted are asset_id, category, kind, status and files. Unlike
// dependencies or tags, the file list belongs to that unmarked group.
constexpr auto describe(json::Type<AssetEntry>) {
    return json::record("AssetEntry", json::field("asset_id", &AssetEntry::asset_id),
                        json::field("category", &AssetEntry::category), json::field("kind", &AssetEntry::kind),
                        json::field("status", &AssetEntry::status),
                        json::field("logical_group", &AssetEntry::logical_group, json::defaulted),
                        json::field("variant", &AssetEntry::variant, json::defaulted),
                        json::field("files", &AssetEntry::files),
                        json::field("dependencies", &AssetEntry::dependencies, json::defaulted),
                        json::field("runtime_usage", &AssetEntry::runtime_usage, json::defaulted),
                        json::field("tags", &AssetEntry::tags, json::defaulted),
                        json::field("notes", &AssetEntry::notes, json::defaulted));
}

// Ties one profile to a list of assets by id. The ids are plain strings, not pointers, so a
// binding can be copied freely, and find_asset turns an id into its entry or null.
struct ProfileBinding {
    std::string profile_id;
    std::vector<std::string> asset_ids;
    std::optional<std::string> notes;
    friend bool operator==(const ProfileBinding&, const ProfileBinding&) = default;
};
constexpr auto describe(json::Type<ProfileBinding>) {
    return json::record("ProfileBinding", json::field("profile_id", &ProfileBinding::profile_id),
                        json::field("asset_ids", &ProfileBinding::asset_ids),
                        json::field("notes", &ProfileBinding::notes, json::defaulted));
}

// A fixed set of named slots, where ProfileBinding has an open list. The members are not optional,
// so a slot without a value can only be an empty string.
struct AircraftBindings {
    std::string mesh_near;
    std::string mesh_mid;
    std::string mesh_shadow;
    std::string view_overlay_forward;
    std::string view_overlay_left;
    std::string view_overlay_right;
    std::string view_overlay_rear_down;

    // Qualified for the same reason as in AssetEntry: the member hides the namespace template.
    static std::size_t field_index_for_key(std::string_view key) {
        return zorv_assets::field_index_for_key<AircraftBindings>(key);
    }
    friend bool operator==(const AircraftBindings&, const AircraftBindings&) = default;
};
// No slot is marked json::defaulted. A new slot needs a member above and a field here, with the
// key spelled as in the manifest.
constexpr auto describe(json::Type<AircraftBindings>) {
    return json::record("AircraftBindings", json::field("mesh_near", &AircraftBindings::mesh_near),
                        json::field("mesh_mid", &AircraftBindings::mesh_mid),
                        json::field("mesh_shadow", &AircraftBindings::mesh_shadow),
                        json::field("view_overlay_forward", &AircraftBindings::view_overlay_forward),
                        json::field("view_overlay_left", &AircraftBindings::view_overlay_left),
                        json::field("view_overlay_right", &AircraftBindings::view_overlay_right),
                        json::field("view_overlay_rear_down", &AircraftBindings::view_overlay_rear_down));
}

// Holds its bindings by value, so a copy of the profile shares nothing with the original.
struct AircraftProfile {
    std::string aircraft_id;
    AircraftBindings bindings;
    std::optional<std::string> notes;
    friend bool operator==(const AircraftProfile&, const AircraftProfile&) = default;
};
// The bindings form a nested record under their own key, described by the overload for
// AircraftBindings; they are not merged into this one.
constexpr auto describe(json::Type<AircraftProfile>) {
    return json::record("AircraftProfile", json::field("aircraft_id", &AircraftProfile::aircraft_id),
                        json::field("bindings", &AircraftProfile::bindings),
                        json::field("notes", &AircraftProfile::notes, json::defaulted));
}

// The profiles grouped by use. The ui, world and audio lists share one element type, so only the
// list a binding stands in tells its use; aircraft have a type of their own for the named slots.
struct BundleProfiles {
    std::vector<AircraftProfile> aircraft;
    std::vector<ProfileBinding> ui;
    std::vector<ProfileBinding> world;
    std::vector<ProfileBinding> audio;
    friend bool operator==(const BundleProfiles&, const BundleProfiles&) = default;
};
// Every list is marked json::defaulted, as is the profiles field of the manifest that holds this
// record.
constexpr auto describe(json::Type<BundleProfiles>) {
    return json::record("BundleProfiles", json::field("aircraft", &BundleProfiles::aircraft, json::defaulted),
                        json::field("ui", &BundleProfiles::ui, json::defaulted),
                        json::field("world", &BundleProfiles::world, json::defaulted),
                        json::field("audio", &BundleProfiles::audio, json::defaulted));
}

// The root record, which load_manifest returns by value. The caller owns it, and pointers from
// find_asset point into its assets vector.
struct AssetBundleManifest {
    std::string schema_version;
    std::string bundle_id;
    std::string bundle_version;
    std::string generated_at_utc;
    std::string asset_root;
    // A list of strings here, whereas notes in the other records is a single optional string.
    std::vector<std::string> notes;
    std::vector<AssetEntry> assets;
    BundleProfiles profiles;

    static std::size_t field_index_for_key(std::string_view key) {
        return zorv_assets::field_index_for_key<AssetBundleManifest>(key);
    }
    friend bool operator==(const AssetBundleManifest&, const AssetBundleManifest&) = default;
};
// Only notes and profiles are marked json::defaulted. The assets list is not, so it is described
// differently from the lists inside BundleProfiles.
constexpr auto describe(json::Type<AssetBundleManifest>) {
    return json::record(
        "AssetBundleManifest", json::field("schema_version", &AssetBundleManifest::schema_version),
        json::field("bundle_id", &AssetBundleManifest::bundle_id),
        json::field("bundle_version", &AssetBundleManifest::bundle_version),
        json::field("generated_at_utc", &AssetBundleManifest::generated_at_utc),
        json::field("asset_root", &AssetBundleManifest::asset_root),
        json::field("notes", &AssetBundleManifest::notes, json::defaulted),
        json::field("assets", &AssetBundleManifest::assets),
        json::field("profiles", &AssetBundleManifest::profiles, json::defaulted));
}

// Tells which step of load_manifest failed. The steps run in the order of the alternatives, so a
// Parse error implies that the layout check and the read succeeded.
class ManifestLoadError {
public:
    // Keeps the locator's error whole, and message() passes its text on without a prefix.
    struct Locator {
        BundleLocatorError error;
    };
    // The path is carried along for the message text; the reason is the error text returned by the
    // locator's read.
    struct Read {
        std::filesystem::path manifest_path;
        std::string message;
    };
    // Has the same members as Read but is a type of its own, which lets the visitor choose the
    // other wording. Only the text of the decoding error is kept.
    struct Parse {
        std::filesystem::path manifest_path;
        std::string message;
    };
    using Variant = std::variant<Locator, Read, Parse>;

    // Not explicit, so a Variant converts implicitly. A Locator, Read or Parse can be passed
    // straight to the constructor and becomes a Variant on the way.
    ManifestLoadError(Variant v) : value(std::move(v)) {}

    // The locator's own text, "failed to read asset bundle manifest at {}: {}"
    // or "failed to parse asset bundle manifest at {}: {}".
    std::string message() const;

    // Public, so a caller can branch on the failed step with std::visit or std::get_if instead of
    // searching the message text.
    Variant value;
};

// Layout check, then "manifest.json" read as text and decoded. Read anew on
// every call.
std::expected<AssetBundleManifest, ManifestLoadError> load_manifest(const AssetBundleLocator& locator);

// The first asset whose id equals `asset_id`, or null.
const AssetEntry* find_asset(const AssetBundleManifest& manifest, std::string_view asset_id);
// The first declared file of `asset` with exactly this role, or null.
const AssetFileEntry* find_file_with_role(const AssetEntry& asset, std::string_view role);

}  // namespace zorv_assets
