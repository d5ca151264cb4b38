/*
 * Chooses the aircraft to show on the map and draws their trails and symbols. Collection walks the
 * tactical order from its end, keeps enough entries to fill both the marker and the trail limit,
 * then restores the order and fills in class and side. The two drawing passes each pick their own
 * last entries from that list, because the part kept for one limit can hold more than the other
 * allows. Symbols are laid out in units of a 640-pixel-wide screen and scaled to the real one, and
 * a failed canvas call ends the pass with its error.
 */
#include "zorv_client/map/map_aircraft.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "zorv_client/map/map_strokes.hpp"

namespace zorv_client::map {

namespace {

using layout::Metric;

constexpr Color own_color = Color::argb(0xFFE8F4E4);
constexpr Color unaligned_color = Color::argb(0xFF7E878C);
constexpr Color fatal_color = Color::argb(0xFFC9762E);
// Pale halo for side_b, whose own colour is dark and would not stand out against a dark one.
constexpr Color light_halo = Color::argb(0xA0BCC6CA);
constexpr Color smoke_color = Color::argb(0xAA9AA3A0);
// Opacity of the newest trail dot. Older dots lose 9 per step, up to 99 over eleven steps, so a
// value below 99 would wrap when narrowed to eight bits.
constexpr std::uint8_t trail_alpha = 150;

// A missing side and an unknown one both get the unaligned colour.
Color side_color(const std::string* side_id) {
    if (side_id != nullptr && *side_id == "side_a") return Color::argb(0xFFF45C5C);
    if (side_id != nullptr && *side_id == "side_b") return Color::argb(0xFF2E3640);
    return unaligned_color;
}

Color with_alpha(Color c, std::uint8_t alpha) { return Color{c.r, c.g, c.b, alpha}; }

// A dot of `size` pixels centred on `at`.
Rect dot(Point at, std::int32_t size) {
    // The halving drops the remainder: size 3 covers one pixel either side of the point, while
    // size 2 covers the point and the pixel before it. Subtraction is done in 64 bits so that it
    // cannot overflow before clamping.
    const std::int32_t half = size / 2;
    return Rect{clamp_coordinate(std::int64_t{at.x} - half), clamp_coordinate(std::int64_t{at.y} - half), size, size};
}

// The local frame of a symbol: x along the nose, y across, scaled by the
// render target and turned by the yaw (counterclockwise from east).
struct SymbolFrame {
    Point origin;
    double k = 1.0;
    double cos_a = 1.0;
    double sin_a = 0.0;

    SymbolFrame(Point p, double scale, std::int32_t yaw_mdeg) : origin(p), k(scale) {
        // Yaw comes in thousandths of a degree, so 90000 is a quarter turn.
        const double a = (static_cast<double>(yaw_mdeg) / 1000.0) * std::numbers::pi / 180.0;
        cos_a = std::cos(a);
        sin_a = std::sin(a);
    }

    // Screen y grows downward, hence the minus on the sine term. At yaw 90000 and k 1, the nose
    // point (5, 0) lands 5 pixels above the origin, and a positive y lies to the right of the
    // nose.
    Point at(double lx, double ly) const {
        const double dx = std::round(k * (lx * cos_a + ly * sin_a));
        const double dy = std::round(k * (ly * cos_a - lx * sin_a));
        return clamped_point(origin.x + static_cast<std::int64_t>(dx), origin.y + static_cast<std::int64_t>(dy));
    }
};

// Pixels whose centres lie inside the quadrilateral by the even-odd rule,
// one filled rectangle per run of a row.
Result fill_quad(Canvas& canvas, const std::array<Point, 4>& corners, Color color) {
    std::int32_t min_x = corners[0].x, max_x = corners[0].x, min_y = corners[0].y, max_y = corners[0].y;
    for (const Point& c : corners) {
        min_x = std::min(min_x, c.x);
        max_x = std::max(max_x, c.x);
        min_y = std::min(min_y, c.y);
        max_y = std::max(max_y, c.y);
    }
    canvas.set_draw_color(color);
    auto inside = [&](double px, double py) {
        bool in = false;
        for (std::size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
            const double xi = corners[i].x, yi = corners[i].y, xj = corners[j].x, yj = corners[j].y;
            // An edge counts only if its ends lie on different sides of the row, which also keeps
            // horizontal edges out of the division. Each crossing to the right of the point flips
            // the answer.
            if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
        }
        return in;
    };
    for (std::int64_t y = min_y; y <= max_y; ++y) {
        std::int64_t run_start = 0;
        bool in_run = false;
        // The column after max_x always counts as outside, which closes a run that reaches the
        // right edge.
        for (std::int64_t x = min_x; x <= max_x + 1; ++x) {
            const bool in = x <= max_x && inside(static_cast<double>(x) + 0.5, static_cast<double>(y) + 0.5);
            if (in && !in_run) run_start = x;
            if (!in && in_run) {
                const Rect run{static_cast<std::int32_t>(run_start), static_cast<std::int32_t>(y),
                               static_cast<std::int32_t>(x - run_start), 1};
                if (auto r = canvas.fill_rect(run); !r) return r;
            }
            in_run = in;
        }
    }
    return {};
}

// A segment with its halo, then its stroke.
Result draw_haloed_line(Canvas& canvas, const LayoutContext& layout, Point from, Point to, Color color) {
    if (auto r = draw_offset_line(canvas, layout, from, to); !r) return r;
    return draw_map_line_with_stroke(canvas, layout, from, to, color);
}

Result draw_arrowhead(Canvas& canvas, const LayoutContext& layout, const SymbolFrame& frame,
                      const MapAircraftColors& colors) {
    // Nose, one rear tip, notch, other rear tip. The notch at -1 lies ahead of the tips at -4, so
    // the shape is concave and needs the even-odd fill. The outline repeats the nose to close
    // itself.
    const std::array<Point, 4> corners{frame.at(5, 0), frame.at(-4, 4), frame.at(-1, 0), frame.at(-4, -4)};
    const ClosedPolyline outline{corners[0], corners[1], corners[2], corners[3], corners[0]};
    if (auto r = draw_offset_polyline(canvas, layout, outline, colors.halo); !r) return r;
    // The fill goes over the inner part of the halo and under the stroke, so changing this order
    // would hide part of the outline.
    if (auto r = fill_quad(canvas, corners, with_alpha(colors.symbol, 255)); !r) return r;
    return draw_map_polyline_with_stroke(canvas, layout, outline, colors.symbol);
}

// Built from plain pixel offsets rather than a symbol frame, so the diamond does not turn with the
// aircraft. The radius comes already scaled.
Result draw_diamond(Canvas& canvas, const LayoutContext& layout, Point p, std::int32_t r) {
    const auto at = [&](std::int64_t dx, std::int64_t dy) { return clamped_point(p.x + dx, p.y + dy); };
    const ClosedPolyline outline{at(0, -r), at(r, 0), at(0, r), at(-r, 0), at(0, -r)};
    if (auto drawn = draw_offset_polyline(canvas, layout, outline, line_halo_color); !drawn) return drawn;
    return draw_map_polyline_with_stroke(canvas, layout, outline, unaligned_color);
}

Result draw_cross(Canvas& canvas, const LayoutContext& layout, Point p, std::int32_t r) {
    const auto at = [&](std::int64_t dx, std::int64_t dy) { return clamped_point(p.x + dx, p.y + dy); };
    if (auto drawn = draw_haloed_line(canvas, layout, at(-r, -r), at(r, r), fatal_color); !drawn) return drawn;
    return draw_haloed_line(canvas, layout, at(r, -r), at(-r, r), fatal_color);
}

// The velocity line's end offset: half a second of flight in map pixels at
// 640x480, no longer than 12 k pixels.
std::array<std::int64_t, 2> velocity_offset(const zorv_protocol::FixedVec3& velocity, double k) {
    // Only the limit scales with k, not the length itself. The y part is negated because screen y
    // grows downward.
    double vx = static_cast<double>(velocity.x) / 2000.0;
    double vy = -static_cast<double>(velocity.y) / 2000.0;
    const double length = std::sqrt(vx * vx + vy * vy);
    const double limit = 12.0 * k;
    if (length > limit && length != 0.0) {
        const double f = limit / length;
        // Truncating keeps the shortened line within the limit where rounding might not. At k 1,
        // velocity (30000, 40000) gives (15, -20) of length 25, is scaled to (7.2, -9.6) and
        // becomes (7, -9); rounding to (7, -10) would exceed 12.
        return {static_cast<std::int64_t>(std::trunc(vx * f)), static_cast<std::int64_t>(std::trunc(vy * f))};
    }
    return {static_cast<std::int64_t>(std::round(vx)), static_cast<std::int64_t>(std::round(vy))};
}

Result draw_own(Canvas& canvas, const LayoutContext& layout, const SymbolFrame& frame,
                const zorv_protocol::AircraftSnapshot& record) {
    // Each row is one stroke from (x, y) to (x, y) in the symbol's frame: the body along the nose,
    // the wide bar across it and the short bar at the tail.
    static constexpr double segments[3][4] = {{-6, 0, 8, 0}, {1, -7, 1, 7}, {-4, -3, -4, 3}};
    for (const auto& s : segments) {
        if (auto r = draw_haloed_line(canvas, layout, frame.at(s[0], s[1]), frame.at(s[2], s[3]), own_color); !r)
            return r;
    }
    const auto v = velocity_offset(record.linear_velocity, frame.k);
    const Point tip = clamped_point(frame.origin.x + v[0], frame.origin.y + v[1]);
    return draw_haloed_line(canvas, layout, frame.origin, tip, own_color);
}

// Where the last `count` entries of the list that `wanted` takes begin: the
// list from there holds them (and no more of those it takes).
template <typename Wanted>
std::size_t start_of_last(std::span<const MapAircraft> aircraft, std::size_t count, Wanted wanted) {
    std::size_t start = aircraft.size();
    for (std::size_t found = 0; start > 0 && found < count;) {
        --start;
        if (wanted(aircraft[start])) ++found;
    }
    return start;
}

// A trail of one point is treated as none, so the drawing code can rely on a valid newest index.
bool has_trail(const MapAircraft& a) { return a.trail != nullptr && a.trail->size() >= 2; }

// The map pixel of the aircraft's presented position.
Point map_pixel(const MapProjection& projection, const MapAircraft& a) {
    return projection.to_pixel(a.presented->position.x, a.presented->position.y);
}

// Whether a marker at `p` is drawn: the viewport's edges included.
bool in_viewport(const MapProjection& projection, Point p) {
    const Rect& v = projection.viewport;
    // The sums are widened to 64 bits so that a viewport near the end of the coordinate range does
    // not overflow.
    return p.x >= v.x && std::int64_t{p.x} <= std::int64_t{v.x} + v.w && p.y >= v.y &&
           std::int64_t{p.y} <= std::int64_t{v.y} + v.h;
}

Result draw_smoke(Canvas& canvas, const SymbolFrame& frame, std::int32_t dot_size) {
    canvas.set_draw_color(smoke_color);
    // Dots trail behind the symbol along its yaw. Their spacing scales with the frame, but their
    // size is the caller's.
    for (const double lx : {-6.0, -10.0, -14.0}) {
        if (auto r = canvas.fill_rect(dot(frame.at(lx, 0), dot_size)); !r) return r;
    }
    return {};
}

}  // namespace

// The entries point at the presented records, trails and side names instead of copying them, so
// the list must be used while those stay in place.
void collect_map_aircraft(const state::ClientState& client, const state::AircraftSides& sides,
                          std::span<const TacticalOrderEntry> order, std::optional<std::string_view> own_id,
                          const MapProjection& projection, std::vector<MapAircraft>& out) {
    out.clear();
    std::size_t inside = 0;
    std::size_t trailed = 0;
    // Stops only when both limits are met, so off-screen aircraft are still kept while trails are
    // wanted. Counting down with `i - 1` as the index avoids stepping an unsigned value below
    // zero.
    for (std::size_t i = order.size();
         i > 0 && (inside < max_map_aircraft_markers || trailed < max_map_aircraft_trails); --i) {
        const auto& presented = client.presented_aircraft(*order[i - 1].record);
        const MapAircraft a{&presented, TacticalAircraftClass::Unaligned, nullptr,
                            client.trail_for_aircraft(presented.aircraft_id)};
        if (in_viewport(projection, map_pixel(projection, a))) ++inside;
        if (has_trail(a)) ++trailed;
        out.push_back(a);
    }
    // Back to the given order, because the drawing passes count their limits from the end and
    // paint later entries on top.
    std::reverse(out.begin(), out.end());
    // Class and side are looked up only for the entries kept; until here they hold placeholders.
    for (MapAircraft& a : out) {
        a.aircraft_class = tactical_aircraft_class(client, sides, *a.presented, own_id);
        a.side_id = sides.side_of(a.presented->aircraft_id);
    }
}

MapAircraftColors map_aircraft_colors(const MapAircraft& aircraft) {
    switch (aircraft.aircraft_class) {
        case TacticalAircraftClass::Own: return {with_alpha(own_color, trail_alpha), own_color, line_halo_color};
        case TacticalAircraftClass::Friendly:
        // Friendly and hostile look alike here: the colour tells the side, not its relation to the
        // player.
        case TacticalAircraftClass::Hostile: {
            const Color side = side_color(aircraft.side_id);
            const bool side_b = aircraft.side_id != nullptr && *aircraft.side_id == "side_b";
            return {with_alpha(side, trail_alpha), side, side_b ? light_halo : line_halo_color};
        }
        case TacticalAircraftClass::Fatal: return {with_alpha(fatal_color, trail_alpha), fatal_color, line_halo_color};
        case TacticalAircraftClass::Unaligned: break;
    }
    return {with_alpha(unaligned_color, trail_alpha), unaligned_color, line_halo_color};
}

Result draw_map_aircraft_trails(Canvas& canvas, const LayoutContext& layout, const MapProjection& projection,
                                std::span<const MapAircraft> aircraft, std::size_t aircraft_total) {
    const std::int32_t dot_size = layout.text_scale_large();
    // Crowded maps get shorter trails: with 12 or more aircraft in total, 5 older dots each
    // instead of 11.
    const std::size_t max_older = aircraft_total > 11 ? 5 : 11;
    // The dots, each in its colour, handed to the canvas a batch at a time.
    std::array<canvas::ColoredRect, 256> dots;
    std::size_t count = 0;
    const auto add = [&](Point at, Color color) -> Result {
        dots[count++] = {dot(at, dot_size), color};
        if (count < dots.size()) return {};
        // The count is reset as the full batch is handed over, so the next dot starts a new batch
        // at index 0.
        return canvas.fill_colored_rects(std::span(dots.data(), std::exchange(count, 0)));
    };
    for (const MapAircraft& a : aircraft.subspan(start_of_last(aircraft, max_map_aircraft_trails, has_trail))) {
        if (!has_trail(a)) continue;
        const auto& trail = *a.trail;
        const Color color = map_aircraft_colors(a).trail;
        const auto pixel = [&](std::size_t i) { return projection.to_pixel(trail[i].x, trail[i].y); };
        const std::size_t newest = trail.size() - 1;
        if (auto r = add(pixel(newest), color); !r) return r;
        // Takes every second point going back from the newest, which spreads the dots out. A trail
        // of 6 points draws indices 5, 3 and 1, at opacities 150, 141 and 132.
        for (std::size_t i = 1; i <= max_older && 2 * i <= newest; ++i) {
            if (auto r = add(pixel(newest - 2 * i), with_alpha(color, static_cast<std::uint8_t>(trail_alpha - 9 * i)));
                !r)
                return r;
        }
    }
    // Hands over the dots left from the last, partly filled batch; without this they would be
    // lost.
    return canvas.fill_colored_rects(std::span(dots.data(), count));
}

Result draw_map_aircraft_markers(Canvas& canvas, const LayoutContext& layout, const MapProjection& projection,
                                 std::span<const MapAircraft> aircraft) {
    // At a width of 1280, k is 2 and the diamond and cross get a radius of 10 pixels.
    const double k = static_cast<double>(layout(Metric::SCREEN_WIDTH)) / 640.0;
    const auto r = static_cast<std::int32_t>(std::round(5.0 * k));
    const std::int32_t dot_size = layout.text_scale_large();
    const auto inside = [&](Point p) { return in_viewport(projection, p); };
    const auto pixel = [&](const MapAircraft& a) { return map_pixel(projection, a); };
    const std::size_t first =
        start_of_last(aircraft, max_map_aircraft_markers, [&](const MapAircraft& a) { return inside(pixel(a)); });
    for (const MapAircraft& a : aircraft.subspan(first)) {
        const auto& record = *a.presented;
        const Point p = pixel(a);
        // The chosen range can still hold aircraft outside the viewport, which do not count toward
        // the limit.
        if (!inside(p)) continue;
        const SymbolFrame frame(p, k, record.attitude.yaw);
        const MapAircraftColors colors = map_aircraft_colors(a);
        Result drawn;
        switch (a.aircraft_class) {
            case TacticalAircraftClass::Friendly:
            case TacticalAircraftClass::Hostile: drawn = draw_arrowhead(canvas, layout, frame, colors); break;
            case TacticalAircraftClass::Unaligned: drawn = draw_diamond(canvas, layout, p, r); break;
            case TacticalAircraftClass::Fatal: drawn = draw_cross(canvas, layout, p, r); break;
            case TacticalAircraftClass::Own: drawn = draw_own(canvas, layout, frame, record); break;
        }
        if (!drawn) return drawn;
        // Smoke goes on for any class, after the symbol and so over it. It follows the yaw even
        // behind a diamond or cross, which do not turn.
        if (record.status.smoke_present) {
            if (auto s = draw_smoke(canvas, frame, dot_size); !s) return s;
        }
    }
    return {};
}

}  // namespace zorv_client::map
