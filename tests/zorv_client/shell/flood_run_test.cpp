// Servers that load the client, through the real executable: one that
// floods the update lane with aircraft, two whose aircraft fire without
// pause (a storm over the pilot's field, a crowd beside the pilot). The
// client keeps drawing, keeps its memory and ends as soon as it is told
// to; the firing aircraft are in its view and drawn. The limits widen with
// the load beside the client over each watch (faulted_server_run.hpp).
// Run alone (it measures frames per second), on the window library's dummy
// drivers against the loopback test game server.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "faulted_server_run.hpp"
#include "zorv_client/state/weapons/projectiles.hpp"

namespace zorv_client {
namespace {

using testing::kMinFramesPerSecond;
using testing::kSanitized;
using testing::kWatchedSeconds;
using testing::Limits;
using testing::PhaseLine;
using testing::Watched;

// The fewest frames in a second under the storm and the crowd, lower: their
// server encodes, and the client's network thread decodes, a thousand
// aircraft sixty times a second, a third of a core each, beside the client's
// projectile step and drawing at their budgets. With the server, the client
// and the test on one core the client drew 6 frames in its slowest second
// and no frame over 0.27 s (12-18 and 0.1 s on two cores or more); the
// longest frame keeps the limit of the others.
constexpr int kMinFramesPerSecondFiring = kSanitized ? 0 : 4;
// The aircraft of a fault are drawn: in some pass of the watch the aircraft
// pass writes this many depth pixels. Without the fault's aircraft it writes
// none: the client is in the cockpit, where the pilot's own aircraft is not
// drawn, and the bot is kilometres off, past where the client draws
// aircraft. One aircraft of the crowd, 80 m off, covers some 900; the
// storm's nearest, some 10,000 together.
constexpr std::uint64_t kMinAircraftPixels = 200;

// The aircraft of a fault were drawn: some pass of its watch wrote depth
// pixels of aircraft.
void expect_drawn(const Watched& under_fault) {
    ASSERT_TRUE(under_fault.most_aircraft_pixels)
        << "the frame phase log gives no aircraft_depth_pixel_writes: the depth pixels the aircraft pass wrote "
           "tell whether the aircraft were drawn";
    EXPECT_GE(*under_fault.most_aircraft_pixels, kMinAircraftPixels) << "the fault's aircraft were not drawn";
}

class MisbehavingServerRun : public testing::FaultedServerRun {
protected:
    // The client against the server whose `fault` is a fleet firing five
    // rounds and five bombs a tick from each of a thousand aircraft (shown
    // as `name`, and `not_flowing` when its updates did not come): the
    // client draws the fleet, flies no more projectiles than its limit, and
    // steps and draws them within the frames' limits.
    void expect_firing_fleet_kept(const std::string& fault, std::string_view name, std::string_view not_flowing) {
        const auto watched = watch(fault, once_a_pass([](const PhaseLine& l) { return l.projectiles >= 1000; }));
        ASSERT_TRUE(watched);
        watched->print(name);
        Limits::under(watched->load, kMinFramesPerSecondFiring, testing::kMaxReliableLagBesideAFleetSeconds)
            .expect_kept(*watched);
        // The fleet is the same in every tick: no pass draws a part of it.
        EXPECT_TRUE(watched->fleet_dips.empty())
            << watched->fleet_dips.size() << " passes drew part of the fleet, the first " << watched->fleet_dips.front()
            << " aircraft";
        EXPECT_GT(watched->updates, 5 * kWatchedSeconds) << not_flowing;
        EXPECT_LE(watched->most_projectiles, state::kMaxLocalProjectiles);
        expect_drawn(*watched);
    }
};

TEST_F(MisbehavingServerRun, AFloodOfUpdatesNeitherStopsTheWindowNorFillsMemory) {
    // The flood has reached the client once a pass holds its aircraft.
    const auto watched = watch("flood", once_a_pass([](const PhaseLine& l) { return l.aircraft >= 3000; }));
    ASSERT_TRUE(watched);
    watched->print("flood");
    Limits::under(watched->load, kMinFramesPerSecond).expect_kept(*watched);
    EXPECT_GT(watched->updates, 10 * kWatchedSeconds) << "the flood did not flow";
}

// A server whose every tick names a thousand aircraft more in a block over
// the pilot's field.
TEST_F(MisbehavingServerRun, AFireStormIsDrawnAndKeepsItsProjectilesWithinTheLimitAndTheFramesWithinTheirs) {
    expect_firing_fleet_kept("fire-storm", "fire storm", "the storm did not blow");
}

// A server whose every tick names a thousand aircraft more all at one
// point just ahead of the pilot, flying as it flies.
TEST_F(MisbehavingServerRun, ACrowdBesideThePilotIsDrawnAndKeepsTheFramesWithinTheirLimits) {
    expect_firing_fleet_kept("crowd", "crowd", "the crowd did not fly");
}

}  // namespace
}  // namespace zorv_client
