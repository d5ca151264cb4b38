// The update gate: blockers from the release check and the bootstrap
// verdict, the browser link filter, the status lines and their drawing, and
// the gate's keys.
#include "zorv_client/gates/update_gate.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "tools/recording_canvas/recording_canvas.hpp"
#include "support/release_manifest_fixture.hpp"

namespace zorv_client::gates {
namespace {

using release_metadata::ReleaseGateStatus;
using release_metadata::ReleaseHosts;
using release_metadata::ReleaseMetadataError;
using release_metadata::ReleaseResult;
using release_metadata::ReleaseUpdateRequired;

ReleaseHosts hosts() {
    ReleaseHosts h;
    h.release_host = "releases.zorv.test";
    h.website_host = "zorv.test";
    h.release_repository = "zorv-test/releases";
    return h;
}

const ReleaseResult<ReleaseGateStatus> required_update =
    ReleaseGateStatus{ReleaseUpdateRequired{"v0.3.1", "0.3.2", "0.3.3", "https://releases.zorv.test/a.dmg", 10, 11}};

ReleaseResult<ReleaseGateStatus> failure(std::string validation) {
    return std::unexpected(ReleaseMetadataError(ReleaseMetadataError::Validation{std::move(validation)}));
}

TEST(UpdateBlockers, OneKindPerResult) {
    EXPECT_EQ(native_update_gate_blocker(ReleaseGateStatus{ReleaseGateStatus::Current{"0.3.3", "u"}}, std::nullopt,
                                         hosts()),
              std::nullopt);

    auto update = native_update_gate_blocker(required_update, "https://zorv.test/get?os=mac", hosts());
    EXPECT_EQ(update, (NativeUpdateGateBlocker{"v0.3.1", "0.3.3", "0.3.2", "PROTOCOL 10 REQUIRED 11", "MACOS AVAILABLE",
                                               "LOGIN AND GAMEPLAY ARE LOCKED UNTIL UPDATED",
                                               std::string("https://zorv.test/get?os=mac"), "UPDATE REQUIRED",
                                               "U OR ENTER  OPEN UPDATE PAGE"}));

    const NativeUpdateGateBlocker no_installer{"v0.3.2", "UNKNOWN", "UNKNOWN", "PROTOCOL UNKNOWN", "MACOS MISSING",
                                               "DOWNLOAD DISABLED UNTIL PLATFORM METADATA IS AVAILABLE", std::nullopt,
                                               "NO INSTALLER FOR THIS PLATFORM", "R           RECHECK RELEASE METADATA"};
    EXPECT_EQ(native_update_gate_blocker(failure("missing macos artifact"), "https://zorv.test/d", hosts()), no_installer);
    EXPECT_EQ(native_update_gate_blocker(failure("release metadata has no supported platform for linux"), std::nullopt,
                                         hosts()),
              no_installer);

    auto unavailable = native_update_gate_blocker(failure("commit_sha must be 40 lowercase hex characters"),
                                                  "https://zorv.test/d", hosts());
    EXPECT_EQ(unavailable, (NativeUpdateGateBlocker{
                               "v0.3.2", "UNKNOWN", "UNKNOWN", "PROTOCOL UNKNOWN", "MACOS UNKNOWN",
                               "release metadata validation failed: commit_sha must be 40 lowercase hex characters",
                               std::nullopt, "UPDATE CHECK UNAVAILABLE", "R           RECHECK RELEASE METADATA"}));
    // A fetch failure that happens to mention an artifact is no missing installer.
    auto fetch = native_update_gate_blocker(
        std::unexpected(ReleaseMetadataError(ReleaseMetadataError::Fetch{"missing x artifact", "down"})), std::nullopt,
        hosts());
    EXPECT_EQ(fetch->title, "UPDATE CHECK UNAVAILABLE");
}

TEST(UpdateBlockers, WebsiteLinkFilter) {
    struct Case {
        std::string url;
        bool safe;
    };
    const Case cases[] = {
        {"https://zorv.test/download/", true},
        {"HTTPS://Zorv.Test/d", true},
        {"http://localhost:8080/d", true},
        {"http://127.0.0.1:9/d", true},
        {"http://localhost/d", false},
        {"http://zorv.test/d", false},
        {"", false},
        {"ftp://zorv.test/d", false},
        {"https://zorv.test/d?X-Amz-Signature=1", false},
        {"https://zorv.test/d?x-amz-credential=1", false},
        {"https://zorv.test/d?token=1", false},
        {"https://zorv.test/d?Signature=1", false},
        {"https://GitHub.com/zorv/releases", false},
        {"https://bucket.s3.amazonaws.com/a.dmg", false},
        {"https://d1.cloudfront.net/a.dmg", false},
        // The user part of an address is not its host.
        {"http://localhost:@evil.example/", false},
        {"http://127.0.0.1:@evil.example/d", false},
        {"https://zorv.test@evil.example/", false},
        {"https://user:pass@zorv.test/", false},
        {"http://localhost:99999/d", false},
    };
    for (const auto& c : cases) EXPECT_EQ(safe_website_handoff_url(c.url, hosts()), c.safe) << c.url;

    EXPECT_EQ(native_update_gate_download_url("https://zorv.test/d", hosts()), "https://zorv.test/d");
    for (const char* refused : {"http://zorv.test/d", "https://zorv.test/d?token=1", "https://zorv.test/d?X-AMZ-Date=1",
                                "https://github.com/x"}) {
        EXPECT_EQ(native_update_gate_download_url(refused, hosts()), "https://zorv.test/download/") << refused;
    }
    EXPECT_EQ(native_update_gate_download_url(std::nullopt, hosts()), "https://zorv.test/download/");
}

TEST(PreGameLines, UpdateBlockedAndServerUnavailable) {
    auto blocker = native_update_gate_blocker(required_update, std::nullopt, hosts());
    EXPECT_EQ(native_pre_game_gate_lines(blocker->state()),
              (PreGameLines{"SKARNVEIL", "UPDATE REQUIRED", "INSTALLED v0.3.1  PROTOCOL 10 REQUIRED 11",
                            "LATEST 0.3.3  REQUIRED 0.3.2", "PLATFORM MACOS AVAILABLE", "U OR ENTER  OPEN UPDATE PAGE",
                            "ESC         QUIT", "LOGIN AND GAMEPLAY ARE LOCKED UNTIL UPDATED"}));
    EXPECT_EQ(native_pre_game_gate_lines({NativePreGameGateState::ServerUnavailable{"bootstrap fetch failed"}}),
              (PreGameLines{"SKARNVEIL", "SERVER UNAVAILABLE", "MAP SPAWN GAMEPLAY LOCKED", "R           RETRY BOOTSTRAP",
                            "ESC         QUIT", "SERVER MAY BE OFFLINE", "OR IN MAINTENANCE", "bootstrap fetch failed"}));
}

TEST(PreGameLines, PanelDrawingAtTwoTargets) {
    PreGameLines lines{"Skarnveil", "t", "a", "b", "c", "d", "e", std::string(200, 'x')};
    recording_canvas::RecordingCanvas canvas;
    ASSERT_TRUE(draw_pre_game_status(canvas, layout::LayoutContext{0}, lines));
    auto log = canvas.log();
    ASSERT_GE(log.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 7),
              (std::vector<std::string>{"blend blend", "color 0xFF080C12", "clear", "color 0xD10D1418",
                                        "fill 10,48,620,384", "color 0xFF2A3942", "rect 10,48,620,384"}));
    auto texts = canvas.lines_starting("text");
    ASSERT_EQ(texts.size(), 8u);
    EXPECT_EQ(texts[0], "text 22,66 s4 0xFF6FC3DF \"SKARNVEIL\"");
    EXPECT_EQ(texts[1], "text 22,110 s2 0xFFD8A657 \"T\"");
    EXPECT_EQ(texts[2], "text 22,154 s2 0xFFC8D4DC \"A\"");
    // 596 pixels at scale 2 hold 49 characters (49 * 12 - 2 = 586).
    EXPECT_EQ(texts[7], "text 22,374 s2 0xFF6B7D87 \"" + std::string(49, 'X') + "\"");

    recording_canvas::RecordingCanvas large({1920, 1440});
    ASSERT_TRUE(draw_pre_game_status(large, layout::LayoutContext{3}, lines));
    EXPECT_EQ(large.lines_starting("fill"), std::vector<std::string>{"fill 30,144,1860,1152"});
    EXPECT_EQ(large.lines_starting("text")[7].substr(0, 20), "text 66,1122 s6 0xFF");
}

// ------------------------------------------------------------ the gate's keys

platform::WindowEvent key(std::int32_t code, bool repeat = false) { return platform::KeyDown{code, 0, repeat}; }

struct Script {
    std::vector<std::string> opened;
    std::expected<void, std::string> open_result;
    std::vector<ReleaseResult<ReleaseGateStatus>> rechecks;
    int recheck_calls = 0;

    UpdateGate::Actions actions() {
        return {[this](const std::string& url) {
                    opened.push_back(url);
                    return open_result;
                },
                [this] { return rechecks.at(static_cast<std::size_t>(recheck_calls++)); }};
    }
};

TEST(UpdateGateKeys, DownloadKeysOpenThePageOncePerPress) {
    Script script;
    UpdateGate gate(*native_update_gate_blocker(required_update, std::nullopt, hosts()), script.actions(), hosts());
    EXPECT_EQ(gate.handle(key('u')), UpdateGate::Step::Continue);
    EXPECT_EQ(gate.blocker().detail, "UPDATE PAGE OPENED IN BROWSER");
    EXPECT_EQ(gate.handle(key('u', true)), UpdateGate::Step::Continue);
    EXPECT_EQ(gate.handle(key(platform::keys::return_key, true)), UpdateGate::Step::Continue);
    EXPECT_EQ(gate.handle(platform::KeyUp{'u', 0}), UpdateGate::Step::Continue);
    EXPECT_EQ(script.opened, std::vector<std::string>{"https://zorv.test/download/"});

    script.open_result = std::unexpected("failed to open https://zorv.test/download/ in system browser: boom");
    gate.handle(key(platform::keys::return_key));
    EXPECT_EQ(gate.blocker().detail, "BROWSER OPEN FAILED; COPY https://zorv.test/download/; failed to open "
                                     "https://zorv.test/download/ in system browser: boom");
    EXPECT_EQ(script.opened.size(), 2u);
    // Other keys, the keypad's Enter and text do nothing.
    for (platform::WindowEvent other : {key('x'), key(platform::keys::scancode_mask | 88),
                                        platform::WindowEvent{platform::TextInput{"u"}}}) {
        EXPECT_EQ(gate.handle(other), UpdateGate::Step::Continue);
    }
    EXPECT_EQ(script.opened.size(), 2u);
}

TEST(UpdateGateKeys, WithoutADownloadPageOnlyTheBottomLineChanges) {
    Script script;
    UpdateGate gate(*native_update_gate_blocker(failure("missing macos artifact"), std::nullopt, hosts()),
                    script.actions(), hosts());
    gate.handle(key('u'));
    EXPECT_EQ(gate.blocker().detail, "NO SAFE DOWNLOAD URL AVAILABLE");
    EXPECT_TRUE(script.opened.empty());
}

TEST(UpdateGateKeys, RecheckReplacesTheBlockerOrPasses) {
    Script script;
    script.rechecks = {required_update, failure("x"),
                       ReleaseGateStatus{ReleaseGateStatus::Current{"0.3.3", "u"}}};
    UpdateGate gate(*native_update_gate_blocker(failure("commit"), std::nullopt, hosts()), script.actions(), hosts());
    EXPECT_EQ(gate.handle(key('r')), UpdateGate::Step::Continue);
    // The unavailable blocker had no page to hand over: the built-in one.
    EXPECT_EQ(gate.blocker().title, "UPDATE REQUIRED");
    EXPECT_EQ(gate.blocker().download_url, "https://zorv.test/download/");
    EXPECT_EQ(gate.handle(key('r', true)), UpdateGate::Step::Continue);
    EXPECT_EQ(script.recheck_calls, 1);
    EXPECT_EQ(gate.handle(key('r')), UpdateGate::Step::Continue);
    EXPECT_EQ(gate.blocker().title, "UPDATE CHECK UNAVAILABLE");
    EXPECT_EQ(gate.handle(key('r')), UpdateGate::Step::Passed);
}

TEST(UpdateGateKeys, EscapeAndTheQuitRequestQuit) {
    Script script;
    UpdateGate gate(*native_update_gate_blocker(failure("x"), std::nullopt, hosts()), script.actions(), hosts());
    EXPECT_EQ(gate.handle(key(platform::keys::escape)), UpdateGate::Step::Quit);
    EXPECT_EQ(gate.handle(key(platform::keys::escape, true)), UpdateGate::Step::Quit);
    EXPECT_EQ(gate.handle(platform::QuitRequested{}), UpdateGate::Step::Quit);
}

// ------------------------------------------------------------ start-up

TEST(StartupUpdateCheck, ReleaseCheckLinesOrTheBootstrapVerdict) {
    testing::TempDir dir;
    std::filesystem::path file = dir.path() / "m.json";
    testing::write_file(file, testing::to_text(testing::valid_release_manifest(hosts())));
    release_metadata::ReleaseCheckContext context{hosts(), web::HttpsClient()};
    client_bootstrap::ClientBootstrapStatus bootstrap;
    bootstrap.download_handoff_url = "https://zorv.test/download/?from=client";

    std::ostringstream out;
    EXPECT_EQ(startup_update_blocker(bootstrap, std::nullopt, DocumentSource::file(file), out, context), std::nullopt);
    EXPECT_EQ(out.str(), "release_metadata_source=" + file.string() + "\nrelease_metadata_status=current\n");

    std::ostringstream missing_out;
    auto missing = startup_update_blocker(bootstrap, std::nullopt, DocumentSource::file(dir.path() / "none"),
                                          missing_out, context);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->title, "UPDATE CHECK UNAVAILABLE");
    EXPECT_EQ(missing_out.str(), "release_metadata_source=" + (dir.path() / "none").string() + "\n");

    // A source named with controls stays on its line.
    std::ostringstream hostile_out;
    (void)startup_update_blocker(bootstrap, std::nullopt, DocumentSource::file(dir.path() / "m\nforged=1\x1b[2J"),
                                 hostile_out, context);
    EXPECT_EQ(hostile_out.str(), "release_metadata_source=" + (dir.path() / "m\\x0aforged=1\\x1b[2J").string() + "\n");

    std::ostringstream verdict_out;
    client_bootstrap::ClientBootstrapUpdateRequired verdict{"v0.3.2", "0.3.4", "0.3.5", "http://evil.test/", 10, 10};
    auto from_verdict = startup_update_blocker(bootstrap, verdict, DocumentSource::file(file), verdict_out, context);
    EXPECT_EQ(verdict_out.str(), "");
    EXPECT_EQ(from_verdict, (NativeUpdateGateBlocker{"v0.3.2", "0.3.5", "0.3.4", "PROTOCOL 10 REQUIRED 10",
                                                     "MACOS AVAILABLE", "LOGIN AND GAMEPLAY ARE LOCKED UNTIL UPDATED",
                                                     std::string("https://zorv.test/download/"), "UPDATE REQUIRED",
                                                     "U OR ENTER  OPEN UPDATE PAGE"}));
}

}  // namespace
}  // namespace zorv_client::gates
