/*
 * Turns the client's aircraft records into a draw list ordered by distance, and separately
 * flattens pixel maps and sets into row-ordered vectors. For the draw list, the sides are rebuilt
 * from the roster first, then each record is filtered, tinted and measured against the camera, and
 * the sort comes last. Both halves share one stable sort, so ties keep the order of the container
 * they came from.
 */
#include "zorv_client/view3d/aircraft/scene_aircraft.hpp"

#include <algorithm>

#include "zorv_client/view3d/context/camera_pose.hpp"

namespace zorv_client::view3d {

namespace {

constexpr std::int32_t scene_coordinate(std::int32_t v) {
    return std::clamp(v, std::int32_t{-1073741824}, std::int32_t{1073741823});
}

// Stable sort: insertion for short lists, merge-based beyond 20 entries.
template <typename T, typename Before>
void stable_sort_short_or_merge(std::vector<T>& items, Before before) {
    if (items.size() <= 20) {
        for (std::size_t i = 1; i < items.size(); ++i) {
            // An item moves left only while it is strictly before its neighbour, so equal items
            // never pass each other; a comparison that is true for equals would lose that.
            for (std::size_t j = i; j > 0 && before(items[j], items[j - 1]); --j) std::swap(items[j], items[j - 1]);
        }
        return;
    }
    std::stable_sort(items.begin(), items.end(), before);
}

}  // namespace

std::uint32_t scene_aircraft_tint(const state::AircraftSides& sides, const zorv_protocol::AircraftSnapshot& presented,
                                  const std::string* own_aircraft_id) {
    // Tested before the fatal status, so the own aircraft keeps its tint even when fatal.
    if (own_aircraft_id != nullptr && presented.aircraft_id == *own_aircraft_id) return tint_own;
    if (presented.status.fatal) return tint_fatal;
    const std::string* side = sides.side_of(presented.aircraft_id);
    if (side == nullptr) return tint_no_side;
    if (*side == "side_a") return tint_side_a;
    if (*side == "side_b") return tint_side_b;
    return tint_other_side;
}

void build_scene_aircraft_list(std::vector<SceneAircraftEntry>& out, state::AircraftSides& sides,
                               const state::ClientState& client, const std::string* own_aircraft_id,
                               std::uint8_t camera_mode, bool pov_camera_debug, const Camera& camera) {
    out.clear();
    // Must precede the loop, whose tints look each aircraft up in these sides.
    sides.rebuild(client.members);
    // The cockpit camera's eye sits inside the viewed aircraft (the own one,
    // or the one a replay follows): that aircraft is never drawn there.
    const bool in_cockpit = camera_mode == camera_mode_pov && !pov_camera_debug;
    const zorv_protocol::AircraftSnapshot* viewed = in_cockpit ? followed_aircraft(client) : nullptr;
    for (const auto& [id, record] : client.aircraft) {
        if (in_cockpit && ((own_aircraft_id != nullptr && record.aircraft_id == *own_aircraft_id) ||
                           (viewed != nullptr && record.aircraft_id == viewed->aircraft_id)))
            continue;
        // The entry stores this record's address, so the list is valid only while the client's
        // presented records stay where they are.
        const zorv_protocol::AircraftSnapshot& presented = client.presented_aircraft(record);
        const Vec3 p = world_point(presented.position);
        const float dx = camera.position.x - p.x;
        const float dy = camera.position.y - p.y;
        const float dz = camera.position.z - p.z;
        // The square root is left out because squares sort alike: offsets of 3000, 4000 and 0 mm
        // give 25000000.
        out.push_back({&presented, scene_aircraft_tint(sides, presented, own_aircraft_id), dx * dx + dy * dy + dz * dz});
    }
    // Farther first; a NaN distance is never greater, so it stays put.
    stable_sort_short_or_merge(out, [](const SceneAircraftEntry& a, const SceneAircraftEntry& b) {
        return a.distance_sq > b.distance_sq;
    });
}

std::vector<ColoredPixel> collect_colored_pixels(ColoredPixelMap pixels) {
    std::vector<ColoredPixel> out;
    out.reserve(pixels.size());
    // The map runs by x and then y, so (1, 5) comes before (2, 0) here and the sort below swaps
    // them. Clamping can make distinct positions equal, as x of 1073741823 and 1073741900 both
    // become 1073741823; both entries are kept, in map order.
    for (const auto& [at, colour] : pixels) out.push_back({scene_coordinate(at.x), scene_coordinate(at.y), colour});
    stable_sort_short_or_merge(out, [](const ColoredPixel& a, const ColoredPixel& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    return out;
}

std::vector<PixelPosition> collect_pixels(PixelSet pixels) {
    std::vector<PixelPosition> out;
    out.reserve(pixels.size());
    for (const PixelPosition& at : pixels) out.push_back({scene_coordinate(at.x), scene_coordinate(at.y)});
    stable_sort_short_or_merge(out, [](const PixelPosition& a, const PixelPosition& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    return out;
}

}  // namespace zorv_client::view3d
