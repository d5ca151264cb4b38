// The newest values of a sequence: their order, the oldest given up once
// full, and equality whatever place of its block a ring starts at.
#include "zorv_client/state/presentation/newest_ring.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zorv_client::presentation {
namespace {

template <std::size_t N>
std::vector<int> values_of(const NewestRing<int, N>& ring) {
    return std::vector<int>(ring.begin(), ring.end());
}

template <std::size_t N>
NewestRing<int, N> ring_of(std::initializer_list<int> values) {
    NewestRing<int, N> ring;
    for (int v : values) ring.push_back(v);
    return ring;
}

TEST(NewestRing, KeepsTheNewestInOrder) {
    const struct {
        std::vector<int> pushed;
        std::vector<int> kept;
    } cases[] = {
        {{}, {}},
        {{1}, {1}},
        {{1, 2, 3}, {1, 2, 3}},
        {{1, 2, 3, 4}, {2, 3, 4}},
        {{1, 2, 3, 4, 5, 6}, {4, 5, 6}},      // round once
        {{1, 2, 3, 4, 5, 6, 7, 8}, {6, 7, 8}},  // and on
    };
    for (const auto& c : cases) {
        NewestRing<int, 3> ring;
        for (int v : c.pushed) ring.push_back(v);
        EXPECT_EQ(values_of(ring), c.kept);
        ASSERT_EQ(ring.size(), c.kept.size());
        EXPECT_EQ(ring.empty(), c.kept.empty());
        for (std::size_t k = 0; k < c.kept.size(); ++k) EXPECT_EQ(ring[k], c.kept[k]) << k;
        if (!c.kept.empty()) {
            EXPECT_EQ(ring.front(), c.kept.front());
            EXPECT_EQ(ring.back(), c.kept.back());
        }
    }
}

TEST(NewestRing, EqualByValuesInOrder) {
    const auto started_late = ring_of<3>({9, 9, 4, 5, 6});
    EXPECT_EQ(started_late, (ring_of<3>({4, 5, 6})));
    EXPECT_EQ(started_late, (ring_of<3>({1, 4, 5, 6})));
    EXPECT_NE(started_late, (ring_of<3>({5, 6, 4})));
    EXPECT_NE(started_late, (ring_of<3>({5, 6})));
    EXPECT_EQ((NewestRing<int, 3>{}), (NewestRing<int, 3>{}));
    // A copy is the same sequence, and goes on on its own.
    NewestRing<int, 3> copy = started_late;
    copy.push_back(7);
    EXPECT_EQ(values_of(copy), (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(values_of(started_late), (std::vector<int>{4, 5, 6}));
}

}  // namespace
}  // namespace zorv_client::presentation
