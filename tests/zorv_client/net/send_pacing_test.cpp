/*
 * Checks the two halves of input timing with fixed durations and time points, so no test sleeps.
 * LocalInputSendPacer turns frame time into a number of due sends, and holds shot reports and
 * ignition toggles from observe_frame until next_send puts them into a control.
 * LocalInputAckTimingTracker pairs the time of each recorded write with the acknowledgement that
 * covers it, giving a latency and the age of the oldest write still open.
 */
#include "zorv_client/net/send_pacing.hpp"

#include <gtest/gtest.h>

namespace zorv_client::net {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The id doubles as the reference tick, so reports with different ids compare unequal and a mix-up
// in their order shows.
zorv_protocol::ShotReport shot(std::uint32_t id) {
    return zorv_protocol::ShotReport{.reference_tick = id, .origin = {}, .pitch_mdeg = 0, .yaw_mdeg = 0,
                                     .client_shot_id = id};
}

// A slot is 16'666'666 ns: the first 10 ms fall short of it, and 20 ms pay for one send and leave
// 3'333'334 ns.
TEST(LocalInputSendPacer, TwoShortFramesMakeOneSendAndKeepTheRemainder) {
    LocalInputSendPacer pacer;
    EXPECT_EQ(pacer.due_sends(10ms), 0);
    EXPECT_EQ(pacer.due_sends(10ms), 1);
    EXPECT_EQ(pacer.accumulated(), 3'333'334ns);
}

// Six slots are 99'999'996 ns. The 4 ns left over from 100 ms and the rest of a 5 s stall are both
// dropped, so a long frame causes no burst of sends later.
TEST(LocalInputSendPacer, LongFramesGiveSixSendsAndCarryNothing) {
    for (auto elapsed : {std::chrono::nanoseconds(100ms), std::chrono::nanoseconds(99'999'996),
                         std::chrono::nanoseconds(5s)}) {
        LocalInputSendPacer pacer;
        EXPECT_EQ(pacer.due_sends(elapsed), 6);
        EXPECT_EQ(pacer.accumulated(), 0ns);
        EXPECT_EQ(pacer.due_sends(0ns), 0);
    }
}

TEST(LocalInputSendPacer, ExactlyOneSlotGivesOneSend) {
    LocalInputSendPacer pacer;
    EXPECT_EQ(pacer.due_sends(16'666'666ns), 1);
    EXPECT_EQ(pacer.accumulated(), 0ns);
}

// Two shots seen before any send must not share one: each takes its own send and sets the trigger
// there, and the third send has neither. The other controls pass through unchanged.
TEST(LocalInputSendPacer, ReportsGoOutOneAPerSendInOrder) {
    LocalInputSendPacer pacer;
    pacer.observe_frame(false, shot(1), std::nullopt);
    pacer.observe_frame(false, shot(2), std::nullopt);
    zorv_protocol::FlightControlInput controls{.pitch = 5};
    auto first = pacer.next_send(controls);
    EXPECT_EQ(first.primary_report, shot(1));
    EXPECT_TRUE(first.controls.fire_primary);
    EXPECT_EQ(first.controls.pitch, 5);
    auto second = pacer.next_send(controls);
    EXPECT_EQ(second.primary_report, shot(2));
    EXPECT_TRUE(second.controls.fire_primary);
    auto third = pacer.next_send(controls);
    EXPECT_FALSE(third.primary_report);
    EXPECT_FALSE(third.controls.fire_primary);
}

// The triggers differ: a held primary stays set without a report, while a held secondary is
// cleared and is set only by a queued report.
TEST(LocalInputSendPacer, SecondaryTriggerFollowsItsReportOnly) {
    LocalInputSendPacer pacer;
    zorv_protocol::FlightControlInput held{.fire_primary = true, .fire_secondary = true};
    auto without = pacer.next_send(held);
    EXPECT_FALSE(without.controls.fire_secondary);
    EXPECT_TRUE(without.controls.fire_primary);
    pacer.observe_frame(false, std::nullopt, shot(3));
    auto with = pacer.next_send(zorv_protocol::FlightControlInput{});
    EXPECT_EQ(with.secondary_report, shot(3));
    EXPECT_TRUE(with.controls.fire_secondary);
}

// The toggle is seen in a frame with no send due, and the next frame does not repeat it. It must
// survive until the 17 ms total reaches a slot, then go out once.
TEST(LocalInputSendPacer, IgnitionToggleGoesInExactlyOneLaterSend) {
    LocalInputSendPacer pacer;
    pacer.observe_frame(true, std::nullopt, std::nullopt);
    EXPECT_EQ(pacer.due_sends(1ms), 0);
    pacer.observe_frame(false, std::nullopt, std::nullopt);
    EXPECT_EQ(pacer.due_sends(16ms), 1);
    zorv_protocol::FlightControlInput controls{.toggle_ignition = false};
    EXPECT_TRUE(pacer.next_send(controls).controls.toggle_ignition);
    EXPECT_FALSE(pacer.next_send(controls).controls.toggle_ignition);
}

struct AckTrackerFixture : ::testing::Test {
    Clock::time_point at(int ms) const { return origin + std::chrono::milliseconds(ms); }
    Clock::time_point origin = Clock::now();
    LocalInputAckTimingTracker tracker;
};

// Sequence 45 was never recorded, so 44, written at 10 ms, gives 50 - 10 = 40 ms. Write 46 stays
// open and is 60 - 20 = 40 ms old at the end.
TEST_F(AckTrackerFixture, LatencyFromTheNewestEntryAtOrBelowTheAck) {
    tracker.record_sent(43, at(0));
    tracker.record_sent(44, at(10));
    tracker.record_sent(46, at(20));
    tracker.observe_ack(45, at(50));
    EXPECT_EQ(tracker.last_ack_latency(), 40ms);
    EXPECT_EQ(tracker.last_acked_input_seq(), 45u);
    EXPECT_EQ(tracker.last_ack_at(), at(50));
    EXPECT_EQ(tracker.outstanding(), 1u);
    EXPECT_EQ(tracker.oldest_unacked_age(at(60)), 40ms);
}

// Repeated, older and absent acknowledgements must leave the 30 ms latency and its time alone, and
// must not drop write 46.
TEST_F(AckTrackerFixture, AnAckThatDoesNotRiseChangesNothing) {
    tracker.record_sent(44, at(0));
    tracker.observe_ack(45, at(30));
    tracker.record_sent(46, at(40));
    for (std::uint32_t ack : {45u, 44u}) {
        tracker.observe_ack(ack, at(90));
        EXPECT_EQ(tracker.last_ack_latency(), 30ms);
        EXPECT_EQ(tracker.last_ack_at(), at(30));
        EXPECT_EQ(tracker.last_acked_input_seq(), 45u);
    }
    EXPECT_EQ(tracker.outstanding(), 1u);
    tracker.observe_ack(std::nullopt, at(95));
    EXPECT_EQ(tracker.last_ack_at(), at(30));
}

// A write recorded after its acknowledgement would otherwise stay outstanding and age although it
// is already confirmed.
TEST_F(AckTrackerFixture, WritesAtOrBelowTheAckAreIgnoredAndAnAckWithoutEntryHasNoLatency) {
    tracker.observe_ack(41, at(5));
    EXPECT_FALSE(tracker.last_ack_latency());
    tracker.record_sent(40, at(10));
    EXPECT_EQ(tracker.outstanding(), 0u);
    EXPECT_FALSE(tracker.oldest_unacked_age(at(20)));
}

// Of 300 writes the first 44 are dropped, so the age at 400 ms is 400 - 45 = 355 ms.
TEST_F(AckTrackerFixture, KeepsOnlyTheNewest256Writes) {
    for (int i = 1; i <= 300; ++i) tracker.record_sent(static_cast<std::uint32_t>(i), at(i));
    EXPECT_EQ(tracker.outstanding(), 256u);
    // The 45th write is the oldest kept.
    EXPECT_EQ(tracker.oldest_unacked_age(at(400)), 355ms);
}

// Both differences would be -50 ms here; they are clamped to zero, not reported as negative or
// missing.
TEST_F(AckTrackerFixture, AClockGoingBackwardsGivesZero) {
    tracker.record_sent(1, at(100));
    EXPECT_EQ(tracker.oldest_unacked_age(at(50)), 0ns);
    tracker.observe_ack(1, at(50));
    EXPECT_EQ(tracker.last_ack_latency(), 0ns);
}

}  // namespace
}  // namespace zorv_client::net
