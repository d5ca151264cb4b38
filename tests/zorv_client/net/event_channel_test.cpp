// The backlog of the event channel: a frame counts in its lane, by its wire
// and decoded bytes and the work of applying it, from the moment it is
// queued until the frame loop lets go of it, whether it is still queued,
// taken, moved out of its event or waiting to be applied; each lane is held
// back by its own limits; and a share is let go safely after the channel's
// ends.
#include "zorv_client/net/event_channel.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>

namespace zorv_client::net {
namespace {

namespace proto = zorv_protocol;

NetworkEvent reliable_frame(std::size_t wire_bytes, std::size_t decoded_bytes) {
    NetworkEvent event{NetworkEvent::ReliableFrame{proto::ReliableDownlinkFrame{
        proto::ProtocolEnvelope<proto::ServerReliableMessage>{10, proto::ServerReliableMessage{proto::ServerAck{}}}}}};
    event.wire_bytes = wire_bytes;
    event.decoded_bytes = decoded_bytes;
    return event;
}

NetworkEvent update_frame(std::size_t wire_bytes, std::size_t decoded_bytes, std::size_t apply_work = 0) {
    NetworkEvent event{NetworkEvent::Update{NetworkUpdateEvent{
        std::make_unique<proto::UpdateDownlinkFrame>(), std::chrono::steady_clock::now(), std::chrono::system_clock::now()}}};
    event.wire_bytes = wire_bytes;
    event.decoded_bytes = decoded_bytes;
    event.apply_work = apply_work;
    return event;
}

NetworkEvent control_sent() { return NetworkEvent{NetworkEvent::ControlSent{"a1", 7, {}}}; }

// Limits of one lane: `frames` frames, a MiB on the wire, `decoded` bytes
// decoded, `work` of applying.
LaneBacklogLimits lane_limits(std::size_t frames, std::size_t decoded, std::size_t work = SIZE_MAX) {
    return {.frames = frames, .frame_bytes = 1 << 20, .decoded_bytes = decoded, .apply_work = work};
}

struct Channel : ::testing::Test {
    NetworkEvent take() {
        auto event = ends->second.try_receive();
        EXPECT_TRUE(event && *event);
        return std::move(**event);
    }
    BacklogWeight held(Lane lane) const { return ends->first.backlog(lane); }
    void remake(EventBacklog backlog) {
        ends.reset();
        ends.emplace(make_event_channel(std::move(backlog)));
    }

    std::optional<std::pair<EventSender, EventReceiver>> ends =
        make_event_channel({.limits = {.reliable = lane_limits(1, 1000), .update = lane_limits(1, 1000)}});
};

TEST_F(Channel, AFrameCountsInItsLaneUntilTheFrameLoopLetsGoOfIt) {
    const EventSender& sender = ends->first;
    sender.send(reliable_frame(10, 600));
    sender.send(update_frame(20, 500, 7));
    sender.send(control_sent());  // not a frame: counts nothing
    EXPECT_EQ(held(Lane::reliable), (BacklogWeight{1, 10, 600, 0}));
    EXPECT_EQ(held(Lane::update), (BacklogWeight{1, 20, 500, 7}));
    EXPECT_TRUE(sender.backlog_full(Lane::reliable));
    EXPECT_TRUE(sender.backlog_full(Lane::update));

    // Taken by the frame loop, the frames still count.
    NetworkEvent reliable = take();
    NetworkEvent update = take();
    take();
    EXPECT_EQ(held(Lane::reliable), (BacklogWeight{1, 10, 600, 0}));
    EXPECT_EQ(held(Lane::update), (BacklogWeight{1, 20, 500, 7}));
    const BacklogShare& reliable_share = std::get<NetworkEvent::ReliableFrame>(reliable.value).backlog;
    EXPECT_EQ(reliable_share.weight(), (BacklogWeight{1, 10, 600, 0}));
    EXPECT_EQ(reliable_share.lane(), Lane::reliable);

    // The update moved out of its event, to wait for a later pass: the
    // empty event lets go of nothing.
    NetworkUpdateEvent waiting = std::move(std::get<NetworkEvent::Update>(update.value).update);
    { NetworkEvent gone = std::move(update); }
    EXPECT_EQ(held(Lane::update), (BacklogWeight{1, 20, 500, 7}));
    EXPECT_EQ(waiting.backlog.weight(), (BacklogWeight{1, 20, 500, 7}));
    EXPECT_EQ(waiting.backlog.lane(), Lane::update);

    // The reliable frame applied and let go: its lane has room, the other
    // none.
    { NetworkEvent applied = std::move(reliable); }
    EXPECT_EQ(held(Lane::reliable), BacklogWeight{});
    EXPECT_FALSE(sender.backlog_full(Lane::reliable));
    EXPECT_TRUE(sender.backlog_full(Lane::update));

    // The update moved once more, then applied and let go.
    NetworkUpdateEvent applying = std::move(waiting);
    EXPECT_EQ(waiting.backlog.weight(), BacklogWeight{});
    EXPECT_EQ(held(Lane::update), (BacklogWeight{1, 20, 500, 7}));
    { NetworkUpdateEvent applied = std::move(applying); }
    EXPECT_EQ(held(Lane::update), BacklogWeight{});
    EXPECT_FALSE(sender.backlog_full(Lane::update));
}

// Each limit of a lane fills it alone, and only that lane.
TEST_F(Channel, EachLimitFillsItsLaneAlone) {
    struct Case {
        const char* limit;
        LaneBacklogLimits limits;
        NetworkEvent (*below)();
        NetworkEvent (*reaching)();
    };
    const Case cases[] = {
        {"frames", lane_limits(2, 1000), [] { return update_frame(1, 1); }, [] { return update_frame(1, 1); }},
        {"decoded bytes", lane_limits(100, 1000), [] { return update_frame(10, 999); }, [] { return update_frame(10, 1); }},
        {"apply work", lane_limits(100, 1000, 50), [] { return update_frame(10, 1, 49); },
         [] { return update_frame(10, 1, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        remake({.limits = {.reliable = lane_limits(1, 1), .update = c.limits}});
        const EventSender& sender = ends->first;
        sender.send(c.below());
        EXPECT_FALSE(sender.backlog_full(Lane::update));
        sender.send(c.reaching());
        EXPECT_TRUE(sender.backlog_full(Lane::update));
        EXPECT_FALSE(sender.backlog_full(Lane::reliable));
        { NetworkEvent applied = take(); }
        EXPECT_FALSE(sender.backlog_full(Lane::update));
    }
}

TEST_F(Channel, AFloodedReliableLaneLeavesTheUpdateLaneRoom) {
    remake({.limits = {.reliable = lane_limits(2, 1000), .update = lane_limits(2, 1000)}});
    const EventSender& sender = ends->first;
    sender.send(reliable_frame(10, 999));
    sender.send(reliable_frame(10, 999));
    EXPECT_TRUE(sender.backlog_full(Lane::reliable));
    EXPECT_FALSE(sender.backlog_full(Lane::update));
}

TEST_F(Channel, UpdatesAreWeighedByTheChannelsWeigher) {
    proto::SessionMovementUpdate movement;
    movement.aircraft.resize(3);
    const proto::UpdateDownlinkFrame frame{movement};
    EXPECT_EQ(ends->first.update_work(frame), 0u);
    remake({.update_work = [](const proto::UpdateDownlinkFrame& f) {
        return std::get<proto::SessionMovementUpdate>(f.value).aircraft.size() * 10;
    }});
    EXPECT_EQ(ends->first.update_work(frame), 30u);
}

TEST_F(Channel, AShareLetGoAfterTheChannelsEndsDoesNothingHarmful) {
    ends->first.send(update_frame(20, 500));
    ends->first.send(reliable_frame(10, 600));
    ends->first.send(update_frame(30, 700));
    NetworkEvent kept = take();

    // The frame loop lets go of the channel: the frames still queued are
    // dropped and count no more; the one it holds counts until it goes.
    { EventReceiver gone = std::move(ends->second); }
    EXPECT_EQ(held(Lane::update), (BacklogWeight{1, 20, 500}));
    EXPECT_EQ(held(Lane::reliable), BacklogWeight{});
    EXPECT_FALSE(ends->first.backlog_full(Lane::update));
    { NetworkEvent applied = std::move(kept); }
    EXPECT_EQ(held(Lane::update), BacklogWeight{});

    // Both ends gone while the frame loop still holds frames.
    remake({});
    ends->first.send(update_frame(20, 500));
    ends->first.send(reliable_frame(10, 600));
    NetworkEvent update = take();
    NetworkEvent reliable = take();
    ends.reset();
    { NetworkEvent applied = std::move(update); }
    { NetworkEvent applied = std::move(reliable); }
}

}  // namespace
}  // namespace zorv_client::net
