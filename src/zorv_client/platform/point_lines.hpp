// Lines as the window library draws them on a window's renderer by default
// (SDL 2.26's point method): it works every polyline out into pixels itself
// and hands the driver only points and filled rectangles, so that a line
// covers the same pixels on every driver. For a polyline p0 .. pn, segment
// i runs from p(i) to p(i+1):
// - a segment of no length is skipped, unless it is the last;
// - the last segment includes its end point, unless it closes the polyline
//   onto p0 after another was drawn; every other stops short of its end,
//   where the next one starts;
// - a segment along an axis is one rectangle a pixel wide or high;
// - any other is the points of the library's Bresenham walk from its start
//   towards its end, along the longer axis one pixel a step.
// A line is a polyline of two points. The library takes the points as
// single-precision numbers, so these rules hold where every coordinate lies
// within 2^24 (exact_line_points).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>

#include "zorv_client/common/canvas.hpp"

namespace zorv_client::platform {

// Whether every coordinate lies within 2^24, where single precision holds
// every integer and the rules above are the library's.
inline bool exact_line_points(std::span<const canvas::Point> points) {
    constexpr std::int32_t limit = 1 << 24;
    for (const canvas::Point& p : points)
        if (p.x <= -limit || p.x >= limit || p.y <= -limit || p.y >= limit) return false;
    return true;
}

// The pieces of the polyline through `points` (at least two, exact), in the
// library's order within each segment: `point(x, y)` for each point of a
// walk, `rect(rect)` for each rectangle. The library queues a polyline's
// rectangles after its walks; drawn in one colour and blend mode, each
// pixel takes the same value either way, being blended once per piece
// that covers it. A rectangle of a skipped-over last segment (no length,
// closing the polyline) has a width or height of 0, as the library makes it.
template <typename Point, typename Rect>
void walk_polyline(std::span<const canvas::Point> points, Point&& point, Rect&& rect) {
    const std::size_t count = points.size();
    bool drew = false;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const canvas::Point from = points[i];
        const canvas::Point to = points[i + 1];
        const bool same_x = from.x == to.x;
        const bool same_y = from.y == to.y;
        bool last = false;
        if (i + 2 == count) {
            last = !drew || !(to == points[0]);
        } else if (same_x && same_y) {
            continue;
        }
        const std::int32_t end = last ? 1 : 0;
        if (same_x) {
            std::int32_t y = std::min(from.y, to.y);
            const std::int32_t h = std::max(from.y, to.y) - y + end;
            if (!last && to.y < from.y) ++y;
            rect(canvas::Rect{from.x, y, 1, h});
        } else if (same_y) {
            std::int32_t x = std::min(from.x, to.x);
            const std::int32_t w = std::max(from.x, to.x) - x + end;
            if (!last && to.x < from.x) ++x;
            rect(canvas::Rect{x, from.y, w, 1});
        } else {
            // The library's walk: d decides each step between the long
            // axis alone and both axes.
            const std::int32_t dx = std::abs(to.x - from.x);
            const std::int32_t dy = std::abs(to.y - from.y);
            const bool along_x = dx >= dy;
            const std::int32_t major = along_x ? dx : dy;
            const std::int32_t minor = along_x ? dy : dx;
            std::int32_t steps = major + end;
            std::int32_t d = 2 * minor - major;
            const std::int32_t d_straight = 2 * minor;
            const std::int32_t d_diagonal = 2 * (minor - major);
            const std::int32_t sx = to.x < from.x ? -1 : 1;
            const std::int32_t sy = to.y < from.y ? -1 : 1;
            std::int32_t x = from.x;
            std::int32_t y = from.y;
            for (; steps > 0; --steps) {
                point(x, y);
                if (d < 0) {
                    d += d_straight;
                    if (along_x)
                        x += sx;
                    else
                        y += sy;
                } else {
                    d += d_diagonal;
                    x += sx;
                    y += sy;
                }
            }
        }
        drew = true;
    }
}

}  // namespace zorv_client::platform
