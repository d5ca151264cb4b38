/*
 * Runs the uplink loop against in-memory streams and checks which bytes reach the reliable and
 * input lanes, which events come back and what is logged. A test queues its commands first and
 * then runs the loop on a single-threaded io_context until it ends, through a shutdown, a released
 * sender or a failed write. Controls take a path of their own: they wait as one pending control,
 * which later ones may merge into, until something flushes it to the input lane. The fixture holds
 * the streams and both channels, so they can be read once the loop is gone.
 */
#include "zorv_client/net/uplink_loop.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "support/captured_stderr.hpp"
#include "support/memory_streams.hpp"

namespace zorv_client::net {
namespace {

using namespace std::chrono_literals;
namespace proto = zorv_protocol;
using testing::RecordingSendStream;
using testing::run_to_completion;
using zorv_client::testing::CapturedStderr;

// The pitch follows the sequence number, so controls differ in content too. The shared default
// aircraft lets them merge unless a test names another one.
PendingControl loop_control(std::uint32_t seq, std::string aircraft = "ac-1") {
    return PendingControl{.input_seq = seq,
                          .aircraft_id = std::move(aircraft),
                          .controls = {.pitch = static_cast<std::int16_t>(seq)},
                          .primary_report = std::nullopt,
                          .secondary_report = std::nullopt};
}

// Only the shot id varies; it tells one report from another when two of them compete for the same
// slot.
proto::ShotReport loop_shot(std::uint32_t id) {
    return proto::ShotReport{.reference_tick = 1, .origin = {}, .pitch_mdeg = 0, .yaw_mdeg = 0, .client_shot_id = id};
}

// An uplink loop over recording streams; commands are queued before it runs.
// The tick is an hour long unless a test asks otherwise, so only commands
// and the shutdown decide what is written. The recording streams take every
// write at once, so the loop never has a write to abandon.
struct UplinkLoopFixture : ::testing::Test {
    std::function<void()> abandon() {
        return [this] { ++abandons; };
    }

    // Returns only when the coroutine has finished and the io_context has no work left, so the
    // queue needs something that ends the loop. The receiver is a member and outlives this local
    // context, hence the detach before returning.
    std::expected<void, ClientNetworkError> run(std::chrono::nanoseconds period = 1h) {
        asio::io_context loop(1);
        receiver.attach(loop.get_executor());
        std::optional<std::expected<void, ClientNetworkError>> result;
        asio::co_spawn(loop, run_uplink_loop({reliable, input}, receiver, event_sender, abandon(), period),
                       [&](std::exception_ptr, std::expected<void, ClientNetworkError> r) { result = std::move(r); });
        loop.run();
        receiver.detach();
        return std::move(*result);
    }

    void queue(NetworkCommand command) { ASSERT_TRUE(sender.send(std::move(command))); }

    // Takes the events out of the channel, so a second call sees only newer ones. Events of other
    // kinds are dropped along the way.
    std::vector<std::uint32_t> controls_sent() {
        std::vector<std::uint32_t> seqs;
        while (auto event = events.try_receive()) {
            if (!*event) break;
            if (auto* sent = std::get_if<NetworkEvent::ControlSent>(&(*event)->value)) seqs.push_back(sent->input_seq);
        }
        return seqs;
    }

    // A body that cannot be parsed is marked as a failure and skipped; ASSERT is no choice in a
    // function that returns a value. The tick in a frame is the control's input sequence number.
    std::vector<std::uint32_t> input_ticks() {
        std::vector<std::uint32_t> ticks;
        for (const auto& body : input.bodies()) {
            auto frame = proto::json::read_text<proto::InputUplinkFrame>(body);
            EXPECT_TRUE(frame) << body;
            if (!frame) continue;
            const auto& envelope = std::get<0>(frame->value);
            ticks.push_back(std::get<proto::ControlInputCommand>(envelope.message.value).tick);
        }
        return ticks;
    }

    void TearDown() override { EXPECT_EQ(abandons, 0) << "a write was abandoned though none waited"; }

    RecordingSendStream reliable;
    RecordingSendStream input;
    int abandons = 0;
    // The pairs own the channel ends and the references below only name their halves, so each pair
    // must be declared before its references.
    std::pair<CommandSender, CommandReceiver> commands = make_command_channel();
    CommandSender& sender = commands.first;
    CommandReceiver& receiver = commands.second;
    std::pair<EventSender, EventReceiver> channel = make_event_channel();
    EventSender& event_sender = channel.first;
    EventReceiver& events = channel.second;
};

// The shutdown is queued last, so the six commands ahead of it are all written before the loop
// ends.
TEST_F(UplinkLoopFixture, CommandsBecomeReliableMessagesInOrder) {
    using C = NetworkCommand;
    queue({C::Spawn{}});
    queue({C::ReturnToReadyRoom{}});
    queue({C::SelectSide{"red"}});
    queue({C::SelectSpawnField{"north"}});
    queue({C::TextCommand{"/kill"}});
    queue({C::ChatMessage{"hey", proto::ChatChannel::team}});
    queue({C::Shutdown{}});
    CapturedStderr captured;
    ASSERT_TRUE(run());
    const std::string log = captured.take();
    const std::string head = R"({"type":"envelope","payload":{"version":10,"message":)";
    EXPECT_EQ(reliable.bodies(), (std::vector<std::string>{
                                     head + R"({"type":"spawn","payload":{}}}})",
                                     head + R"({"type":"return_to_ready_room","payload":{}}}})",
                                     head + R"({"type":"select_side","payload":{"side_id":"red"}}}})",
                                     head + R"({"type":"select_spawn_field","payload":{"field_id":"north"}}}})",
                                     head + R"({"type":"text_command","payload":{"lane":"command","text":"/kill"}}}})",
                                     head + R"({"type":"chat","payload":{"channel":"team","text":"hey"}}}})",
                                 }));
    // Of these commands only the chat message is logged, by its size and not its text: "hey" is 3
    // bytes.
    EXPECT_EQ(log, "client_chat_event phase=submitted channel=team text_bytes=3\n");
    EXPECT_TRUE(input.bytes.empty());
}

// Both controls are for one aircraft and carry no shot, so the second is merged into the first.
// One frame with tick 2 goes out, and input 1 gets no sent event of its own.
TEST_F(UplinkLoopFixture, ShutdownFlushesTheMergedControlAndReportsIt) {
    queue({NetworkCommand::Control{loop_control(1)}});
    queue({NetworkCommand::Control{loop_control(2)}});
    queue({NetworkCommand::Shutdown{}});
    ASSERT_TRUE(run());
    EXPECT_EQ(input_ticks(), std::vector<std::uint32_t>{2});
    EXPECT_EQ(controls_sent(), std::vector<std::uint32_t>{2});
}

// Control 2 brings a primary report while control 1 still holds one, so 1 is flushed first, or a
// shot would be lost. Control 3 is for another aircraft and pushes out 2; the shutdown then
// flushes 3.
TEST_F(UplinkLoopFixture, CollidingReportsAndAnotherAircraftFlushEarly) {
    auto first = loop_control(1);
    first.primary_report = loop_shot(1);
    auto second = loop_control(2);
    second.primary_report = loop_shot(2);
    queue({NetworkCommand::Control{first}});
    queue({NetworkCommand::Control{second}});
    queue({NetworkCommand::Control{loop_control(3, "ac-2")}});
    queue({NetworkCommand::Shutdown{}});
    ASSERT_TRUE(run());
    EXPECT_EQ(input_ticks(), (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(controls_sent(), (std::vector<std::uint32_t>{1, 2, 3}));
}

TEST_F(UplinkLoopFixture, ReleasedHandleActsAsShutdown) {
    // Queued before the sender goes, and still delivered: moving the sender into a block-local
    // variable destroys it at the closing brace, which closes the queue behind this control.
    queue({NetworkCommand::Control{loop_control(9)}});
    { CommandSender gone = std::move(sender); }
    ASSERT_TRUE(run());
    EXPECT_EQ(input_ticks(), std::vector<std::uint32_t>{9});
}

TEST_F(UplinkLoopFixture, TheTickFlushesThePendingControl) {
    // A short tick: the loop flushes the control by itself, and the closed
    // queue then ends it with nothing left to write.
    queue({NetworkCommand::Control{loop_control(4)}});
    // The loop is driven by hand because the sender has to be released halfway, after the tick has
    // done its work; run() would not return while the queue stays open.
    asio::io_context loop(1);
    receiver.attach(loop.get_executor());
    std::optional<std::expected<void, ClientNetworkError>> result;
    asio::co_spawn(loop, run_uplink_loop({reliable, input}, receiver, event_sender, abandon(), 1ms),
                   [&](std::exception_ptr, std::expected<void, ClientNetworkError> r) { result = std::move(r); });
    // Run until the control was written, then let the handle go.
    for (int i = 0; i < 100000 && input.writes == 0; ++i) loop.run_one();
    // The queue is still open at this point, so only the tick can have caused this write.
    EXPECT_EQ(input.writes, 1u);
    { CommandSender gone = std::move(sender); }
    loop.run();
    receiver.detach();
    ASSERT_TRUE(result && *result);
    // Still a single frame: neither later ticks nor the closing of the queue wrote the control
    // again.
    EXPECT_EQ(input_ticks(), std::vector<std::uint32_t>{4});
}

TEST_F(UplinkLoopFixture, AFailedWriteEndsTheLoopAndDropsThePendingControl) {
    // The very first write on the reliable lane fails. The input lane stays usable, so its
    // emptiness at the end means that the control was dropped and not that its write failed.
    reliable.fail_from = 0;
    // Queued ahead of the chat message, so it is already pending when that message's write fails.
    queue({NetworkCommand::Control{loop_control(1)}});
    queue({NetworkCommand::ChatMessage{"x", proto::ChatChannel::global}});
    queue({NetworkCommand::Spawn{}});
    CapturedStderr captured;
    auto result = run();
    const std::string log = captured.take();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "failed to write framed uplink: stream reset by peer");
    // The chat line is logged as submitted before the write is tried, so a failed message leaves
    // two lines, the second with the same text as the returned error.
    EXPECT_EQ(log,
              "client_chat_event phase=submitted channel=global text_bytes=1\n"
              "client_chat_event phase=send_failed reason=failed to write framed uplink: stream reset by peer\n");
    EXPECT_TRUE(input.bytes.empty());
    // The spawn after the failure was never read.
    EXPECT_TRUE(receiver.try_receive());
}

}  // namespace
}  // namespace zorv_client::net
