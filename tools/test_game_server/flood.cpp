/*
 * Builds a fixed fleet of made-up aircraft once, then cuts it into movement updates, one slice per
 * call, wrapping round at the end.
 */
#include "flood.hpp"

#include <cmath>
#include <cstdio>

#include "frame_bytes.hpp"

namespace test_game_server {

namespace proto = zorv_protocol;

Flood::Flood(std::string session_id, std::uint32_t first_tick) : session_id_(std::move(session_id)), tick_(first_tick) {
    aircraft_.reserve(aircraft_count);
    for (std::size_t i = 0; i < aircraft_count; ++i) {
        proto::AircraftMovementSnapshot m;
        char id[16];
        std::snprintf(id, sizeof id, "flood-%04zu", i);
        m.aircraft_id = id;
        // Spread over a square of 100 km around the field, 1 to 4 km up.
        m.position = {static_cast<std::int32_t>((i % 60) * 1'700'000) - 50'000'000,
                      static_cast<std::int32_t>((i / 60) * 2'000'000) - 50'000'000,
                      1'000'000 + static_cast<std::int32_t>(i % 7) * 500'000};
        m.linear_velocity = {60'000, 0, 0};
        // Height equals altitude, as if the ground lay at 0.
        m.height_above_ground_mm = m.position[2];
        m.fuel_remaining_milli = 100'000;
        m.ignition_on = true;
        m.engine_spool_power_milli = 80'000;
        aircraft_.push_back(std::move(m));
    }
}

std::string Flood::next_frame() {
    proto::SessionMovementUpdate update;
    update.session_id = session_id_;
    // Raised before use: the first update carries first_tick + 1.
    update.tick = ++tick_;
    // At 100 of 3000 aircraft an update, frame 29 starts at 2900 and frame 30 at 0 again.
    const std::size_t first = (frames_made_ * aircraft_per_update) % aircraft_count;
    for (std::size_t k = 0; k < aircraft_per_update; ++k) {
        auto& m = aircraft_[(first + k) % aircraft_count];
        // Moves the stored aircraft, so the 1 m steps add up over later rounds.
        m.position[0] += 1'000;
        update.aircraft.push_back(m);
    }
    ++frames_made_;
    // Empty if encoding fails, though tick and count have advanced.
    return frame_bytes(proto::UpdateDownlinkFrame{std::move(update)});
}

}  // namespace test_game_server
