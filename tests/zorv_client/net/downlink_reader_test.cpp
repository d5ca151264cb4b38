/*
 * Tests how length-prefixed JSON frames are read from a stream and handed to the frame loop as
 * events. The first tests drive read_frame alone over scripted byte chunks and pin the frames and
 * the error text. The next run whole readers on an io_context and inspect the events they queue.
 * The last put an endless stream behind a channel with small limits and use the count of bytes
 * taken to show where a reader paused. In the reader tests the stream is read only while the test
 * runs the loop, so between runs the byte counts hold still.
 */
#include "zorv_client/net/downlink_reader.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

#include "support/memory_streams.hpp"
#include "support/frames.hpp"
#include "zorv_json/weigh.hpp"

namespace zorv_client::net {
namespace {

namespace proto = zorv_protocol;
using testing::bytes_of;
using testing::run_to_completion;
using testing::ScriptedRecvStream;

proto::ReliableDownlinkFrame notice(std::string detail) {
    return proto::ReliableDownlinkFrame{proto::ProtocolEnvelope<proto::ServerReliableMessage>{
        .version = 10, .message = proto::ServerReliableMessage{proto::ServerNotice{std::move(detail)}}}};
}

// The tick is the only field that varies, so it is what tells two movement frames apart in
// comparisons.
proto::UpdateDownlinkFrame movement(std::uint32_t tick) {
    proto::SessionMovementUpdate update;
    update.session_id = "session-alpha";
    update.tick = tick;
    return proto::UpdateDownlinkFrame{std::move(update)};
}

template <class Frame>
std::vector<std::uint8_t> encoded(const Frame& frame) {
    // The frame must be one that encodes, because the result is dereferenced unchecked. The bytes
    // returned start with the four length bytes, which the size sums further down subtract again.
    return *proto::encode_length_prefixed_json_frame(frame);
}

std::vector<std::uint8_t> concatenated(const std::vector<std::vector<std::uint8_t>>& parts) {
    std::vector<std::uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A frame around raw body text, for bodies no record would produce.
std::vector<std::uint8_t> frame_of(std::string_view body) { return zorv_client::testing::framed_bytes(body); }

using ReadResult = std::expected<proto::ReliableDownlinkFrame, ClientNetworkError>;

// Reads frames until the first failure.
std::pair<std::vector<proto::ReliableDownlinkFrame>, std::string> read_all(ScriptedRecvStream& stream) {
    // The lambda is a coroutine that reaches `stream` through its capture, so the lambda object
    // must outlive it. It does: the temporary lives until the end of this full expression, and
    // run_to_completion returns the finished result within it.
    return run_to_completion([&]() -> asio::awaitable<std::pair<std::vector<proto::ReliableDownlinkFrame>, std::string>> {
        std::vector<proto::ReliableDownlinkFrame> frames;
        for (;;) {
            ReadResult frame = co_await read_frame<proto::ReliableDownlinkFrame>(stream);
            // The frames read before the failure are returned with its text, so a test can check
            // both what got through and why reading ended.
            if (!frame) co_return std::pair{std::move(frames), frame.error().message()};
            frames.push_back(std::move(*frame));
        }
    }());
}

// The details differ in length, so a length or buffer carried over from the previous frame would
// show. The empty detail still makes a frame with a body, since the envelope around it is encoded
// too.
const std::vector<proto::ReliableDownlinkFrame> three_frames = {notice("welcome"), notice(""), notice("third notice")};

std::vector<std::uint8_t> three_frame_bytes() {
    return concatenated({encoded(three_frames[0]), encoded(three_frames[1]), encoded(three_frames[2])});
}

// An end of stream between two frames is reported as a failure as well. "0 of 4" shows that the
// bytes before it were used up exactly to a frame boundary.
const std::string finished_before_prefix = "failed to read framed downlink: stream finished after 0 of 4 length bytes";

TEST(ReadFrame, FramesSplitAtEveryPositionReadWhole) {
    const auto bytes = three_frame_bytes();
    // The bounds are inclusive: split 0 leaves the first chunk empty and split bytes.size() the
    // second. The values between them cut inside prefixes, inside bodies and exactly between
    // frames.
    for (std::size_t split = 0; split <= bytes.size(); ++split) {
        ScriptedRecvStream stream({{bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(split)},
                                   {bytes.begin() + static_cast<std::ptrdiff_t>(split), bytes.end()}});
        auto [frames, error] = read_all(stream);
        EXPECT_EQ(frames, three_frames) << "split at " << split;
        EXPECT_EQ(error, finished_before_prefix) << "split at " << split;
    }
}

TEST(ReadFrame, OneByteAtATimeAndAllInOneRead) {
    const auto bytes = three_frame_bytes();
    std::vector<std::vector<std::uint8_t>> single_bytes;
    for (std::uint8_t b : bytes) single_bytes.push_back({b});
    // Runs the two extremes over the same bytes: as many chunks as there are bytes, then a single
    // chunk holding three frames, where reading past the end of one would eat into the next.
    for (auto chunks : {single_bytes, std::vector<std::vector<std::uint8_t>>{bytes}}) {
        ScriptedRecvStream stream(chunks);
        auto [frames, error] = read_all(stream);
        EXPECT_EQ(frames, three_frames);
        EXPECT_EQ(error, finished_before_prefix);
    }
}

struct BadStreamCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // Empty when the stream simply finishes after its bytes; otherwise the text of the transport
    // error it ends with.
    std::optional<std::string> end_error;
    // Only the start of the message is compared, so the parser's own wording after "failed to
    // deserialize framed payload: " is left open.
    std::string expected;
};

TEST(ReadFrame, RefusesBrokenStreamsWithTheirOwnTexts) {
    const auto good = encoded(notice("welcome"));
    // The prefix is big-endian: 01 00 00 01 is 16777217, one more than the limit of 2^24. For the
    // cut body, a 104-byte frame would have a body of 100 bytes; dropping the last three leaves
    // 97, which is size - 7 out of size - 4. The transport failure comes after a complete prefix
    // announcing nine bytes, so it strikes while the body is awaited.
    const std::vector<BadStreamCase> cases = {
        {"zero-length frame", {0, 0, 0, 0}, std::nullopt,
         "failed to deserialize framed payload: "},
        {"bad JSON", frame_of("{\"a\":"), std::nullopt,
         "failed to deserialize framed payload: "},
        {"unknown message type",
         frame_of(R"({"type":"envelope","payload":{"version":10,"message":{"type":"x","payload":{}}}})"),
         std::nullopt, "failed to deserialize framed payload: "},
        {"ends inside the prefix", {0, 0}, std::nullopt,
         "failed to read framed downlink: stream finished after 2 of 4 length bytes"},
        {"ends inside the body", {good.begin(), good.end() - 3}, std::nullopt,
         "failed to read framed downlink: stream finished after " + std::to_string(good.size() - 7) + " of " +
             std::to_string(good.size() - 4) + " body bytes"},
        {"transport failure", {0, 0, 0, 9}, "connection reset", "failed to read framed downlink: connection reset"},
        {"length beyond the cap", {0x01, 0x00, 0x00, 0x01}, std::nullopt,
         "failed to read framed downlink: announced frame length 16777217 exceeds the limit of 16777216 bytes"},
    };
    for (const auto& c : cases) {
        ScriptedRecvStream stream({c.bytes}, c.end_error);
        auto [frames, error] = read_all(stream);
        // The fault is in the first frame of each stream, so nothing may be delivered before the
        // error.
        EXPECT_TRUE(frames.empty()) << c.name;
        EXPECT_TRUE(error.starts_with(c.expected)) << c.name << ": " << error;
    }
}

TEST(ReadFrame, RefusesTheLargestLengthWithoutReadingOrAllocatingItsBody) {
    // Four 0xFF bytes announce 4294967295, the largest value a 32-bit prefix can hold. The two
    // bytes after them are there to be read if the length check came too late.
    ScriptedRecvStream stream({{0xFF, 0xFF, 0xFF, 0xFF, '{', '}'}});
    auto [frames, error] = read_all(stream);
    EXPECT_EQ(error, "failed to read framed downlink: announced frame length 4294967295 exceeds the limit of "
                     "16777216 bytes");
    // Only the four prefix bytes were ever asked for.
    EXPECT_EQ(stream.largest_request, 4u);
}

TEST(ReadFrame, DecodesUpdateFramesOfTheLane) {
    const auto bytes = concatenated({encoded(movement(7)), encoded(movement(8))});
    ScriptedRecvStream stream({bytes});
    // The loop ends at the first failed read, here the end of the stream, and drops the error; the
    // comparison below covers the frames alone.
    auto result = run_to_completion([&]() -> asio::awaitable<std::vector<proto::UpdateDownlinkFrame>> {
        std::vector<proto::UpdateDownlinkFrame> frames;
        while (auto frame = co_await read_frame<proto::UpdateDownlinkFrame>(stream)) frames.push_back(*frame);
        co_return frames;
    }());
    EXPECT_EQ(result, (std::vector{movement(7), movement(8)}));
}

// ---------------------------------------------------------------- readers

struct ReaderFixture : ::testing::Test {
    std::vector<NetworkEvent> drain() {
        std::vector<NetworkEvent> events;
        // The result has two layers: the outer one fails when nothing can be received from the
        // channel, the inner one is empty when no event is waiting. Both must be checked before
        // the event is moved out.
        while (auto event = receiver.try_receive()) {
            if (!*event) break;
            events.push_back(std::move(**event));
        }
        return events;
    }

    asio::io_context loop{1};
    std::pair<EventSender, EventReceiver> channel = make_event_channel();
    // These two refer into `channel`, so they must be declared after it. Moving from `receiver`
    // empties the pair's own end.
    EventSender& sender = channel.first;
    EventReceiver& receiver = channel.second;
};

TEST_F(ReaderFixture, ReliableReaderForwardsFramesInOrderThenOneFatal) {
    auto stream = std::make_shared<ScriptedRecvStream>(std::vector<std::vector<std::uint8_t>>{three_frame_bytes()});
    start_reliable_reader(loop.get_executor(), stream, sender);
    // With no time limit, run() returns only once the loop has no work left, so returning at all
    // shows that the reader ended by itself.
    loop.run();
    auto events = drain();
    // Three frames and the one fatal event; a reader that went on after the failure would queue
    // more.
    ASSERT_EQ(events.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        auto* frame = std::get_if<NetworkEvent::ReliableFrame>(&events[i].value);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->frame, three_frames[i]);
    }
    auto* fatal = std::get_if<NetworkEvent::Fatal>(&events[3].value);
    ASSERT_NE(fatal, nullptr);
    EXPECT_EQ(fatal->message, finished_before_prefix);
}

TEST_F(ReaderFixture, UpdateReaderStampsEachFrameAndStopsAtBadJson) {
    const auto before = std::chrono::steady_clock::now();
    auto stream = std::make_shared<ScriptedRecvStream>(std::vector<std::vector<std::uint8_t>>{
        concatenated({encoded(movement(1)), encoded(movement(2)), frame_of("{]")})});
    start_update_reader(loop.get_executor(), stream, sender);
    loop.run();
    auto events = drain();
    ASSERT_EQ(events.size(), 3u);
    std::chrono::steady_clock::time_point previous = before;
    for (std::uint32_t i = 0; i < 2; ++i) {
        auto* update = std::get_if<NetworkEvent::Update>(&events[i].value);
        ASSERT_NE(update, nullptr);
        ASSERT_NE(update->update.frame, nullptr);
        EXPECT_EQ(*update->update.frame, movement(i + 1));
        // Stamps may be equal, as two frames can be read within one clock step, but they must not
        // run backwards or predate the start of the test.
        EXPECT_GE(update->update.received_at, previous);
        previous = update->update.received_at;
    }
    auto* fatal = std::get_if<NetworkEvent::Fatal>(&events[2].value);
    ASSERT_NE(fatal, nullptr);
    EXPECT_TRUE(fatal->message.starts_with("failed to deserialize framed payload: ")) << fatal->message;
}

TEST_F(ReaderFixture, AbortedReaderEndsWithoutAFatalEvent) {
    auto stream = std::make_shared<ScriptedRecvStream>(std::vector<std::vector<std::uint8_t>>{encoded(notice("a"))});
    auto handle = start_reliable_reader(loop.get_executor(), stream, sender);
    // The loop has not run yet, so the abort comes before the reader has read anything. That is
    // why even the one good frame in the stream must not appear as an event.
    handle.abort();
    loop.run();
    EXPECT_TRUE(stream->cancelled);
    EXPECT_TRUE(drain().empty());
}

TEST_F(ReaderFixture, ReaderKeepsReadingWhenTheFrameLoopHasLetGo) {
    auto stream = std::make_shared<ScriptedRecvStream>(std::vector<std::vector<std::uint8_t>>{three_frame_bytes()});
    start_reliable_reader(loop.get_executor(), stream, sender);
    { EventReceiver gone = std::move(receiver); }
    loop.run();
    // All three frames and the end of the stream were read.
    EXPECT_GE(stream->reads, 7u);
}

// ---------------------------------------------------------------- backlog

// A server that never stops: the same frame over and over, as much as is
// asked for. Counts the bytes taken from it.
class EndlessRecvStream final : public RecvStream {
public:
    explicit EndlessRecvStream(std::vector<std::uint8_t> frame) : frame_(std::move(frame)) {}

    asio::awaitable<std::expected<std::size_t, TransportError>> read_some(std::span<std::uint8_t> into) override {
        // Lets the loop run other work, and end, between two reads.
        co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
        // Checked after the suspension above, so a cancel that arrives while this read is waiting
        // its turn is seen before any bytes are counted.
        if (cancelled) co_return std::unexpected(TransportError{"cancelled"});
        const std::size_t at = bytes_taken % frame_.size();
        // A read stops at the end of the current copy of the frame, so `at` never has to wrap
        // within one copy. With a 50-byte frame and 54 bytes taken, `at` is 4 and at most 46 bytes
        // are given.
        const std::size_t n = std::min(into.size(), frame_.size() - at);
        std::copy_n(frame_.begin() + static_cast<std::ptrdiff_t>(at), n, into.begin());
        bytes_taken += n;
        co_return n;
    }
    void cancel() override { cancelled = true; }

    std::size_t bytes_taken = 0;
    bool cancelled = false;

private:
    std::vector<std::uint8_t> frame_;
};

struct Backlog : ::testing::Test {
    // Runs the reader's loop for a while: long enough for a reader that
    // should stop to read on if it did not.
    void run_a_while() {
        // An io_context that ran out of work stays stopped, and run_for would then return at once.
        // restart() clears that state.
        loop.restart();
        loop.run_for(std::chrono::milliseconds(60));
    }
    // Runs the reader's loop until `done` holds, for at most ten seconds (a
    // slow sanitized build reads far fewer frames a millisecond).
    bool run_until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            loop.restart();
            loop.run_for(std::chrono::milliseconds(5));
        }
        // Asked once more after the loop, so a condition met during the last slice before the
        // deadline still counts.
        return done();
    }
    // Returns fewer than `n` events when the queue empties first. The events keep counting in the
    // backlog for as long as the caller holds the vector.
    std::vector<NetworkEvent> take(std::size_t n) {
        std::vector<NetworkEvent> taken;
        while (taken.size() < n) {
            auto event = receiver.try_receive();
            if (!event || !*event) break;
            taken.push_back(std::move(**event));
        }
        return taken;
    }

    // Must stay declared before `stream`, whose initializer copies it; members are initialized in
    // order of declaration.
    const std::vector<std::uint8_t> frame = encoded(movement(1));
    asio::io_context loop{1};
    std::shared_ptr<EndlessRecvStream> stream = std::make_shared<EndlessRecvStream>(frame);
    std::pair<EventSender, EventReceiver> channel =
        make_event_channel({.limits = {.update = {.frames = 5, .frame_bytes = 1 << 20}}});
    EventSender& sender = channel.first;
    EventReceiver& receiver = channel.second;
};

TEST_F(Backlog, TheReaderLeavesTheStreamUnreadWhileTheFrameLoopIsBehind) {
    auto handle = start_update_reader(loop.get_executor(), stream, sender);
    // The sender is asked rather than the receiver, because taking events out to count them would
    // itself change the backlog.
    ASSERT_TRUE(run_until([&] { return sender.backlog_full(Lane::update); }));
    run_a_while();
    // Five frames wait for the frame loop; no sixth was read.
    EXPECT_EQ(stream->bytes_taken, 5 * frame.size());
    EXPECT_TRUE(sender.backlog_full(Lane::update));

    // The frame loop takes two: while it holds them they still count.
    auto taken = take(2);
    ASSERT_EQ(taken.size(), 2u);
    for (const auto& event : taken) {
        EXPECT_TRUE(std::holds_alternative<NetworkEvent::Update>(event.value));
        // The wire bytes include the four-byte prefix, since `frame` is the whole encoded frame.
        EXPECT_EQ(event.wire_bytes, frame.size());
    }
    run_a_while();
    EXPECT_EQ(stream->bytes_taken, 5 * frame.size());

    // Once it has applied them and let them go, two more are read, and no
    // more.
    taken.clear();
    ASSERT_TRUE(run_until([&] { return stream->bytes_taken >= 7 * frame.size(); })) << stream->bytes_taken;
    run_a_while();
    EXPECT_EQ(stream->bytes_taken, 7 * frame.size());
    // Seven frames were read and two let go, so five are left. The vector is a temporary: its
    // events are let go at the end of this statement, which gives the reader room to fill the lane
    // again before the abort.
    EXPECT_EQ(take(100).size(), 5u);

    // A paused reader ends when it is aborted.
    run_a_while();
    handle.abort();
    loop.restart();
    loop.run_for(std::chrono::seconds(2));
    // run_for leaves the loop stopped only if its work ran out within the time given. A reader
    // still waiting for room would keep the loop alive and make this false.
    EXPECT_TRUE(loop.stopped());
}

TEST_F(Backlog, EachLaneIsHeldBackByItsOwnBacklog) {
    // The notices alone would fill a shared backlog at once.
    auto [lanes_sender, lanes_receiver] = make_event_channel(
        {.limits = {.reliable = {.frames = 4}, .update = {.frames = 1000, .frame_bytes = 3 * frame.size()}}});
    auto notices = std::make_shared<EndlessRecvStream>(encoded(notice("x")));
    auto reliable = start_reliable_reader(loop.get_executor(), notices, lanes_sender);
    auto update = start_update_reader(loop.get_executor(), stream, lanes_sender);
    ASSERT_TRUE(run_until([&] {
        return lanes_sender.backlog_full(Lane::update) && lanes_sender.backlog_full(Lane::reliable);
    }));
    run_a_while();
    // Each lane stopped at its own limit: three updates by their bytes, four
    // notices by their count.
    EXPECT_EQ(stream->bytes_taken, 3 * frame.size());
    // A lane is full once it reaches its limit, not only when it passes it: two updates stay below
    // 3 * frame.size() and the third meets it exactly.
    EXPECT_EQ(lanes_sender.backlog(Lane::update).frames, 3u);
    EXPECT_EQ(lanes_sender.backlog(Lane::reliable).frames, 4u);
    std::size_t queued = 0;
    // The loop is not running here, so the room made by letting each event go brings no new frame
    // in, and the count ends at what was queued.
    while (auto event = lanes_receiver.try_receive()) {
        if (!*event) break;
        ++queued;
    }
    EXPECT_EQ(queued, 7u);
    reliable.abort();
    update.abort();
}

TEST_F(Backlog, TheWorkOfApplyingTheWaitingUpdatesHoldsTheReaderBack) {
    // Each frame weighs 100 of work; the lane holds 250: three frames, the
    // third taking it past its limit.
    auto [work_sender, work_receiver] = make_event_channel(
        {.limits = {.update = {.frames = 1000, .apply_work = 250}},
         .update_work = [](const proto::UpdateDownlinkFrame&) { return std::size_t{100}; }});
    auto handle = start_update_reader(loop.get_executor(), stream, work_sender);
    ASSERT_TRUE(run_until([&] { return work_sender.backlog_full(Lane::update); }));
    run_a_while();
    EXPECT_EQ(stream->bytes_taken, 3 * frame.size());
    // After two frames the work is 200, still below 250, so a third is read and brings it to 300.
    // The limit is checked before a read, not against the frame about to come.
    EXPECT_EQ(work_sender.backlog(Lane::update).apply_work, 300u);
    auto event = work_receiver.try_receive();
    ASSERT_TRUE(event && *event);
    EXPECT_EQ((*event)->apply_work, 100u);
    // The weight is carried by the share inside the update as well as by the event, so it stays
    // with the update when that is moved out.
    EXPECT_EQ(std::get<NetworkEvent::Update>((*event)->value).update.backlog.weight().apply_work, 100u);
    handle.abort();
}

// A tick of member joins in the most compact text the reader takes: some
// 33 bytes each on the wire, a record of about 200 once decoded.
std::vector<std::uint8_t> joins_frame(std::size_t joins) {
    std::string body = R"(["tick",["",0,[],[],{},[[)";
    for (std::size_t i = 0; i < joins; ++i) body += std::string(i == 0 ? "" : ",") + R"(["member_joined",["",0,"",null]])";
    return frame_of(body + "],[],[]]]]");
}

TEST_F(Backlog, TheDecodedBytesOfTheWaitingFramesCountWhileTheirWireBytesAreSmall) {
    const auto joins = joins_frame(1000);
    // Decodes one frame outside the reader to learn its weight, which the exact sums below are
    // measured against.
    const std::size_t weight =
        zorv_protocol::json::decoded_bytes(*proto::decode_length_prefixed_json_frame<proto::UpdateDownlinkFrame>(joins));
    // Guards the premise of the test: if decoding did not enlarge the frame well beyond its wire
    // size, the decoded limit could not be told apart from a limit on wire bytes.
    ASSERT_GT(weight, 5 * joins.size());
    constexpr std::size_t decoded_limit = std::size_t{1} << 20;
    auto [joins_sender, joins_receiver] = make_event_channel(
        {.limits = {.update = {.frames = 1000, .frame_bytes = std::size_t{64} << 20, .decoded_bytes = decoded_limit}}});
    auto joins_stream = std::make_shared<EndlessRecvStream>(joins);
    auto handle = start_update_reader(loop.get_executor(), joins_stream, joins_sender);
    ASSERT_TRUE(run_until([&] { return joins_sender.backlog_full(Lane::update); }));
    run_a_while();

    // Paused at the decoded limit, at most one frame past it, with the
    // frames' wire bytes far below theirs: no frame read beyond those held.
    const BacklogWeight held = joins_sender.backlog(Lane::update);
    EXPECT_GE(held.decoded_bytes, decoded_limit);
    // With a weight of 200,000, for example, five frames hold 1,000,000, below the limit of
    // 1,048,576, so a sixth is read. That makes 1,200,000, past the limit by less than one frame.
    EXPECT_LT(held.decoded_bytes, decoded_limit + weight);
    EXPECT_EQ(held.decoded_bytes, held.frames * weight);
    EXPECT_LT(held.wire_bytes, decoded_limit / 4);
    EXPECT_EQ(joins_stream->bytes_taken, held.frames * joins.size());

    // Each frame comes weighed, its share holding its weight.
    while (auto event = joins_receiver.try_receive()) {
        if (!*event) break;
        EXPECT_EQ((*event)->decoded_bytes, weight);
        auto* update = std::get_if<NetworkEvent::Update>(&(*event)->value);
        ASSERT_NE(update, nullptr);
        // The values are frames, wire bytes and decoded bytes. The apply work is left at zero, as
        // this channel was given no function to weigh it.
        EXPECT_EQ(update->update.backlog.weight(), (BacklogWeight{1, joins.size(), weight}));
    }
    handle.abort();
}

TEST_F(Backlog, EachLaneTakesItsBacklogAtMostOneFramePastItsLimits) {
    // Any one frame fills a lane.
    auto [both_sender, both_receiver] =
        make_event_channel({.limits = {.reliable = {.frames = 1}, .update = {.frames = 1}}});
    auto notices = std::make_shared<EndlessRecvStream>(encoded(notice("x")));
    auto reliable = start_reliable_reader(loop.get_executor(), notices, both_sender);
    auto update = start_update_reader(loop.get_executor(), stream, both_sender);
    // Later rounds show that a lane which was full, and then emptied, takes one frame again and no
    // more.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(run_until([&] {
            return both_sender.backlog_full(Lane::reliable) && both_sender.backlog_full(Lane::update);
        })) << round;
        run_a_while();
        EXPECT_EQ(both_sender.backlog(Lane::reliable).frames, 1u) << round;
        EXPECT_EQ(both_sender.backlog(Lane::update).frames, 1u) << round;
        // Two events are taken without asking which lane each came from. Each is let go at the end
        // of its pass, so both lanes have room for the next round.
        for (int lane = 0; lane < 2; ++lane) {
            auto event = both_receiver.try_receive();
            ASSERT_TRUE(event && *event) << round;
        }
        EXPECT_FALSE(both_receiver.try_receive().value()) << round;
    }
    reliable.abort();
    update.abort();
}

// The update lane's frames decoded on a thread of their own, which a long
// decoding keeps busy: meanwhile the reliable lane's frames come on, and the
// updates come, in order, once the thread is free.
TEST_F(Backlog, ALongDecodingOfOneLaneDoesNotHoldTheOther) {
    asio::thread_pool decoder(1);
    // Declared after `decoder` so that it is destroyed first. If an assertion returns early,
    // destroying the promise makes the future ready with a broken promise, the blocked task ends,
    // and the pool's destructor can join its thread.
    std::promise<void> free_decoder;
    // Posted before the update reader starts, so it holds the pool's only thread and any decoding
    // posted later has to queue behind it.
    asio::post(decoder, [busy = free_decoder.get_future().share()] { busy.wait(); });

    auto [lanes_sender, lanes_receiver] =
        make_event_channel({.limits = {.reliable = {.frames = 3}, .update = {.frames = 3}}});
    auto notices = std::make_shared<EndlessRecvStream>(encoded(notice("x")));
    auto reliable = start_reliable_reader(loop.get_executor(), notices, lanes_sender);
    auto update = start_update_reader(loop.get_executor(), stream, lanes_sender, decoder.get_executor());
    ASSERT_TRUE(run_until([&] { return lanes_sender.backlog_full(Lane::reliable); }));
    run_a_while();
    // No update has been counted although the loop had time to run, while the reliable lane filled
    // up: the wait is on the decoder's thread and not on the loop they share.
    EXPECT_EQ(lanes_sender.backlog(Lane::update).frames, 0u);

    free_decoder.set_value();
    ASSERT_TRUE(run_until([&] { return lanes_sender.backlog_full(Lane::update); }));
    std::vector<proto::UpdateDownlinkFrame> updates;
    while (auto event = lanes_receiver.try_receive()) {
        if (!*event) break;
        // Notices come out of the same receiver and are passed over here.
        if (auto* u = std::get_if<NetworkEvent::Update>(&(*event)->value)) updates.push_back(*u->update.frame);
    }
    EXPECT_EQ(updates, std::vector<proto::UpdateDownlinkFrame>(3, movement(1)));
    reliable.abort();
    update.abort();
    // Lets the loop act on the two aborts while the decoder and the channel still exist.
    loop.restart();
    loop.run_for(std::chrono::milliseconds(100));
}

TEST_F(Backlog, ReadersDoNotPauseForAFrameLoopThatHasLetGo) {
    auto handle = start_update_reader(loop.get_executor(), stream, sender);
    { EventReceiver gone = std::move(receiver); }
    // A reader that paused would stop at five frames.
    EXPECT_TRUE(run_until([&] { return stream->bytes_taken > 50 * frame.size(); })) << stream->bytes_taken;
    // Frames dropped along with the receiver no longer count, so the lane does not fill however
    // much is read.
    EXPECT_FALSE(sender.backlog_full(Lane::update));
    handle.abort();
}

}  // namespace
}  // namespace zorv_client::net
