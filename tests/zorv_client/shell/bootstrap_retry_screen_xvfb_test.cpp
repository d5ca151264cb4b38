// The real client on a virtual X display of 1440x900: a bootstrap check that
// fails opens the "ZORV Server" window; keys typed with xdotool quit or retry.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "live_on_x.hpp"

namespace zorv_client {
namespace {

using testing::BackgroundProcess;
using testing::ProcessResult;

class RetryScreenOnX : public testing::OnX {
protected:
    RetryScreenOnX() : OnX("1440x900x24") {}

    // The client, ended by the test or killed when the test is over. A run
    // past the bootstrap signs in with the supplied token and stops at the
    // missing asset bundle.
    BackgroundProcess start_client() {
        // A current release manifest: a run that gets past the bootstrap ends
        // at the next step instead of opening the update gate.
        testing::write_file(release_file(), testing::to_text(testing::valid_release_manifest(
                                                release_metadata::ReleaseHosts::deployed())));
        std::map<std::string, std::string> env = {{"HOME", home_.path().string()},
                                                  {"DISPLAY", display_.name()},
                                                  {"ZORV_RELEASE_METADATA_FILE", release_file().string()}};
        env["ASAN_OPTIONS"] = testing::asan_options_without_leak_check();
        return BackgroundProcess(ZORV_CLIENT_PATH,
                             {"--client-bootstrap-file", bootstrap_file().string(), "--server-addr", "127.0.0.1:9",
                              "--dev-auth-fixture", "--bundle-root", missing_bundle().string()},
                             env);
    }

    std::filesystem::path bootstrap_file() const { return home_ / "bootstrap.json"; }
    std::filesystem::path release_file() const { return home_ / "manifest.json"; }
    std::filesystem::path missing_bundle() const { return home_ / "missing"; }

    // The id of the visible "ZORV Server" window; when none comes, what the
    // client printed and where its threads are.
    std::string wait_for_window(const BackgroundProcess& client) {
        auto id = display_.wait_for_window("^ZORV Server$");
        if (!id) ADD_FAILURE() << id.error() << client.diagnosis();
        return id.value_or("");
    }

    std::string geometry(const std::string& window) {
        ProcessResult r = xdotool({"getwindowgeometry", window});
        std::smatch m;
        if (std::regex_search(r.out, m, std::regex("Geometry: (\\d+x\\d+)"))) return m[1];
        return "none: " + r.out + r.err;
    }

    void press(const std::string& window, const std::string& key) { ASSERT_TRUE(keys(window, {"key", key})); }

    testing::TempDir home_;
};

TEST_F(RetryScreenOnX, EscapeEndsTheRunWithSuccess) {
    auto client = start_client();
    const std::string window = wait_for_window(client);
    ASSERT_FALSE(window.empty());
    // The largest 4:3 box inside 1440x900 and 1280x960.
    EXPECT_EQ(geometry(window), "1200x900");
    press(window, "Escape");

    EXPECT_EQ(client.wait(), 0);
    EXPECT_EQ(client.out(), "");
    EXPECT_EQ(client.err(), "zorv_client: client bootstrap fetch failed from " + bootstrap_file().string() +
                                ": No such file or directory\n");
}

TEST_F(RetryScreenOnX, RetryRunsAFreshCheck) {
    auto client = start_client();
    const std::string window = wait_for_window(client);
    ASSERT_FALSE(window.empty());
    // The document appears while the screen is up; R checks again and the
    // run goes on past the bootstrap.
    testing::write_file(bootstrap_file(), testing::to_text(testing::valid_document()));
    press(window, "r");

    EXPECT_EQ(client.wait(), 1);
    const std::string out = client.out();
    const std::string err = client.err();
    EXPECT_TRUE(out.starts_with("release_metadata_source=" + release_file().string() +
                                "\nrelease_metadata_status=current\nclient_bootstrap_source=" +
                                bootstrap_file().string() + "\nclient_bootstrap_status=current "))
        << out;
    EXPECT_TRUE(err.starts_with("zorv_client: client bootstrap fetch failed from " + bootstrap_file().string() +
                                ": No such file or directory\n"))
        << err;
    EXPECT_TRUE(err.ends_with("zorv_client: asset bundle root does not exist: " + missing_bundle().string() + "\n"))
        << err;
}

}  // namespace
}  // namespace zorv_client
