/*
 * Checks how the colour setting of a benchmark run is chosen and then turned into a yes or no. The
 * first test gives colour_setting argument lists and an environment value; the second gives
 * colour_wanted a setting and whether the output is a terminal.
 */
#include "bench/console_colour.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace zorv_bench {
namespace {

TEST(ConsoleColour, SettingComesFromTheLastFlagThenTheEnvironmentThenAuto) {
    struct Case {
        std::vector<std::string> args;
        const char* environment;
        const char* setting;
    } cases[] = {
        {{"bench_x"}, nullptr, "auto"},
        {{"bench_x", "--benchmark_min_time=0.2"}, nullptr, "auto"},
        {{"bench_x"}, "false", "false"},
        {{"bench_x", "--benchmark_color=false"}, "true", "false"},
        {{"bench_x", "--benchmark_color=true", "--benchmark_min_time=0.2", "--benchmark_color=no"}, nullptr, "no"},
        {{"bench_x", "--benchmark_color=auto"}, "yes", "auto"},
        // Neither a flag that only starts alike nor the program's name.
        {{"--benchmark_color=false", "--benchmark_colorx=false"}, nullptr, "auto"},
    };
    for (Case& c : cases) {
        std::vector<char*> argv;
        // The pointers lead into the strings of c.args, which is why c is not const; no null
        // pointer ends the list.
        for (std::string& arg : c.args) argv.push_back(arg.data());
        EXPECT_EQ(colour_setting(argv, c.environment), c.setting) << c.args.back();
    }
}

// FALSE reads like false, a lone character that is neither letter nor digit, such as "-", reads as
// no, and an empty or unknown word reads as yes.
TEST(ConsoleColour, AutoColoursATerminalOnlyAndOtherValuesReadAsTheLibraryReadsThem) {
    struct Case {
        const char* setting;
        bool terminal, colour;
    } cases[] = {
        {"auto", true, true},   {"auto", false, false}, {"false", true, false}, {"FALSE", true, false},
        {"off", true, false},   {"no", true, false},    {"0", true, false},     {"f", true, false},
        {"N", true, false},     {"-", true, false},     {"true", false, true},  {"yes", false, true},
        {"1", false, true},     {"always", false, true}, {"", false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(colour_wanted(c.setting, c.terminal), c.colour) << '"' << c.setting << "\" terminal=" << c.terminal;
}

}  // namespace
}  // namespace zorv_bench
