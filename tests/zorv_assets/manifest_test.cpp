// The manifest records read by the record rules, and load_manifest's three
// failures.
#include <gtest/gtest.h>

#include "support/read_table.hpp"
#include "tests/zorv_assets/bundle_builder.hpp"
#include "zorv_assets/manifest.hpp"
#include "zorv_protocol/codec.hpp"

namespace {

using namespace zorv_assets;
using zorv_assets_test::BundleBuilder;
using zorv_assets_test::TempDir;

// Reads manifest records from JSON text, checking which shapes are accepted, what a missing key
// becomes and how an error is worded, then drives load_manifest over a real folder. The record
// tests work in memory, pairing a text with nullptr when it must read or with the start of its
// error. The loading test changes one bundle step by step, from no folder through bad bytes and a
// missing field to a good file, so its steps depend on their order. This text holds the six keys a
// manifest cannot do without, and both kinds of test use it.
constexpr const char* minimal =
    R"({"schema_version":"1","bundle_id":"b","bundle_version":"v","generated_at_utc":"t","asset_root":"r","assets":[]})";

TEST(ManifestRecords, MinimalManifestHasEmptyDefaults) {
    auto m = zorv_protocol::from_json<AssetBundleManifest>(minimal);
    ASSERT_TRUE(m.has_value()) << m.error().message();
    EXPECT_EQ(m->bundle_id, "b");
    EXPECT_TRUE(m->notes.empty());
    EXPECT_EQ(m->profiles, BundleProfiles{});
}

// Unknown keys stand at the root, in an asset, in a file entry and in the profiles. The first
// holds a nested array and object, so skipping it must consume the whole value before the known
// keys are read.
TEST(ManifestRecords, UnknownKeysAreIgnoredAtEveryLevel) {
    auto m = zorv_protocol::from_json<AssetBundleManifest>(
        R"({"x":[1,{"y":2}],"schema_version":"1","bundle_id":"b","bundle_version":"v","generated_at_utc":"t",
            "asset_root":"r","assets":[{"asset_id":"a","category":"c","kind":"k","status":"s","extra":null,
            "files":[{"role":"r","path":"p","format":"f","sha256":null,"size":3}]}],
            "profiles":{"aircraft":[],"misc":[]}})");
    ASSERT_TRUE(m.has_value()) << m.error().message();
    ASSERT_EQ(m->assets.size(), 1u);
    // An explicit null for the checksum reads as no checksum rather than as an error.
    EXPECT_FALSE(m->assets[0].files[0].sha256.has_value());
}

using zorv_test::check_records;

TEST(ManifestRecords, ShapesAndFailures) {
    // A record may also be an array in declaration order. Optional fields at the end may be left
    // out, so three values suffice, while two stop at format. A fifth value is left unread and
    // gives "trailing characters".
    check_records<AssetFileEntry>({
        {R"(["mesh_obj","a.obj","obj"])", nullptr},
        {R"(["mesh_obj","a.obj"])", "invalid length 2, expected struct AssetFileEntry with 4 elements"},
        {R"(["mesh_obj","a.obj","obj","00",1])", "trailing characters"},
        {R"({"role":"r","path":"p"})", "missing field `format`"},
        {"null", "invalid type: null, expected struct AssetFileEntry"},
    });
    // The four-element array fails with length 6, not 4: positions 4 and 5 are optional and pass
    // as absent, and files at position 6 is the first required field without a value.
    check_records<AssetEntry>({
        {R"({"asset_id":"a","category":"c","kind":"k","status":"s","files":[]})", nullptr},
        {R"({"asset_id":"a","category":"c","kind":"k","status":"s"})", "missing field `files`"},
        {R"(["a","c","k","s"])", "invalid length 6, expected struct AssetEntry with 11 elements"},
        {R"(["a","c","k","s",null,null,[]])", nullptr},
    });
    check_records<AircraftBindings>({
        {R"({"mesh_near":"a","mesh_mid":"b","mesh_shadow":"c","view_overlay_forward":"d","view_overlay_left":"e",
             "view_overlay_right":"f"})",
         "missing field `view_overlay_rear_down`"},
    });
    // Leaving profiles out is fine, but null is not taken for an empty record. A repeated key
    // fails even when both values are equal.
    check_records<AssetBundleManifest>({
        {R"({"schema_version":"1","bundle_id":"b","bundle_version":"v","generated_at_utc":"t","asset_root":"r"})",
         "missing field `assets`"},
        {R"({"schema_version":"1","bundle_id":"b","bundle_version":"v","generated_at_utc":"t","asset_root":"r",
             "assets":[],"profiles":null})",
         "invalid type: null, expected struct BundleProfiles"},
        {R"({"schema_version":"1","bundle_id":"b","bundle_version":"v","generated_at_utc":"t","asset_root":"r",
             "assets":[],"assets":[]})",
         "duplicate field `assets`"},
    });
}

// The index is the position of the field in the record, and the number of fields stands for "no
// such key": 8 for the manifest, 7 for the bindings. Matching is case-sensitive.
TEST(ManifestRecords, KeyMatchersFollowDeclarationOrder) {
    EXPECT_EQ(AssetBundleManifest::field_index_for_key("schema_version"), 0u);
    EXPECT_EQ(AssetBundleManifest::field_index_for_key("profiles"), 7u);
    EXPECT_EQ(AssetBundleManifest::field_index_for_key("Profiles"), 8u);
    EXPECT_EQ(AssetEntry::field_index_for_key("notes"), 10u);
    EXPECT_EQ(AircraftBindings::field_index_for_key("view_overlay_rear_down"), 6u);
    EXPECT_EQ(AircraftBindings::field_index_for_key(""), 7u);
}

TEST(LoadManifest, ReportsLayoutReadAndParseFailures) {
    TempDir dir;
    BundleBuilder bundle(dir);
    auto root = bundle.root().string();

    // Nothing has been written yet, so the root folder is absent. This must precede the first
    // dir.write, which creates the folder.
    auto missing = load_manifest(bundle.locator());
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "asset bundle root does not exist: " + root);

    // The byte 0xFF cannot occur in UTF-8. The file opens, yet the failure counts as Read and not
    // as a parse error.
    dir.write("bundle/manifest.json", std::string("{\xff}", 3));
    auto not_utf8 = load_manifest(bundle.locator());
    ASSERT_FALSE(not_utf8.has_value());
    EXPECT_TRUE(std::holds_alternative<ManifestLoadError::Read>(not_utf8.error().value));
    EXPECT_TRUE(not_utf8.error().message().starts_with("failed to read asset bundle manifest at " + root +
                                                       "/manifest.json: "));

    dir.write("bundle/manifest.json",
              R"({"schema_version":"1","bundle_id":"b","bundle_version":"v","asset_root":"r","assets":[]})");
    auto parse = load_manifest(bundle.locator());
    ASSERT_FALSE(parse.has_value());
    EXPECT_TRUE(parse.error().message().starts_with("failed to parse asset bundle manifest at " + root +
                                                    "/manifest.json: missing field `generated_at_utc`"))
        << parse.error().message();

    dir.write("bundle/manifest.json", minimal);
    EXPECT_TRUE(load_manifest(bundle.locator()).has_value());
}

}  // namespace
