// The input log as the player sees it: a real process, its standard output
// and its log files.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "support/text_lines.hpp"

namespace zorv_client::input {
namespace {

using zorv_client::testing::ProcessResult;
using zorv_client::testing::read_file;
using zorv_client::testing::run_process;
using zorv_client::testing::TempDir;

// The dummy video driver lets SDL run without a display. It is set last, so it replaces any value
// the caller passed.
ProcessResult probe(std::vector<std::string> args, std::map<std::string, std::string> env) {
    env["SDL_VIDEODRIVER"] = "dummy";
    return run_process(ZORV_INPUT_PROBE_PATH, {std::move(args), std::move(env)});
}

using zorv_client::testing::lines_of;

std::size_t count_prefix(const std::vector<std::string>& lines, std::string_view prefix) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(InputProbe, LogGoesToStandardOutputAndBothFiles) {
    TempDir t;
    std::string a = (t / "a.log").string();
    std::string home_log = (t / "Library/Logs/Skarnveil/input.log").string();
    ProcessResult r = probe({}, {{"ZORV_INPUT_LOG_PATH", a}, {"HOME", t.path().string()}});
    ASSERT_EQ(r.status, 0) << r.err;
    auto out = lines_of(r.out);
    EXPECT_TRUE(has_line(out, "input_log enabled=1 path=\"" + a + ";" + home_log + "\"")) << r.out;
    EXPECT_TRUE(has_line(out, "probe_status=no joystick/gamepad detected; keyboard controls active")) << r.out;

    // Every log line, and only those, in both files.
    std::vector<std::string> logged;
    // The status line is printed by the probe itself and not through the log, so it must be taken
    // out before comparing. The vectors then have to agree in order as well as content.
    for (const auto& line : out) {
        if (line.rfind("probe_status=", 0) != 0) logged.push_back(line);
    }
    EXPECT_EQ(lines_of(read_file(a)), logged);
    EXPECT_EQ(lines_of(read_file(home_log)), logged);
}

TEST(InputProbe, SwitchedOffLogWritesNoFile) {
    TempDir t;
    ProcessResult r =
        probe({}, {{"ZORV_INPUT_LOG", " off "}, {"ZORV_INPUT_LOG_PATH", (t / "a.log").string()}, {"HOME", t.path().string()}});
    ASSERT_EQ(r.status, 0) << r.err;
    auto out = lines_of(r.out);
    EXPECT_TRUE(has_line(out, "input_log enabled=0")) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(std::filesystem::exists(t / "a.log"));
    EXPECT_FALSE(std::filesystem::exists(t / "Library"));
}

TEST(InputProbe, ThreeHundredControllerEventsAreCappedAt256Lines) {
    TempDir t;
    // The probe feeds 300 left-stick motions with values 0 to 299, after it has printed its
    // status, so the stop notice is the last line on standard output too.
    ProcessResult r = probe({"--pad", "Pad", "--controller-events", "300"},
                            {{"ZORV_INPUT_LOG_PATH", (t / "a.log").string()}});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& lines : {lines_of(r.out), lines_of(read_file(t / "a.log"))}) {
        // The trailing space keeps the stop notice, which starts with "input_event_", out of this
        // count.
        EXPECT_EQ(count_prefix(lines, "input_event "), 256u);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "input_event_logging_stopped limit=256");
        EXPECT_EQ(count_prefix(lines, "input_event_logging_stopped"), 1u);
    }
}

TEST(InputProbe, FlightStickWinsOverAPad) {
    // The pad is plugged in first and takes index 0; the stick at index 1 must win in spite of
    // that order.
    ProcessResult r = probe({"--pad", "Pad", "--stick", "Flight Stick"}, {{"ZORV_INPUT_LOG", "off"}});
    ASSERT_EQ(r.status, 0) << r.err;
    auto out = lines_of(r.out);
    EXPECT_TRUE(has_line(out, "input_selection_try index=1 kind=joystick name=\"Flight Stick\" preference=raw_joystick"))
        << r.out;
    // The axis, button and hat counts are those the probe gives each --stick device.
    EXPECT_TRUE(has_line(out, "probe_status=joystick active: Flight Stick (axes 4 buttons 12 hats 1)")) << r.out;
    // Both devices are listed as candidates but only one is tried: the stick opens at the first
    // attempt, so the pad's turn never comes.
    EXPECT_EQ(count_prefix(out, "input_candidate "), 2u);
    EXPECT_EQ(count_prefix(out, "input_selection_try "), 1u);
}

}  // namespace
}  // namespace zorv_client::input
