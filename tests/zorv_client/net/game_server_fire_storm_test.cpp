// The test game server's "fire-storm" fault through the executable, on the
// wire: after its spawn a client gets the world's ticks in full form with a
// thousand aircraft more, held 2 km above the ground over the map, spawned
// and alive, whose gun and bomb counts grow by 5 from each frame to the
// next, the world's own aircraft beside them; and keeps them coming after
// seconds in which it read nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/captured_stderr.hpp"
#include "support/game_server_process.hpp"
#include "support/raw_game_client.hpp"

namespace zorv_client::net {
namespace {

using namespace std::chrono_literals;
namespace proto = zorv_protocol;
using zorv_client::testing::CapturedStderr;
using testing::GameServerProcess;
using testing::RawGameClient;
using testing::reliable_frame;

constexpr std::size_t storm_size = 1000;
constexpr std::uint32_t growth = 5;  // the client's most for one growth
constexpr std::int32_t held_height_mm = 2'000'000;

// What a frame of the storm carries: its tick, and each storm aircraft's
// counts by id.
struct StormFrame {
    std::uint32_t tick = 0;
    std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> counts;
    std::vector<std::string> world_aircraft;
};

bool of_storm(const proto::AircraftSnapshot& a) { return a.aircraft_id.starts_with("storm-"); }

TEST(GameServerFireStorm, AfterTheSpawnTicksCarryAThousandAircraftMoreThatFireFiveOfEachATick) {
    CapturedStderr stderr_;
    GameServerProcess server("127.0.0.1", {"--misbehave", "fire-storm"});
    ASSERT_TRUE(server.port()) << "the test game server did not start";
    auto connected = RawGameClient::connect(*server.port(), server.cert_path());
    ASSERT_TRUE(connected) << connected.error();
    RawGameClient& client = **connected;

    std::vector<StormFrame> frames;
    // Storm aircraft that are not spawned and alive, 2 km above the ground.
    std::set<std::string> out_of_place;
    // The corners of the grid, and the squares of the distances from the
    // first aircraft to the others.
    std::int64_t west = INT64_MAX, east = INT64_MIN, south = INT64_MAX, north = INT64_MIN;
    std::int64_t nearest_squared = INT64_MAX;
    client.on_update = [&](const proto::UpdateDownlinkFrame& update) {
        const auto* tick = std::get_if<proto::SessionReplicatedUpdate>(&update.value);
        if (tick == nullptr || std::ranges::none_of(tick->aircraft, of_storm)) return;
        StormFrame& seen = frames.emplace_back();
        seen.tick = tick->tick;
        const proto::AircraftSnapshot* first = nullptr;
        for (const auto& a : tick->aircraft) {
            if (!of_storm(a)) {
                seen.world_aircraft.push_back(a.aircraft_id);
                continue;
            }
            seen.counts[a.aircraft_id] = {a.primary_fire_count, a.secondary_release_count};
            if (!a.is_spawned || a.status.fatal || a.status.crashed || a.height_above_ground_mm != held_height_mm)
                out_of_place.insert(a.aircraft_id);
            if (frames.size() > 1) continue;
            west = std::min<std::int64_t>(west, a.position.x);
            east = std::max<std::int64_t>(east, a.position.x);
            south = std::min<std::int64_t>(south, a.position.y);
            north = std::max<std::int64_t>(north, a.position.y);
            if (first == nullptr) {
                first = &a;
                continue;
            }
            const std::int64_t dx = a.position.x - first->position.x, dy = a.position.y - first->position.y;
            nearest_squared = std::min(nearest_squared, dx * dx + dy * dy);
        }
    };

    const auto lane = client.open_lane(proto::ClientStreamLane::reliable_uplink);
    ASSERT_TRUE(lane);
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
    ASSERT_FALSE(client.ended()) << *client.ended();
    ASSERT_GE(frames.size(), wanted) << "the storm did not flow";
    // A client that reads nothing for seconds, as a slow one does, is not
    // ended for the storms that would have piled up meanwhile; the storm
    // goes on where it was.
    std::this_thread::sleep_for(5s);
    turn_until_frames(2 * wanted);
    ASSERT_FALSE(client.ended()) << *client.ended();
    ASSERT_GE(frames.size(), 2 * wanted) << "the storm did not flow again";

    EXPECT_TRUE(out_of_place.empty()) << out_of_place.size() << " storm aircraft not held, spawned and alive, such as "
                                      << *out_of_place.begin();
    // Spread over kilometres of the map, a few hundred metres apart.
    EXPECT_GE(east - west, 10'000'000);
    EXPECT_GE(north - south, 10'000'000);
    EXPECT_GE(nearest_squared, std::int64_t{200'000} * 200'000);
    EXPECT_LE(nearest_squared, std::int64_t{1'000'000} * 1'000'000);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i) + " of the storm, tick " + std::to_string(frames[i].tick));
        EXPECT_EQ(frames[i].counts.size(), storm_size);
        // The pilot's aircraft and the bot's ride with them.
        EXPECT_EQ(frames[i].world_aircraft, (std::vector<std::string>{"ac-1", "ac-2"}));
        if (i == 0) continue;
        EXPECT_GT(frames[i].tick, frames[i - 1].tick);
        std::size_t grown = 0;
        for (const auto& [id, counts] : frames[i].counts) {
            const auto before = frames[i - 1].counts.find(id);
            if (before != frames[i - 1].counts.end() && counts.first == before->second.first + growth &&
                counts.second == before->second.second + growth)
                ++grown;
        }
        EXPECT_EQ(grown, storm_size) << "aircraft whose counts grew by " << growth;
    }
}

}  // namespace
}  // namespace zorv_client::net
