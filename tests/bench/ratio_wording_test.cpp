/*
 * Pins the exact text in which benchmark figures are reported. The tests start with the
 * comparisons, which word a time, a size or a share against a reference and add a verdict where a
 * goal is given. They go on to figure, which prints one value in its unit, and end with the line
 * functions, whose text joins a label, both figures and the comparison. Since whole strings are
 * compared, a change of rounding, spacing or punctuation fails here.
 */
#include "bench/ratio_wording.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace zorv_bench {
namespace {

TEST(RatioWording, TimeSaysWhichSideIsFasterAndByHowMuch) {
    struct Case {
        double ours, reference;
        std::optional<double> goal;
        const char* wording;
    } cases[] = {
        // Slower, faster and equal, without a goal.
        {1.32, 1.0, std::nullopt, "1.32x the time of the floor"},
        {0.321, 0.294, std::nullopt, "1.09x the time of the floor"},
        {0.294, 0.321, std::nullopt, "1.09x faster than the floor"},
        {1.0, 3.2, std::nullopt, "3.20x faster than the floor"},
        {2.0, 2.0, std::nullopt, "1.00x, the same time as the floor"},
        // Within half a hundredth either way round it prints as the same.
        {1.004, 1.0, std::nullopt, "1.00x, the same time as the floor"},
        {1.0, 1.004, std::nullopt, "1.00x, the same time as the floor"},
        {1.006, 1.0, std::nullopt, "1.01x the time of the floor"},
        {1.0, 1.006, std::nullopt, "1.01x faster than the floor"},
        // Large factors keep three digits.
        {15.04, 1.0, std::nullopt, "15.0x the time of the floor"},
        {1.0, 223.4, std::nullopt, "223x faster than the floor"},
        // A goal of 1 or more bounds our time from above.
        {1.32, 1.0, 1.5, "1.32x the time of the floor (goal at most 1.50x its time: met)"},
        {1.6, 1.0, 1.5, "1.60x the time of the floor (goal at most 1.50x its time: missed)"},
        {1.5, 1.0, 1.5, "1.50x the time of the floor (goal at most 1.50x its time: met)"},
        {0.8, 1.0, 1.5, "1.25x faster than the floor (goal at most 1.50x its time: met)"},
        {1.0, 1.0, 1.0, "1.00x, the same time as the floor (goal at most 1.00x its time: met)"},
        // A goal below 1 asks for ours to be that many times faster.
        {1.0, 3.2, 0.8, "3.20x faster than the floor (goal at least 1.25x faster: met)"},
        {1.0, 1.1, 0.8, "1.10x faster than the floor (goal at least 1.25x faster: missed)"},
        {1.2, 1.0, 0.5, "1.20x the time of the floor (goal at least 2.00x faster: missed)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(time_against(c.ours, c.reference, "the floor", c.goal), c.wording) << c.ours << " against " << c.reference;
}

// Unlike a time, a size is not turned round when ours is the smaller: 0.62 stays 0.62x.
TEST(RatioWording, SizeIsAMultipleOfTheReference) {
    EXPECT_EQ(size_against(0.62, 1.0, "the JSON", 1.0), "0.62x the size of the JSON (goal at most 1.00x its size: met)");
    EXPECT_EQ(size_against(1.2, 1.0, "the JSON", 1.0),
              "1.20x the size of the JSON (goal at most 1.00x its size: missed)");
    // Equal sizes get no wording of their own, and without a goal the brackets are left out.
    EXPECT_EQ(size_against(8.0, 8.0, "tag first's"), "1.00x the size of tag first's");
    EXPECT_EQ(size_against(10.8, 1.0, "the payload"), "10.8x the size of the payload");
}

// The goal is a percentage, not a fraction: 0.104 / 23.22 is 0.45%, which meets a goal of 1.
// Decimals shrink as the share grows, from 3.60% to 15.2% to 100%, and a share equal to the goal
// meets it.
TEST(RatioWording, ShareIsInPercentOfTheBudget) {
    struct Case {
        double ours, budget;
        std::optional<double> goal;
        const char* wording;
    } cases[] = {
        {0.104, 23.22, 1, "0.45% of the budget (goal at most 1%: met)"},
        {0.211, 16.667, 3, "1.27% of the budget (goal at most 3%: met)"},
        {0.6, 16.667, 3, "3.60% of the budget (goal at most 3%: missed)"},
        {1.216, 8, 100, "15.2% of the budget (goal at most 100%: met)"},
        {8, 8, 100, "100% of the budget (goal at most 100%: met)"},
        {12, 8, 100, "150% of the budget (goal at most 100%: missed)"},
        {0.5, 16.667, std::nullopt, "3.00% of the budget"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(share_of(c.ours, c.budget, "the budget", c.goal), c.wording) << c.ours << " of " << c.budget;
}

// A zero, negative, NaN or infinite number on either side replaces the whole text, goal included,
// so no verdict is given on a figure that does not exist. Zero counts as unmeasured here, while
// figure prints it as a plain 0.
TEST(RatioWording, FiguresThatWereNotMeasuredAreSaidSo) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        double ours, reference;
    } cases[] = {{0.0, 1.0}, {1.0, 0.0}, {-1.0, 1.0}, {1.0, -1.0}, {nan, 1.0}, {1.0, infinity}};
    for (const auto [ours, reference] : cases) {
        EXPECT_EQ(time_against(ours, reference, "the floor", 1.5), "not measured") << ours << " " << reference;
        EXPECT_EQ(size_against(ours, reference, "the JSON", 1.0), "not measured") << ours << " " << reference;
        EXPECT_EQ(share_of(ours, reference, "the budget", 3), "not measured") << ours << " " << reference;
    }
}

// Three digits means fewer decimals as the number grows: 0.400, 3.15, 59.4, 812. Below 1 that is
// three decimals, where the ratios above keep two, as in 0.62x. The unit is chosen after rounding:
// 1023.8 KiB would round to 1024 and so becomes 1.00 MiB. Seconds are the largest unit of time, so
// 5400 s stays as it is.
TEST(RatioWording, FiguresReadWithThreeDigitsInTheirUnit) {
    const struct {
        double value;
        Unit unit;
        const char* text;
    } cases[] = {
        // A time in the unit that keeps it below 1000, from nanoseconds up.
        {812e-9, Unit::seconds, "812 ns"},
        {59.43e-6, Unit::seconds, "59.4 us"},
        {3.146e-3, Unit::seconds, "3.15 ms"},
        {0.8141e-3, Unit::seconds, "814 us"},
        {12.04, Unit::seconds, "12.0 s"},
        {5400, Unit::seconds, "5400 s"},
        {0.4e-9, Unit::seconds, "0.400 ns"},
        // A figure that rounds to 1000 moves up a unit.
        {999.7e-6, Unit::seconds, "1.00 ms"},
        {999.4e-6, Unit::seconds, "999 us"},
        // Sizes in steps of 1024.
        {512, Unit::bytes, "512 bytes"},
        {13107200, Unit::bytes, "12.5 MiB"},
        {1023.8 * 1024, Unit::bytes, "1.00 MiB"},
        {3.0 * 1024 * 1024 * 1024, Unit::bytes, "3.00 GiB"},
        // A time per pixel stays in nanoseconds.
        {0.3124, Unit::ns_per_pixel, "0.312 ns/pixel"},
        {1520, Unit::ns_per_pixel, "1520 ns/pixel"},
        // Nothing in the unit's own name; a figure that is no time at all
        // was not measured.
        {0, Unit::seconds, "0 s"},
        {0, Unit::bytes, "0 bytes"},
        {0, Unit::ns_per_pixel, "0 ns/pixel"},
        {-1e-3, Unit::seconds, "not measured"},
        {std::numeric_limits<double>::quiet_NaN(), Unit::bytes, "not measured"},
        {std::numeric_limits<double>::infinity(), Unit::ns_per_pixel, "not measured"},
    };
    for (const auto& c : cases) EXPECT_EQ(figure(c.value, c.unit), c.text) << c.value;
}

// Both figures go through the same unit, but each picks its own scale, as in 104 us of 23.2 ms.
// The factor here is 59.4 / 57.9 = 1.03.
TEST(RatioWording, LinesGiveTheLabelOursAndTheReferenceEachWithItsUnit) {
    EXPECT_EQ(time_line("update_decode Movement", Unit::seconds, 59.4e-6, "RapidJSON's DOM parse", 57.9e-6, 1.5),
              "update_decode Movement: 59.4 us, 1.03x the time of RapidJSON's DOM parse of 57.9 us "
              "(goal at most 1.50x its time: met)");
    EXPECT_EQ(time_line("horizon_prepass", Unit::ns_per_pixel, 0.25, "memset", 0.5),
              "horizon_prepass: 0.250 ns/pixel, 2.00x faster than memset of 0.500 ns/pixel");
    // The byte counts are exact multiples of a MiB: 10485760 / 1048576 is 10.0, and 0.62 of that
    // is 6.20.
    EXPECT_EQ(size_line("replay_load peak heap", Unit::bytes, 0.62 * 10485760, "the chunks' JSON", 10485760, 1),
              "replay_load peak heap: 6.20 MiB, 0.62x the size of the chunks' JSON of 10.0 MiB "
              "(goal at most 1.00x its size: met)");
    EXPECT_EQ(share_line("audio_mix", Unit::seconds, 104e-6, "the callback period", 23.22e-3, 1),
              "audio_mix: 104 us, 0.45% of the callback period of 23.2 ms (goal at most 1%: met)");
}

// A missing reference still leaves our own figure worth printing, but the ratio and the goal go.
// When ours is missing the line stops there, even if the reference is good.
TEST(RatioWording, LinesSayWhichSideWasNotMeasured) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(time_line("heavy_frame", Unit::seconds, 3.146e-3, "llvmpipe", -1, 0.8),
              "heavy_frame: 3.15 ms; llvmpipe not measured");
    EXPECT_EQ(time_line("heavy_frame", Unit::seconds, nan, "llvmpipe", 9.49e-3), "heavy_frame: not measured");
    EXPECT_EQ(size_line("peak heap", Unit::bytes, 0, "the JSON", 100), "peak heap: not measured");
    // A budget of 0 would be a division by zero, so it is reported as not measured.
    EXPECT_EQ(share_line("tick", Unit::seconds, 1e-6, "the frame", 0, 3), "tick: 1.00 us; the frame not measured");
}

}  // namespace
}  // namespace zorv_bench
