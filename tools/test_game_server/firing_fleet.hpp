// The faults of the test game server whose aircraft fire without pause, and
// the fleet that both send.
//
// "fire-storm": from the spawn on, a thousand aircraft more, spawned and
// alive, held in a block over the map in front of the pilot's spawn, close
// enough for the client to draw (it draws no aircraft farther than a
// kilometre from its camera) and where the pilot looks: level with its
// spawn at first, and below it once it glides down with its throttle at
// zero (StormOverField).
//
// "crowd": from the spawn on, a thousand aircraft more all at one point a
// short way ahead of the pilot and to its right along the pilot's own axes,
// on its heading, that keep that place beside the pilot as it flies: the
// chase and cockpit cameras both have them in view (Crowd).
//
// Either fleet rides in the world's ticks, sent as tick updates in full
// form that carry, after the world's own aircraft, the fleet's. In each
// such frame every aircraft of the fleet has fired more rounds and released
// more bombs than in the one before, by the most one growth of the counts
// spawns on the client (zorv_client/state/weapons/remote_fire.hpp), so that the
// client flies that many of each for each of them, a tick after a tick. A
// client learns an aircraft from a full record and fires from it once it
// has seen its counts grow; a tick in full form replaces every aircraft the
// client knows, so the world's aircraft ride in it too.
//
// Frames with the fleet go at the world's tick rate for as long as the
// client's flow control lets them out. While a few of its frames wait, the
// ticks go small, without the fleet, whose aircraft the client keeps: one in
// movement form as the world made it, one in full form with its news alone
// (a tick without aircraft replaces none), one in full form without news
// not at all; so that a client that reads slowly is not ended for a backlog
// of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zorv_client/state/weapons/remote_fire.hpp"
#include "zorv_core/terrain.hpp"
#include "zorv_protocol/update_frames.hpp"

namespace test_game_server {

class FiringFleet {
public:
    // The growth of each aircraft's gun and bomb counts from one frame of
    // the fleet to the next: the client's most for one growth.
    static constexpr std::uint32_t growth = zorv_client::state::kMaxRemoteShotsPerGrowth;
    // Frames kept queued on the lane ahead of what flow control lets out,
    // past which the fleet waits.
    static constexpr std::size_t frames_ahead = 2;

    // Where a fleet that keeps its place beside one of the world's
    // aircraft is, in that aircraft's level axes: this far along its
    // heading, to its right and above it.
    struct Formation {
        std::string leader_id;
        std::int32_t ahead_mm = 0;
        std::int32_t right_mm = 0;
        std::int32_t above_mm = 0;
    };

    // The fleet's aircraft as their first frame carries them; with a
    // formation, each frame places them all beside the leader as the
    // frame's world aircraft have it (where they were, while the leader is
    // not among them).
    explicit FiringFleet(std::vector<zorv_protocol::AircraftSnapshot> aircraft,
                         std::optional<Formation> formation = std::nullopt);

    // The world's frame of a tick as a whole frame (length prefix and JSON
    // body): a tick update in full form with the world's aircraft
    // (`world_aircraft`, their full records at the tick) and the fleet's
    // after them, their counts grown; or, while the lane has no `room`, the
    // world's frame made small, or none.
    std::optional<std::string> frame(const zorv_protocol::UpdateDownlinkFrame& world_frame,
                                     const std::vector<zorv_protocol::AircraftSnapshot>& world_aircraft, bool room);

    const std::vector<zorv_protocol::AircraftSnapshot>& aircraft() const { return aircraft_; }

private:
    void keep_formation(const std::vector<zorv_protocol::AircraftSnapshot>& world_aircraft);

    std::vector<zorv_protocol::AircraftSnapshot> aircraft_;
    std::optional<Formation> formation_;
};

// The "fire-storm" fleet: aircraft "storm-0000" and on, in a cube this many
// wide across the pilot's heading, deep along it and high, this far apart;
// its front face this far ahead of the pilot's spawn, its top layer this
// far above the spawn's height (the rest below it), each aircraft heading
// as the pilot does (its rounds fly away from the pilot). A block whose
// lowest aircraft would be nearer the ground than the clearance is raised
// as a whole; one that would leave the map is moved back over it, as
// little as it takes.
struct StormOverField {
    static constexpr std::size_t side = 10;
    static constexpr std::size_t aircraft_count = side * side * side;
    static constexpr std::int32_t spacing_mm = 50'000;
    // A pilot gliding down from its spawn reaches the front face after
    // some twenty seconds, passing under the block's middle.
    static constexpr std::int32_t ahead_mm = 700'000;
    static constexpr std::int32_t top_above_mm = 100'000;
    static constexpr std::int32_t clearance_mm = 100'000;

    // Over the world's ground, for the pilot whose aircraft has just
    // spawned as `pilot`.
    static FiringFleet fleet(const zorv_core::WorldTerrain& terrain, const zorv_protocol::AircraftSnapshot& pilot);
};

// The "crowd" fleet: aircraft "crowd-0000" and on, all at one point this
// far ahead of the pilot's aircraft, to its right and above it along its
// own axes (so that it stays in the cockpit's view however the aircraft
// pitches and banks), flying as it flies.
struct Crowd {
    static constexpr std::size_t aircraft_count = 1000;
    // The crowd of the "all-at-once" and "lists-at-once-crowd" faults: as
    // many aircraft as the client keeps
    // (zorv_client/state/model/client_state.hpp).
    static constexpr std::size_t largest_count = 4096;
    static constexpr std::int32_t ahead_mm = 80'000;
    static constexpr std::int32_t right_mm = 20'000;
    static constexpr std::int32_t above_mm = 5'000;

    static FiringFleet fleet(const zorv_protocol::AircraftSnapshot& pilot, std::size_t count = aircraft_count);
};

}  // namespace test_game_server
