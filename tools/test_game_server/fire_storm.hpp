// The "fire-storm" fault of the test game server: from the spawn on, the
// world's ticks reach the client as tick updates in full form that carry,
// after the world's own aircraft, a thousand more, spawned and alive, held
// 2 km above the ground on a grid spread over the middle of the map. In each
// such frame every one of them has fired 5 more rounds and released 5 more
// bombs than in the one before: the most one growth of the counts spawns on
// the client, so that the client flies 5 rounds and 5 bombs for each of
// them, a tick after a tick. A client learns an aircraft from a full record
// and fires from it once it has seen its counts grow; a tick in full form
// replaces every aircraft the client knows, so the world's aircraft ride in
// it too.
//
// Frames with the storm go at the world's tick rate for as long as the
// client's flow control lets them out. While a few of its frames wait, the
// ticks go small, without the storm, whose aircraft the client keeps: one in
// movement form as the world made it, one in full form with its news alone
// (a tick without aircraft replaces none), one in full form without news
// not at all; so that a client that reads slowly is not ended for a backlog
// of storms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zorv_core/terrain.hpp"
#include "zorv_protocol/update_frames.hpp"

namespace test_game_server {

class FireStorm {
public:
    // Aircraft added to the world's: "storm-0000" and on.
    static constexpr std::size_t aircraft_count = 1000;
    // A square grid this many aircraft wide, this far apart, centred on
    // the map, this high above the ground under each.
    static constexpr std::size_t columns = 32;
    static constexpr std::int32_t spacing_mm = 500'000;
    static constexpr std::int32_t height_mm = 2'000'000;
    // The growth of each aircraft's gun and bomb counts from one frame of
    // the storm to the next: the client's most for one growth.
    static constexpr std::uint32_t growth = 5;
    // Frames kept queued on the lane ahead of what flow control lets out,
    // past which the storm waits.
    static constexpr std::size_t frames_ahead = 2;

    // Over the world's ground.
    explicit FireStorm(const zorv_core::WorldTerrain& terrain);

    // The world's frame of a tick as a whole frame (length prefix and JSON
    // body): a tick update in full form with the world's aircraft
    // (`world_aircraft`, their full records at the tick) and the storm's
    // after them, their counts grown; or, while the lane has no `room`, the
    // world's frame made small, or none.
    std::optional<std::string> frame(const zorv_protocol::UpdateDownlinkFrame& world_frame,
                                     const std::vector<zorv_protocol::AircraftSnapshot>& world_aircraft, bool room);

private:
    std::vector<zorv_protocol::AircraftSnapshot> aircraft_;
};

}  // namespace test_game_server
