/*
 * Draws callsign plates and the edge flash straight on the canvas. For plates, the list is first
 * walked from its near end to find where the nearest eligible aircraft begin, then forward from
 * there so that nearer plates land on top. Each plate's text comes from the client's members and
 * its place from the projected points of the aircraft's mesh. Screen sums are made in 64 bits and
 * brought back to 32 for the canvas calls.
 */
#include "zorv_client/view3d/frame/view_marks.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_client/common/text_util.hpp"
#include "zorv_client/hud/layout_metrics.hpp"
#include "zorv_client/hud/text.hpp"
#include "zorv_client/hud/text_fit.hpp"
#include "zorv_client/view3d/aircraft/aircraft_geometry.hpp"
#include "zorv_client/view3d/context/camera_pose.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"

namespace zorv_client::view3d {

namespace {

// 3,000,000,000 becomes 2,147,483,647 instead of wrapping to a negative coordinate.
std::int32_t saturate(std::int64_t v) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The part of the pilot's callsign a plate shows, before upper-casing;
// none without a member or for a blank callsign.
std::optional<std::string_view> plate_callsign(const state::ClientState& client,
                                               const zorv_protocol::AircraftSnapshot& aircraft) {
    auto member = client.members.find(aircraft.pilot_id);
    if (member == client.members.end()) return std::nullopt;
    // The cut comes before the trim, so a callsign whose first 64 characters are blank gets no
    // plate even if letters follow.
    const std::string_view shown =
        trim_whitespace(prefix_of_characters(member->second.callsign, max_nameplate_characters));
    if (shown.empty()) return std::nullopt;
    return shown;
}

}  // namespace

std::optional<std::string> nameplate_text(const state::ClientState& client,
                                          const zorv_protocol::AircraftSnapshot& aircraft) {
    const auto shown = plate_callsign(client, aircraft);
    if (!shown) return std::nullopt;
    // Upper-casing works in place, so it is done on a copy and the client's callsign keeps its
    // case.
    std::string text(*shown);
    uppercase_ascii(text);
    return text;
}

std::optional<NameplateBox> nameplate_box(const assets::ClientRenderAssets& assets,
                                          const zorv_protocol::AircraftSnapshot& aircraft, const Camera& camera) {
    const Vec3 position = world_point(aircraft.position);
    const OrientationBasis axes = OrientationBasis::from_snapshot(aircraft);
    std::optional<NameplateBox> box;
    auto add = [&](Vec3 p) {
        auto s = camera.project(p);
        if (!s) return;
        const std::int32_t x = screen_coordinate(s->x), y = screen_coordinate(s->y);
        // The first point that projects seeds the box; starting from zeros would stretch it to the
        // screen's origin. Points that do not project are left out, so an aircraft partly behind
        // the near plane is boxed by the rest.
        if (!box) box = NameplateBox{x, x, y};
        box->min_x = std::min(box->min_x, x);
        box->max_x = std::max(box->max_x, x);
        box->min_y = std::min(box->min_y, y);
    };
    const assets::LoadedAircraftProfile* profile = assets.aircraft_profile(aircraft.aircraft_profile_id);
    const assets::LoadedMesh* mesh = nullptr;
    if (profile != nullptr) mesh = profile_near_mesh(*profile) ? profile_near_mesh(*profile) : profile_mid_mesh(*profile);
    if (mesh == nullptr) {
        // The built-in points hold forward, right and up offsets in x, y and z.
        for (const Vec3& v : fallback_aircraft_wire_vertices)
            add(position + axes.forward * v.x + axes.right * v.y + axes.up * v.z);
        return box;
    }
    // Corners shared by triangles are projected again, which leaves the minima and maxima
    // unchanged.
    for (const auto& t : mesh->mesh.triangles)
        for (const auto* v : {&t.a, &t.b, &t.c}) add(place_on_aircraft(position, axes, mesh->scale, *v));
    for (const auto& segment : mesh->mesh.segments)
        for (const auto* v : {&segment.start, &segment.end}) add(place_on_aircraft(position, axes, mesh->scale, *v));
    return box;
}

DrawResult draw_nameplates(canvas::Canvas& canvas, const state::ClientState& client,
                           const assets::ClientRenderAssets& assets, const zorv_assets::CanonicalWorld* world,
                           const Camera& camera, const ViewportRect& viewport, std::span<const SceneAircraftEntry> list,
                           std::uint8_t render_target) {
    using layout::Metric;
    const float max_distance =
        world ? static_cast<float>(world->definition.presentation.contact_label_max_distance_mm) : 360000.0f;
    const std::int32_t stroke = layout::metric_value(Metric::TEXT_SCALE, render_target);
    const std::int32_t scale = layout::metric_value(Metric::TEXT_SCALE_LARGE, render_target);
    const std::int32_t rise1 = layout::metric_value(Metric::SPACE_14_NARROW, render_target);
    const std::int32_t rise2 = layout::metric_value(Metric::SPACE_4, render_target);
    const std::string* own = client.my_aircraft_id();
    const std::array<std::pair<std::int32_t, std::int32_t>, 2> halo{{{-stroke, 0}, {stroke, 0}}};
    // Both passes below use this one test, so that the entries counted are the ones tried for
    // drawing. It compares squares, sparing a square root; an aircraft exactly at the limit still
    // passes.
    const auto tried = [&](const SceneAircraftEntry& entry) {
        const zorv_protocol::AircraftSnapshot& aircraft = *entry.aircraft;
        if (own != nullptr && aircraft.aircraft_id == *own) return false;
        if (entry.distance_sq > max_distance * max_distance) return false;
        return plate_callsign(client, aircraft).has_value();
    };
    // The list is farthest first: the nearest plates tried are the last
    // ones, from `first` on, and are drawn in list order over the farther.
    std::size_t first = list.size();
    // With 200 eligible entries this stops at first = 72, leaving 72 to 199. The count is taken
    // before projection, so an aircraft outside the view still uses up a place.
    for (std::size_t found = 0; first > 0 && found < max_nameplates;) {
        --first;
        if (tried(list[first])) ++found;
    }
    for (const SceneAircraftEntry& entry : list.subspan(first)) {
        const zorv_protocol::AircraftSnapshot& aircraft = *entry.aircraft;
        if (!tried(entry)) continue;
        const auto text = nameplate_text(client, aircraft);
        if (!text) continue;
        const auto box = nameplate_box(assets, aircraft, camera);
        if (!box) continue;
        const std::int64_t width = text::text_width(*text, scale);
        // A box from 100 to 140 and a text 30 wide give 120 - 15 = 105. Widening first keeps the
        // sum of two large coordinates from overflowing.
        const std::int64_t left = (std::int64_t{box->min_x} + box->max_x) / 2 - width / 2;
        const std::int64_t bottom = std::int64_t{box->min_y} - rise2;
        const std::int64_t top = bottom - rise1;
        if (left + width < viewport.x || bottom < viewport.y || left > std::int64_t{viewport.x} + viewport.width ||
            top > std::int64_t{viewport.y} + viewport.height)
            continue;
        if (auto r = text::draw_additive_text(canvas, saturate(left), saturate(top), *text, {78, 255, 132, 180}, scale,
                                              halo, {30, 255, 96, 32});
            !r)
            return r;
    }
    return {};
}

std::uint8_t hit_flash_alpha(std::uint32_t counter) {
    const std::uint32_t a = std::min<std::uint32_t>(counter, 12);
    // The cap comes first so that the product fits 32 bits and the result fits 8: counters 1, 6
    // and 12 give 16, 100 and 200, and anything above 12 stays at 200.
    return static_cast<std::uint8_t>((a * 1'092'400u) >> 16);
}

DrawResult draw_hit_flash(canvas::Canvas& canvas, const ViewportRect& viewport, std::uint32_t counter) {
    if (counter == 0) return {};
    // This is 2^30 - 1: a start and a side of at most that add up to 2^31 - 2, so a bar's far edge
    // still fits 32 bits.
    static constexpr std::int64_t limit = 1073741823;
    const auto w = static_cast<std::int32_t>(std::clamp<std::int64_t>(viewport.width, 1, limit));
    const auto h = static_cast<std::int32_t>(std::clamp<std::int64_t>(viewport.height, 1, limit));
    auto at = [](std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -limit - 1, limit)); };
    const std::int64_t x = viewport.x, y = viewport.y;
    canvas::BlendModeScope blend(canvas, canvas::BlendMode::blend);
    canvas.set_draw_color({220, 32, 32, hit_flash_alpha(counter)});
    // For an 800 x 600 viewport at 0, 0 the lower bar starts at y = 582 and the right one at x =
    // 782. The bars overlap in the corners, where the blended red is laid twice.
    const canvas::Rect bars[] = {
        {at(x), at(y), w, 18},
        {at(x), at(y + std::int64_t{viewport.height} - 18), w, 18},
        {at(x), at(y), 18, h},
        {at(x + std::int64_t{viewport.width} - 18), at(y), 18, h},
    };
    for (const canvas::Rect& bar : bars) {
        if (auto r = canvas.fill_rect(bar); !r) return r;
    }
    return {};
}

}  // namespace zorv_client::view3d
