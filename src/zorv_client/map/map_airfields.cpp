/*
 * Draws the symbols of the airfields near the viewport, then finds places for their names and
 * draws those on top. draw_map_airfields projects each airfield, skips those too far outside, has
 * a SymbolPainter draw the rest and gathers a name candidate for each one drawn.
 * place_map_field_labels then goes through the candidates by importance and keeps one list of
 * taken rectangles, which every name has to clear. The candidate list must be complete before
 * placement starts, because the squares of all symbols are reserved first. The first canvas call
 * that fails ends the drawing, and its result is returned.
 */
#include "zorv_client/map/map_airfields.hpp"

#include <algorithm>
#include <array>

#include "zorv_client/hud/text.hpp"
#include "zorv_client/hud/text_fit.hpp"
#include "zorv_client/map/map_strokes.hpp"
#include "zorv_client/map/tactical_class.hpp"

namespace zorv_client::map {

namespace {

using layout::Metric;
using zorv_protocol::WorldRuntimeFieldSnapshot;

// Replaces the side's colour in both symbol and name while an airfield is not operational.
constexpr Color closed_color = Color::argb(0xFF5A6468);
// Serves both as the box under a symbol and as the shadow of a name; it is not fully opaque.
constexpr Color backing_color = Color::argb(0xBC0C1418);
constexpr Color selection_color = Color::argb(0xFFEDF3E8);
// The widest a name may count as: 2^30 - 1, the largest canvas coordinate, which still fits the
// 32-bit width of a Rect.
constexpr std::int64_t max_label_width = (std::int64_t{1} << 30) - 1;

enum class SideClass : std::uint8_t { a, b, neutral };

// An airfield without a side compares unequal to both ids, so it is neutral, as is one with an id
// other than these two.
SideClass side_class(const WorldRuntimeFieldSnapshot& field) {
    if (field.side_id == "side_a") return SideClass::a;
    if (field.side_id == "side_b") return SideClass::b;
    return SideClass::neutral;
}

Color symbol_color(const WorldRuntimeFieldSnapshot& field) {
    if (!field.is_operational) return closed_color;
    switch (side_class(field)) {
        case SideClass::a: return Color::argb(0xFFF45C5C);
        case SideClass::b: return Color::argb(0xFF2E3640);
        case SideClass::neutral: break;
    }
    return Color::argb(0xFF7E8C86);
}

// Unlike symbol_color, this tells an airfield without a side from one whose side id is neither of
// the two: the first gets the grey of the neutral symbol, the second a lighter one.
Color label_color(const WorldRuntimeFieldSnapshot& field) {
    if (!field.is_operational) return closed_color;
    if (!field.side_id) return Color::argb(0xFF7E8C86);
    if (*field.side_id == "side_a") return Color::argb(0xFFFF9A94);
    if (*field.side_id == "side_b") return Color::argb(0xFFBCC6CA);
    return Color::argb(0xFFC8D4DC);
}

// The number of hostile aircraft active at the airfield, as the player
// sees it: zero unless both the player's side and the airfield's are known
// and differ.
std::uint32_t hostile_count(const WorldRuntimeFieldSnapshot& field, const std::string* player_side) {
    if (field.active_aircraft_count == 0 || player_side == nullptr || !field.side_id) return 0;
    return *player_side != *field.side_id ? field.active_aircraft_count : 0;
}

// A rectangle of `w` x `h` centred on `(x, y)`, halves rounded down.
Rect centred_rect(std::int64_t x, std::int64_t y, std::int32_t w, std::int32_t h) {
    // An odd size is centred exactly, an even one reaches a pixel further left and up: at x = 100
    // a width of 7 covers 97 to 103, a width of 8 covers 96 to 103.
    return Rect{clamp_coordinate(x - w / 2), clamp_coordinate(y - h / 2), w, h};
}

// Draws the parts of one symbol around the pixel `p`; the offsets its methods work with are
// relative to that pixel. It holds references to the canvas and the layout, so both must outlive
// it. Each part reports the first failing canvas call and draws nothing after it.
class SymbolPainter {
public:
    SymbolPainter(Canvas& canvas, const LayoutContext& layout, Point p, Color color)
        : canvas_(canvas), m_(layout), p_(p), color_(color) {}

    Result line(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
        return draw_map_line_with_stroke(canvas_, m_, clamped_point(p_.x + x1, p_.y + y1),
                                         clamped_point(p_.x + x2, p_.y + y2), color_);
    }
    // Sets the draw colour itself, so the order in which the parts are drawn does not affect their
    // colours.
    Result fill(Rect rect, Color color) {
        canvas_.set_draw_color(color);
        return canvas_.fill_rect(rect);
    }

    // A grey dashed box with a cross.
    Result closed() {
        const std::int64_t hx = m_(Metric::SPACE_6);
        const std::int64_t hy = m_(Metric::SPACE_4);
        // Dash and gap are equally long: at a text scale of 1, two units of dash start every four.
        // The loops below advance by the period, so the text scale has to be at least 1 for them
        // to end.
        const std::int64_t dash = 2 * m_.text_scale();
        const std::int64_t period = 4 * m_.text_scale();
        for (std::int64_t dx = -hx; dx <= hx; dx += period) {
            // The last dash is cut at the corner, so that the box does not reach past its half
            // width when that is no multiple of the period.
            const std::int64_t end = std::min(dx + dash, hx);
            if (auto r = line(dx, -hy, end, -hy); !r) return r;
            if (auto r = line(dx, hy, end, hy); !r) return r;
        }
        for (std::int64_t dy = -hy; dy <= hy; dy += period) {
            const std::int64_t end = std::min(dy + dash, hy);
            if (auto r = line(-hx, dy, -hx, end); !r) return r;
            if (auto r = line(hx, dy, hx, end); !r) return r;
        }
        const std::int64_t c = m_(Metric::SPACE_4);
        if (auto r = line(-c, -c, c, c); !r) return r;
        return line(c, -c, -c, c);
    }

    // A side's box outline, thickened inward, or neutral brackets; then the
    // runway bar along the airfield's longer side.
    Result open(SideClass side, bool tall) {
        if (side == SideClass::neutral) {
            if (auto r = draw_map_corner_brackets(canvas_, m_, p_, 15, 11, 3, color_); !r) return r;
        } else {
            canvas_.set_draw_color(color_);
            // Each pass draws the outline one pixel further in, hence two pixels less in width and
            // height. The outer size stays that of the marker box at any text scale.
            for (std::int32_t k = 0; k < m_.text_scale(); ++k) {
                const std::int32_t w = m_(Metric::MAP_MARKER_BOX_WIDTH) - 2 * k;
                const std::int32_t h = m_(Metric::MAP_MARKER_BOX_HEIGHT) - 2 * k;
                if (auto r = canvas_.draw_rect(centred_rect(p_.x, p_.y, w, h)); !r) return r;
            }
        }
        const std::int32_t long_side = m_.scale_x(7);
        const std::int32_t short_side = m_.scale_y(3);
        // A tall bar swaps the 7 and the 3 and scales each along its new axis, rather than
        // swapping the scaled lengths, so it stays right when the two axes scale differently.
        const std::int32_t w = tall ? m_.scale_x(3) : long_side;
        const std::int32_t h = tall ? m_.scale_y(7) : short_side;
        return fill(centred_rect(p_.x, p_.y, w, h), Color{color_.r, color_.g, color_.b, 255});
    }

    // Any side but `a` is treated as `b`, so the caller must leave neutral airfields out.
    Result side_tab(SideClass side) {
        const std::int64_t offset = side == SideClass::a ? m_(Metric::MAP_SIDE_TAB_OFFSET_LEFT)
                                                         : m_(Metric::MAP_MARKER_BOX_HEIGHT);
        return fill(centred_rect(p_.x + offset, p_.y, m_(Metric::SPACE_3), m_(Metric::MAP_SIDE_TAB_HEIGHT)), color_);
    }

    // Up to six ticks under the symbol; the sixth is longer when there are
    // more than six hostiles.
    Result hostile_ticks(std::uint32_t count) {
        const std::int64_t m = std::min<std::uint32_t>(count, 6);
        const std::int64_t pitch = m_(Metric::SPACE_3);
        // Centres the row on the symbol: three ticks at a pitch of 4 start at -(2 * 4 / 2) = -4
        // and stand at -4, 0 and 4.
        const std::int64_t x0 = -((m - 1) * pitch / 2);
        const std::int64_t y0 = m_(Metric::MAP_TALLY_OFFSET_Y);
        for (std::int64_t i = 0; i < m; ++i) {
            std::int64_t length = pitch;
            // Above six, the first five ticks have length 3 and the sixth 5, both scaled; up to
            // six, all are as long as the pitch. Seven hostiles and twenty therefore look the
            // same.
            if (count > 6) length = i == 5 ? m_.scale_y(5) : m_.scale_y(3);
            if (auto r = line(x0 + i * pitch, y0, x0 + i * pitch, y0 + length); !r) return r;
        }
        return {};
    }

private:
    Canvas& canvas_;
    const LayoutContext& m_;
    Point p_;
    Color color_;
};

Result draw_airfield_symbol(Canvas& canvas, const LayoutContext& layout, const WorldRuntimeFieldSnapshot& field,
                            Point p, bool selected, std::uint32_t hostiles) {
    const Color color = symbol_color(field);
    SymbolPainter paint(canvas, layout, p, color);
    const std::int32_t box_w = layout(Metric::MAP_MARKER_BOX_WIDTH);
    const std::int32_t box_h = layout(Metric::MAP_MARKER_BOX_HEIGHT);
    // The backing goes first, since everything after it is drawn over it.
    if (auto r = paint.fill(centred_rect(p.x, p.y, box_w, box_h), backing_color); !r) return r;
    const SideClass side = side_class(field);
    // Without a known size, or with equal sides, the bar lies flat.
    const bool tall = field.rectangle_size_mm && (*field.rectangle_size_mm)[1] > (*field.rectangle_size_mm)[0];
    if (auto r = field.is_operational ? paint.open(side, tall) : paint.closed(); !r) return r;
    // A closed airfield keeps its side tab, in the closed colour, so its side can still be told
    // from the tab's position.
    if (side != SideClass::neutral) {
        if (auto r = paint.side_tab(side); !r) return r;
    }
    if (hostiles > 0) {
        if (auto r = paint.hostile_ticks(hostiles); !r) return r;
    }
    if (selected) return draw_map_corner_brackets(canvas, layout, p, 29, 23, 5, selection_color);
    return {};
}

// Lower numbers are placed first; selection outranks hostile activity when a candidate has both.
std::uint8_t label_priority(const MapFieldLabelCandidate& c) {
    if (c.selected) return 0;
    return c.hostile_activity ? 1 : 2;
}

bool label_before(const MapFieldLabelCandidate& a, const MapFieldLabelCandidate& b) {
    const auto pa = label_priority(a);
    const auto pb = label_priority(b);
    return pa != pb ? pa < pb : a.field_id < b.field_id;
}

// Fills `order` with the indices of the first `count` candidates in label
// order, equals in list order: a partial sort of indices, so that nothing
// is moved or allocated once the list has grown.
void order_candidates(std::span<const MapFieldLabelCandidate> candidates, std::size_t count,
                      std::vector<std::uint32_t>& order) {
    order.resize(candidates.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    // std::partial_sort does not keep equal elements in order, so candidates that tie in priority
    // and field id are told apart by index. That keeps the names from swapping places between
    // frames.
    const auto before = [&](std::uint32_t a, std::uint32_t b) {
        if (label_before(candidates[a], candidates[b])) return true;
        if (label_before(candidates[b], candidates[a])) return false;
        return a < b;
    };
    const auto middle = order.begin() + static_cast<std::ptrdiff_t>(std::min(count, order.size()));
    std::partial_sort(order.begin(), middle, order.end(), before);
    order.erase(middle, order.end());
}

// The characters of a name any place in the viewport can show, and one
// more, so that a cut name is as much too wide for a place as the whole.
std::size_t label_characters(const Rect& viewport) {
    return characters_starting_within(viewport.w, 1) + 1;
}

// Whether two rectangles share at least one pixel; empty ones share none.
bool intersects(const Rect& a, const Rect& b) {
    // The sums below are made in 64 bits, so a rectangle near the 32-bit limit cannot wrap around.
    // Edges that merely touch do not count: one covering x 0 to 9 is clear of one starting at 10.
    if (a.w <= 0 || a.h <= 0 || b.w <= 0 || b.h <= 0) return false;
    return std::int64_t{a.x} < std::int64_t{b.x} + b.w && std::int64_t{b.x} < std::int64_t{a.x} + a.w &&
           std::int64_t{a.y} < std::int64_t{b.y} + b.h && std::int64_t{b.y} < std::int64_t{a.y} + a.h;
}

enum class Align : std::uint8_t { left, right, centre };

// `x` is the left edge, the right edge or the middle of the text, depending on `align`; `y` is its
// top in each case.
struct Placement {
    std::int64_t x = 0;  // anchor
    std::int64_t y = 0;
    std::int64_t max_width = 0;
    Align align = Align::left;
};

}  // namespace

void place_map_field_labels(std::span<const MapFieldLabelCandidate> candidates, const LayoutContext& layout,
                            Rect viewport, std::vector<std::uint32_t>& order, std::vector<Rect>& occupied,
                            std::vector<MapFieldLabel>& labels) {
    labels.clear();
    occupied.clear();
    order_candidates(candidates, max_map_field_labels_tried, order);

    const std::int32_t anchor_size = layout(Metric::MAP_LABEL_ANCHOR_SIZE);
    const auto square_corner = [&](Point anchor) {
        return clamped_point(std::int64_t{anchor.x} - anchor_size / 2, std::int64_t{anchor.y} - anchor_size / 2);
    };
    // Reserves the squares of all candidates, including those past the number tried, before any
    // name is placed. Otherwise an early name could cover the symbol of a later one.
    for (const auto& c : candidates) {
        const Point corner = square_corner(c.anchor);
        occupied.push_back(Rect{corner.x, corner.y, anchor_size, anchor_size});
    }

    const std::int64_t vx = viewport.x;
    const std::int64_t vy = viewport.y;
    // Names keep two pixels away from each edge of the viewport; the left and top margins are the
    // `+ 2` further down.
    const std::int64_t right_edge = vx + viewport.w - 2;
    const std::int64_t bottom_edge = vy + viewport.h - 2;
    const std::int64_t gap = layout(Metric::SPACE_3);

    // A name is placed only inside the viewport, so a text wider than it
    // fits no place: names are measured and cut no further than that.
    const std::int32_t viewport_w = viewport.w;
    for (const std::uint32_t index : order) {
        const MapFieldLabelCandidate& c = candidates[index];
        const std::int32_t s = c.selected ? layout.scale_x(2) : layout.scale_x(1);
        const std::int64_t h = 7 * std::int64_t{s};
        const std::int64_t t = text::text_width_up_to(c.text, s, viewport_w);
        const Point corner = square_corner(c.anchor);
        const std::int64_t mx = corner.x;
        const std::int64_t my = corner.y;
        const std::int64_t ax = c.anchor.x;
        const std::int64_t side_y = c.anchor.y - h / 2;
        // A centred name can be twice as wide as the shorter distance to an edge. With a viewport
        // from 0 to 400 the right edge is 398, so an anchor at 368 has 30 pixels on the right and
        // room for 60.
        const std::int64_t centred_max = std::max<std::int64_t>(0, 2 * std::min(right_edge - ax, ax - (vx + 2)));
        // In order of preference: right of the symbol, left of it, above and below. The widths are
        // never negative, so an anchor beyond an edge just leaves no room.
        const std::array<Placement, 4> placements{{
            {mx + anchor_size + gap, side_y, std::max<std::int64_t>(0, right_edge - (mx + anchor_size + gap)),
             Align::left},
            {mx - gap, side_y, std::max<std::int64_t>(0, (mx - gap) - (vx + 2)), Align::right},
            {ax, my - gap - h, centred_max, Align::centre},
            {ax, my + anchor_size + gap, centred_max, Align::centre},
        }};

        // Accepts `text` at the placement when it fits inside the viewport
        // and clear of everything placed so far.
        const auto try_option = [&](const std::string& option, const Placement& at) {
            std::int64_t w = text::text_width(option, s);
            // A negative width is taken as the widest possible, which makes the name fail the edge
            // test instead of passing as tiny.
            if (w < 0) w = max_label_width;
            w = std::clamp<std::int64_t>(w, 1, max_label_width);
            const std::int64_t x = at.align == Align::left ? at.x : at.align == Align::right ? at.x - w : at.x - w / 2;
            // Tested on the unclamped 64-bit values; clamping first could pull a far-off name back
            // into range.
            if (x < vx + 2 || at.y < vy + 2 || x + w > right_edge || at.y + h > bottom_edge) return false;
            const Rect rect{clamp_coordinate(x), clamp_coordinate(at.y), static_cast<std::int32_t>(w),
                            static_cast<std::int32_t>(h)};
            for (const Rect& taken : occupied) {
                if (intersects(rect, taken)) return false;
            }
            // An accepted name becomes an obstacle for all later ones. A refused option leaves
            // both lists as they were.
            occupied.push_back(rect);
            labels.push_back(MapFieldLabel{option, rect, c.color, s});
            return true;
        };

        bool placed = false;
        // All four places are tried with the whole name before any cut, so a full name below the
        // symbol wins over a shortened one to its right.
        for (std::size_t i = 0; i < placements.size() && !placed; ++i) {
            if (t <= placements[i].max_width && t <= viewport_w) placed = try_option(c.text, placements[i]);
        }
        // Cut to the place's width, but not beyond one character past the
        // viewport's: a longer cut would not fit the viewport either, and
        // neither would this one.
        const std::int64_t widest_cut = std::int64_t{viewport_w} + 6 * std::int64_t{s};
        for (std::size_t i = 0; i < placements.size() && !placed; ++i) {
            const auto width = static_cast<std::int32_t>(
                std::min<std::int64_t>(std::min(placements[i].max_width, widest_cut), INT32_MAX));
            const std::string cut = truncate_to_width_uppercase(c.text, width, s);
            // An empty cut means not even a shortened name fits here, and a cut equal to the whole
            // name was already turned down at this place.
            if (!cut.empty() && cut != c.text) placed = try_option(cut, placements[i]);
        }
    }
}

Result draw_map_airfields(Canvas& canvas, const LayoutContext& layout, const MapProjection& projection,
                          const state::ClientState& client, const WorldRuntimeFieldSnapshot* selected_field,
                          MapAirfieldScratch& scratch) {
    const Rect& v = projection.viewport;
    // The selection is shown only while the local player is known and has no aircraft.
    const bool selection_shown = client.local_player_id.has_value() && !client.has_local_aircraft_for_presence();
    const bool selection_wanted = selection_shown && selected_field != nullptr;
    const std::string* player_side = local_side_id(client);
    const std::size_t name_characters = label_characters(v);
    scratch.candidates.clear();
    for (const auto& field : client.world.fields) {
        const Point p = projection.to_pixel(field.center_mm[0], field.center_mm[1]);
        // The margin of 48 pixels sideways and 16 up and down keeps symbols that reach in from
        // outside. With a viewport from 0 to 640, airfields at x from -48 to 688 are drawn.
        if (p.x < std::int64_t{v.x} - 48 || p.x > std::int64_t{v.x} + v.w + 48 || p.y < std::int64_t{v.y} - 16 ||
            p.y > std::int64_t{v.y} + v.h + 16)
            continue;
        const bool selected = selection_wanted && selected_field->field_id == field.field_id;
        const std::uint32_t hostiles = hostile_count(field, player_side);
        if (auto r = draw_airfield_symbol(canvas, layout, field, p, selected, hostiles); !r) return r;
        // The candidate borrows the field id from the client's world and stays in `scratch` after
        // the call, so it must not be read once that world has changed.
        scratch.candidates.push_back(MapFieldLabelCandidate{truncate_uppercase(field.display_name, name_characters),
                                                            field.field_id, p, label_color(field), selected,
                                                            hostiles > 0});
    }

    place_map_field_labels(scratch.candidates, layout, v, scratch.order, scratch.occupied, scratch.labels);
    const std::int32_t shadow = layout.text_scale();
    for (const auto& label : scratch.labels) {
        // The shadow comes first, shifted right and down by the text scale, so that the name
        // itself covers it.
        if (auto r = text::draw_text_with_case(canvas, label.rect.x + shadow, label.rect.y + shadow, label.text,
                                               backing_color, label.scale, true);
            !r)
            return r;
        if (auto r = text::draw_text_with_case(canvas, label.rect.x, label.rect.y, label.text, label.color,
                                               label.scale, true);
            !r)
            return r;
    }
    return {};
}

}  // namespace zorv_client::map
