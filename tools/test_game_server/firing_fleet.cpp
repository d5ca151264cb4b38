/*
 * Makes two kinds of firing fleet and merges either into the world's frames. A builder places the
 * aircraft once from the pilot's snapshot: one as a spaced block fitted to the map and the ground,
 * the other as a single point along the pilot's own axes. The fleet then keeps its aircraft as
 * state between ticks. Each frame sent with room first moves them to their leader, if they have a
 * formation, then grows their counts and appends them to the world's aircraft; a frame without
 * room changes none of that state.
 */
#include "firing_fleet.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <ranges>
#include <utility>
#include <variant>

#include "frame_bytes.hpp"

namespace test_game_server {

namespace proto = zorv_protocol;

namespace {

// Aircraft `number` of a fleet whose ids start with `prefix`: spawned and
// alive, its engine running, at `position`, heading `yaw_mdeg`.
proto::AircraftSnapshot fleet_aircraft(const char* prefix, std::size_t number, proto::FixedVec3 position,
                                       std::int32_t yaw_mdeg) {
    // The release counts stay at their defaults here; only `frame` raises them. Number 7 with
    // prefix "storm" becomes "storm-0007", flown by "pilot-storm-0007".
    proto::AircraftSnapshot a;
    char id[24];
    std::snprintf(id, sizeof id, "%s-%04zu", prefix, number);
    a.aircraft_id = id;
    a.pilot_id = std::string("pilot-") + id;
    a.aircraft_type = proto::AircraftType::launch;
    a.aircraft_profile_id = "aircraft/type_b";
    a.is_spawned = true;
    a.position = position;
    a.attitude.yaw = yaw_mdeg;
    a.primary_ammo_remaining = 500;
    a.fuel_remaining_milli = 100'000;
    a.bombs_remaining = 4;
    a.ignition_on = true;
    a.engine_spool_power_milli = 80'000;
    return a;
}

// The level axes of a heading: along it and to its right, as unit vectors
// of the ground plane (a heading of 0 flies along +x, 90 degrees along +y).
struct LevelAxes {
    double forward_x, forward_y, right_x, right_y;
    explicit LevelAxes(std::int32_t yaw_mdeg) {
        const double yaw = yaw_mdeg / 1000.0 * std::numbers::pi / 180.0;
        forward_x = std::cos(yaw);
        forward_y = std::sin(yaw);
        // Right is forward turned a quarter clockwise seen from above: heading 0 gives forward (1,
        // 0) and right (0, -1), heading 90000 gives (0, 1) and (1, 0).
        right_x = forward_y;
        right_y = -forward_x;
    }
};

std::int32_t millimetres(double value) {
    // Clamped before rounding, since a value beyond 32 bits could not be converted; it stops at
    // the nearest end instead.
    return static_cast<std::int32_t>(std::lround(std::clamp(value, double{INT32_MIN}, double{INT32_MAX})));
}

// The shift that brings [low, high] within [min, max] by as little as it
// takes; one that centres it when it is wider.
std::int64_t shift_within(std::int64_t low, std::int64_t high, std::int64_t min, std::int64_t max) {
    // A span of 0 to 100 within 0 to 40 shifts by 20 - 50 = -30, and so sticks out by 30 on both
    // sides. One of -30 to 70 within 0 to 1000 fits, and shifts by 30.
    if (high - low > max - min) return (min + max) / 2 - (low + high) / 2;
    if (low < min) return min - low;
    if (high > max) return max - high;
    return 0;
}

// The place of a fleet in `formation` beside `leader`.
void take_place(proto::AircraftSnapshot& a, const proto::AircraftSnapshot& leader,
                const FiringFleet::Formation& formation) {
    // Along the leader's own axes, pitched and banked as it is, so that the
    // place stays where its pilot looks.
    const proto::AircraftOrientationBasis axes = leader.orientation_basis();
    // The axes' components count in millionths, hence the division: a forward x of 1000000 with
    // 80000 mm ahead adds 80000 mm to x. Summing in double keeps the products from overflowing 32
    // bits.
    const auto along = [&](std::int32_t origin, std::int32_t forward, std::int32_t right, std::int32_t up) {
        return millimetres(double(origin) + (double(forward) * formation.ahead_mm + double(right) * formation.right_mm +
                                             double(up) * formation.above_mm) /
                                                1e6);
    };
    a.position = {along(leader.position.x, axes.forward.x, axes.right.x, axes.up.x),
                  along(leader.position.y, axes.forward.y, axes.right.y, axes.up.y),
                  along(leader.position.z, axes.forward.z, axes.right.z, axes.up.z)};
    a.attitude = leader.attitude;
    a.linear_velocity = leader.linear_velocity;
    a.height_above_ground_mm = millimetres(double(leader.height_above_ground_mm) + formation.above_mm);
}

}  // namespace

FiringFleet::FiringFleet(std::vector<proto::AircraftSnapshot> aircraft, std::optional<Formation> formation)
    : aircraft_(std::move(aircraft)), formation_(std::move(formation)) {}

void FiringFleet::keep_formation(const std::vector<proto::AircraftSnapshot>& world_aircraft) {
    const auto leader = std::ranges::find(world_aircraft, formation_->leader_id, &proto::AircraftSnapshot::aircraft_id);
    // With the leader gone the fleet stays at its last place, yet still fires in this frame. The
    // caller must have checked that there is a formation, as the lookup above reads it unasked.
    if (leader == world_aircraft.end()) return;
    for (proto::AircraftSnapshot& a : aircraft_) take_place(a, *leader, *formation_);
}

std::optional<std::string> FiringFleet::frame(const proto::UpdateDownlinkFrame& world_frame,
                                              const std::vector<proto::AircraftSnapshot>& world_aircraft, bool room) {
    const auto* movement = std::get_if<proto::SessionMovementUpdate>(&world_frame.value);
    const auto* tick = std::get_if<proto::SessionReplicatedUpdate>(&world_frame.value);
    if (!room) {
        if (!tick) return frame_bytes(world_frame);
        // Its news alone: a tick without aircraft replaces none of those
        // the client knows. One without news would empty them, and goes
        // unsent.
        proto::SessionReplicatedUpdate news = *tick;
        news.aircraft.clear();
        if (news.events.empty() && news.world == proto::WorldRuntimeSnapshot{} &&
            news.signaling == proto::SessionSignalUpdate{})
            return std::nullopt;
        return frame_bytes(proto::UpdateDownlinkFrame{std::move(news)});
    }
    proto::SessionReplicatedUpdate full;
    if (movement) {
        full.session_id = movement->session_id;
        full.tick = movement->tick;
        full.events = movement->events;
    } else if (tick) {
        full = *tick;
    }
    std::vector<proto::AircraftSnapshot> all = world_aircraft;
    // Must come before the fleet is copied into `all`, or the frame would carry last frame's
    // places. Placing leaves the counts alone, so its order against the growth below does not
    // matter.
    if (formation_) keep_formation(world_aircraft);
    for (proto::AircraftSnapshot& a : aircraft_) {
        // Skipped ticks do not add up: after any number of small frames, the next full one still
        // shows a single growth.
        a.primary_fire_count += growth;
        a.secondary_release_count += growth;
    }
    all.insert(all.end(), aircraft_.begin(), aircraft_.end());
    full.aircraft = std::move(all);
    return frame_bytes(proto::UpdateDownlinkFrame{std::move(full)});
}

FiringFleet StormOverField::fleet(const zorv_core::WorldTerrain& terrain, const proto::AircraftSnapshot& pilot) {
    const LevelAxes axes(pilot.attitude.yaw);
    // The block's places, in 64 bits until they are known to lie over the
    // map: the map's extent may reach the ends of 32-bit millimetres.
    struct Place {
        std::int64_t x, y, z;
    };
    std::vector<Place> places;
    places.reserve(aircraft_count);
    for (std::size_t i = 0; i < aircraft_count; ++i) {
        // The index counts across, then along, then down. Number 345 is column 5, row 4, layer 3:
        // 25000 mm to the right, 900000 mm ahead and 150000 mm under the top layer, which is 50000
        // mm below the pilot.
        const double across = (double(i % side) - double(side - 1) / 2) * spacing_mm;
        const double along = ahead_mm + double(i / side % side) * spacing_mm;
        const double below = double(i / (side * side)) * spacing_mm;
        places.push_back({std::llround(pilot.position.x + axes.forward_x * along + axes.right_x * across),
                          std::llround(pilot.position.y + axes.forward_y * along + axes.right_y * across),
                          std::llround(double(pilot.position.z) + top_above_mm - below)});
    }
    const auto [west, east] = std::ranges::minmax(places | std::views::transform(&Place::x));
    const auto [south, north] = std::ranges::minmax(places | std::views::transform(&Place::y));
    const auto extent = [&](std::int32_t bias, std::uint32_t samples) {
        const std::int64_t low = -std::int64_t{bias};
        // The last sample lies one cell fewer than their number from the first: 257 samples of
        // 1000 mm span 256000 mm. An axis without samples is taken as having one, so that the high
        // end never falls below the low one.
        return std::pair{low, low + std::int64_t{terrain.cell_size_mm} * (std::int64_t{std::max(samples, 1u)} - 1)};
    };
    const auto [min_x, max_x] = extent(terrain.world_x_bias_mm, terrain.width);
    const auto [min_y, max_y] = extent(terrain.world_y_bias_mm, terrain.height);
    // One shift for the whole block, worked out from its outermost places, so that the spacing
    // survives.
    const std::int64_t shift_x = shift_within(west, east, min_x, max_x);
    const std::int64_t shift_y = shift_within(south, north, min_y, max_y);
    std::vector<proto::AircraftSnapshot> aircraft;
    aircraft.reserve(aircraft_count);
    std::int64_t lift = 0;
    for (std::size_t i = 0; i < aircraft_count; ++i) {
        const std::int32_t x = millimetres(double(places[i].x + shift_x));
        const std::int32_t y = millimetres(double(places[i].y + shift_y));
        const std::int32_t ground = terrain.height_mm_at(x, y);
        // Found only after the shift, as the ground that counts is the one under the final places.
        // It starts at zero and takes the largest need, so the block is never lowered. An aircraft
        // at 90000 mm over ground at 50000 mm needs 60000 mm.
        lift = std::max(lift, std::int64_t{ground} + clearance_mm - places[i].z);
        // The height holds the ground for now; the next loop reads it back before writing the real
        // one.
        aircraft.push_back(fleet_aircraft("storm", i, {x, y, ground}, pilot.attitude.yaw));
    }
    // A second pass, because the lift is settled only once every aircraft has been looked at.
    for (std::size_t i = 0; i < aircraft_count; ++i) {
        proto::AircraftSnapshot& a = aircraft[i];
        const std::int32_t ground = a.position.z;
        a.position.z = millimetres(double(places[i].z + lift));
        a.height_above_ground_mm = a.position.z - ground;
    }
    return FiringFleet(std::move(aircraft));
}

FiringFleet Crowd::fleet(const proto::AircraftSnapshot& pilot, std::size_t count) {
    FiringFleet::Formation formation{pilot.aircraft_id, ahead_mm, right_mm, above_mm};
    std::vector<proto::AircraftSnapshot> aircraft;
    aircraft.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        aircraft.push_back(fleet_aircraft("crowd", i, {}, 0));
        // Overwrites the empty position and heading just given, so the crowd is in place before
        // its first frame.
        take_place(aircraft.back(), pilot, formation);
    }
    // The formation is moved only here, after the loop has finished reading it.
    return FiringFleet(std::move(aircraft), std::move(formation));
}

}  // namespace test_game_server
