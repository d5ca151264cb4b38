/*
 * Answers nearest-point queries with a balanced tree stored in one array. The constructor copies
 * the points with their indices and build() orders them. A query then walks the tree twice:
 * least_distance() finds the smallest squared distance, and collect() gathers the points at
 * exactly that distance. Both walks must derive the same middles and axes as build().
 */
#include "zorv_assets/nearest_points.hpp"

#include <algorithm>

namespace zorv_assets {

namespace {

// The gap of two 32-bit values can reach 2^32 - 1, so it is taken in 64 bits. One square still
// fits 64 bits, but the sum of two may not, hence the 128-bit result.
unsigned __int128 axis_gap_squared(std::int32_t a, std::int32_t b) {
    const std::int64_t d = std::int64_t{a} - b;
    const auto magnitude = static_cast<std::uint64_t>(d < 0 ? -d : d);
    return static_cast<unsigned __int128>(magnitude) * magnitude;
}

unsigned __int128 squared_distance(const NearestPoints::Point& a, const NearestPoints::Point& b) {
    return axis_gap_squared(a[0], b[0]) + axis_gap_squared(a[1], b[1]);
}

}  // namespace

NearestPoints::NearestPoints(std::span<const Point> points) {
    nodes_.reserve(points.size());
    // build() moves nodes about, so each keeps the index its point had in the input.
    for (std::size_t i = 0; i < points.size(); ++i) nodes_.push_back({points[i], static_cast<std::uint32_t>(i)});
    build(0, nodes_.size(), 0);
}

// The range [0, 5) puts its median at 2 and recurses into [0, 2) and [3, 5) on the other axis.
// Points equal to the median along the axis may land on either side.
void NearestPoints::build(std::size_t first, std::size_t last, int axis) {
    if (last - first < 2) return;
    const std::size_t middle = first + (last - first) / 2;
    std::nth_element(nodes_.begin() + static_cast<std::ptrdiff_t>(first),
                     nodes_.begin() + static_cast<std::ptrdiff_t>(middle),
                     nodes_.begin() + static_cast<std::ptrdiff_t>(last),
                     [axis](const Node& a, const Node& b) { return a.at[axis] < b.at[axis]; });
    build(first, middle, 1 - axis);
    build(middle + 1, last, 1 - axis);
}

// A point of the far side of a node lies at least as far from the query
// along the node's axis as the node does: the side is skipped when that
// alone is farther than the distance sought.
void NearestPoints::least_distance(Point query, std::size_t first, std::size_t last, int axis,
                                   unsigned __int128& best) const {
    if (first >= last) return;
    const std::size_t middle = first + (last - first) / 2;
    const Node& node = nodes_[middle];
    best = std::min(best, squared_distance(query, node.at));
    const bool query_before = query[axis] < node.at[axis];
    if (query_before) least_distance(query, first, middle, 1 - axis, best);
    else least_distance(query, middle + 1, last, 1 - axis, best);
    // The near side has already shrunk `best`. Equality is enough to stop, since the far side
    // could then only tie.
    if (axis_gap_squared(query[axis], node.at[axis]) >= best) return;
    if (query_before) least_distance(query, middle + 1, last, 1 - axis, best);
    else least_distance(query, first, middle, 1 - axis, best);
}

void NearestPoints::collect(Point query, std::size_t first, std::size_t last, int axis, unsigned __int128 distance,
                            std::vector<std::uint32_t>& out) const {
    if (first >= last) return;
    const std::size_t middle = first + (last - first) / 2;
    const Node& node = nodes_[middle];
    if (squared_distance(query, node.at) == distance) out.push_back(node.index);
    const bool query_before = query[axis] < node.at[axis];
    if (query_before) collect(query, first, middle, 1 - axis, distance, out);
    else collect(query, middle + 1, last, 1 - axis, distance, out);
    // Here equality must go on: with distance 9 and an axis gap of 3, the far side can still hold
    // a point at exactly 9.
    if (axis_gap_squared(query[axis], node.at[axis]) > distance) return;
    if (query_before) collect(query, middle + 1, last, 1 - axis, distance, out);
    else collect(query, first, middle, 1 - axis, distance, out);
}

void NearestPoints::nearest(Point query, std::vector<std::uint32_t>& out) const {
    out.clear();
    if (nodes_.empty()) return;
    // Starting from the distance of a real point gives a bound that some point is sure to reach,
    // so collect() finds at least one.
    unsigned __int128 best = squared_distance(query, nodes_[nodes_.size() / 2].at);
    least_distance(query, 0, nodes_.size(), 0, best);
    collect(query, 0, nodes_.size(), 0, best, out);
    std::sort(out.begin(), out.end());
}

}  // namespace zorv_assets
