/*
 * Builds a grid of extra aircraft once, then merges it into the world's frames tick by tick. The
 * constructor fixes every position for good; afterwards only the two release counts change. With
 * room on the lane, a frame of either form is rebuilt as a full tick, the world's aircraft first
 * and the storm's behind them. Without room the stored aircraft are left untouched and a reduced
 * frame, or none, goes out.
 */
#include "fire_storm.hpp"

#include <cstdio>
#include <utility>
#include <variant>

#include "frame_bytes.hpp"

namespace test_game_server {

namespace proto = zorv_protocol;

FireStorm::FireStorm(const zorv_core::WorldTerrain& terrain) {
    // The middle of the terrain, in 64 bits: its extent may reach the ends
    // of 32-bit millimetres.
    const auto middle = [&](std::int32_t bias, std::uint32_t samples) {
        return static_cast<std::int32_t>(std::int64_t{bias} +
                                         std::int64_t{terrain.cell_size_mm} * (std::int64_t{samples} - 1) / 2);
    };
    // Rounds up, so a part-filled last row counts: (1000 + 31) / 32 gives 32 rows, the last
    // holding 8 aircraft.
    constexpr std::size_t rows = (aircraft_count + columns - 1) / columns;
    const std::int32_t west = middle(terrain.world_x_bias_mm, terrain.width) -
                              static_cast<std::int32_t>(columns - 1) * spacing_mm / 2;
    const std::int32_t south = middle(terrain.world_y_bias_mm, terrain.height) -
                               static_cast<std::int32_t>(rows - 1) * spacing_mm / 2;
    aircraft_.reserve(aircraft_count);
    for (std::size_t i = 0; i < aircraft_count; ++i) {
        proto::AircraftSnapshot a;
        char id[16];
        std::snprintf(id, sizeof id, "storm-%04zu", i);
        a.aircraft_id = id;
        a.pilot_id = std::string("pilot-") + id;
        a.aircraft_type = proto::AircraftType::launch;
        a.aircraft_profile_id = "aircraft/type_b";
        a.is_spawned = true;
        // Index 999 lands in column 7 (999 % 32) of row 31 (999 / 32).
        const std::int32_t x = west + static_cast<std::int32_t>(i % columns) * spacing_mm;
        const std::int32_t y = south + static_cast<std::int32_t>(i / columns) * spacing_mm;
        // The ground is looked up under each aircraft, so the grid follows the relief instead of
        // lying flat.
        a.position = {x, y, terrain.height_mm_at(x, y) + height_mm};
        a.height_above_ground_mm = height_mm;
        a.primary_ammo_remaining = 500;
        a.fuel_remaining_milli = 100'000;
        a.bombs_remaining = 4;
        a.ignition_on = true;
        a.engine_spool_power_milli = 80'000;
        aircraft_.push_back(std::move(a));
    }
}

std::optional<std::string> FireStorm::frame(const proto::UpdateDownlinkFrame& world_frame,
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
    // A movement update passes on its session, tick and events; the other fields of the full form
    // keep their defaults.
    if (movement) {
        full.session_id = movement->session_id;
        full.tick = movement->tick;
        full.events = movement->events;
    } else if (tick) {
        full = *tick;
    }
    full.aircraft = world_aircraft;
    for (proto::AircraftSnapshot& a : aircraft_) {
        // Grown only on the way to a storm frame. Ticks sent small leave the counts alone, so the
        // next storm frame is still exactly one growth ahead of the last, however many ticks lay
        // between.
        a.primary_fire_count += growth;
        a.secondary_release_count += growth;
    }
    full.aircraft.insert(full.aircraft.end(), aircraft_.begin(), aircraft_.end());
    return frame_bytes(proto::UpdateDownlinkFrame{std::move(full)});
}

}  // namespace test_game_server
