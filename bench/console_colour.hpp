// Whether a benchmark program colours its console output. Google
// Benchmark's default reporter decides by its setting --benchmark_color
// (or the environment variable BENCHMARK_COLOR; "auto" when neither is
// given), but a reporter that a program makes itself colours always unless
// told otherwise: the programs' own reporters take the same setting from
// here, so that no colour codes end up in a log written to a file.
#pragma once

#include <span>
#include <string_view>

namespace zorv_bench {

// The setting in force: the last --benchmark_color=<value> of the command
// line (the program's name first, as in main's argv), else the
// environment's value (null when unset), else "auto".
std::string_view colour_setting(std::span<char* const> args, const char* environment);

// "auto" colours a terminal only; any other value reads as the library
// reads it: "0", "f", "n", "false", "no", "off" (in any letter case) and a
// single character that is not a letter or digit mean no colour, anything
// else colour.
bool colour_wanted(std::string_view setting, bool stdout_is_terminal);

}  // namespace zorv_bench
