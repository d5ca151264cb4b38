/*
 * Drives the input log through a fake device library and checks both the captured output and the
 * log files on disk. start() fills in the fake library's hints, then builds the diagnostics from
 * an environment map; its opening lines are already in the shared capture when start() returns.
 * Tests that read a log file back first reset the diagnostics object, which ends the logging. The
 * remaining tests cover the text side on its own: quoting of tokens, path comparison, event
 * descriptions and the debug damage commands with their environment switch.
 */
#include "zorv_client/input/input_diagnostics.hpp"

#include <gtest/gtest.h>

#include "fake_device_library.hpp"
#include "support/temp_dir.hpp"
#include "zorv_client/input/debug_damage.hpp"
#include "support/text_lines.hpp"

namespace zorv_client::input {
namespace {

using testing::CapturedOutput;
using testing::FakeDeviceLibrary;
using zorv_client::testing::read_file;
using zorv_client::testing::TempDir;

using zorv_client::testing::lines_of;

// With a start position of 0, rfind can match only at index 0, so this tests the prefix without
// searching the rest of the text.
bool starts_with(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// Keeps the order of the input, so index 0 of the result is the earliest match. Callers end the
// prefix with a space where it matters: "input_log " must not also pick up "input_log_warning"
// lines.
std::vector<std::string> with_prefix(const std::vector<std::string>& lines, std::string_view prefix) {
    std::vector<std::string> found;
    for (const auto& line : lines) {
        if (starts_with(line, prefix)) found.push_back(line);
    }
    return found;
}

// Members are destroyed in reverse order, so the diagnostics object goes first, while the library
// and the capture still exist. It is optional because it can be built only after the hints are
// set, and so that a test can end it early and still read the captured lines.
struct Started {
    std::shared_ptr<CapturedOutput> captured = std::make_shared<CapturedOutput>();
    FakeDeviceLibrary library;
    std::optional<InputDiagnostics> diagnostics;
};

// The bundle lives on the heap, so the library handed to the diagnostics keeps its address when
// the pointer is returned. Hints must be set before the emplace, because the hint lines are
// written during startup; set later, they would be missing from the log.
std::unique_ptr<Started> start(std::map<std::string, std::string, std::less<>> env,
                               std::map<std::string, std::string> hints = {}) {
    auto started = std::make_unique<Started>();
    started->library.state->hints = std::move(hints);
    started->diagnostics.emplace(InputDiagnostics::start(Environment::from_map(std::move(env)), started->library,
                                                         testing::capture_into(started->captured)));
    return started;
}

TEST(LogToken, QuotesAndEscapes) {
    struct Case {
        std::string_view text, token;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"Pad", R"("Pad")"},
        {R"(Joy "X" \ 2)", R"("Joy \"X\" \\ 2")"},
        {R"(\")", R"("\\\"")"},
        // Controls are written out; the backslashes of their escapes stay
        // single, so an escape reads apart from an escaped backslash.
        {"pad\n\x1b[2J\\x1b \xC2\x9B\"", R"("pad\x0a\x1b[2J\\x1b \u009b\"")"},
        {"\xE2\\\xFF", R"("\xe2\\\xff")"},
    };
    for (const Case& c : cases) EXPECT_EQ(log_token(c.text), c.token) << c.text;
}

TEST(PushUniquePath, ComparesComponents) {
    std::vector<std::filesystem::path> paths;
    push_unique_path(paths, "/tmp/x/input.log");
    push_unique_path(paths, "/tmp//x/input.log");
    push_unique_path(paths, "/tmp/x/./input.log");
    push_unique_path(paths, "/tmp/x/input.log/");
    // A doubled slash, a "." component and a trailing slash make no difference, so four pushes
    // leave one entry.
    EXPECT_EQ(paths.size(), 1u);
    push_unique_path(paths, "tmp/x/input.log");
    push_unique_path(paths, "/tmp/x/Input.log");
    push_unique_path(paths, "/tmp/y/../x/input.log");
    // Three more entries join the first. A relative path, another letter case and a path through
    // ".." all count as different; ".." is not folded away, since y could be a symbolic link and
    // lead elsewhere.
    EXPECT_EQ(paths.size(), 4u);
    EXPECT_EQ(paths[0], "/tmp/x/input.log");
}

TEST(EventDescriptions, EveryKind) {
    using namespace platform;
    EXPECT_EQ(describe_event(JoystickAxisMotion{3, 2, -32768}, true),
              "kind=joystick_axis instance=3 axis=2 value=-32768 matched=1");
    // Both hat bits are joined into one name, LeftDown. The second field, 0 here, does not appear
    // in the text.
    EXPECT_EQ(describe_event(JoystickHatMotion{3, 0, hat::left | hat::down}, false),
              "kind=joystick_hat instance=3 state=LeftDown matched=0");
    // The pressed flag has no field of its own; it selects the _down or _up ending of the kind.
    EXPECT_EQ(describe_event(JoystickButtonChange{3, 1, true}, true),
              "kind=joystick_button_down instance=3 button=1 matched=1");
    EXPECT_EQ(describe_event(JoystickButtonChange{3, 1, false}, true),
              "kind=joystick_button_up instance=3 button=1 matched=1");
    // The largest 32-bit instance id must print as an unsigned number; printed as signed it would
    // read -1.
    EXPECT_EQ(describe_event(ControllerAxisMotion{4294967295u, ControllerAxis::TriggerLeft, 2000}, false),
              "kind=controller_axis instance=4294967295 axis=TriggerLeft value=2000 matched=0");
    EXPECT_EQ(describe_event(ControllerButtonChange{0, ControllerButton::RightShoulder, true}, true),
              "kind=controller_button_down instance=0 button=RightShoulder matched=1");
    EXPECT_EQ(describe_event(ControllerButtonChange{0, ControllerButton::DPadUp, false}, true),
              "kind=controller_button_up instance=0 button=DPadUp matched=1");
    EXPECT_EQ(describe_event(ControllerRemapped{5}, false), "kind=controller_remapped instance=5 matched=0");
}

TEST(InputDiagnostics, BothCandidatesOpenAndGetEveryLine) {
    TempDir dir;
    std::string configured = (dir / "a.log").string();
    std::string home_log = (dir / "Library/Logs/Skarnveil/input.log").string();
    // The blanks around the configured path must be trimmed, or the path in the start line and the
    // file read below would not match.
    auto s = start({{"ZORV_INPUT_LOG_PATH", "  " + configured + " "}, {"HOME", dir.path().string()}});
    s->diagnostics->log("hello");

    const auto& out = s->captured->out;
    ASSERT_GE(out.size(), 3u);
    // The start time differs from run to run, so only the text before it and the text after it are
    // compared.
    EXPECT_TRUE(starts_with(out[0], "input_diagnostics started_unix_ms=")) << out[0];
    EXPECT_NE(out[0].find(" target_os=macos sdl_runtime_version=2.26.5 sdl_compile_version=2.26.4 "
                          "sdl_revision=\"fake-revision\""),
              std::string::npos)
        << out[0];
    // Opened paths are joined with a semicolon, the configured one ahead of the one under HOME.
    EXPECT_EQ(out[1], "input_log enabled=1 path=\"" + configured + ";" + home_log + "\"");
    EXPECT_TRUE(s->captured->err.empty());
    // End the diagnostics before reading the files, so no line can still be waiting in a stream
    // buffer.
    s->diagnostics.reset();

    std::vector<std::string> expected(out.begin(), out.end());
    EXPECT_EQ(lines_of(read_file(configured)), expected);
    EXPECT_EQ(lines_of(read_file(home_log)), expected);
    // The logged text is also the last line in both files, so closing the log adds nothing after
    // it.
    EXPECT_EQ(expected.back(), "hello");
}

TEST(InputDiagnostics, HintLinesInOrder) {
    // Switching the log off stops the files only; the hint lines still reach the output.
    auto started = start({{"ZORV_INPUT_LOG", "off"}},
                         {{"SDL_JOYSTICK_HIDAPI", "0"}, {"SDL_GAMECONTROLLERCONFIG", "a\"b"}});
    auto hints = with_prefix(started->captured->out, "input_sdl_hint ");
    // A hint that is set is shown in quotes and one that is not set as a bare dash, so a missing
    // hint cannot be mistaken for a value. The order is a fixed list, not alphabetical.
    const std::vector<std::string> expected = {
        R"(input_sdl_hint name=SDL_GAMECONTROLLERCONFIG value="a\"b")",
        "input_sdl_hint name=SDL_GAMECONTROLLERCONFIG_FILE value=-",
        "input_sdl_hint name=SDL_HIDAPI_DEVICE_DETECTION value=-",
        R"(input_sdl_hint name=SDL_JOYSTICK_HIDAPI value="0")",
        "input_sdl_hint name=SDL_JOYSTICK_RAWINPUT value=-",
        "input_sdl_hint name=SDL_DIRECTINPUT_ENABLED value=-",
        "input_sdl_hint name=SDL_XINPUT_ENABLED value=-",
        "input_sdl_hint name=SDL_JOYSTICK_WGI value=-",
        "input_sdl_hint name=SDL_JOYSTICK_THREAD value=-",
    };
    EXPECT_EQ(hints, expected);
}

TEST(InputDiagnostics, SwitchedOffWritesNoFile) {
    // Surrounding blanks, tabs and newlines are ignored, but the word itself must be all lower or
    // all upper case.
    const char* const values[] = {" off ", "0", "no", "NO", "OFF", "false", "FALSE", "\toff\n"};
    for (const char* value : values) {
        TempDir dir;
        auto s = start({{"ZORV_INPUT_LOG", value},
                        {"ZORV_INPUT_LOG_PATH", (dir / "a.log").string()},
                        {"HOME", dir.path().string()}});
        EXPECT_EQ(with_prefix(s->captured->out, "input_log ")[0], "input_log enabled=0") << value;
        EXPECT_TRUE(s->captured->err.empty()) << value;
        EXPECT_TRUE(s->diagnostics->sink_paths().empty());
        EXPECT_FALSE(std::filesystem::exists(dir / "a.log")) << value;
        // The missing Library folder shows that no directories are created for the HOME candidate
        // either.
        EXPECT_FALSE(std::filesystem::exists(dir / "Library")) << value;
    }
    // Words outside the list leave it on.
    for (const char* value : {"Off", "disabled", "", "1"}) {
        TempDir dir;
        auto s = start({{"ZORV_INPUT_LOG", value}, {"ZORV_INPUT_LOG_PATH", (dir / "a.log").string()}});
        // HOME is not set here, so the configured path is the single candidate and one sink means
        // it was opened.
        EXPECT_EQ(s->diagnostics->sink_paths().size(), 1u) << value;
    }
}

TEST(InputDiagnostics, SamePathTwiceOpensOnce) {
    TempDir dir;
    // HOME ends in a slash and the configured path has a doubled one, so the two candidates may
    // differ as text yet name the same file. Opened twice, that file would get each line twice.
    auto s = start({{"ZORV_INPUT_LOG_PATH", (dir / "Library//Logs/Skarnveil/input.log").string()},
                    {"HOME", dir.path().string() + "/"}});
    ASSERT_EQ(s->diagnostics->sink_paths().size(), 1u);
    EXPECT_EQ(s->diagnostics->sink_paths()[0], dir / "Library//Logs/Skarnveil/input.log");
}

TEST(InputDiagnostics, UnwritableCandidateBecomesAWarningInTheOtherLog) {
    TempDir dir;
    // A folder that cannot be made: its would-be parent is a plain file.
    zorv_client::testing::write_file(dir / "blocker", "x");
    std::string bad = (dir / "blocker/sub/a.log").string();
    std::string home_log = (dir / "Library/Logs/Skarnveil/input.log").string();
    auto s = start({{"ZORV_INPUT_LOG_PATH", bad}, {"HOME", dir.path().string()}});
    s->diagnostics.reset();

    auto warnings = with_prefix(s->captured->out, "input_log_warning ");
    ASSERT_EQ(warnings.size(), 1u);
    // The error text depends on the system, so the check stops at its opening quote.
    EXPECT_TRUE(starts_with(warnings[0], "input_log_warning path=\"" + bad + "\" error=\"")) << warnings[0];
    // One failed candidate does not switch the log off; only the path that opened is listed.
    EXPECT_EQ(with_prefix(s->captured->out, "input_log ")[0], "input_log enabled=1 path=\"" + home_log + "\"");
    // The warning comes before the start line, in the log that opened too.
    auto logged = lines_of(read_file(home_log));
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged[0], warnings[0]);
    EXPECT_TRUE(s->captured->err.empty());
}

TEST(InputDiagnostics, NoWritablePathIsReportedOnStandardError) {
    TempDir dir;
    zorv_client::testing::write_file(dir / "file", "x");
    std::string bad = (dir / "file/a.log").string();
    auto s = start({{"ZORV_INPUT_LOG_PATH", bad}});
    // Standard error is used when the log was wanted but no file could be opened. A log switched
    // off on purpose prints the same enabled=0 line but leaves standard error empty.
    ASSERT_EQ(s->captured->err.size(), 1u);
    EXPECT_EQ(s->captured->err[0], "input_log disabled=1 no writable candidate path");
    EXPECT_EQ(with_prefix(s->captured->out, "input_log_warning ").size(), 1u);
    EXPECT_EQ(with_prefix(s->captured->out, "input_log ")[0], "input_log enabled=0");

    // Neither variable: nothing to try, same report.
    auto none = start({});
    // With no candidates there is nothing to warn about for a path, yet the report is still made.
    EXPECT_EQ(none->captured->err, std::vector<std::string>{"input_log disabled=1 no writable candidate path"});
}

TEST(InputDiagnostics, LogTruncatesAnEarlierLog) {
    TempDir dir;
    zorv_client::testing::write_file(dir / "a.log", "old line\nold line\n");
    auto s = start({{"ZORV_INPUT_LOG_PATH", (dir / "a.log").string()}});
    s->diagnostics.reset();
    EXPECT_EQ(read_file(dir / "a.log").find("old line"), std::string::npos);
}

TEST(InputDiagnostics, EventLinesStopAtTheCap) {
    auto s = start({{"ZORV_INPUT_LOG", "off"}});
    // Startup has already written lines, so remember where the event lines begin.
    std::size_t before = s->captured->out.size();
    for (int i = 0; i < 300; ++i) s->diagnostics->log_input_event("kind=x n=" + std::to_string(i));
    std::vector<std::string> lines(s->captured->out.begin() + static_cast<std::ptrdiff_t>(before),
                                   s->captured->out.end());
    // Events 0 to 255 give 256 lines and the stop notice makes 257; events 256 to 299 leave no
    // trace.
    ASSERT_EQ(lines.size(), 257u);
    EXPECT_EQ(lines[0], "input_event kind=x n=0");
    EXPECT_EQ(lines[255], "input_event kind=x n=255");
    EXPECT_EQ(lines[256], "input_event_logging_stopped limit=256");
    // The stop notice is not counted as an event line.
    EXPECT_EQ(s->diagnostics->event_lines(), 256u);
    // Other lines are never capped.
    s->diagnostics->log("input_hotplug added kind=controller index=0");
    EXPECT_EQ(s->captured->out.back(), "input_hotplug added kind=controller index=0");
}

TEST(DebugDamage, TextCommands) {
    EXPECT_EQ(DebugDamageRequest::heal().as_text_command(), "debug_heal");
    EXPECT_EQ(DebugDamageRequest::damage(DamagePart::Elevator, 100).as_text_command(), "debug_damage elevator 100");
    // The amount is written as given, without clamping, so a negative one keeps its sign.
    EXPECT_EQ(DebugDamageRequest::damage(DamagePart::LowerFront, -5).as_text_command(),
              "debug_damage lower_front -5");
    EXPECT_EQ(DebugDamageRequest::damage(DamagePart::RightWing, 1).as_text_command(), "debug_damage right_wing 1");
}

// Unlike the input log switch, this one is not trimmed: " 1" and "1 " leave debug damage off.
// Mixed case and "yes" do not count either.
TEST(DebugDamage, ArmedOnlyByExactWords) {
    struct Case {
        std::optional<std::string> value;
        bool enabled;
    };
    const Case cases[] = {{std::nullopt, false}, {"1", true},   {"on", true},   {"ON", true},   {"true", true},
                          {"TRUE", true},        {"yes", false}, {"YES", false}, {" 1", false}, {"1 ", false},
                          {"On", false},         {"0", false},  {"", false}};
    for (const Case& c : cases) {
        std::map<std::string, std::string, std::less<>> env;
        // An empty optional leaves the variable out of the map, so an unset variable is tested
        // apart from an empty one.
        if (c.value) env["ZORV_ALLOW_DEBUG_DAMAGE"] = *c.value;
        EXPECT_EQ(debug_damage_enabled_from_env(Environment::from_map(env)), c.enabled) << c.value.value_or("<unset>");
    }
}

}  // namespace
}  // namespace zorv_client::input
