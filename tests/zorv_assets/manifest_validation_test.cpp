// Schema and semantic validation of a bundle, the release rules and the
// payload hash.
#include <gtest/gtest.h>

#include "tests/zorv_assets/bundle_builder.hpp"
#include "zorv_assets/manifest_validation.hpp"
#include "zorv_assets/release_provenance.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zorv_assets;
using zorv_assets_test::AssetSpec;
using zorv_assets_test::BundleBuilder;
using zorv_assets_test::FileSpec;
using zorv_assets_test::TempDir;

// Writes small bundles to disk and checks the stages that judge them: the schema, the semantic
// rules, the release rules and the payload hash, where a failure in one stage keeps the next from
// running. The fixture owns a scratch folder and one builder; a test declares files, assets and
// profiles, calls write() and then validates. Most messages are compared whole, with the errors
// joined by "; ", so their order is tested along with their wording. An aircraft has seven binding
// slots, which this helper fills with one id.
const std::vector<std::string> seven(const std::string& id) { return std::vector<std::string>(7, id); }

class Validation : public ::testing::Test {
protected:
    // The folder must be declared before the builder, which is constructed from it; members are
    // built in declaration order.
    TempDir dir;
    BundleBuilder bundle{dir};
    // The scratch path differs from run to run, so the expected text is put together here. It ends
    // in ": " and the joined errors follow directly.
    std::string prefix() const {
        return "asset bundle manifest at " + (bundle.root() / "manifest.json").string() + " failed semantic validation: ";
    }
    // Folds success and failure into one string, so a test needs a single comparison and a wrong
    // outcome shows its message.
    std::string semantic_error() const {
        auto r = validate_manifest_semantics(bundle.locator());
        return r ? std::string("<passed>") : r.error().message();
    }
};

TEST_F(Validation, TheSchemaFileIsFoundInTheSourceTree) {
    EXPECT_TRUE(fs::is_regular_file(manifest_schema_path())) << manifest_schema_path();
    // The path keeps its ".." parts: it is joined and not normalised, and the file system resolves
    // them in the check above.
    EXPECT_TRUE(manifest_schema_path().string().ends_with("/../../schemas/runtime_asset_bundle_manifest.schema.json"));
}

TEST_F(Validation, AValidBundlePasses) {
    auto mesh = bundle.checked_file("mesh_obj", "meshes/hull.obj", "v 0 0 0\n");
    // The one asset serves the seven aircraft slots and the world profile, so sharing an id
    // between references is allowed.
    bundle.asset({"aircraft/hull", {mesh}}).aircraft("aircraft/type_a", seven("aircraft/hull"))
        .profile("world", "world/canonical", {"aircraft/hull"}).write();
    EXPECT_EQ(semantic_error(), "<passed>");
}

TEST_F(Validation, AnEscapingPathIsReportedAndNotRead) {
    // The file exists beside the bundle folder, and the checksum declared for it is not that of
    // its text. Reading it would add a mismatch error, so the single error below shows that the
    // path is rejected first.
    dir.write("outside.bin", "not what was declared");
    bundle.asset({"A", {{"blob", "../outside.bin", "bin", std::string(64, '0')}}}).write();
    EXPECT_EQ(semantic_error(),
              prefix() + "asset A file path must stay within the bundle root: ../outside.bin (path escapes bundle root)");
}

TEST_F(Validation, ASymbolicLinkOutOfTheBundleIsReportedLikeAnEscapingPath) {
    std::string content = "outside";
    dir.write("outside.bin", content);
    fs::create_directories(bundle.root() / "data");
    // Content and checksum agree and the path has no "..", which leaves the link's target as the
    // sole reason to fail. The check therefore has to resolve links.
    fs::create_symlink(dir.path() / "outside.bin", bundle.root() / "data/link.bin");
    bundle.asset({"A", {{"blob", "data/link.bin", "bin", sha256_hex(content)}}}).write();
    EXPECT_EQ(semantic_error(),
              prefix() + "asset A file path must stay within the bundle root: data/link.bin (path escapes bundle root)");
}

TEST_F(Validation, MissingFilesAndFoldersGiveOneMessageEach) {
    fs::create_directories(bundle.root() / "folder");
    // A folder is treated like a missing file. The missing file declares a checksum too, but no
    // mismatch is added for it.
    bundle.asset({"A", {{"blob", "missing.bin", "bin", std::string(64, 'a')}, {"blob", "folder", "bin", {}}}}).write();
    EXPECT_EQ(semantic_error(), prefix() + "asset A declared file does not exist or is not a file: missing.bin; " +
                                    "asset A declared file does not exist or is not a file: folder");
}

TEST_F(Validation, ChecksumsAreComparedAsWrittenAndFileRulesComeFirst) {
    std::string content = "abc";
    std::string actual = sha256_hex(content);
    std::string upper = actual;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    bundle.file("a.bin", content);
    // The upper-case digest names the same bytes but differs as text, so it counts as a mismatch.
    // The aircraft has one bad slot, the second, and its error follows the file error.
    bundle.asset({"A", {{"blob", "a.bin", "bin", upper}}})
        .aircraft("aircraft/type_a", {"A", "missing_mid", "A", "A", "A", "A", "A"})
        .write();
    EXPECT_EQ(semantic_error(), prefix() + "asset A sha256 mismatch for a.bin: expected " + upper + ", got " + actual +
                                    "; profile asset reference in aircraft profile aircraft/type_a binding mesh_mid "
                                    "points to missing asset_id missing_mid");
}

TEST_F(Validation, ProfileReferencesAreCheckedByGroupInOrder) {
    // The world profile is added first, yet ui is reported first: the order is that of the groups.
    // The id listed twice is reported twice.
    bundle.profile("world", "world/canonical", {"gone", "gone"}).profile("ui", "ui/hud", {"nope"}).write();
    EXPECT_EQ(semantic_error(), prefix() +
                                    "profile asset reference in ui profile ui/hud points to missing asset_id nope; "
                                    "profile asset reference in world profile world/canonical points to missing asset_id gone; "
                                    "profile asset reference in world profile world/canonical points to missing asset_id gone");
}

TEST_F(Validation, EmptyAssetListReportsEveryAircraftSlot) {
    // With no assets declared, none of the slots can resolve. Each slot is searched for
    // separately, which leaves the order open here.
    bundle.aircraft("aircraft/type_a", seven("x")).write();
    std::string error = semantic_error();
    for (const char* slot : {"mesh_near", "mesh_mid", "mesh_shadow", "view_overlay_forward", "view_overlay_left",
                             "view_overlay_right", "view_overlay_rear_down"})
        EXPECT_NE(error.find(std::string("binding ") + slot + " points to missing asset_id x"), std::string::npos) << slot;
}

TEST_F(Validation, SchemaFailuresStopBeforeTheSemanticRules) {
    // The file path "../x" would also break a semantic rule. Its absence from the message shows
    // that those rules did not run. Each schema error starts with the JSON pointer of the value at
    // fault.
    dir.write("bundle/manifest.json", R"({"schema_version":"1","bundle_id":"b","bundle_version":"v",
        "generated_at_utc":"t","asset_root":"r","assets":[{"asset_id":"a","category":"c","kind":"k","status":"s",
        "files":[{"role":"r","path":"../x","format":"f","sha256":"short"}]}],"profiles":{"world":[{"profile_id":"w"}]}})");
    auto r = validate_manifest_semantics(bundle.locator());
    ASSERT_FALSE(r.has_value());
    ASSERT_TRUE(std::holds_alternative<ManifestSemanticError::Schema>(r.error().value));
    EXPECT_EQ(r.error().message(), "asset bundle manifest at " + (bundle.root() / "manifest.json").string() +
                                       " failed schema validation: /assets/0/files/0/sha256: value matches no schema "
                                       "of anyOf; /profiles/world/0: missing required property \"asset_ids\"");
}

TEST_F(Validation, SchemaStageFailuresNameTheirFiles) {
    // The manifest is valid here, so the next two failures come from the schema file alone: first
    // absent, then readable JSON with a bad keyword value.
    bundle.write();
    auto missing_schema = validate_manifest_semantics_with(bundle.locator(), dir.path() / "none.schema.json");
    ASSERT_FALSE(missing_schema.has_value());
    EXPECT_EQ(missing_schema.error().message(),
              "failed to read manifest schema at " + (dir.path() / "none.schema.json").string() +
                  ": No such file or directory");

    dir.write("bad.schema.json", R"({"maxItems": -3})");
    auto invalid = validate_manifest_schema_with(bundle.locator(), dir.path() / "bad.schema.json");
    ASSERT_FALSE(invalid.has_value());
    EXPECT_EQ(invalid.error().message(), "invalid manifest schema at " + (dir.path() / "bad.schema.json").string() +
                                             ": maxItems must be a non-negative integer");

    // Overwrites the good manifest, so it has to come after the checks that need one. Only the
    // start is compared, as the parser's own text follows.
    dir.write("bundle/manifest.json", "{");
    auto parse = validate_manifest_schema(bundle.locator());
    ASSERT_FALSE(parse.has_value());
    EXPECT_TRUE(parse.error().message().starts_with("failed to parse asset bundle manifest json at "));
}

TEST(PublicTextLint, ReportsEveryMarkerInOrder) {
    struct Case {
        const char* text;
        std::vector<std::string> markers;
    };
    // Matching ignores ASCII case and works on parts of words. Markers come out in the order of
    // the marker list and not of the text: "secret extract" gives extract first. The accented É is
    // not taken for an e.
    const Case cases[] = {
        {"Token refresh fixed", {"token"}},
        {"dump-2", {"dump"}},
        {"secret extract", {"extract", "secret"}},
        {"/Users/pilot/Private/Tmp", {"/users/", "private/tmp"}},
        {"clean text", {}},
        {"SÉCRET", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> errors;
        collect_public_text_errors("asset notes", c.text, errors);
        // The sizes must agree before the loop, which uses the index of an error to look up its
        // marker.
        ASSERT_EQ(errors.size(), c.markers.size()) << c.text;
        for (std::size_t i = 0; i < errors.size(); ++i)
            EXPECT_EQ(errors[i], "asset notes contains blocked clean-room/public-release marker " + c.markers[i]);
    }
}

// Adds nothing to the fixture; it gives the release tests a suite name of their own.
class Release : public Validation {};

TEST_F(Release, ProvenanceCollectsEveryRule) {
    bundle.file("a.bin", "a");
    bundle.notes({"built from a dump"}).bundle_version("dump-2");
    // Asset A breaks three release rules at once: its status, its notes and a file without a
    // checksum. The same file passes the semantic rules, where the checksum is optional.
    AssetSpec a{"A", {{"blob", "a.bin", "bin", {}}}, "unresolved"};
    a.notes = "Token refresh fixed";
    // Asset B's capitalised "Unresolved" gives no error below, so the status is compared with its
    // case.
    bundle.asset(a).asset({"B", {}, "Unresolved"}).write();
    auto r = validate_release_bundle_provenance(bundle.locator());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(),
              prefix() + "notes contains blocked clean-room/public-release marker dump; "
                         "bundle_version contains blocked clean-room/public-release marker dump; "
                         "asset A must not be unresolved for release packaging; "
                         "asset notes contains blocked clean-room/public-release marker token; "
                         "asset A file a.bin must declare sha256 for release packaging");
    // The payload hash never starts.
    auto hash = compute_bundle_payload_sha256_hex(bundle.locator());
    ASSERT_FALSE(hash.has_value());
    // The hash runs the release rules first and passes their error on unchanged.
    EXPECT_EQ(hash.error().message(), r.error().message());
}

TEST_F(Release, ABundleWithoutFilesHashesToTheDigestOfNothing) {
    // With no files there are no lines to digest, and the release rules have nothing to report, so
    // hashing goes ahead over zero bytes.
    bundle.write();
    auto hash = compute_bundle_payload_sha256_hex(bundle.locator());
    ASSERT_TRUE(hash.has_value()) << hash.error().message();
    EXPECT_EQ(*hash, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(Release, PayloadHashDigestsSortedLinesWhateverTheDeclarationOrder) {
    // Contents chosen so that the first file's checksum sorts after the second's.
    std::string first, second;
    // Tries x0, x1 and so on until the digest, compared as hex text, is greater than that of "y".
    // The line for a/y then comes first whether the lines are sorted by checksum or by path.
    for (int i = 0;; ++i) {
        first = "x" + std::to_string(i);
        if (sha256_hex(first) > sha256_hex(std::string("y"))) break;
    }
    second = "y";
    // This builder supplies just the two entries and is not written. The paths are relative to the
    // bundle, so the entries can be reused in both bundles below once the same contents are stored
    // there.
    auto f1 = bundle.checked_file("blob", "b/x", first);
    auto f2 = bundle.checked_file("blob", "a/y", second);
    auto forward = BundleBuilder(dir, "forward");
    forward.file("b/x", first);
    forward.file("a/y", second);
    forward.asset({"one", {f1}}).asset({"two", {f2}}).write();
    auto reverse = BundleBuilder(dir, "reverse");
    reverse.file("b/x", first);
    reverse.file("a/y", second);
    reverse.asset({"two", {f2}}).asset({"one", {f1}}).write();

    auto h1 = compute_bundle_payload_sha256_hex(forward.locator());
    auto h2 = compute_bundle_payload_sha256_hex(reverse.locator());
    ASSERT_TRUE(h1.has_value()) << h1.error().message();
    ASSERT_TRUE(h2.has_value()) << h2.error().message();
    EXPECT_EQ(*h1, *h2);
    // The digested text has one line per file: checksum, two spaces, path and a newline, the last
    // line included.
    EXPECT_EQ(*h1, sha256_hex(*f2.sha256 + "  a/y\n" + *f1.sha256 + "  b/x\n"));
}

}  // namespace
