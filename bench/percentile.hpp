// The percentiles the benchmark programs print of their frame and pass
// times, all by one rule, so that a "p99" means the same in each.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace zorv_bench {

// The p-th percentile (p from 0 to 100) by nearest rank: the value at rank
// ceil(p n / 100) of the n values sorted, the smallest for p = 0 and the
// largest for p = 100; 0 when there are none. p n is taken whole before
// the division, so that a rank that is a whole number is not pushed to the
// next by rounding (7 of 100 values is rank 7, not 8).
inline double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const double rank = std::ceil(p * static_cast<double>(values.size()) / 100.0);
    const auto at = static_cast<std::size_t>(std::clamp(rank, 1.0, static_cast<double>(values.size())));
    return values[at - 1];
}

}  // namespace zorv_bench
