// The test game server's faults whose aircraft fire without pause, through
// the executable, on the wire: after its spawn a client gets the world's
// ticks in full form with a thousand aircraft more, spawned and alive,
// whose gun and bomb counts grow from each frame to the next by the most
// the client spawns for one growth, the world's own aircraft beside them;
// and keeps them coming after seconds in which it read nothing. The
// "fire-storm" holds its aircraft in a block over the map in front of the
// pilot's spawn, in its view; the "crowd" holds all of its at one point
// ahead of the pilot and to its right, flying as it flies.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/captured_stderr.hpp"
#include "support/game_server_process.hpp"
#include "support/raw_game_client.hpp"
#include "tools/session_world/session_world.hpp"
#include "tools/test_game_server/world.hpp"
#include "zorv_client/state/weapons/remote_fire.hpp"

namespace zorv_client::net {
namespace {

using namespace std::chrono_literals;
namespace proto = zorv_protocol;
using testing::GameServerProcess;
using testing::RawGameClient;
using testing::reliable_frame;

constexpr std::size_t fleet_size = 1000;
constexpr std::uint32_t growth = state::kMaxRemoteShotsPerGrowth;

// What a frame of a fleet carries: its tick, the pilot's aircraft, and
// each of the fleet's by id.
struct FleetFrame {
    std::uint32_t tick = 0;
    std::optional<proto::AircraftSnapshot> pilot;
    std::map<std::string, proto::AircraftSnapshot> fleet;
    std::vector<std::string> world_aircraft;
};

// Where a point lies as the pilot sees it: metres along its heading, to its
// right and above it, and its bearing off the heading and its elevation,
// in degrees.
struct Seen {
    double ahead = 0, right = 0, above = 0;
    double bearing = 0, elevation = 0;
};
Seen seen_from(const proto::AircraftSnapshot& pilot, const proto::FixedVec3& at) {
    const double yaw = pilot.attitude.yaw / 1000.0 * std::numbers::pi / 180.0;
    const double dx = (double(at.x) - pilot.position.x) / 1000, dy = (double(at.y) - pilot.position.y) / 1000;
    Seen s;
    s.ahead = dx * std::cos(yaw) + dy * std::sin(yaw);
    s.right = dx * std::sin(yaw) - dy * std::cos(yaw);
    s.above = (double(at.z) - pilot.position.z) / 1000;
    s.bearing = std::atan2(s.right, s.ahead) * 180 / std::numbers::pi;
    s.elevation = std::atan2(s.above, std::hypot(s.ahead, s.right)) * 180 / std::numbers::pi;
    return s;
}

// Where a point lies along the pilot's own axes (pitched and banked as it
// is), in metres.
Seen along_axes_of(const proto::AircraftSnapshot& pilot, const proto::FixedVec3& at) {
    const proto::AircraftOrientationBasis axes = pilot.orientation_basis();
    const double d[3] = {double(at.x) - pilot.position.x, double(at.y) - pilot.position.y,
                         double(at.z) - pilot.position.z};
    const auto dot = [&](const proto::FixedVec3& axis) {
        return (axis.x * d[0] + axis.y * d[1] + axis.z * d[2]) / 1e6 / 1000;
    };
    Seen s;
    s.ahead = dot(axes.forward);
    s.right = dot(axes.right);
    s.above = dot(axes.up);
    return s;
}

// The frames of the fleet of `fault` a client got after its spawn, 20 of
// them, then 20 more after five seconds in which it read nothing; none when
// the server did not start (a failure is added).
std::vector<FleetFrame> fleet_frames(const std::string& fault, const std::string& prefix) {
    GameServerProcess server("127.0.0.1", {"--misbehave", fault});
    if (!server.port()) {
        ADD_FAILURE() << "the test game server did not start with --misbehave " << fault;
        return {};
    }
    auto connected = RawGameClient::connect(*server.port(), server.cert_path());
    if (!connected) {
        ADD_FAILURE() << connected.error();
        return {};
    }
    RawGameClient& client = **connected;
    std::vector<FleetFrame> frames;
    client.on_update = [&](const proto::UpdateDownlinkFrame& update) {
        const auto* tick = std::get_if<proto::SessionReplicatedUpdate>(&update.value);
        if (tick == nullptr ||
            std::ranges::none_of(tick->aircraft, [&](const auto& a) { return a.aircraft_id.starts_with(prefix); }))
            return;
        FleetFrame& seen = frames.emplace_back();
        seen.tick = tick->tick;
        for (const auto& a : tick->aircraft) {
            if (a.aircraft_id.starts_with(prefix)) {
                seen.fleet[a.aircraft_id] = a;
                continue;
            }
            seen.world_aircraft.push_back(a.aircraft_id);
            if (a.aircraft_id == test_game_server::player_aircraft_id) seen.pilot = a;
        }
    };
    const auto lane = client.open_lane(proto::ClientStreamLane::reliable_uplink);
    if (!lane) {
        ADD_FAILURE() << "no reliable uplink lane";
        return {};
    }
    for (auto request : std::vector<proto::ClientReliableMessage::Variant>{
             proto::ClientHello{"ace"}, proto::SessionJoinRequest{.session_id = "session-alpha"}, proto::SpawnRequest{}})
        client.write(*lane, reliable_frame(std::move(request)));
    const auto turn_until_frames = [&](std::size_t wanted) {
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (frames.size() < wanted && !client.ended() && std::chrono::steady_clock::now() < deadline)
            client.run_for(5ms);
    };
    constexpr std::size_t wanted = 20;
    turn_until_frames(wanted);
    EXPECT_FALSE(client.ended()) << *client.ended();
    EXPECT_GE(frames.size(), wanted) << "the fleet did not flow";
    // A client that reads nothing for seconds, as a slow one does, is not
    // ended for the frames that would have piled up meanwhile; the fleet
    // goes on where it was.
    std::this_thread::sleep_for(5s);
    turn_until_frames(2 * wanted);
    EXPECT_FALSE(client.ended()) << *client.ended();
    EXPECT_GE(frames.size(), 2 * wanted) << "the fleet did not flow again";
    return frames;
}

// Every frame: the whole fleet, spawned and alive, after the pilot's
// aircraft and the bot's, each aircraft's counts grown by one growth from
// the frame before.
void expect_fleet_fires(const std::vector<FleetFrame>& frames) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i) + " of the fleet, tick " + std::to_string(frames[i].tick));
        EXPECT_EQ(frames[i].fleet.size(), fleet_size);
        EXPECT_EQ(frames[i].world_aircraft, (std::vector<std::string>{"ac-1", "ac-2"}));
        EXPECT_TRUE(frames[i].pilot);
        EXPECT_TRUE(std::ranges::all_of(frames[i].fleet, [](const auto& entry) {
            const proto::AircraftSnapshot& a = entry.second;
            return a.is_spawned && !a.status.fatal && !a.status.crashed;
        })) << "aircraft of the fleet not spawned and alive";
        if (i == 0) continue;
        EXPECT_GT(frames[i].tick, frames[i - 1].tick);
        std::size_t grown = 0;
        for (const auto& [id, a] : frames[i].fleet) {
            const auto before = frames[i - 1].fleet.find(id);
            if (before != frames[i - 1].fleet.end() &&
                a.primary_fire_count == before->second.primary_fire_count + growth &&
                a.secondary_release_count == before->second.secondary_release_count + growth)
                ++grown;
        }
        EXPECT_EQ(grown, fleet_size) << "aircraft whose counts grew by " << growth;
    }
}

TEST(GameServerFiringFleet, AFireStormFiresFromABlockOverTheMapInThePilotsViewFromItsSpawn) {
    zorv_client::testing::CapturedStderr stderr_;
    const std::vector<FleetFrame> frames = fleet_frames("fire-storm", "storm-");
    ASSERT_FALSE(frames.empty());
    expect_fleet_fires(frames);

    // Where the storm stands as the pilot sees it from its spawn, in the
    // first frame, and the ground it stands over.
    const FleetFrame& first = frames.front();
    ASSERT_TRUE(first.pilot);
    const zorv_core::WorldTerrain ground = session_world::core_terrain(test_game_server::development_world()->get());
    const auto over_map = [&](std::int32_t v, std::int32_t bias, std::uint32_t samples) {
        const std::int64_t low = -std::int64_t{bias};
        return v >= low && v <= low + std::int64_t{ground.cell_size_mm} * (samples - 1);
    };
    std::size_t off_map = 0, behind = 0, low = 0, in_view = 0;
    double nearest = 1e12, farthest = 0;
    std::vector<proto::FixedVec3> places;
    for (const auto& [id, a] : first.fleet) {
        if (!over_map(a.position.x, ground.world_x_bias_mm, ground.width) ||
            !over_map(a.position.y, ground.world_y_bias_mm, ground.height))
            ++off_map;
        const std::int32_t above_ground = a.position.z - ground.height_mm_at(a.position.x, a.position.y);
        if (a.height_above_ground_mm != above_ground || above_ground < 100'000) ++low;
        const Seen s = seen_from(*first.pilot, a.position);
        if (s.ahead < 650) ++behind;
        const double distance = std::hypot(s.ahead, s.right, s.above);
        nearest = std::min(nearest, distance);
        farthest = std::max(farthest, distance);
        // Through the cockpit's window from the spawn, flying level: 40
        // degrees to either side, up to 35 above and 4 below, where the
        // nose hides the ground; and within the kilometre past which the
        // client draws no aircraft.
        if (std::abs(s.bearing) < 40 && s.elevation > -4 && s.elevation < 35 && distance < 1000) ++in_view;
        places.push_back(a.position);
    }
    EXPECT_EQ(off_map, 0u) << "storm aircraft outside the map";
    EXPECT_EQ(low, 0u) << "storm aircraft less than 100 m above the ground, or not said to be where they are";
    EXPECT_EQ(behind, 0u) << "storm aircraft not ahead of the pilot's spawn";
    // Over the pilot's field: its nearest within 750 m, its farthest
    // within 2 km.
    EXPECT_LT(nearest, 750);
    EXPECT_LT(farthest, 2000);
    EXPECT_GE(in_view, 150u) << "storm aircraft in the pilot's view from its spawn";
    // A block 50 m apart: every aircraft's nearest neighbour.
    std::int64_t widest_gap = 0, closest_gap = INT64_MAX;
    for (const auto& p : places) {
        std::int64_t gap = INT64_MAX;
        for (const auto& q : places) {
            if (&p == &q) continue;
            const std::int64_t dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
            gap = std::min(gap, dx * dx + dy * dy + dz * dz);
        }
        widest_gap = std::max(widest_gap, gap);
        closest_gap = std::min(closest_gap, gap);
    }
    EXPECT_GE(closest_gap, std::int64_t{49'000} * 49'000);
    EXPECT_LE(widest_gap, std::int64_t{51'000} * 51'000);
}

TEST(GameServerFiringFleet, ACrowdFiresFromOnePointBesideThePilotAsItFlies) {
    zorv_client::testing::CapturedStderr stderr_;
    const std::vector<FleetFrame> frames = fleet_frames("crowd", "crowd-");
    ASSERT_FALSE(frames.empty());
    expect_fleet_fires(frames);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i) + " of the crowd, tick " + std::to_string(frames[i].tick));
        const FleetFrame& frame = frames[i];
        if (!frame.pilot || frame.fleet.empty()) continue;
        const proto::AircraftSnapshot& one = frame.fleet.begin()->second;
        EXPECT_TRUE(std::ranges::all_of(frame.fleet, [&](const auto& entry) {
            return entry.second.position == one.position && entry.second.attitude == one.attitude;
        })) << "the crowd is not at one point";
        // 80 m ahead of the pilot, 20 m to its right and 5 m above it
        // along its own axes, where its cockpit looks, heading and moving
        // as it does, in every frame.
        const Seen s = along_axes_of(*frame.pilot, one.position);
        EXPECT_NEAR(s.ahead, 80, 0.01);
        EXPECT_NEAR(s.right, 20, 0.01);
        EXPECT_NEAR(s.above, 5, 0.01);
        EXPECT_EQ(one.attitude, frame.pilot->attitude);
        EXPECT_EQ(one.linear_velocity, frame.pilot->linear_velocity);
    }
    // The pilot flies on, and the crowd with it.
    ASSERT_TRUE(frames.front().pilot && frames.back().pilot);
    EXPECT_NE(frames.front().pilot->position, frames.back().pilot->position);
}

}  // namespace
}  // namespace zorv_client::net
