// The opt-in file logs: those whose lines follow the server's frames and
// events keep trace_lines_per_kind_per_second lines a second, and the
// server's texts they show are cut, whatever it sends.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/text_lines.hpp"
#include "zorv_client/diag/combat_cue_log.hpp"
#include "zorv_client/diag/net_timing_log.hpp"
#include "zorv_client/diag/presentation_log.hpp"

namespace zorv_client {
namespace {

using namespace std::chrono_literals;

const MonoInstant rate_log_start = MonoInstant{} + 40s;

// Feeds a log `count` lines' worth at once, at `at`.
using Feed = std::function<void(std::size_t count, MonoInstant at, std::ostream& err)>;

// One row per log: `env` set to 1 switches it on, `path_env` names its file, and `open` returns a
// feed bound to the opened log. One loop can then put the same load on logs whose inputs differ.
struct FileLog {
    std::string line;  // the first word of its lines
    std::string env;
    std::string path_env;
    std::function<Feed(const Environment&, std::ostream&)> open;
};

// A server's flood: more lines in one instant than a second keeps, then one
// more a second later; the file holds the second's lines, the count of the
// rest, and the next line.
TEST(FileLogBounds, EachLogKeepsItsLinesASecondAndCountsTheRest) {
    const FileLog logs[] = {
        {"combat_cue", "ZORV_COMBAT_CUE_LOG", "ZORV_COMBAT_CUE_LOG_PATH",
         [](const Environment& env, std::ostream& err) -> Feed {
             // std::function needs a callable that can be copied, so the feed holds the log
             // through a shared pointer, and the log lives as long as the feed.
             auto log = std::make_shared<CombatCueLog>(*combat_cue_log_from_env(env, rate_log_start, err));
             return [log](std::size_t count, MonoInstant at, std::ostream& e) {
                 // The cues are identical, so they all count against the limit of a single kind.
                 const std::vector<state::CombatFeedbackCue> cues(count, {state::CombatFeedbackCueKind::Hit, 0});
                 log->observe_cues(cues, 7, at, e);
             };
         }},
        {"net_timing_tick", "ZORV_NET_TIMING_LOG", "ZORV_NET_TIMING_LOG_PATH",
         [](const Environment& env, std::ostream& err) -> Feed {
             auto log = std::make_shared<NetTimingLog>(*net_timing_log_from_env(env, rate_log_start, err));
             return [log](std::size_t count, MonoInstant at, std::ostream& e) {
                 NetTimingTickSample sample;
                 // This log gets its time from the sample, as an offset from the origin, and not
                 // as an instant passed to the call; `at` is converted to match.
                 sample.since_origin = at - rate_log_start;
                 const std::vector<NetTimingTickSample> samples(count, sample);
                 log->observe_render_frame_ticks(samples, 16ms, FrameNetworkStats{}, 1ms, e);
             };
         }},
        {"presentation_timing_tick", "ZORV_PRESENTATION_LOG", "ZORV_PRESENTATION_LOG_PATH",
         [](const Environment& env, std::ostream& err) -> Feed {
             auto log = std::make_shared<PresentationLog>(*presentation_log_from_env(env, rate_log_start, err));
             return [log](std::size_t count, MonoInstant at, std::ostream& e) {
                 // Here the instant travels inside each report, so the call itself takes none.
                 const std::vector<TimedUpdateReport> reports(count, TimedUpdateReport{{}, at});
                 log->observe_render_frame_updates(reports, 16ms, FrameNetworkStats{}, 1ms, e);
             };
         }},
    };
    for (const FileLog& l : logs) {
        SCOPED_TRACE(l.line);
        testing::TempDir dir;
        const auto path = dir / "flood.log";
        std::ostringstream err;
        const Feed feed = l.open(Environment::from_map({{l.env, "1"}, {l.path_env, path.string()}}), err);
        // Of the 1000 lines at 1 s, 240 are kept and 760 left out. The line at 1.5 s falls in the
        // same second and is left out too, which makes 761. The line at 2 s opens a new second:
        // the count is written first, then the line itself.
        feed(1000, rate_log_start + 1s, err);
        feed(1, rate_log_start + 1500ms, err);
        feed(1, rate_log_start + 2s, err);
        // `feed` still holds the log here, so the lines have to be in the file while the log is in
        // use, not just once it is destroyed.
        const std::string text = testing::read_file(path);
        // The space after the word keeps a header such as "combat_cue_log enabled=1" from being
        // counted. The total is 240 lines from the first second and one from the next.
        EXPECT_EQ(testing::starting_with(text, l.line + " ").size(), trace_lines_per_kind_per_second + 1);
        EXPECT_EQ(testing::starting_with(text, "log_lines_left_out"),
                  std::vector<std::string>{"log_lines_left_out line=" + l.line + " lines=761 limit_per_second=240"});
        // The count comes before the next second's line.
        const auto lines = testing::lines_of(text);
        // Guards the index below: with fewer than two lines the unsigned subtraction would wrap
        // round.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_TRUE(lines[lines.size() - 2].starts_with("log_lines_left_out")) << lines[lines.size() - 2];
    }
}

// An aircraft id of a megabyte is shown cut at max_logged_text_bytes.
TEST(FileLogBounds, AServersAircraftIdIsCut) {
    // 1 << 20 is 1,048,576, the full length that the cut text still has to state.
    const std::string id(std::size_t{1} << 20, 'i');
    const std::string shown = std::string(max_logged_text_bytes, 'i') + "..._of_1048576_bytes";
    testing::TempDir dir;
    std::ostringstream err;

    auto trace = presentation_trace_from_env(Environment::from_map({{"ZORV_PRESENTATION_TRACE_AIRCRAFT", "auto"},
                                                                    {"ZORV_PRESENTATION_TRACE_PATH", (dir / "t.log").string()}}),
                                             rate_log_start, err);
    ASSERT_TRUE(trace);
    presentation::RemotePresentationTraceReport report;
    report.aircraft_id = id;
    // The environment does not name this aircraft: with `auto`, the trace takes up the one in the
    // report it is given.
    trace->observe_frame(&report, rate_log_start + 1s, 16ms, std::nullopt, err);
    const auto traced = testing::starting_with(testing::read_file(dir / "t.log"), "presentation_trace t=");
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_TRUE(traced[0].starts_with("presentation_trace t=1.000 aircraft=" + shown + " latest_tick=0 "));

    auto log = presentation_log_from_env(
        Environment::from_map({{"ZORV_PRESENTATION_LOG", "1"}, {"ZORV_PRESENTATION_LOG_PATH", (dir / "p.log").string()}}),
        rate_log_start, err);
    ASSERT_TRUE(log);
    state::PresentationUpdateReport local;
    // The correction is optional and has to hold a value before its aircraft id can be set.
    local.local_correction = presentation::LocalCorrectionReport{};
    local.local_correction->aircraft_id = id;
    const TimedUpdateReport reports[] = {{local, rate_log_start + 1s}};
    log->observe_render_frame_updates(reports, 16ms, FrameNetworkStats{}, 1ms, err);
    const auto logged = testing::starting_with(testing::read_file(dir / "p.log"), "presentation_timing_tick ");
    ASSERT_EQ(logged.size(), 1u);
    // The field after the id is part of the search, which shows that cutting the id does not cost
    // the line what follows it.
    EXPECT_NE(logged[0].find(" local_aircraft=" + shown + " local_tick_gap=0 "), std::string::npos);
    // Bounds the whole line, so the full id cannot turn up in some other field either.
    EXPECT_LT(logged[0].size(), 4096u);
}

}  // namespace
}  // namespace zorv_client
