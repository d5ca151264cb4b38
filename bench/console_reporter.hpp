// The options of the programs' own console reporters: the tabular counters
// they are laid out for, coloured only where the library's setting asks for
// it (console_colour.hpp).
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <span>

#include "bench/console_colour.hpp"

namespace zorv_bench {

// Call before benchmark::Initialize, which takes the library's flags out of
// argv.
inline benchmark::ConsoleReporter::OutputOptions console_options(int argc, char** argv) {
    const bool terminal = isatty(fileno(stdout)) != 0;
    const std::string_view setting =
        colour_setting(std::span<char* const>(argv, static_cast<std::size_t>(argc)), std::getenv("BENCHMARK_COLOR"));
    return colour_wanted(setting, terminal) ? benchmark::ConsoleReporter::OO_ColorTabular
                                            : benchmark::ConsoleReporter::OO_Tabular;
}

// Runs the benchmarks the command line names, with a `Reporter` made from
// the console options as the console reporter: 1 when the command line
// holds an argument the library does not know, else 0.
template <class Reporter>
int run_with_console_reporter(int argc, char** argv) {
    Reporter reporter(console_options(argc, argv));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace zorv_bench
