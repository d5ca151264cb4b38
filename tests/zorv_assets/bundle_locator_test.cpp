// Bundle selection, declared-path normalisation, reading through the locator
// (folder and embedded table) and the layout check.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/temp_dir.hpp"
#include "zorv_assets/bundle_locator.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zorv_assets;
using zorv_client::testing::TempDir;

// Checks three layers in turn: cleaning a declared path as pure text, reading through a locator
// backed by a folder or an in-memory table, and choosing the bundle root from arguments,
// environment and packaged folder. Failures are mostly compared by their exact text, so rewording
// a message breaks these tests. Folder tests get a fresh TempDir each, with the bundle root one
// level below it so that files can also lie outside the root. The tests that change the
// environment or the working directory touch state of the whole process and put it back.
struct NormalizeCase {
    const char* declared;
    const char* normalized;  // nullptr: fails
    const char* error;
};

TEST(NormalizeDeclaredPath, FollowsTheComponentRules) {
    // Backslashes count as separators, and ".." removes the component before it. In a/../../x the
    // first ".." uses up "a" and the second has nothing left to remove, which is an escape; a/..
    // removes everything and so counts as empty.
    const NormalizeCase cases[] = {
        {"./textures/../meshes//hull.obj", "meshes/hull.obj", nullptr},
        {"meshes/./hull.obj", "meshes/hull.obj", nullptr},
        {"meshes//hull.obj/", "meshes/hull.obj", nullptr},
        {"a\\b", "a/b", nullptr},
        {"a\\..\\b", "b", nullptr},
        {"a/../x", "x", nullptr},
        {"../x", nullptr, "path escapes bundle root"},
        {"..\\x", nullptr, "path escapes bundle root"},
        {"a/../../x", nullptr, "path escapes bundle root"},
        {"/etc/hosts", nullptr, "absolute paths are not allowed"},
        {"\\x", nullptr, "absolute paths are not allowed"},
        {"", nullptr, "path must not be empty"},
        {"./", nullptr, "path must not be empty"},
        {".", nullptr, "path must not be empty"},
        {"a/..", nullptr, "path must not be empty"},
    };
    for (const auto& c : cases) {
        auto result = normalize_declared_path(c.declared);
        if (c.normalized) {
            // The message after << is evaluated only when the assertion fails, which is when there
            // is an error to read.
            ASSERT_TRUE(result.has_value()) << c.declared << ": " << result.error();
            EXPECT_EQ(*result, c.normalized) << c.declared;
        } else {
            ASSERT_FALSE(result.has_value()) << c.declared;
            EXPECT_EQ(result.error(), c.error) << c.declared;
        }
    }
}

// The root folder is not created here. TempDir::write makes it as a side effect of writing below
// it, and the layout test depends on starting without it.
class LocatorFolder : public ::testing::Test {
protected:
    TempDir dir;
    fs::path root() const { return dir.path() / "bundle"; }
    AssetBundleLocator locator() const { return AssetBundleLocator(root()); }
};

TEST_F(LocatorFolder, ReadsDeclaredFilesBelowTheRoot) {
    dir.write("bundle/x", "hello");
    dir.write("bundle/meshes/hull.obj", "v 1 2 3\n");
    auto loc = locator();
    // No folder named "a" exists, so this works only if ".." is resolved in the text before the
    // system sees the path; the same goes for "textures" below.
    EXPECT_EQ(*loc.read_declared_file_to_string("a/../x"), "hello");
    EXPECT_EQ(*loc.read_declared_file_to_string("./textures/../meshes//hull.obj"), "v 1 2 3\n");
    EXPECT_TRUE(loc.has_declared_file("x"));
    EXPECT_FALSE(loc.has_declared_file("missing.bin"));
    EXPECT_EQ(loc.read_declared_file("../x").error(), "path escapes bundle root");
    EXPECT_EQ(loc.read_declared_file("/etc/hosts").error(), "absolute paths are not allowed");
}

TEST_F(LocatorFolder, ReportsTheSystemErrorForMissingFilesAndFolders) {
    dir.write("bundle/manifest.json", "{}");
    fs::create_directories(root() / "folder");
    auto loc = locator();
    // This and the next text are the system's own wording for the error, not the locator's.
    EXPECT_EQ(loc.read_declared_file("missing.bin").error(), "No such file or directory");
    EXPECT_EQ(loc.read_declared_file("folder").error(), "Is a directory");
    // The folder exists, yet it does not count as a declared file.
    EXPECT_FALSE(loc.has_declared_file("folder"));
}

TEST_F(LocatorFolder, OnlyRegularFilesAreReadAndNoneIsWaitedFor) {
    dir.write("bundle/x", "hello");
    fs::create_directories(root() / "folder");
    // Opening a FIFO for reading normally blocks until a writer comes, so a reader that skipped
    // the file type check would hang this test instead of failing it.
    ASSERT_EQ(::mkfifo((root() / "fifo").c_str(), 0600), 0);
    // The device never reaches an end of file, so reading it whole would not finish.
    fs::create_symlink("/dev/zero", root() / "zero");
    auto loc = locator();
    EXPECT_EQ(loc.declared_file_size("x"), 5u);
    struct Case {
        const char* path;
        const char* error;
    } cases[] = {
        {"fifo", "not a regular file"},
        {"folder", "Is a directory"},
        {"missing", "No such file or directory"},
        {"../x", "path escapes bundle root"},
    };
    // Reading and asking for the size must agree on the error, and the existence check must be
    // false for the same paths.
    for (const auto& c : cases) {
        EXPECT_EQ(loc.read_declared_file(c.path).error(), c.error) << c.path;
        EXPECT_EQ(loc.declared_file_size(c.path).error(), c.error) << c.path;
        EXPECT_FALSE(loc.has_declared_file(c.path)) << c.path;
    }
    // A link to a device outside the root is refused as an escape.
    EXPECT_EQ(loc.read_declared_file("zero").error(), "path escapes bundle root");

    // The table replaces the folder completely: "x" is on the disk under this same root, yet it is
    // reported as missing because the table lacks it.
    AssetBundleLocator embedded(root(), std::vector<EmbeddedFile>{{"a/b.bin", {1, 2, 3}}});
    EXPECT_EQ(embedded.declared_file_size("a/./b.bin"), 3u);
    EXPECT_EQ(embedded.declared_file_size("x").error(), "embedded file is missing");
}

TEST_F(LocatorFolder, InvalidUtf8ReadsAsBytesButNotAsText) {
    // The explicit length keeps three bytes: "o" at offset 0, "k" at 1 and 0xff at 2. The last can
    // never occur in UTF-8, hence the offset 2 expected in the error below.
    dir.write("bundle/bad.txt", std::string("ok\xff", 3));
    auto loc = locator();
    auto bytes = loc.read_declared_file("bad.txt");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), 3u);
    auto text = loc.read_declared_file_to_string("bad.txt");
    ASSERT_FALSE(text.has_value());
    EXPECT_NE(text.error().find("byte offset 2"), std::string::npos) << text.error();
}

TEST_F(LocatorFolder, RefusesSymbolicLinksThatLeaveTheRoot) {
    dir.write("secret.txt", "outside");
    dir.write("bundle/inside.txt", "inside");
    fs::create_directories(root() / "meshes");
    fs::create_symlink(dir.path() / "secret.txt", root() / "meshes/link.obj");
    // This link leads to the root's parent, so up/secret.txt leaves the root without any "..".
    // Cleaning the text cannot catch that; the links have to be resolved.
    fs::create_directory_symlink(dir.path(), root() / "up");
    // A link whose target stays inside the root is accepted, which shows that the refusal depends
    // on where a link lands and not on its being a link.
    fs::create_symlink(root() / "inside.txt", root() / "meshes/inner_link.txt");
    auto loc = locator();
    EXPECT_EQ(loc.read_declared_file("meshes/link.obj").error(), "path escapes bundle root");
    EXPECT_EQ(loc.read_declared_file("up/secret.txt").error(), "path escapes bundle root");
    EXPECT_FALSE(loc.has_declared_file("meshes/link.obj"));
    EXPECT_EQ(*loc.read_declared_file_to_string("meshes/inner_link.txt"), "inside");
}

TEST_F(LocatorFolder, FollowsARootThatIsItselfALink) {
    dir.write("real/data.bin", "x");
    // The data really lies in "real", so a containment check that resolved the file's links but
    // not the root's would take this file for an escape.
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "bundle");
    EXPECT_EQ(*locator().read_declared_file_to_string("data.bin"), "x");
}

TEST_F(LocatorFolder, LayoutCheckNamesTheMissingRootThenTheMissingManifest) {
    // One locator serves all the steps below, so the check has to look at the disk anew on each
    // call.
    auto loc = locator();
    auto missing_root = loc.ensure_layout_exists();
    ASSERT_FALSE(missing_root.has_value());
    EXPECT_EQ(missing_root.error(), BundleLocatorError(BundleLocatorError::MissingRoot{root()}));

    fs::create_directories(root());
    auto missing_manifest = loc.ensure_layout_exists();
    ASSERT_FALSE(missing_manifest.has_value());
    EXPECT_EQ(missing_manifest.error().message(),
              "asset bundle manifest does not exist: " + (root() / "manifest.json").string());

    // Only existence counts: a folder named manifest.json passes.
    fs::create_directories(root() / "manifest.json");
    EXPECT_TRUE(loc.ensure_layout_exists().has_value());
}

TEST(LocatorLayout, MissingDefaultRootIsNamedAsWritten) {
    TempDir dir;
    auto previous = fs::current_path();
    // Moving into an empty folder ensures that the relative default root does not exist, wherever
    // the tests are started.
    fs::current_path(dir.path());
    auto result = AssetBundleLocator(fs::path("./bundles/runtime")).ensure_layout_exists();
    // Goes back before the assertions, because a failed ASSERT leaves the function and the process
    // would stay in a folder that is then deleted.
    fs::current_path(previous);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), "asset bundle root does not exist: ./bundles/runtime");
}

TEST(LocatorEmbedded, ReadsOnlyFromTheTable) {
    // An empty table is still a table: the locator does not fall back to the disk. The root need
    // not exist either, so the layout check complains of the manifest and not of the root.
    AssetBundleLocator empty(fs::path("/nowhere"), std::vector<EmbeddedFile>{});
    EXPECT_EQ(empty.read_declared_file("manifest.json").error(), "embedded file is missing");
    auto layout = empty.ensure_layout_exists();
    ASSERT_FALSE(layout.has_value());
    EXPECT_EQ(layout.error().message(), "asset bundle manifest does not exist: /nowhere/manifest.json");

    AssetBundleLocator table(fs::path("/nowhere"),
                             std::vector<EmbeddedFile>{{"manifest.json", {'{', '}'}}, {"meshes/hull.obj", {'v'}}});
    EXPECT_TRUE(table.ensure_layout_exists().has_value());
    EXPECT_EQ(*table.read_declared_file_to_string("./meshes//hull.obj"), "v");
    EXPECT_EQ(table.read_declared_file("../hull.obj").error(), "path escapes bundle root");
    // A display path is the root joined with the path as declared, ".." included; it is meant for
    // messages, unlike the cleaned path used for lookup.
    EXPECT_EQ(table.display_path("meshes/../x").string(), "/nowhere/meshes/../x");
}

TEST(LocatorErrors, Messages) {
    EXPECT_EQ(BundleLocatorError(BundleLocatorError::MissingBundleRootValue{}).message(),
              "--bundle-root requires a following path argument");
    EXPECT_EQ(BundleLocatorError(BundleLocatorError::UnexpectedArgument{"--verbose"}).message(),
              "unexpected argument: --verbose");
    EXPECT_EQ(BundleLocatorError(BundleLocatorError::MissingBundleRoot{"./bundles/runtime"}).message(),
              "asset bundle root does not exist: ./bundles/runtime");
    EXPECT_EQ(bundle_source_name(BundleSource::command_line), "command_line");
    EXPECT_EQ(bundle_source_name(BundleSource::repo_placeholder), "repo_placeholder");
}

// Keeps ZORV_ASSET_BUNDLE_ROOT as the test wants it and restores it after.
class BundleRootEnv : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied into a string before the variable is removed, since the pointer from
        // getenv may not survive that.
        if (const char* v = std::getenv("ZORV_ASSET_BUNDLE_ROOT")) saved_ = v;
        ::unsetenv("ZORV_ASSET_BUNDLE_ROOT");
    }
    void TearDown() override {
        if (saved_) ::setenv("ZORV_ASSET_BUNDLE_ROOT", saved_->c_str(), 1);
        else ::unsetenv("ZORV_ASSET_BUNDLE_ROOT");
    }
    // None means the variable was unset, which TearDown restores differently from a variable set
    // to an empty value.
    std::optional<std::string> saved_;
};

struct SelectCase {
    std::vector<std::string> args;
    std::optional<std::string> env;
    std::optional<fs::path> packaged;
    // Expected outcome: root and source, "none" for no selection, or an error text.
    std::optional<std::string> root;
    // Not compared in the rows that expect an error, so those leave it value-initialised.
    BundleSource source = BundleSource::local_default;
    std::optional<std::string> error;
};

TEST_F(BundleRootEnv, SelectBundleFollowsTheLookupOrder) {
    // The command line beats the environment, which beats the packaged folder, which beats the
    // local default. The last --bundle-root wins, and the word after it is taken as its value even
    // when it looks like a flag, as --help does here. An empty environment value still counts as
    // set, and spaces are kept.
    const SelectCase cases[] = {
        {{"client"}, {}, {}, "./bundles/runtime", BundleSource::local_default, {}},
        {{}, {}, {}, "./bundles/runtime", BundleSource::local_default, {}},
        {{"client", "--bundle-root", "a", "--bundle-root", "b"}, "env", {}, "b", BundleSource::command_line, {}},
        {{"client", "--bundle-root", "--help"}, {}, {}, "--help", BundleSource::command_line, {}},
        {{"client"}, "", {}, "", BundleSource::environment, {}},
        {{"client"}, " spaced ", fs::path("/pkg"), " spaced ", BundleSource::environment, {}},
        {{"client"}, {}, fs::path("/pkg/bundles/release_candidate_09"), "/pkg/bundles/release_candidate_09",
         BundleSource::packaged, {}},
        {{"client", "--bundle-root"}, {}, {}, {}, {}, "--bundle-root requires a following path argument"},
        {{"client", "--verbose"}, {}, {}, {}, {}, "unexpected argument: --verbose"},
    };
    for (const auto& c : cases) {
        auto result = select_bundle_with_packaged(c.args, c.env, c.packaged);
        if (c.error) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().message(), *c.error);
            continue;
        }
        ASSERT_TRUE(result.has_value()) << result.error().message();
        // Two levels: the outer result says whether the arguments were valid, the inner one
        // whether a bundle was selected.
        ASSERT_TRUE(result->has_value());
        EXPECT_EQ((*result)->locator.root().string(), *c.root);
        EXPECT_EQ((*result)->source, c.source);
        EXPECT_FALSE((*result)->locator.embedded_files().has_value());
    }
}

TEST_F(BundleRootEnv, HelpAndVersionFlagsGiveNoSelection) {
    for (const char* flag : {"-h", "-V", "--help", "--version"}) {
        // The flag wins although a usable --bundle-root and an environment value are both given,
        // and the outcome is a success without a selection, not an error.
        auto result = select_bundle_with_packaged({"client", "--bundle-root", "x", flag}, "env", {});
        ASSERT_TRUE(result.has_value()) << flag;
        EXPECT_FALSE(result->has_value()) << flag;
    }
    // A flag stops the walk before a later bad argument is seen.
    auto stopped = select_bundle_with_packaged({"client", "--help", "--bogus"}, {}, {});
    ASSERT_TRUE(stopped.has_value());
    EXPECT_FALSE(stopped->has_value());
}

TEST_F(BundleRootEnv, SelectBundleWithoutPackagedBundleFallsToTheLocalDefault) {
    auto result = select_bundle({"client"}, std::nullopt);
    ASSERT_TRUE(result.has_value() && result->has_value());
    EXPECT_EQ((*result)->locator.root().string(), "./bundles/runtime");
    EXPECT_EQ((*result)->source, BundleSource::local_default);
    // The leading "./" survives because the manifest name is joined to the root as it stands.
    EXPECT_EQ((*result)->manifest_path().string(), "./bundles/runtime/manifest.json");
}

TEST_F(BundleRootEnv, DefaultDevRootReadsTheVariable) {
    EXPECT_EQ(default_dev_bundle_root().string(), "./bundles/runtime");
    ::setenv("ZORV_ASSET_BUNDLE_ROOT", "", 1);
    // Set but empty gives an empty path and not the default; a value that is not UTF-8, further
    // down, is treated as if the variable were unset.
    EXPECT_EQ(default_dev_bundle_root().string(), "");
    ::setenv("ZORV_ASSET_BUNDLE_ROOT", "/data/bundle", 1);
    EXPECT_EQ(default_dev_bundle_root().string(), "/data/bundle");
    ::setenv("ZORV_ASSET_BUNDLE_ROOT", "bad\xff", 1);
    EXPECT_EQ(default_dev_bundle_root().string(), "./bundles/runtime");
}

TEST(PackagedBundleRoot, NeedsARegularManifestBesideTheExecutable) {
    TempDir dir;
    // The executable itself is never created; its path just says where to look.
    fs::path exe = dir.path() / "MacOS" / "client";
    fs::path packaged = dir.path() / "MacOS" / "bundles" / "release_candidate_09";
    EXPECT_FALSE(packaged_bundle_root_from_exe(exe).has_value());

    fs::create_directories(packaged / "manifest.json");
    EXPECT_FALSE(packaged_bundle_root_from_exe(exe).has_value()) << "a folder is not a manifest";

    // The folder has to go first, as a link cannot be created over an existing name.
    fs::remove(packaged / "manifest.json");
    dir.write("real_manifest.json", "{}");
    // The link's target lies outside the packaged folder and is still accepted, unlike a link read
    // through a locator.
    fs::create_symlink(dir.path() / "real_manifest.json", packaged / "manifest.json");
    auto found = packaged_bundle_root_from_exe(exe);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, packaged);

    // The root directory is its own parent and an empty path has an empty one; both must give
    // nothing.
    EXPECT_FALSE(packaged_bundle_root_from_exe(fs::path("/")).has_value());
    EXPECT_FALSE(packaged_bundle_root_from_exe(fs::path()).has_value());
}

}  // namespace
