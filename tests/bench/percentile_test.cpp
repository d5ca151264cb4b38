#include "bench/percentile.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zorv_bench {
namespace {

// Nearest rank on a scale of 0 to 100: the value at rank ceil(p n / 100) of
// the sorted values, whatever order they come in.
TEST(Percentile, IsTheValueAtTheNearestRank) {
    std::vector<double> hundred;
    for (int i = 100; i >= 1; --i) hundred.push_back(i);  // 1..100, given in reverse
    const std::vector<double> ten = {7, 3, 10, 1, 9, 2, 8, 4, 6, 5};
    struct Case {
        const std::vector<double>* values;
        double p;
        double expected;
    };
    const Case cases[] = {
        {&hundred, 50, 50},  {&hundred, 99, 99},  {&hundred, 100, 100}, {&hundred, 0, 1},
        {&hundred, 7, 7},  // 7 of 100 is rank 7 exactly, not pushed to 8 by rounding
        {&hundred, 0.5, 1},  {&hundred, 99.5, 100},
        {&ten, 50, 5},       {&ten, 95, 10},      {&ten, 99, 10},       {&ten, 11, 2},  {&ten, 10, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(percentile(*c.values, c.p), c.expected) << "p" << c.p << " of " << c.values->size() << " values";
}

TEST(Percentile, OfOneValueIsThatValueAndOfNoneZero) {
    for (const double p : {0.0, 50.0, 99.0, 100.0}) {
        EXPECT_EQ(percentile({4.25}, p), 4.25) << p;
        EXPECT_EQ(percentile({}, p), 0) << p;
    }
}

}  // namespace
}  // namespace zorv_bench
