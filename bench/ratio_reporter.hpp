// Runs the registered benchmarks, then reports each compared pair from the
// seconds per iteration of both sides, so a comparison against a reference
// library reads off in one run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bench/console_reporter.hpp"
#include "bench/ratio_wording.hpp"

namespace zorv_bench {

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    explicit RecordingReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            ran.insert(run.benchmark_name());
            if (run.error_occurred) failed = true;
            else if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds_per_iteration[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Every benchmark that ran, measured or not: those that --benchmark_filter
    // left out are not among them.
    std::set<std::string> ran;
    std::map<std::string, double> seconds_per_iteration;
    bool failed = false;
};

struct Comparison {
    std::string ours;      // benchmark names, as Google Benchmark prints them
    std::string baseline;
    // Prints the comparison's line from both sides' seconds per iteration,
    // worded by ratio_wording.hpp.
    std::function<void(double ours_seconds, double baseline_seconds)> report;
};

// The report of a comparison in time (ratio_wording.hpp's time_line), e.g.
// "hud_text_batched: 1.36 ms, 3.24x faster than one fill per lit cell of
// 4.40 ms", with the goal when there is one.
inline std::function<void(double, double)> timed_line(std::string label, std::string reference_name,
                                                      std::optional<double> goal_at_most = std::nullopt) {
    return [=](double ours, double base) {
        std::printf("%s\n", time_line(label, Unit::seconds, ours, reference_name, base, goal_at_most).c_str());
    };
}

// A comparison whose sides ran is reported, or said to be not measured
// when a side failed; one that --benchmark_filter left a side of out is
// left out. Exits 1 when a benchmark failed.
inline int run_and_compare(int argc, char** argv, const std::vector<Comparison>& comparisons) {
    RecordingReporter reporter(console_options(argc, argv));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& c : comparisons) {
        if (!reporter.ran.contains(c.ours) || !reporter.ran.contains(c.baseline)) continue;
        auto ours = reporter.seconds_per_iteration.find(c.ours);
        auto base = reporter.seconds_per_iteration.find(c.baseline);
        if (ours == reporter.seconds_per_iteration.end() || base == reporter.seconds_per_iteration.end() ||
            ours->second <= 0 || base->second <= 0) {
            std::printf("%s against %s: not measured\n", c.ours.c_str(), c.baseline.c_str());
            continue;
        }
        c.report(ours->second, base->second);
    }
    benchmark::Shutdown();
    return reporter.failed ? 1 : 0;
}

}  // namespace zorv_bench
