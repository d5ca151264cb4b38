// The update checks of the start-up, run as the real executable with a local
// bootstrap document and a local release manifest.
#include <gtest/gtest.h>

#include "support/release_manifest_fixture.hpp"
#include "support/run_process.hpp"

namespace zorv_client {
namespace {

using testing::ProcessResult;

class StartupRun : public ::testing::Test {
protected:
    StartupRun() {
        testing::write_file(bootstrap(), testing::to_text(testing::valid_document()));
        testing::write_file(manifest(), testing::to_text(testing::valid_release_manifest(
                                            release_metadata::ReleaseHosts::deployed())));
    }
    ProcessResult run(const std::filesystem::path& release_file) const {
        // No video driver: an update gate that opens ends the run at once.
        // A run past the update checks signs in with the supplied token and
        // stops at the missing asset bundle.
        return testing::run_process(ZORV_CLIENT_PATH, {{"--client-bootstrap-file", bootstrap().string(),
                                                        "--server-addr", "127.0.0.1:9", "--dev-auth-fixture",
                                                        "--bundle-root", missing_bundle().string()},
                                                       {{"HOME", dir_.path().string()},
                                                        {"ZORV_RELEASE_METADATA_FILE", release_file.string()},
                                                        {"SDL_VIDEODRIVER", "none"}},
                                                       nullptr});
    }
    std::filesystem::path bootstrap() const { return dir_.path() / "bootstrap.json"; }
    std::filesystem::path manifest() const { return dir_.path() / "manifest.json"; }
    std::filesystem::path missing_bundle() const { return dir_.path() / "missing"; }

    testing::TempDir dir_;
};

TEST_F(StartupRun, ACurrentReleasePrintsItsSourceAndStatus) {
    ProcessResult r = run(manifest());
    EXPECT_TRUE(r.out.starts_with("release_metadata_source=" + manifest().string() +
                                  "\nrelease_metadata_status=current\nclient_bootstrap_source="))
        << r.out;
    EXPECT_TRUE(r.err.ends_with("zorv_client: asset bundle root does not exist: " + missing_bundle().string() + "\n"))
        << r.err;
    EXPECT_EQ(r.status, 1);
}

TEST_F(StartupRun, ABlockedReleaseOpensTheUpdateGate) {
    auto doc = testing::valid_release_manifest(release_metadata::ReleaseHosts::deployed());
    testing::set(doc, {"compatibility", "required_client_version"}, testing::str("0.3.3"));
    testing::write_file(manifest(), testing::to_text(doc));
    ProcessResult r = run(manifest());
    EXPECT_EQ(r.out, "release_metadata_source=" + manifest().string() + "\n");
    EXPECT_EQ(r.err, "zorv_client: SDL client error: none not available\n");
    EXPECT_EQ(r.status, 1);

    r = run(dir_.path() / "missing.json");
    EXPECT_EQ(r.out, "release_metadata_source=" + (dir_.path() / "missing.json").string() + "\n");
    EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace zorv_client
