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
        return testing::run_process(ZORV_CLIENT_PATH, {{"--client-bootstrap-file", bootstrap().string()},
                                                       {{"HOME", dir_.path().string()},
                                                        {"ZORV_RELEASE_METADATA_FILE", release_file.string()},
                                                        {"SDL_VIDEODRIVER", "none"}},
                                                       nullptr});
    }
    std::filesystem::path bootstrap() const { return dir_.path() / "bootstrap.json"; }
    std::filesystem::path manifest() const { return dir_.path() / "manifest.json"; }

    testing::TempDir dir_;
};

TEST_F(StartupRun, ACurrentReleasePrintsItsSourceAndStatus) {
    ProcessResult r = run(manifest());
    EXPECT_EQ(r.out, "release_metadata_source=" + manifest().string() + "\nrelease_metadata_status=current\n");
    EXPECT_EQ(r.err, "zorv_client: session start-up is not available yet: sign-in and the game session are not built yet\n");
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
