/*
 * Draws one complete map frame from the client state and gathers its timings. A projection
 * computed once at the start is shared by the terrain, the airfields, the contact ring, the trails
 * and the markers, so they line up; each layer paints over the ones before it, which makes the
 * call order the stacking order. The first failed layer ends the frame. `TacticalMap::render`
 * lends the terrain cache and the reusable lists that survive between frames and keeps the
 * statistics of the last frame that succeeded.
 */
#include "zorv_client/map/map_view.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>

#include "zorv_client/hud/text.hpp"
#include "zorv_client/map/map_strokes.hpp"

namespace zorv_client::map {

namespace {

using Clock = std::chrono::steady_clock;
using layout::Metric;

// The text names the distance that `ring_radius_mm` sets, and `draw_contact_ring` assumes its
// width, so the three have to change together.
constexpr std::string_view ring_label = "CONTACT LIMIT 1.5 KM";
constexpr std::int64_t ring_radius_mm = 1'500'000;

Result draw_terrain_layer(Canvas& canvas, MapRasterBuffer& buffer, const MapFrameArgs& args,
                          const MapProjection& projection, MapRenderStats& stats) {
    const zorv_assets::CanonicalWorld* world = args.assets.world ? &args.assets.world->world : nullptr;
    const auto& runtime_id = args.client.world.world_id;
    // The loaded terrain is used only when its id equals that of the running world; with no
    // assets, no id yet or a different id, the viewport gets a plain fill. The raster buffer is
    // not touched then, and the fill is timed as raster work.
    if (world == nullptr || !runtime_id || *runtime_id != world->definition.world_id) {
        const auto start = Clock::now();
        canvas.set_draw_color(map_no_terrain_color);
        if (auto r = canvas.fill_rect(projection.viewport); !r) return r;
        stats.terrain_raster = Clock::now() - start;
        return {};
    }
    auto drawn = draw_map_terrain(canvas, buffer, *world, *runtime_id, projection, args.renderer, args.rows);
    if (!drawn) return std::unexpected(drawn.error());
    stats.terrain_raster = drawn->raster;
    stats.texture_upload = drawn->upload;
    stats.terrain_cache_blit = drawn->cache_blit;
    stats.terrain_cache_hits = drawn->cache_hits;
    stats.terrain_cache_misses = drawn->cache_misses;
    stats.pixels = drawn->pixels;
    return {};
}

}  // namespace

MapProjection map_projection(const state::ClientState& client, std::uint8_t zoom_level, Rect viewport) {
    MapProjection projection;
    projection.viewport = viewport;
    projection.scale = map_scale(viewport.w, viewport.h, zoom_level, client.world);
    if (const auto* mine = client.local_aircraft_for_presence()) {
        projection.centre = {mine->position.x, mine->position.y};
    } else {
        projection.centre = map_centre_without_aircraft(client.world);
    }
    return projection;
}

Result draw_contact_ring(Canvas& canvas, const LayoutContext& layout, const MapProjection& projection, Point centre) {
    // Millimetres divided by the scale give pixels: at a scale of 5000 the radius is 1,500,000 /
    // 5000 = 300. Both lower limits of 1 guard the extremes, a scale of zero or less and a ring
    // smaller than a pixel.
    const std::int64_t r = std::max<std::int64_t>(1, ring_radius_mm / std::max(1, projection.scale));
    // The number of polygon sides grows with the radius so that large rings stay round: 300 pixels
    // give (19200 + 48) / 100 = 192 sides, while up to 100 pixels the minimum of 64 holds.
    const std::int64_t n = std::max<std::int64_t>(64, (64 * r + 48) / 100);
    const auto point = [&](std::int64_t i) {
        const double a = (static_cast<double>(i) / static_cast<double>(n)) * 2.0 * std::numbers::pi;
        const auto rd = static_cast<double>(r);
        return clamped_point(centre.x + static_cast<std::int64_t>(std::round(rd * std::cos(a))),
                             centre.y + static_cast<std::int64_t>(std::round(rd * std::sin(a))));
    };
    // Dashed: every other segment of the polygon.
    for (std::int64_t i = 0; i + 1 <= n; i += 2) {
        // Sides 0, 2, 4 and so on are drawn and the ones between left as gaps; 192 sides make 96
        // dashes.
        if (auto drawn = draw_map_line_with_stroke(canvas, layout, point(i), point(i + 1), contact_ring_color); !drawn)
            return drawn;
    }

    const Rect& v = projection.viewport;
    const std::int64_t s = layout.text_scale();
    // A fixed width for `ring_label` at text scale 1, not measured from the string.
    const std::int64_t width = 119 * s;
    const std::int64_t lowest_x = std::int64_t{v.x} + layout(Metric::SPACE_4);
    const std::int64_t highest_x = std::int64_t{v.x} + v.w - width + layout(Metric::OFFSET_MINUS_4);
    // Centred on the ring, then pushed back inside the viewport. The lower bound is applied last,
    // so in a viewport too narrow for the label the left margin wins.
    const std::int64_t x = std::max(lowest_x, std::min(centre.x - width / 2, highest_x));
    // Just above the top of the ring, with 7 x s for the height of the text. When the ring reaches
    // beyond the top of the viewport, the label stays at the upper margin.
    const std::int64_t y = std::max(std::int64_t{v.y} + layout(Metric::SPACE_4),
                                    centre.y - r + layout(Metric::OFFSET_MINUS_3) - 7 * s);
    const Point at = clamped_point(x, y);
    // The shadow goes first, one text pixel to the right and down, so that the label covers it.
    if (auto drawn = text::draw_text_with_case(canvas, at.x + static_cast<std::int32_t>(s),
                                               at.y + static_cast<std::int32_t>(s), ring_label, map_text_shadow_color,
                                               static_cast<std::int32_t>(s), true);
        !drawn)
        return drawn;
    return text::draw_text_with_case(canvas, at.x, at.y, ring_label, contact_ring_color, static_cast<std::int32_t>(s),
                                     true);
}

Result draw_zoom_box(Canvas& canvas, const LayoutContext& layout, Rect viewport, std::uint8_t zoom_level) {
    static constexpr std::string_view prefix = "Z ZOOM OUT   C ZOOM IN   LVL ";
    // Three extra characters hold the largest 8-bit level, 255, so `to_chars` cannot run out of
    // room and its error code needs no check.
    std::array<char, prefix.size() + 3> buffer{};
    std::copy(prefix.begin(), prefix.end(), buffer.begin());
    const auto end = std::to_chars(buffer.data() + prefix.size(), buffer.data() + buffer.size(), zoom_level).ptr;
    const std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    const std::int32_t s = layout.text_scale();
    const std::int64_t t = text::text_width(text, s);
    const std::int64_t x = std::int64_t{viewport.x} + 10;
    // Leaves 10 pixels under the box: at text scale 2 it is 24 high and starts 34 above the bottom
    // edge. In a very low viewport the top margin takes over.
    const std::int64_t y = std::max(std::int64_t{viewport.y} + 10, std::int64_t{viewport.y} + viewport.h - 7 * s - 20);
    const Point at = clamped_point(x, y);
    // The extra 12 and 10 are the padding on both sides together; the text below starts at half of
    // each, 6 and 5.
    const Rect box{at.x, at.y, static_cast<std::int32_t>(std::max<std::int64_t>(1, t + 12)), 7 * s + 10};
    canvas.set_draw_color(Color::argb(0xDC080C18));
    if (auto r = canvas.fill_rect(box); !r) return r;
    canvas.set_draw_color(Color::argb(0xB4405C80));
    if (auto r = canvas.draw_rect(box); !r) return r;
    return text::draw_text_with_case(canvas, at.x + 6, at.y + 5, text, Color::argb(0xFFC4D8F0), s, true);
}

std::expected<MapRenderStats, std::string> render_map_world(MapRasterBuffer& raster_buffer, Canvas& canvas,
                                                            const MapFrameArgs& args) {
    const auto start = Clock::now();
    // Stands in when the caller lends no lists; it lives to the end of the frame, so the reference
    // below stays valid.
    MapScratch own_scratch;
    MapScratch& scratch = args.scratch != nullptr ? *args.scratch : own_scratch;
    const state::ClientState& client = args.client;
    const LayoutContext& layout = args.layout;
    const MapProjection projection = map_projection(client, args.zoom_level, args.viewport);
    auto fail = [](const Result& r) { return std::unexpected(r.error()); };

    MapRenderStats stats;
    if (auto r = draw_terrain_layer(canvas, raster_buffer, args, projection, stats); !r) return fail(r);

    const auto overlay_start = Clock::now();
    if (auto r = draw_map_airfields(canvas, layout, projection, client, args.selected_field, scratch.airfields); !r)
        return fail(r);
    stats.labels = Clock::now() - overlay_start;

    if (const auto* mine = client.my_aircraft()) {
        // The ring follows the presented position, while the projection is centred on `position`,
        // so the ring need not sit exactly in the middle of the map.
        const auto& presented = client.presented_aircraft(*mine);
        const Point centre = projection.to_pixel(presented.position.x, presented.position.y);
        if (auto r = draw_contact_ring(canvas, layout, projection, centre); !r) return fail(r);
    }

    const auto own_id = own_aircraft_id(client);
    // These three steps depend on each other: the order needs the rebuilt sides, and the collected
    // aircraft need both. The lists are reused, so skipping a step would leave the previous
    // frame's content in place.
    scratch.sides.rebuild(client.members);
    tactical_marker_order(client, scratch.sides, own_id, scratch.order);
    collect_map_aircraft(client, scratch.sides, scratch.order, own_id, projection, scratch.aircraft);
    const auto trails_start = Clock::now();
    // All trails are drawn before the first marker, so no trail runs across another aircraft's
    // symbol.
    if (auto r = draw_map_aircraft_trails(canvas, layout, projection, scratch.aircraft, client.aircraft.size()); !r)
        return fail(r);
    stats.trails = Clock::now() - trails_start;
    if (auto r = draw_map_aircraft_markers(canvas, layout, projection, scratch.aircraft); !r) return fail(r);

    // Hidden only when the local player is known but has no aircraft present; before a player id
    // arrives, the box is shown.
    if (!client.local_player_id || client.has_local_aircraft_for_presence()) {
        const auto zoom_start = Clock::now();
        if (auto r = draw_zoom_box(canvas, layout, args.viewport, args.zoom_level); !r) return fail(r);
        stats.labels += Clock::now() - zoom_start;
    }
    const auto end = Clock::now();
    // Spans everything since the terrain, including the ring and the collecting of aircraft, which
    // have no figure of their own; it can therefore exceed labels and trails together.
    stats.overlay = end - overlay_start;
    stats.total = end - start;
    return stats;
}

Result TacticalMap::render(Canvas& canvas, const LayoutContext& layout, const state::ClientState& client,
                          const assets::ClientRenderAssets& assets,
                          const zorv_protocol::WorldRuntimeFieldSnapshot* selected_field, std::uint8_t zoom_level,
                          Rect viewport, ItemRunner* rows) {
    MapFrameArgs args(client, assets, layout);
    args.rows = rows;
    args.selected_field = selected_field;
    args.zoom_level = zoom_level;
    args.renderer = renderer_;
    args.viewport = viewport;
    args.scratch = &scratch_;
    auto drawn = render_map_world(raster_, canvas, args);
    // On an error `last_stats_` is left alone and still describes the last frame that was drawn to
    // the end.
    if (!drawn) return std::unexpected(drawn.error());
    last_stats_ = *drawn;
    return {};
}

}  // namespace zorv_client::map
