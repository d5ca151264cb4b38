// The points of a fixed set nearest to a query point, by exact squared
// distance: a two-dimensional tree built once, each query visiting only the
// parts of the plane that can hold a point as near as the nearest.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zorv_assets {

class NearestPoints {
public:
    using Point = std::array<std::int32_t, 2>;

    explicit NearestPoints(std::span<const Point> points);

    // The indices (into the given points) of every point at the least
    // squared distance from `query`, ascending, written over `out`; none
    // for an empty set.
    void nearest(Point query, std::vector<std::uint32_t>& out) const;

private:
    struct Node {
        Point at;
        std::uint32_t index;
    };
    // The tree is implicit: the node of the range [first, last) lies at its
    // middle and splits it along x at even depths and y at odd ones, the
    // nodes before it no greater along that axis and those after it no less.
    std::vector<Node> nodes_;

    void build(std::size_t first, std::size_t last, int axis);
    void least_distance(Point query, std::size_t first, std::size_t last, int axis, unsigned __int128& best) const;
    void collect(Point query, std::size_t first, std::size_t last, int axis, unsigned __int128 distance,
                 std::vector<std::uint32_t>& out) const;
};

}  // namespace zorv_assets
