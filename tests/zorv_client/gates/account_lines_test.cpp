// The account management panel: input lines and their clipping, the texts
// made from service values, and the panel's drawing as the recording canvas
// logs it.
#include "zorv_client/gates/account_lines.hpp"

#include <gtest/gtest.h>

#include "tools/recording_canvas/recording_canvas.hpp"

namespace zorv_client::gates {
namespace {

using Kind = NativeGateLineKind;
using recording_canvas::RecordingCanvas;

// The smallest layout, for a 640 pixel wide canvas; the tests use 1 with 1024x768 and 3 for
// 1920x1440.
const layout::LayoutContext at_640{0};

TEST(HumanTimestamp, ServiceTimesReadPlainly) {
    // The T becomes a space, fractions of a second go, and both Z and +00:00 turn into " UTC". Any
    // other offset stays attached to the time, since it is not converted. The last row shows that
    // the text is rewritten without being checked as a time.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"2026-05-01T18:30:05.250Z", "2026-05-01 18:30:05 UTC"},
        {"2026-05-01T18:30:05+00:00", "2026-05-01 18:30:05 UTC"},
        {"2026-05-01T18:30:05+02:00", "2026-05-01 18:30:05+02:00"},
        {"  2026-05-01T00:00:00Z\n", "2026-05-01 00:00:00 UTC"},
        {"2026-05-01", "2026-05-01"},
        {"", ""},
        {"Z", " UTC"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(human_timestamp(in), out) << in;
}

// The handle and the last use are the same for every session, so the labels in the test below
// differ only by name, version and marker.
auth::NativeDeviceSession session(std::optional<std::string> label, std::string version, bool current) {
    auth::NativeDeviceSession s;
    s.handle = "0f8fad5b-d9cb-469f-a165-70867728950e";
    s.label = std::move(label);
    s.client_version = std::move(version);
    s.last_used_at = "2026-05-01T10:00:00Z";
    s.current = current;
    return s;
}

TEST(DeviceLabel, NamesMarkerAndLastUse) {
    // The shared ending, already in the plain form that human_timestamp gives.
    const std::string last = " - LAST USED 2026-05-01 10:00:00 UTC";
    EXPECT_EQ(native_device_label(session("Work laptop", "0.3.2", true)), "Work laptop (THIS DEVICE)" + last);
    EXPECT_EQ(native_device_label(session(std::nullopt, "0.3.2", false)), "ZORV 0.3.2" + last);
    // A blank label counts as missing and falls back to the version; a blank version in turn falls
    // back to "ZORV CLIENT".
    EXPECT_EQ(native_device_label(session("   ", "0.3.2", false)), "ZORV 0.3.2" + last);
    EXPECT_EQ(native_device_label(session(std::nullopt, " ", false)), "ZORV CLIENT" + last);
    // Labels are cut at 32 characters; the marker and last use are added after the cut and stay
    // whole.
    EXPECT_EQ(native_device_label(session(std::string(40, 'x'), "0.3.2", false)), std::string(32, 'x') + last);
    // Control characters are dropped, not replaced by a space, so the two halves of the word join
    // up.
    EXPECT_EQ(native_device_label(session("Desk\ttop\x1b", "0.3.2", false)), "Desktop" + last);
}

TEST(PrivacySavedStatus, SaysWhenVisibilityWaitsForConfirmation) {
    auth::NativeProfile profile;
    EXPECT_EQ(privacy_saved_status(profile), "Privacy settings saved.");
    // Opted in but not yet effective: this is the state that the longer message explains.
    profile.trust.public_leaderboard_opt_in = true;
    EXPECT_EQ(privacy_saved_status(profile), "Privacy saved. Public visibility starts after email confirmation.");
    profile.trust.public_leaderboard_effective = true;
    EXPECT_EQ(privacy_saved_status(profile), "Privacy settings saved.");
    // The two settings are judged separately. The leaderboard is already effective, but presence
    // still waits, and one waiting setting is enough.
    profile.trust.public_presence_opt_in = true;
    EXPECT_EQ(privacy_saved_status(profile), "Privacy saved. Public visibility starts after email confirmation.");
}

TEST(InputLine, ShowsTheValueMaskedOrPlainWithTheCaret) {
    EXPECT_EQ(native_gate_input_line("NEW EMAIL", "", false, false, at_640),
              (NativeGateLine{"NEW EMAIL:  TYPE HERE", false, Kind::Input}));
    EXPECT_EQ(native_gate_input_line("CURRENT PASSWORD", "abc", true, false, at_640).text, "CURRENT PASSWORD:  ***");
    // The mask counts characters, not bytes: the value has five bytes in UTF-8 but three
    // characters, so three stars. The caret appears only on the selected line.
    EXPECT_EQ(native_gate_input_line("CURRENT PASSWORD", "\xC3\xA9t\xC3\xA9", true, true, at_640),
              (NativeGateLine{"CURRENT PASSWORD:  ***_", true, Kind::Input}));
    EXPECT_EQ(native_gate_input_line("NEW CALLSIGN", "Falcon", false, true, at_640).text, "NEW CALLSIGN:  Falcon_");
}

TEST(InputLine, LongValuesKeepTheirEndInView) {
    const std::string sixty(60, 'p');
    // A row holds 49 characters and the label with its colon and spaces takes 19, which leaves 30.
    // The caret takes one and the dots three, so 26 stars remain; without the caret there are 27.
    EXPECT_EQ(native_gate_input_line("CURRENT PASSWORD", sixty, true, true, at_640).text,
              "CURRENT PASSWORD:  ..." + std::string(26, '*') + "_");
    EXPECT_EQ(native_gate_input_line("CURRENT PASSWORD", sixty, true, false, at_640).text,
              "CURRENT PASSWORD:  ..." + std::string(27, '*'));
    // At 1920x1440 the room is capped at 32 visible characters.
    EXPECT_EQ(clipped_native_gate_input("NEW EMAIL", std::string(50, 'e') + "@x.test", false, layout::LayoutContext{3}),
              "..." + std::string(22, 'e') + "@x.test");
    // A label that leaves fewer than four cells shows the end without dots.
    EXPECT_EQ(clipped_native_gate_input(std::string(42, 'L'), "abcdef", true, at_640), "def");
    // This label alone is wider than the row, so the room comes out below zero and is treated as
    // none.
    EXPECT_EQ(clipped_native_gate_input(std::string(60, 'L'), "abcdef", true, at_640), "");
}

// The y of every logged text line, in order.
std::vector<int> text_rows(const RecordingCanvas& canvas) {
    std::vector<int> rows;
    for (const auto& t : canvas.texts()) rows.push_back(t.y);
    return rows;
}

TEST(GateLinesPanel, BackgroundPanelAndSpacingAt640) {
    std::vector<NativeGateLine> lines{{"Skarnveil", false, Kind::Title}};
    for (int i = 0; i < 19; ++i) lines.push_back({"line " + std::to_string(i), false, Kind::Info});
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_native_gate_lines(canvas, lines, at_640));
    const auto& log = canvas.log();
    // Fatal, because the first six entries are indexed below.
    ASSERT_GE(log.size(), 6U);
    // Order matters on the canvas: the clear comes first, then the translucent panel, then its
    // outline on top.
    EXPECT_EQ(log[0], "color 0xFF080C12");
    EXPECT_EQ(log[1], "clear");
    EXPECT_EQ(log[2], "color 0xD10D1418");
    EXPECT_EQ(log[3], "fill 10,48,620,384");
    EXPECT_EQ(log[4], "color 0xFF2A3942");
    EXPECT_EQ(log[5], "rect 10,48,620,384");
    // Twenty lines need less than the smallest step: 18 apart after the
    // title's gap of 34.
    auto rows = text_rows(canvas);
    ASSERT_EQ(rows.size(), 20U);
    EXPECT_EQ(rows[0], 66);
    EXPECT_EQ(rows[1], 100);
    // Row 1 is at 100 and 18 more steps follow, so the last row starts at 424, still above the
    // panel's lower edge at 432.
    EXPECT_EQ(rows[19], 100 + 18 * 18);
    // Passed in as "Skarnveil": titles are put in capitals when drawn.
    EXPECT_EQ(canvas.texts()[0].text, "SKARNVEIL");
    EXPECT_EQ(canvas.texts()[0].scale, 4);
    EXPECT_EQ(canvas.texts()[1].scale, 2);
    EXPECT_EQ(canvas.texts()[1].x, 22);
}

TEST(GateLinesPanel, FewLinesUseTheLargestStep) {
    const std::vector<NativeGateLine> lines{{"t", false, Kind::Title}, {"a", false, Kind::Info}, {"b", false, Kind::Info}};
    RecordingCanvas canvas({1024, 768});
    ASSERT_TRUE(draw_native_gate_lines(canvas, lines, layout::LayoutContext{1}));
    // The panel's top is 77 and the title starts 29 below it, at 106. The title's gap of 54 gives
    // 160, and one step of 48 gives 208.
    EXPECT_EQ(text_rows(canvas), (std::vector<int>{77 + 29, 77 + 29 + 54, 77 + 29 + 54 + 48}));
    EXPECT_EQ(canvas.texts()[0].scale, 6);
    EXPECT_EQ(canvas.texts()[1].scale, 4);
}

TEST(GateLinesPanel, SelectionBoxesByKind) {
    const std::vector<NativeGateLine> lines{
        {"SKARNVEIL", false, Kind::Title},
        {"SAVE CHANGES", true, Kind::Action},        // filled and outlined green
        {"PUBLIC PRESENCE", false, Kind::Toggle},    // outlined in the panel colour
        {"BACK", false, Kind::Secondary},            // no box
        {"CURRENT PASSWORD:  abc_", true, Kind::Input},  // outline only, case kept
        {"READ ME", false, Kind::Info},              // no box
    };
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_native_gate_lines(canvas, lines, at_640));
    const std::string log = canvas.log_text();
    // Five lines at 640: the step is the largest, 30.
    const std::vector<std::string> boxes = {
        "color 0x5C8EC07C", "fill 18,96,604,30", "color 0xFF8EC07C", "rect 18,96,604,30",
        "color 0xFF2A3942", "rect 18,126,604,30", "color 0xFF8EC07C", "rect 18,186,604,30",
    };
    std::vector<std::string> drawn;
    for (const auto& line : canvas.log()) {
        if (line.starts_with("fill ") || line.starts_with("rect ") || line.starts_with("color ")) drawn.push_back(line);
    }
    // Skip the background and the panel.
    std::vector<std::string> box_calls;
    // The first five calls gathered are the background colour and then a colour and shape each for
    // the panel's fill and outline. The clear is not gathered, so it does not count.
    for (std::size_t i = 5; i < drawn.size(); ++i) box_calls.push_back(drawn[i]);
    EXPECT_EQ(box_calls, boxes) << log;
    // Each line fits on one row, so text indexes match line indexes. An input keeps its case
    // because it shows what was typed.
    EXPECT_EQ(canvas.texts()[4].text, "CURRENT PASSWORD:  abc_");
    EXPECT_EQ(canvas.texts()[5].text, "READ ME");
    EXPECT_EQ(canvas.texts()[3].color, (canvas::Color{111, 195, 223, 255}));
}

TEST(GateLinesPanel, LongLinesWrapIntoSeveralRowsOfTheirKind) {
    const std::vector<NativeGateLine> lines{
        {"SKARNVEIL", false, Kind::Title},
        {"DELETION IS NOT IMMEDIATE. ZORV SUPPORT MUST VERIFY AND PROCESS IT.", false, Kind::Info},
        {"", false, Kind::Notice},
    };
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_native_gate_lines(canvas, lines, at_640));
    // 596 pixels hold 49 characters at scale 2: the info line takes two rows,
    // the empty status one.
    EXPECT_EQ(canvas.texts().size(), 4U);
}

TEST(GateLinesPanel, DrawingFailuresAreReturned) {
    RecordingCanvas canvas;
    // Makes a canvas call fail, to show that the canvas's own error text comes back unchanged.
    canvas.fail_call(1, "renderer lost");
    auto drawn = draw_native_gate_lines(canvas, std::vector<NativeGateLine>{{"x", false, Kind::Title}}, at_640);
    ASSERT_FALSE(drawn);
    EXPECT_EQ(drawn.error(), "renderer lost");
}

}  // namespace
}  // namespace zorv_client::gates
