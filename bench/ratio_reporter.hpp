// Runs the registered benchmarks and then prints one line per compared
// pair: "<name>_ratio=<ours/baseline throughput>", so a comparison against
// a reference library reads off in one run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zorv_bench {

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds_per_iteration[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds_per_iteration;
};

struct Comparison {
    std::string label;     // printed as "<label>_ratio="
    std::string ours;      // benchmark names, as Google Benchmark prints them
    std::string baseline;
};

// Ratio > 1 means ours is faster than the baseline on the same input.
inline int run_and_compare(int argc, char** argv, const std::vector<Comparison>& comparisons) {
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& c : comparisons) {
        auto ours = reporter.seconds_per_iteration.find(c.ours);
        auto base = reporter.seconds_per_iteration.find(c.baseline);
        if (ours == reporter.seconds_per_iteration.end() || base == reporter.seconds_per_iteration.end()) continue;
        std::printf("%s_ratio=%.3f\n", c.label.c_str(), base->second / ours->second);
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace zorv_bench
