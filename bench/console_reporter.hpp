// The options of the programs' own console reporters: the tabular counters
// they are laid out for, coloured only where the library's setting asks for
// it (console_colour.hpp).
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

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

// A console reporter that prints a program's own lines after the library's:
// `print_figures` is called with each run that measured something (neither
// failed nor without iterations), in the order of the runs.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    explicit FigureReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) final {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) print_figures(run);
        std::fflush(stdout);
    }

protected:
    virtual void print_figures(const Run& run) = 0;
    // The wall time of one iteration of the run.
    static double seconds_per_iteration(const Run& run) {
        return run.real_accumulated_time / static_cast<double>(run.iterations);
    }
};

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
