// The "flood" fault of the test game server: from the spawn on, movement
// updates on the update lane as fast as flow control lets them go, naming
// thousands of aircraft that the world does not have, a slice of them in
// each update, each update a tick newer than the last so that the client
// applies every entry. Small updates are quick to read, so it is the
// client's applying of them that has to keep up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zorv_protocol/update_frames.hpp"

namespace test_game_server {

class Flood {
public:
    // Aircraft named by the updates: "flood-0000" and on.
    static constexpr std::size_t aircraft_count = 3000;
    // Aircraft named by each update, in turn.
    static constexpr std::size_t aircraft_per_update = 100;
    // Updates kept queued on the lane ahead of what flow control lets out.
    static constexpr std::size_t frames_ahead = 2;

    Flood(std::string session_id, std::uint32_t first_tick);

    // The next update as a whole frame (length prefix and JSON body).
    std::string next_frame();

    std::uint64_t frames_made() const { return frames_made_; }

private:
    std::string session_id_;
    std::uint32_t tick_;
    std::vector<zorv_protocol::AircraftMovementSnapshot> aircraft_;
    std::uint64_t frames_made_ = 0;
};

}  // namespace test_game_server
