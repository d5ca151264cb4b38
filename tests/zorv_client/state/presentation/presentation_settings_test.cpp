// The prediction and presentation settings: the values read from the
// environment, the order of reading and the echo lines, in this process and
// through a real one.
#include "zorv_client/state/presentation/presentation_settings.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/run_process.hpp"

namespace zorv_client::state {
namespace {

using Vars = std::map<std::string, std::string, std::less<>>;

// Pairs the settings with what the reader reported while producing them, so one call lets a test
// check both and catch an echo that disagrees with the value in use.
struct Read {
    PresentationSettings settings;
    // The sink's lines joined in the order they arrive. Nothing is added between them, so the
    // newlines in the expected strings have to come from the reader itself.
    std::string out;
};

Read read(Vars vars) {
    Read r;
    // The environment is built from the map and not taken from the test process, so a ZORV_
    // variable set on the developer's machine cannot change a result.
    r.settings = presentation_settings_from_env(Environment::from_map(std::move(vars)),
                                                [&](std::string_view line) { r.out += line; });
    return r;
}

// These three lines are the complete default echo. The in-process and real-process tests compare
// against the same constants, so a change of wording is made here once, though
// EchoLinesOfTheOptionalFeatures and EchoWithVariablesSet spell out variants of their own.
constexpr std::string_view kPredictionLine = "local_prediction enabled=1 env=ZORV_LOCAL_PREDICTION\n";
constexpr std::string_view kCorrectionLine =
    "local_correction_smoothing enabled=1 blend_ms=50 min_distance_mm=1500 min_attitude_mdeg=1500 "
    "snap_distance_mm=50000 snap_attitude_mdeg=45000 subtick_smoothing=true\n";
constexpr std::string_view kRemoteLine =
    "presentation_smoothing enabled=1 delay_ms=83 delay_ticks=5 max_extrapolation_ms=50 dynamic_lod=1 "
    "extrapolation=1\n";

TEST(PresentationSettings, DefaultsWithNothingSet) {
    const Read r = read({});
    EXPECT_TRUE(r.settings.local_prediction);
    // Comparing with a default-constructed config shows that the reader adds nothing of its own.
    // It would still pass if the struct's default changed, which is why the next line pins the 50
    // ms as a number.
    EXPECT_EQ(r.settings.correction, LocalPredictionCorrectionConfig{});
    EXPECT_EQ(r.settings.correction->blend, std::chrono::milliseconds(50));
    // An empty optional is how a feature that is off is represented; there is no separate flag to
    // keep in step.
    EXPECT_FALSE(r.settings.free_running);
    EXPECT_FALSE(r.settings.local_presentation);
    EXPECT_EQ(r.settings.remote, RemoteAircraftPresentationConfig{});
    EXPECT_FALSE(r.settings.fixed_remote_delay);
    // Equality over the whole output also proves that the two features left off print nothing.
    EXPECT_EQ(r.out, std::string(kPredictionLine) + std::string(kCorrectionLine) + std::string(kRemoteLine));
}

// The accepted form is an unsigned decimal with at most one leading plus and optional white space
// around it. "-0" is refused although its value would be zero, and "1 2" because the space lies
// inside. The largest 64-bit number passes, while one more is refused and does not wrap to 0.
TEST(PresentationSettings, MillisecondRule) {
    const struct {
        std::string text;
        std::optional<std::uint64_t> ms;
    } cases[] = {
        {"+120", 120}, {"0", 0}, {" 75\t", 75}, {"18446744073709551615", UINT64_MAX},
        {"-5", std::nullopt}, {"1.5", std::nullopt}, {"12ms", std::nullopt}, {"", std::nullopt},
        {"+", std::nullopt}, {"-", std::nullopt}, {"++1", std::nullopt}, {"-0", std::nullopt},
        {"18446744073709551616", std::nullopt}, {"1 2", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_env_milliseconds(c.text), c.ms) << '"' << c.text << '"';
    EXPECT_EQ(saturating_milliseconds(7), std::chrono::milliseconds(7));
    // A count too large for Duration is clamped to its maximum; a plain conversion could overflow
    // and turn a huge setting into a small or negative one.
    EXPECT_EQ(saturating_milliseconds(UINT64_MAX), Duration::max());
}

// Text that fails the millisecond rule falls back to 50, whereas "0" is a valid value and is kept:
// it gives a blend of no length and leaves the correction switched on.
TEST(PresentationSettings, CorrectionBlend) {
    const struct {
        std::string text;
        std::int64_t ms;
    } cases[] = {{"+120", 120}, {"-5", 50}, {"1.5", 50}, {"12ms", 50}, {"", 50}, {"0", 0}};
    for (const auto& c : cases) {
        const Read r = read({{"ZORV_LOCAL_CORRECTION_BLEND_MS", c.text}});
        // A fatal check, because the next line dereferences the optional.
        ASSERT_TRUE(r.settings.correction) << c.text;
        EXPECT_EQ(r.settings.correction->blend, std::chrono::milliseconds(c.ms)) << c.text;
        // The spaces around the searched text make the match exact: without the trailing one, an
        // expected 5 would also be found in 50.
        EXPECT_NE(r.out.find(" blend_ms=" + std::to_string(c.ms) + " "), std::string::npos) << c.text;
    }
    // A huge value stays huge: the echo shows it as set.
    const Read huge = read({{"ZORV_LOCAL_CORRECTION_BLEND_MS", "18446744073709551615"}});
    // The stored duration is saturated while the echo below still prints the number that was set,
    // so the echo cannot be derived from the stored duration.
    EXPECT_EQ(huge.settings.correction->blend, Duration::max());
    EXPECT_NE(huge.out.find(" blend_ms=18446744073709551615 "), std::string::npos);
}

TEST(PresentationSettings, Switches) {
    // One row holds the variables and the state expected of every switch. A row's subtick value is
    // compared when correction is on, and its dynamic_lod and extrapolation values when remote is
    // on; otherwise they are placeholders, as in the "remote off" row.
    struct Case {
        const char* name;
        Vars vars;
        bool prediction;
        bool correction;
        bool subtick;
        bool free_running;
        bool local_presentation;
        bool remote;
        bool dynamic_lod;
        bool extrapolation;
    };
    // Unset, unknown or non-UTF-8 text leaves a switch at its default. Words match in either case.
    // Prediction, dynamic LOD and extrapolation trim the text first, so " off " turns prediction
    // off, but free-running does not, so " 1" leaves it off. Turning prediction off also takes
    // correction and free-running with it, even when free-running is asked for.
    const Case cases[] = {
        {"prediction off, trimmed", {{"ZORV_LOCAL_PREDICTION", " off "}}, false, false, true, false, false, true, true, true},
        {"prediction off drops free-running",
         {{"ZORV_LOCAL_PREDICTION", "0"}, {"ZORV_FREE_RUNNING_OWNSHIP_PRESENTATION", "1"}},
         false, false, true, false, false, true, true, true},
        {"unknown word keeps prediction", {{"ZORV_LOCAL_PREDICTION", "nope"}}, true, true, true, false, false, true, true, true},
        {"correction off", {{"ZORV_LOCAL_CORRECTION_SMOOTHING", "FALSE"}}, true, false, true, false, false, true, true, true},
        {"sub-tick off", {{"ZORV_OWNSHIP_SUBTICK_SMOOTHING", "no"}}, true, true, false, false, false, true, true, true},
        {"free-running on", {{"ZORV_FREE_RUNNING_OWNSHIP_PRESENTATION", "yes"}}, true, true, true, true, false, true, true, true},
        {"free-running not trimmed", {{"ZORV_FREE_RUNNING_OWNSHIP_PRESENTATION", " 1"}}, true, true, true, false, false, true, true, true},
        {"local presentation on", {{"ZORV_LOCAL_PRESENTATION_SMOOTHING", "TRUE"}}, true, true, true, false, true, true, true, true},
        {"remote off", {{"ZORV_PRESENTATION_SMOOTHING", "off"}}, true, true, true, false, false, false, true, true},
        {"lod maybe", {{"ZORV_PRESENTATION_DYNAMIC_LOD", "maybe"}}, true, true, true, false, false, true, true, true},
        {"lod OFF trimmed", {{"ZORV_PRESENTATION_DYNAMIC_LOD", " OFF "}}, true, true, true, false, false, true, false, true},
        {"extrapolation off", {{"ZORV_PRESENTATION_EXTRAPOLATION", "\tfalse"}}, true, true, true, false, false, true, true, false},
        {"invalid UTF-8 is unset", {{"ZORV_LOCAL_PREDICTION", "of\xff"}, {"ZORV_PRESENTATION_SMOOTHING", "\xc3"}},
         true, true, true, false, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = read(c.vars);
        EXPECT_EQ(r.settings.local_prediction, c.prediction);
        EXPECT_EQ(r.settings.correction.has_value(), c.correction);
        // With correction off there is no config to look into, so the sub-tick flag is skipped.
        if (r.settings.correction) {
            EXPECT_EQ(r.settings.correction->subtick_smoothing, c.subtick);
        }
        EXPECT_EQ(r.settings.free_running.has_value(), c.free_running);
        EXPECT_EQ(r.settings.local_presentation.has_value(), c.local_presentation);
        ASSERT_EQ(r.settings.remote.has_value(), c.remote);
        if (r.settings.remote) {
            EXPECT_EQ(r.settings.remote->dynamic_lod, c.dynamic_lod);
            EXPECT_EQ(r.settings.remote->extrapolation, c.extrapolation);
        }
        // One line per feature that is on.
        EXPECT_EQ(r.out.find("local_prediction ") == 0, c.prediction);
        EXPECT_EQ(r.out.find("local_correction_smoothing ") != std::string::npos, c.correction);
        EXPECT_EQ(r.out.find("free_running_ownship_presentation ") != std::string::npos, c.free_running);
        EXPECT_EQ(r.out.find("local_presentation_smoothing ") != std::string::npos, c.local_presentation);
        // "presentation_smoothing " is also the tail of "local_presentation_smoothing ", so the
        // search runs on to delay_ms, which the local line does not contain. A shorter text would
        // report the remote line as present in the "local presentation on" row.
        EXPECT_EQ(r.out.find("presentation_smoothing enabled=1 delay_ms") != std::string::npos, c.remote);
    }
}

// The tick counts fit delay_ms * 60 / 1000 taken to a whole number: 83 gives 4.98 and so 5, 116
// gives 6.96 and so 7. For 4294967295 the product no longer fits in 32 bits, so the row also
// guards the width of that calculation.
TEST(PresentationSettings, RemoteDelay) {
    const struct {
        std::optional<std::string> text;
        std::uint32_t delay_ms;
        std::uint32_t delay_ticks;
        // True as soon as the variable is present, even if its text is unusable: "soon" and the
        // out-of-range 4294967296 both fall back to 83 ms yet count as fixed.
        bool fixed;
    } cases[] = {
        {std::nullopt, 83, 5, false}, {"100", 100, 6, true},          {"0", 0, 0, true},
        {"4294967295", 4294967295u, 257698038, true},                  {"4294967296", 83, 5, true},
        {"soon", 83, 5, true},        {" +116 ", 116, 7, true},
    };
    for (const auto& c : cases) {
        Vars vars;
        // A missing text leaves the variable out of the map, which differs from setting it to an
        // empty string.
        if (c.text) vars["ZORV_PRESENTATION_DELAY_MS"] = *c.text;
        const Read r = read(vars);
        const std::string label = c.text.value_or("unset");
        ASSERT_TRUE(r.settings.remote) << label;
        EXPECT_EQ(r.settings.remote->delay_ms, c.delay_ms) << label;
        EXPECT_EQ(r.settings.fixed_remote_delay, c.fixed) << label;
        // The tick count is checked through the echo line, as the delay itself is compared in
        // milliseconds above.
        EXPECT_NE(r.out.find("delay_ms=" + std::to_string(c.delay_ms) + " delay_ticks=" +
                             std::to_string(c.delay_ticks) + " "),
                  std::string::npos)
            << label;
    }
}

// Switches on both optional features at once to fix the order of all five lines. The three
// extrapolation and lead limits get different inputs, so a value read from the wrong variable
// shows up; "x" is unusable and gives the local limit its default of 50.
TEST(PresentationSettings, EchoLinesOfTheOptionalFeatures) {
    const Read r = read({{"ZORV_FREE_RUNNING_OWNSHIP_PRESENTATION", "on"},
                         {"ZORV_FREE_RUNNING_OWNSHIP_MAX_LEAD_MS", "70"},
                         {"ZORV_LOCAL_PRESENTATION_SMOOTHING", "1"},
                         {"ZORV_LOCAL_PRESENTATION_MAX_EXTRAPOLATION_MS", "x"},
                         {"ZORV_PRESENTATION_MAX_EXTRAPOLATION_MS", "40"},
                         {"ZORV_OWNSHIP_SUBTICK_SMOOTHING", "off"}});
    EXPECT_EQ(r.settings.free_running->max_visual_prediction_lead, std::chrono::milliseconds(70));
    EXPECT_EQ(r.settings.local_presentation->max_extrapolation, std::chrono::milliseconds(50));
    EXPECT_EQ(r.settings.remote->max_extrapolation, std::chrono::milliseconds(40));
    EXPECT_EQ(r.out,
              "local_prediction enabled=1 env=ZORV_LOCAL_PREDICTION\n"
              "local_correction_smoothing enabled=1 blend_ms=50 min_distance_mm=1500 min_attitude_mdeg=1500 "
              "snap_distance_mm=50000 snap_attitude_mdeg=45000 subtick_smoothing=false\n"
              "free_running_ownship_presentation enabled=1 env=ZORV_FREE_RUNNING_OWNSHIP_PRESENTATION "
              "max_visual_prediction_lead_ms=70\n"
              "local_presentation_smoothing enabled=1 max_extrapolation_ms=50\n"
              "presentation_smoothing enabled=1 delay_ms=83 delay_ticks=5 max_extrapolation_ms=40 dynamic_lod=1 "
              "extrapolation=1\n");
}

// Through a real process with nothing else in its environment.
zorv_client::testing::ProcessResult probe(std::map<std::string, std::string> env) {
    // The probe writes nothing but the echo lines to its standard output, so the captured text can
    // be compared whole.
    return zorv_client::testing::run_process(ZORV_STATE_SETTINGS_PROBE_PATH, {{}, std::move(env)});
}

TEST(PresentationSettingsProcess, EchoWithAClearedEnvironment) {
    const auto r = probe({});
    EXPECT_EQ(r.status, 0);
    // The same text as in DefaultsWithNothingSet, which ties the process environment to the
    // map-based one.
    EXPECT_EQ(r.out, std::string(kPredictionLine) + std::string(kCorrectionLine) + std::string(kRemoteLine));
    EXPECT_EQ(r.err, "");
}

TEST(PresentationSettingsProcess, EchoWithVariablesSet) {
    const struct {
        // A plain map, as probe takes one; Vars has another comparator and is therefore a
        // different type.
        std::map<std::string, std::string> env;
        std::string out;
    } cases[] = {
        {{{"ZORV_LOCAL_PREDICTION", " off "}}, std::string(kRemoteLine)},
        {{{"ZORV_PRESENTATION_DELAY_MS", "100"}, {"ZORV_LOCAL_CORRECTION_BLEND_MS", "+120"}},
         std::string(kPredictionLine) +
             "local_correction_smoothing enabled=1 blend_ms=120 min_distance_mm=1500 min_attitude_mdeg=1500 "
             "snap_distance_mm=50000 snap_attitude_mdeg=45000 subtick_smoothing=true\n"
             "presentation_smoothing enabled=1 delay_ms=100 delay_ticks=6 max_extrapolation_ms=50 dynamic_lod=1 "
             "extrapolation=1\n"},
    };
    for (const auto& c : cases) {
        const auto r = probe(c.env);
        EXPECT_EQ(r.status, 0);
        // With prediction off the output is the remote line alone: the correction line goes too,
        // although its own variable was not set.
        EXPECT_EQ(r.out, c.out);
    }
}

}  // namespace
}  // namespace zorv_client::state
