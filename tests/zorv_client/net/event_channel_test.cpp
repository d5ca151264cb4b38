// The backlog of the event channel: a frame counts, by its wire and decoded
// bytes, from the moment it is queued until the frame loop lets go of it,
// whether it is still queued, taken, moved out of its event or waiting to
// be applied; and its share is let go safely after the channel's ends.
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

NetworkEvent update_frame(std::size_t wire_bytes, std::size_t decoded_bytes) {
    NetworkEvent event{NetworkEvent::Update{NetworkUpdateEvent{
        std::make_unique<proto::UpdateDownlinkFrame>(), std::chrono::steady_clock::now(), std::chrono::system_clock::now()}}};
    event.wire_bytes = wire_bytes;
    event.decoded_bytes = decoded_bytes;
    return event;
}

NetworkEvent control_sent() { return NetworkEvent{NetworkEvent::ControlSent{"a1", 7, {}}}; }

struct Channel : ::testing::Test {
    NetworkEvent take() {
        auto event = ends->second.try_receive();
        EXPECT_TRUE(event && *event);
        return std::move(**event);
    }
    BacklogWeight held() const { return ends->first.backlog(); }

    std::optional<std::pair<EventSender, EventReceiver>> ends =
        make_event_channel({.frames = 2, .frame_bytes = 1 << 20, .decoded_bytes = 1000});
};

TEST_F(Channel, AFrameCountsUntilTheFrameLoopLetsGoOfIt) {
    const EventSender& sender = ends->first;
    sender.send(reliable_frame(10, 600));
    sender.send(update_frame(20, 500));
    sender.send(control_sent());  // not a frame: counts nothing
    EXPECT_EQ(held(), (BacklogWeight{2, 30, 1100}));
    EXPECT_TRUE(sender.backlog_full());

    // Taken by the frame loop, the frames still count.
    NetworkEvent reliable = take();
    NetworkEvent update = take();
    take();
    EXPECT_EQ(held(), (BacklogWeight{2, 30, 1100}));
    EXPECT_EQ(std::get<NetworkEvent::ReliableFrame>(reliable.value).backlog.weight(), (BacklogWeight{1, 10, 600}));

    // The update moved out of its event, to wait for a later pass: the
    // empty event lets go of nothing.
    NetworkUpdateEvent waiting = std::move(std::get<NetworkEvent::Update>(update.value).update);
    { NetworkEvent gone = std::move(update); }
    EXPECT_EQ(held(), (BacklogWeight{2, 30, 1100}));
    EXPECT_EQ(waiting.backlog.weight(), (BacklogWeight{1, 20, 500}));

    // The reliable frame applied and let go.
    { NetworkEvent applied = std::move(reliable); }
    EXPECT_EQ(held(), (BacklogWeight{1, 20, 500}));
    EXPECT_FALSE(sender.backlog_full());

    // The update moved once more, then applied and let go.
    NetworkUpdateEvent applying = std::move(waiting);
    EXPECT_EQ(waiting.backlog.weight(), BacklogWeight{});
    EXPECT_EQ(held(), (BacklogWeight{1, 20, 500}));
    { NetworkUpdateEvent applied = std::move(applying); }
    EXPECT_EQ(held(), BacklogWeight{});
}

TEST_F(Channel, TheDecodedBytesAloneFillTheBacklog) {
    ends.reset();
    ends.emplace(make_event_channel({.frames = 100, .frame_bytes = 1 << 20, .decoded_bytes = 1000}));
    const EventSender& sender = ends->first;
    sender.send(update_frame(10, 999));
    EXPECT_FALSE(sender.backlog_full());
    sender.send(reliable_frame(10, 1));
    EXPECT_EQ(held(), (BacklogWeight{2, 20, 1000}));
    EXPECT_TRUE(sender.backlog_full());
    { NetworkEvent applied = take(); }
    EXPECT_FALSE(sender.backlog_full());
}

TEST_F(Channel, AShareLetGoAfterTheChannelsEndsDoesNothingHarmful) {
    ends->first.send(update_frame(20, 500));
    ends->first.send(reliable_frame(10, 600));
    ends->first.send(update_frame(30, 700));
    NetworkEvent kept = take();

    // The frame loop lets go of the channel: the frames still queued are
    // dropped and count no more; the one it holds counts until it goes.
    { EventReceiver gone = std::move(ends->second); }
    EXPECT_EQ(held(), (BacklogWeight{1, 20, 500}));
    EXPECT_FALSE(ends->first.backlog_full());
    { NetworkEvent applied = std::move(kept); }
    EXPECT_EQ(held(), BacklogWeight{});

    // Both ends gone while the frame loop still holds frames.
    ends.reset();
    ends.emplace(make_event_channel());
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
