// The "ZORV Update" window on the window library's dummy video driver, driven
// by key events put on its queue.
#include "zorv_client/gates/update_gate_window.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "sdl_script.hpp"
#include "support/release_manifest_fixture.hpp"
#include "zorv_client/platform/video.hpp"

namespace zorv_client::gates {
namespace {

// Notes the program and argument of a launch and starts nothing. launch is const, so the list it
// appends to and the lock it takes are mutable.
class RecordingLauncher final : public ProgramLauncher {
public:
    std::expected<std::optional<int>, std::string> launch(const std::string& program,
                                                          const std::string& argument) const override {
        std::lock_guard lock(mutex_);
        launched_.push_back(program + " " + argument);
        return 0;
    }
    std::vector<std::string> launched() const {
        // Copies the list under the lock, so a later launch cannot change what the test compares.
        std::lock_guard lock(mutex_);
        return launched_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<std::string> launched_;
};

using testing::push_key;

class UpdateGateWindow : public ::testing::Test {
protected:
    // SDL picks its video driver when video starts, so the variable has to be set before SetUp
    // calls start().
    static void SetUpTestSuite() { ::setenv("SDL_VIDEODRIVER", "dummy", 1); }
    void SetUp() override {
        auto started = platform::VideoSystem::start();
        ASSERT_TRUE(started) << started.error();
        video_.emplace(std::move(*started));
        // Drops whatever starting video queued or an earlier test left. A test pushes its keys
        // after this, or they would be dropped too.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        hosts_.release_host = "releases.zorv.test";
        hosts_.website_host = "zorv.test";
        hosts_.release_repository = "zorv-test/releases";
        // The manifest is built from hosts_, so the three hosts are filled in first.
        testing::write_file(manifest(), testing::to_text(testing::valid_release_manifest(hosts_)));
    }
    UpdateGateServices services() const {
        return {layout::LayoutContext{1}, launcher_, SystemPrograms{"/x/security", "/x/open"},
                release_metadata::ReleaseCheckContext{hosts_, web::HttpsClient()}};
    }
    NativeUpdateGateBlocker blocker() const {
        return update_required_blocker("v0.3.1", "0.3.3", "0.3.2", 10, 10, std::nullopt, hosts_);
    }
    std::filesystem::path manifest() const { return dir_.path() / "manifest.json"; }

    std::optional<platform::VideoSystem> video_;
    testing::TempDir dir_;
    release_metadata::ReleaseHosts hosts_;
    // Shared with the services, so the test can still read the launches after the gate has
    // returned.
    std::shared_ptr<RecordingLauncher> launcher_ = std::make_shared<RecordingLauncher>();
};

TEST_F(UpdateGateWindow, EscapeQuitsAndLaterEventsAreNotHandled) {
    push_key(SDLK_u);
    push_key(SDLK_ESCAPE);
    // Still queued when Escape ends the run; if it were handled, a second launch would make the
    // list below two entries long.
    push_key(SDLK_u);
    auto ended = run_native_update_gate(DocumentSource::file(manifest()), blocker(), services());
    ASSERT_TRUE(ended) << ended.error();
    EXPECT_EQ(*ended, UpdateGateEnd::Quit);
    EXPECT_EQ(launcher_->launched(), std::vector<std::string>{"/x/open https://zorv.test/download/"});
}

TEST_F(UpdateGateWindow, ARecheckThatFindsACurrentClientPassesTheGate) {
    // No Escape follows, so the run has to end through the recheck of the manifest.
    push_key(SDLK_r);
    auto ended = run_native_update_gate(DocumentSource::file(manifest()), blocker(), services());
    ASSERT_TRUE(ended) << ended.error();
    EXPECT_EQ(*ended, UpdateGateEnd::Passed);
}

}  // namespace
}  // namespace zorv_client::gates
