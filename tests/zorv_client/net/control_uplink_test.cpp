/*
 * Follows a control from the coalescer to the wire, and checks the log lines about it. The
 * coalescer holds at most one control: push folds a newer one into it, or hands back the held one
 * to be written first when folding would lose something, and take empties it.
 * flush_pending_control then encodes a control, writes it as one frame and, only after a
 * successful write, emits a ControlSent event.
 */
#include "zorv_client/net/control_uplink.hpp"

#include <gtest/gtest.h>

#include "support/memory_streams.hpp"
#include "zorv_protocol/codec.hpp"

namespace zorv_client::net {
namespace {

namespace proto = zorv_protocol;
using testing::RecordingSendStream;
using testing::run_to_completion;

// Only the id varies, so comparing two reports tells which shot was carried. Without an id it is
// still a report, distinct from having none.
proto::ShotReport shot(std::optional<std::uint32_t> id) {
    return proto::ShotReport{.reference_tick = 40, .origin = {}, .pitch_mdeg = 1, .yaw_mdeg = 2, .client_shot_id = id};
}

// The axes derive from the sequence number, so a merged control reveals whose axes it took:
// control(2) has pitch 20, roll -2 and throttle 2. Roll is negated as a signed int because
// negating the unsigned number would wrap.
PendingControl control(std::uint32_t seq, std::string aircraft = "ac-1") {
    return PendingControl{.input_seq = seq,
                          .aircraft_id = std::move(aircraft),
                          .controls = {.pitch = static_cast<std::int16_t>(seq * 10),
                                       .roll = static_cast<std::int16_t>(-static_cast<int>(seq)),
                                       .yaw = 3,
                                       .throttle = static_cast<std::uint8_t>(seq),
                                       .fire_primary = false,
                                       .fire_secondary = false,
                                       .toggle_ignition = false},
                          .primary_report = std::nullopt,
                          .secondary_report = std::nullopt};
}

TEST(ControlSendCoalescer, MergesASecondaryTriggerIntoTheNewerAxes) {
    ControlSendCoalescer coalescer;
    auto first = control(1);
    first.controls.fire_secondary = true;
    EXPECT_FALSE(coalescer.push(first));
    EXPECT_FALSE(coalescer.push(control(2)));
    auto merged = coalescer.take();
    ASSERT_TRUE(merged);
    // Everything comes from the newer control, its sequence number included, except the one-shot
    // trigger, which would be lost if the older control were simply replaced.
    auto expected = control(2);
    expected.controls.fire_secondary = true;
    EXPECT_EQ(*merged, expected);
    EXPECT_FALSE(coalescer.take());
}

// A control has room for one primary report, so two cannot be merged. The older is handed back for
// writing and the newer becomes the held one.
TEST(ControlSendCoalescer, TwoPrimaryReportsWriteTheFirstAtOnce) {
    ControlSendCoalescer coalescer;
    auto first = control(1);
    first.primary_report = shot(1);
    auto second = control(2);
    second.primary_report = shot(2);
    EXPECT_FALSE(coalescer.push(first));
    auto written = coalescer.push(second);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, first);
    EXPECT_EQ(coalescer.take(), second);
}

TEST(ControlSendCoalescer, TwoSecondaryReportsWriteTheFirstAtOnce) {
    ControlSendCoalescer coalescer;
    auto first = control(1);
    first.secondary_report = shot(1);
    auto second = control(2);
    second.secondary_report = shot(2);
    EXPECT_FALSE(coalescer.push(first));
    EXPECT_EQ(coalescer.push(second), first);
}

// The newer control has neither report nor trigger, yet both survive, carried under sequence
// number 2.
TEST(ControlSendCoalescer, KeepsAPrimaryReportAndItsTriggerThroughAMerge) {
    ControlSendCoalescer coalescer;
    auto first = control(1);
    first.primary_report = shot(5);
    first.controls.fire_primary = true;
    EXPECT_FALSE(coalescer.push(first));
    EXPECT_FALSE(coalescer.push(control(2)));
    auto merged = coalescer.take();
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->input_seq, 2u);
    EXPECT_EQ(merged->primary_report, shot(5));
    EXPECT_TRUE(merged->controls.fire_primary);
}

TEST(ControlSendCoalescer, MergeRulesForTriggersAndReports) {
    ControlSendCoalescer coalescer;
    auto first = control(1);
    first.controls.fire_primary = true;  // no report: the newer flag wins
    first.controls.toggle_ignition = true;
    // Sets a report but leaves fire_secondary false, to see whether the report alone raises the
    // trigger.
    first.secondary_report = shot(std::nullopt);
    auto second = control(2);
    second.primary_report = shot(9);
    EXPECT_FALSE(coalescer.push(first));
    EXPECT_FALSE(coalescer.push(second));
    auto merged = *coalescer.take();
    EXPECT_EQ(merged.primary_report, shot(9));
    // A report without an id must be kept as such and not be taken for an absent one.
    EXPECT_EQ(merged.secondary_report, shot(std::nullopt));
    EXPECT_TRUE(merged.controls.fire_primary);
    // Neither control set this flag; the kept report raises it. The ignition toggle is carried
    // over as well, though the newer control lacks it.
    EXPECT_TRUE(merged.controls.fire_secondary);
    EXPECT_TRUE(merged.controls.toggle_ignition);

    // Now neither control has a primary report, so the older true fire_primary gives way to the
    // newer false.
    EXPECT_FALSE(coalescer.push(first));
    EXPECT_FALSE(coalescer.push(control(3)));
    EXPECT_FALSE(coalescer.take()->controls.fire_primary);
}

// Controls for different aircraft are not folded together: the held one comes back unchanged and
// the new one takes its place.
TEST(ControlSendCoalescer, AnotherAircraftWritesThePendingControlFirst) {
    ControlSendCoalescer coalescer;
    EXPECT_FALSE(coalescer.push(control(1, "ac-1")));
    EXPECT_EQ(coalescer.push(control(2, "ac-2")), control(1, "ac-1"));
    EXPECT_EQ(coalescer.take(), control(2, "ac-2"));
}

TEST(FlushPendingControl, WritesTheInputFrameThenReportsIt) {
    RecordingSendStream stream;
    auto [sender, receiver] = make_event_channel();
    auto c = control(7);
    c.primary_report = shot(3);
    c.controls.fire_primary = true;
    auto result = run_to_completion(flush_pending_control(c, stream, sender));
    ASSERT_TRUE(result);
    ASSERT_EQ(stream.bodies().size(), 1u);
    // The sequence number goes out as tick, and pitch 70 is 7 * 10. The unset ignition toggle and
    // the missing secondary report are left out of the JSON, while false fire flags are written.
    EXPECT_EQ(stream.bodies()[0],
              R"({"type":"envelope","payload":{"version":10,"message":{"type":"control_input","payload":{"tick":7,)"
              R"("aircraft_id":"ac-1","controls":{"pitch":70,"roll":-7,"yaw":3,"throttle":7,"fire_primary":true,)"
              R"("fire_secondary":false},"primary_report":{"reference_tick":40,"origin":{"x":0,"y":0,"z":0},)"
              R"("pitch_mdeg":1,"yaw_mdeg":2,"client_shot_id":3}}}}})");
    auto event = receiver.try_receive();
    // Two layers are checked: the outer one says the receive worked, the inner one that an event
    // was there.
    ASSERT_TRUE(event && *event);
    auto* sent = std::get_if<NetworkEvent::ControlSent>(&(*event)->value);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->aircraft_id, "ac-1");
    EXPECT_EQ(sent->input_seq, 7u);
    EXPECT_EQ(sent->controls, c.controls);
}

TEST(FlushPendingControl, AFailedWriteSendsNoControlSent) {
    RecordingSendStream stream;
    // Makes the very first write fail.
    stream.fail_from = 0;
    auto [sender, receiver] = make_event_channel();
    auto result = run_to_completion(flush_pending_control(control(1), stream, sender));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "failed to write framed uplink: stream reset by peer");
    auto event = receiver.try_receive();
    // The receive itself works but yields no event, so a failed write is not announced as sent.
    ASSERT_TRUE(event);
    EXPECT_FALSE(*event);
}

TEST(ControlEdgeLog, SwitchWords) {
    // Surrounding whitespace and letter case do not matter, but the whole word must match:
    // "truthy" and "y" stay off, as does an unset value.
    for (const char* on : {"1", "on", "yes", "true", " TRUE ", "On", "\tyes\n", "YES"})
        EXPECT_TRUE(control_edge_log_switch(std::string_view(on))) << on;
    for (const char* off : {"", "0", "off", "truthy", "y", "2"})
        EXPECT_FALSE(control_edge_log_switch(std::string_view(off))) << off;
    EXPECT_FALSE(control_edge_log_switch(std::nullopt));
}

TEST(ControlEdgeLog, LinesOnlyForControlsWithAnEdge) {
    auto plain = control(4);
    plain.controls.fire_primary = true;
    // The primary trigger alone gives no line, so sustained fire does not fill the log.
    EXPECT_FALSE(control_uplink_line(plain));

    auto bomb = control(5);
    bomb.secondary_report = shot(std::nullopt);
    bomb.controls.fire_secondary = true;
    // A dash stands both for a missing report and for a report without an id; the primary_report
    // and secondary_report fields tell the two apart.
    EXPECT_EQ(control_uplink_line(bomb),
              "client_control_uplink env=ZORV_CONTROL_EDGE_LOG tick=5 aircraft=ac-1 pitch=50 roll=-5 yaw=3 "
              "throttle=5 ignition=false fire_primary=false fire_secondary=true primary_report=false "
              "primary_shot_id=- secondary_report=true secondary_shot_id=-");

    // The ignition toggle is an edge too, and here the primary report's id is printed in place of
    // the dash.
    auto ignition = control(6);
    ignition.controls.toggle_ignition = true;
    ignition.primary_report = shot(12);
    auto line = control_uplink_line(ignition);
    ASSERT_TRUE(line);
    EXPECT_NE(line->find(" ignition=true "), std::string::npos);
    EXPECT_NE(line->find(" primary_report=true primary_shot_id=12 "), std::string::npos);
}

}  // namespace
}  // namespace zorv_client::net
