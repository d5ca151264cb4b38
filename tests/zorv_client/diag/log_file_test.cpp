/*
 * Checks how the diagnostic logs are switched on, where their files go, how they fail and how
 * their lines are formatted. The from_env openers read a switch and an optional path, create the
 * folder, append a header to the file and echo a similar line to the error stream. Any failure on
 * the way gives an empty optional, so callers test the result before use. Once open, a LogFile
 * takes whole lines, which LineBuilder assembles from key=value fields, and turns itself off after
 * the first failed write.
 */
#include "zorv_client/diag/log_file.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <sstream>

#include "support/temp_dir.hpp"
#include "zorv_client/diag/frame_phase_log.hpp"
#include "zorv_client/diag/net_timing_log.hpp"
#include "zorv_client/diag/presentation_log.hpp"
#include "support/text_lines.hpp"

namespace zorv_client {
namespace {

using zorv_client::testing::line_count;

using namespace std::chrono_literals;
using testing::TempDir;
using Vars = std::map<std::string, std::string, std::less<>>;

const MonoInstant log_start = MonoInstant{} + 100s;

using zorv_client::testing::lines_of;

TEST(LogFile, SwitchedOnOnlyByTheExactWordsAndOpenedInTheLogFolder) {
    TempDir home;
    const auto default_path = home.path() / "Library" / "Logs" / "Skarnveil" / "net-timing.log";
    {
        std::ostringstream err;
        // The mixed-case True does not count as on, while TRUE, 1, yes and on do in the tests
        // here. A log that is off leaves no trace: no message and no folder.
        auto log = net_timing_log_from_env(Environment::from_map({{"HOME", home.path()}, {"ZORV_NET_TIMING_LOG", "True"}}),
                                           log_start, err);
        EXPECT_FALSE(log);
        EXPECT_EQ(err.str(), "");
        EXPECT_FALSE(std::filesystem::exists(home.path() / "Library"));
    }
    std::ostringstream err;
    // A path of blanks counts as unset, so the log falls back to the default folder under HOME,
    // which is created on the way.
    auto log = net_timing_log_from_env(
        Environment::from_map({{"HOME", home.path()}, {"ZORV_NET_TIMING_LOG", "TRUE"}, {"ZORV_NET_TIMING_LOG_PATH", "  "}}),
        log_start, err);
    ASSERT_TRUE(log);
    EXPECT_EQ(log->file().path(), default_path);
    // The error stream gets the short form; the header in the file also names the variable that
    // switched the log on.
    EXPECT_EQ(err.str(), "net_timing_log enabled=1 path=" + default_path.string() + "\n");
    EXPECT_EQ(testing::read_file(default_path),
              "net_timing_log enabled=1 env=ZORV_NET_TIMING_LOG path=" + default_path.string() + "\n");

    // Without HOME and without a path the log is silently off.
    std::ostringstream quiet;
    EXPECT_FALSE(net_timing_log_from_env(Environment::from_map({{"ZORV_NET_TIMING_LOG", "1"}}), log_start, quiet));
    EXPECT_EQ(quiet.str(), "");
}

TEST(LogFile, ASecondRunAppendsAndThePhaseLogHasTwoHeaderLines) {
    TempDir dir;
    const auto path = dir / "phase" / "frames.log";
    // The space before and the tab after the path must be trimmed, or the file would land under a
    // different name from the one read back below.
    const Vars vars = {{"ZORV_FRAME_PHASE_LOG", "yes"}, {"ZORV_FRAME_PHASE_LOG_PATH", " " + path.string() + "\t"}};
    for (int run = 0; run < 2; ++run) {
        std::ostringstream err;
        // The log is a temporary that is gone at the end of this statement, so the second run
        // opens the file afresh. Four lines afterwards show that it appends and does not truncate.
        ASSERT_TRUE(frame_phase_log_from_env(Environment::from_map(vars), log_start, err, "terrain_settings ring=on"));
    }
    const std::string header = "frame_phase_log enabled=1 env=ZORV_FRAME_PHASE_LOG path=" + path.string();
    EXPECT_EQ(lines_of(testing::read_file(path)),
              (std::vector<std::string>{header, "terrain_settings ring=on", header, "terrain_settings ring=on"}));
}

TEST(LogFile, AFolderThatCannotBeMadeLeavesTheLogOff) {
    TempDir dir;
    // A plain file stands where the folder should go, so creating the folder fails. Unlike a
    // missing HOME, this is reported, in a single line.
    testing::write_file(dir / "blocker", "");
    std::ostringstream err;
    auto log = frame_phase_log_from_env(Environment::from_map({{"ZORV_FRAME_PHASE_LOG", "1"},
                                                               {"ZORV_FRAME_PHASE_LOG_PATH", (dir / "blocker" / "x.log").string()}}),
                                        log_start, err, "");
    EXPECT_FALSE(log);
    EXPECT_TRUE(err.str().starts_with("frame_phase_log disabled=1 error=")) << err.str();
    EXPECT_EQ(line_count(err.str()), 1);

    // A header that cannot be written: the device is always full.
    std::ostringstream full;
    EXPECT_FALSE(net_timing_log_from_env(
        Environment::from_map({{"ZORV_NET_TIMING_LOG", "on"}, {"ZORV_NET_TIMING_LOG_PATH", "/dev/full"}}), log_start, full));
    EXPECT_TRUE(full.str().starts_with("net_timing_log disabled=1 error=")) << full.str();
}

// A path from the environment, the HOME the log folder sits in and the
// trace's target reach standard error and the file's header with their
// controls escaped.
TEST(LogFile, QuotedPathsAndTargetsAreEscaped) {
    TempDir dir;
    // Holds a newline, an escape character and U+009B, a control encoded in UTF-8 as C2 9B. The
    // literal is split before 1m because a hex escape takes as many hex digits as follow, so the 1
    // would be read as part of it.
    const std::string hostile = "l\nforged=1 \x1b[2J\xC2\x9B" "1m";
    const std::string shown = "l\\x0aforged=1 \\x1b[2J\\u009b1m";
    using Open = bool (*)(const Environment&, std::ostream&);
    struct Case {
        const char* name;
        Vars vars;
        Open open;
        // The name on disk keeps its raw characters; escaping applies only to the text that is
        // printed. Opening the escaped name instead would create a different file.
        std::filesystem::path file;
        std::string reported;  // the standard-error line
        std::string header;    // the file's first line
    };
    const Case cases[] = {
        {"path override",
         {{"ZORV_NET_TIMING_LOG", "1"}, {"ZORV_NET_TIMING_LOG_PATH", (dir / hostile / "n.log").string()}},
         [](const Environment& env, std::ostream& err) {
             return net_timing_log_from_env(env, log_start, err).has_value();
         },
         dir / hostile / "n.log", "net_timing_log enabled=1 path=" + (dir / shown / "n.log").string(),
         "net_timing_log enabled=1 env=ZORV_NET_TIMING_LOG path=" + (dir / shown / "n.log").string()},
        {"home folder",
         {{"ZORV_FRAME_PHASE_LOG", "1"}, {"HOME", (dir / hostile).string()}},
         [](const Environment& env, std::ostream& err) {
             return frame_phase_log_from_env(env, log_start, err, "").has_value();
         },
         dir / hostile / "Library/Logs/Skarnveil/frame-phase.log",
         "frame_phase_log enabled=1 path=" + (dir / shown / "Library/Logs/Skarnveil/frame-phase.log").string(),
         "frame_phase_log enabled=1 env=ZORV_FRAME_PHASE_LOG path=" +
             (dir / shown / "Library/Logs/Skarnveil/frame-phase.log").string()},
        {"trace target",
         {{"ZORV_PRESENTATION_TRACE_AIRCRAFT", hostile}, {"ZORV_PRESENTATION_TRACE_PATH", (dir / "t.log").string()}},
         [](const Environment& env, std::ostream& err) {
             return presentation_trace_from_env(env, log_start, err).has_value();
         },
         dir / "t.log", "presentation_trace enabled=1 target=" + shown + " path=" + (dir / "t.log").string(),
         "presentation_trace enabled=1 env=ZORV_PRESENTATION_TRACE_AIRCRAFT target=" + shown +
             " path=" + (dir / "t.log").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream err;
        ASSERT_TRUE(c.open(Environment::from_map(c.vars), err)) << err.str();
        EXPECT_EQ(err.str(), c.reported + "\n");
        EXPECT_EQ(lines_of(testing::read_file(c.file)).at(0), c.header);
    }
}

// A file that may not grow: the first failed line is reported once, its
// path escaped, and the log stays silent afterwards.
TEST(LogFile, AFailedLineWriteSilencesTheLog) {
    TempDir dir;
    const auto path = dir / "n\x1b[2J.log";
    std::ostringstream err;
    auto log = LogFile::open(net_timing_log_spec, path, log_start, err);
    ASSERT_TRUE(log);
    // The header is already in the file, so its size is the base for the limit set below.
    const auto size = std::filesystem::file_size(path);

    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error that the log can handle.
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = old_limit;
    // Ten bytes of room: "short" with its newline takes 6 and fits, while the next line needs 27
    // and fails. Only the soft limit is lowered, so it can be raised again without privileges.
    tight.rlim_cur = size + 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    std::ostringstream failures;
    log->write_line("short", failures);
    log->write_line("a line that no longer fits", failures);
    log->write_line("another one", failures);
    // Limit and handler belong to the whole process, so both are put back before the checks;
    // otherwise later tests that write files would fail too.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);

    EXPECT_TRUE(log->write_failed());
    const std::string reported = failures.str();
    EXPECT_TRUE(reported.starts_with("net_timing_log disabled=1 path=" + (dir / "n\\x1b[2J.log").string() + " error="))
        << reported;
    EXPECT_EQ(std::count(reported.begin(), reported.end(), '\n'), 1);
    // The file could grow again by now, but the failure is permanent for this log: it neither
    // retries nor reports a second time.
    log->write_line("after", failures);
    EXPECT_EQ(failures.str(), reported);
    EXPECT_NE(testing::read_file(path).find("\nshort\n"), std::string::npos);
}

TEST(LogFile, ValueFormatters) {
    std::string line = "x";
    // The builder appends to the string it is given, putting a space before each field, so the x
    // stays in front. Values are rounded: 16.666667 ms becomes 16.7 and 1.23456789 s becomes
    // 1.235.
    LineBuilder(line)
        .ms("a_ms", 16'666'667ns)
        .ms("b_ms", std::optional<nanoseconds>{})
        .seconds("t", 1'234'567'890ns)
        .uint("u", std::optional<std::uint32_t>(7))
        .sint("s", std::optional<std::int32_t>(-3))
        .flag("f", true)
        .decimal("d", 2.25, 2);
    EXPECT_EQ(line, "x a_ms=16.7 b_ms=none t=1.235 u=7 s=-3 f=1 d=2.25");
    // A text value from outside (an aircraft id from the server or a
    // replay) stays on its line and acts on no terminal.
    line = "x";
    // The bytes E2 80 AE are U+202E, which reverses the direction of the text after it; it is
    // escaped along with the ASCII controls.
    LineBuilder(line).text("local_aircraft", "a1\nforged=1 \x1b[2J\xE2\x80\xAE").word("w");
    EXPECT_EQ(line, "x local_aircraft=a1\\x0aforged=1 \\x1b[2J\\u202e w");
    EXPECT_EQ(optional_u8(std::nullopt), "none");
    // A byte has to print as a number, not as the character with that code.
    EXPECT_EQ(optional_u8(255), "255");
    EXPECT_EQ(optional_u32(4'000'000'000u), "4000000000");
    EXPECT_EQ(optional_i32(-5), "-5");
    EXPECT_EQ(optional_i32(std::nullopt), "none");
    EXPECT_FLOAT_EQ(milliseconds_f32(1'500'000'000ns), 1500.0f);
}

TEST(NetTimingLog, OneLinePerSampleWithThePassValuesRepeated) {
    TempDir dir;
    std::ostringstream err;
    auto file = LogFile::open(net_timing_log_spec, dir / "n.log", log_start, err);
    ASSERT_TRUE(file);
    NetTimingLog log(std::move(*file));
    NetTimingTickSample first;
    first.network_receive_unix_ms = 1700000000010;
    first.main_drain_unix_ms = 1700000000012;
    first.since_origin = 2'500'000'000ns;
    first.main_drain_delay = 2ms;
    first.server_tick = 40;
    first.frame_update_index = 1;
    first.aircraft = 2;
    first.full_aircraft_state = true;
    NetTimingTickSample second = first;
    second.tick_gap = -1;
    second.server_tick = 39;
    second.network_receive_gap = 16'600'000ns;
    // wall_gap_ms in the expected line follows this gap, not the 16.6 ms of the network: 15 ms
    // gives 15.0, and the first sample, without a gap, gives none.
    second.main_drain_gap = 15ms;
    second.frame_update_index = 3;
    second.aircraft = 0;
    second.full_aircraft_state = false;
    FrameNetworkStats stats;
    stats.update_frames = 3;
    stats.tick_frames = 2;
    stats.snapshot_frames = 1;
    stats.reliable_frames = 4;
    const NetTimingTickSample samples[] = {first, second};
    log.observe_render_frame_ticks(samples, 33ms, stats, 1'260'000ns, err);
    // An empty pass writes nothing, even though its counters are not zero. The file therefore
    // holds the header and the two sample lines.
    log.observe_render_frame_ticks({}, 33ms, stats, 0ns, err);
    auto lines = lines_of(testing::read_file(dir / "n.log"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1],
              "net_timing_tick network_receive_unix_ms=1700000000010 main_drain_unix_ms=1700000000012 t=2.500 "
              "server_tick=40 tick_gap=none network_receive_gap_ms=none main_drain_gap_ms=none main_drain_delay_ms=2.0 "
              "wall_gap_ms=none render_frame_delta_ms=33.0 network_ms=1.3 update_frames_drained=3 tick_frames_drained=2 "
              "snapshot_frames_drained=1 reliable_frames_drained=4 frame_update_index=1 full_aircraft_state=1 "
              "aircraft=2 authoritative_events=0 identity_signals=0 lifecycle_signals=0 combat_signals=0");
    EXPECT_EQ(lines[2],
              "net_timing_tick network_receive_unix_ms=1700000000010 main_drain_unix_ms=1700000000012 t=2.500 "
              "server_tick=39 tick_gap=-1 network_receive_gap_ms=16.6 main_drain_gap_ms=15.0 main_drain_delay_ms=2.0 "
              "wall_gap_ms=15.0 render_frame_delta_ms=33.0 network_ms=1.3 update_frames_drained=3 tick_frames_drained=2 "
              "snapshot_frames_drained=1 reliable_frames_drained=4 frame_update_index=3 full_aircraft_state=0 "
              "aircraft=0 authoritative_events=0 identity_signals=0 lifecycle_signals=0 combat_signals=0");
}

}  // namespace
}  // namespace zorv_client
