// A quit while the transport holds the client's writes back, as flow and
// congestion control do once the peer has vanished or stopped
// acknowledging: the session over an in-memory connection ends at once
// with an orderly close instead of waiting for a write that may never
// complete, and a write the transport takes at once still goes out.
#include "zorv_client/net/session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <asio/experimental/as_tuple.hpp>

#include "support/camel_case_name.hpp"
#include "support/captured_stderr.hpp"
#include "support/client_config.hpp"
#include "support/memory_streams.hpp"
#include "zorv_protocol/lanes.hpp"

namespace zorv_client::net {
namespace {

using namespace std::chrono_literals;
namespace proto = zorv_protocol;
using Clock = std::chrono::steady_clock;
using zorv_client::testing::CapturedStderr;
constexpr auto as_tuple = asio::experimental::as_tuple(asio::use_awaitable);

// A client lane that takes writes until its `hold_from`th one; from there
// on each write waits, as one that flow or congestion control holds back,
// until the connection closes, and then fails.
class HoldingSendStream final : public SendStream {
public:
    explicit HoldingSendStream(asio::any_io_executor executor) : closed_signal_(executor, Clock::time_point::max()) {}

    asio::awaitable<std::expected<void, TransportError>> write_all(std::span<const std::uint8_t> bytes) override {
        if (!closed_ && !(hold_from && taken.writes >= *hold_from)) co_return co_await taken.write_all(bytes);
        ++waiting;
        if (!closed_) co_await closed_signal_.async_wait(as_tuple);
        --waiting;
        co_return std::unexpected(TransportError{"connection closed"});
    }

    void close() {
        closed_ = true;
        closed_signal_.cancel();
    }

    std::optional<std::size_t> hold_from;
    testing::RecordingSendStream taken;
    int waiting = 0;

private:
    bool closed_ = false;
    asio::steady_timer closed_signal_;
};

// A server lane that announces itself and then stays silent until it is
// cancelled.
class SilentServerLane final : public RecvStream {
public:
    SilentServerLane(asio::any_io_executor executor, proto::ServerStreamLane lane)
        : hello_(proto::encode_length_prefixed_json_frame(proto::ServerLaneBootstrap{lane}).value()),
          cancelled_signal_(executor, Clock::time_point::max()) {}

    asio::awaitable<std::expected<std::size_t, TransportError>> read_some(std::span<std::uint8_t> into) override {
        if (!hello_.empty()) {
            const std::size_t n = std::min(into.size(), hello_.size());
            std::copy_n(hello_.begin(), n, into.begin());
            hello_.erase(hello_.begin(), hello_.begin() + static_cast<std::ptrdiff_t>(n));
            co_return n;
        }
        if (!cancelled_) co_await cancelled_signal_.async_wait(as_tuple);
        co_return std::unexpected(TransportError{"connection closed"});
    }
    void cancel() override {
        cancelled_ = true;
        cancelled_signal_.cancel();
    }

private:
    std::vector<std::uint8_t> hello_;
    bool cancelled_ = false;
    asio::steady_timer cancelled_signal_;
};

// Hands out views of the test's own streams: the two client lanes in the
// order they are opened, then the two server lanes. Closing it ends every
// wait of its streams, as a closed connection does.
class MemoryConnection final : public Connection {
public:
    explicit MemoryConnection(asio::any_io_executor executor)
        : reliable(executor), input(executor),
          server_lanes_{std::make_shared<SilentServerLane>(executor, proto::ServerStreamLane::reliable_downlink),
                        std::make_shared<SilentServerLane>(executor, proto::ServerStreamLane::update_downlink)} {}

    asio::awaitable<std::expected<std::unique_ptr<SendStream>, TransportError>> open_uni_stream() override {
        HoldingSendStream& lane = opened_++ == 0 ? reliable : input;
        co_return std::make_unique<View>(lane);
    }
    asio::awaitable<std::expected<std::unique_ptr<RecvStream>, TransportError>> accept_uni_stream() override {
        if (accepted_ == server_lanes_.size()) co_return std::unexpected(TransportError{"no more streams"});
        co_return std::make_unique<ServerView>(server_lanes_[accepted_++]);
    }
    void close(std::uint64_t application_code, std::string_view reason) override {
        closes.push_back(std::to_string(application_code) + " " + std::string(reason));
        reliable.close();
        input.close();
        for (auto& lane : server_lanes_) lane->cancel();
    }

    HoldingSendStream reliable;
    HoldingSendStream input;
    std::vector<std::string> closes;

private:
    struct View final : SendStream {
        explicit View(SendStream& stream) : stream(stream) {}
        asio::awaitable<std::expected<void, TransportError>> write_all(std::span<const std::uint8_t> bytes) override {
            co_return co_await stream.write_all(bytes);
        }
        SendStream& stream;
    };
    struct ServerView final : RecvStream {
        explicit ServerView(std::shared_ptr<RecvStream> stream) : stream(std::move(stream)) {}
        asio::awaitable<std::expected<std::size_t, TransportError>> read_some(std::span<std::uint8_t> into) override {
            co_return co_await stream->read_some(into);
        }
        void cancel() override { stream->cancel(); }
        std::shared_ptr<RecvStream> stream;
    };

    std::vector<std::shared_ptr<SilentServerLane>> server_lanes_;
    int opened_ = 0;
    std::size_t accepted_ = 0;
};

PendingControl quit_control(std::uint32_t seq, bool with_shot = false) {
    PendingControl c{.input_seq = seq, .aircraft_id = "ac-1", .controls = {}, .primary_report = std::nullopt,
                     .secondary_report = std::nullopt};
    if (with_shot)
        c.primary_report =
            proto::ShotReport{.reference_tick = 1, .origin = {}, .pitch_mdeg = 0, .yaw_mdeg = 0, .client_shot_id = seq};
    return c;
}

// When the player quits.
enum class Quit {
    // Once a write is waiting.
    while_a_write_waits,
    // Together with the commands whose writes follow.
    with_the_commands,
};

// How: a Shutdown, or the frame loop letting go of its handle, as it does
// after a fatal event.
enum class By { shutdown, release };

struct QuitCase {
    const char* name;
    // Which lane holds back from which of its writes on (its lane hello is
    // its write 0); none: both take everything.
    bool reliable_holds;
    std::optional<std::size_t> hold_from;
    std::vector<NetworkCommand> commands;
    Quit quit;
    By by;
    // The controls written and reported sent.
    std::vector<std::uint32_t> sent;
};

void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }

using C = NetworkCommand;

const QuitCase quit_cases[] = {
    {"the hello waits", true, 1, {}, Quit::while_a_write_waits, By::shutdown, {}},
    {"a control flush waits", false, 1, {{C::Control{quit_control(1)}}}, Quit::while_a_write_waits, By::shutdown,
     {}},
    {"a chat line waits", true, 3, {{C::ChatMessage{"hi", proto::ChatChannel::global}}}, Quit::while_a_write_waits,
     By::shutdown, {}},
    {"the handle goes while a control flush waits", false, 1, {{C::Control{quit_control(1)}}},
     Quit::while_a_write_waits, By::release, {}},
    {"the last control is held back", false, 1, {{C::Control{quit_control(1)}}}, Quit::with_the_commands,
     By::shutdown, {}},
    {"a control flushed early is held back", false, 1,
     {{C::Control{quit_control(1, true)}}, {C::Control{quit_control(2, true)}}}, Quit::with_the_commands,
     By::shutdown, {}},
    {"the handle goes behind a control that is held back", false, 1, {{C::Control{quit_control(1)}}},
     Quit::with_the_commands, By::release, {}},
    {"the transport takes the last control at once", false, std::nullopt, {{C::Control{quit_control(1)}}},
     Quit::with_the_commands, By::shutdown, {1}},
};

// Each case in a test of its own, so that one case's failed step cannot
// hide the cases after it.
class SessionQuit : public ::testing::TestWithParam<QuitCase> {};

TEST_P(SessionQuit, NeverWaitsForAWriteTheTransportHoldsBack) {
    const QuitCase& c = GetParam();
    asio::io_context loop(1);
    MemoryConnection connection(loop.get_executor());
    (c.reliable_holds ? connection.reliable : connection.input).hold_from = c.hold_from;
    auto [commands_in, commands] = make_command_channel();
    auto [events, events_out] = make_event_channel();
    commands.attach(loop.get_executor());
    // The session's lines on standard error stay out of the test's output.
    const CapturedStderr quiet;

    // The session refers to its configuration as long as it runs.
    const config::ClientConfig configuration = testing::client_config({"--no-auto-spawn"});
    std::optional<std::expected<void, ClientNetworkError>> outcome;
    bool threw = false;
    asio::co_spawn(loop, run_session(connection, configuration, std::move(events), commands),
                   [&](std::exception_ptr failure, std::expected<void, ClientNetworkError> result) {
                       threw = failure != nullptr;
                       outcome = std::move(result);
                   });
    // Runs the loop until `done` holds, for at most `limit`.
    const auto run_until = [&](const std::function<bool()>& done, std::chrono::seconds limit) {
        const auto deadline = Clock::now() + limit;
        while (!done() && Clock::now() < deadline) loop.run_one_for(5ms);
        return done();
    };
    // However the case ends, the session ends with it (a case that failed
    // early closes the connection, which ends every wait), its aborted
    // readers end, and the receiver lets go of the loop.
    struct Teardown {
        asio::io_context& loop;
        MemoryConnection& connection;
        const std::optional<std::expected<void, ClientNetworkError>>& outcome;
        CommandReceiver& commands;
        ~Teardown() {
            if (!outcome) connection.close(0, "test ended");
            loop.restart();
            loop.poll();
            commands.detach();
        }
    } teardown{loop, connection, outcome, commands};

    // The session is set up and has written join_session, unless its hello
    // waits.
    const auto written = [](const HoldingSendStream& lane) { return lane.taken.bodies().size(); };
    const auto set_up = [&] { return connection.reliable.waiting > 0 || written(connection.reliable) == 3; };
    ASSERT_TRUE(run_until(set_up, 10s)) << "the session did not set up";
    for (const auto& command : c.commands) ASSERT_TRUE(commands_in.send(command));
    if (c.quit == Quit::while_a_write_waits) {
        ASSERT_TRUE(run_until([&] { return connection.reliable.waiting + connection.input.waiting > 0; }, 10s))
            << "no write waits";
        ASSERT_FALSE(outcome) << "the session ended before the quit";
    }
    if (c.by == By::shutdown) {
        ASSERT_TRUE(commands_in.send({C::Shutdown{}}));
    } else {
        CommandSender gone = std::move(commands_in);
    }

    ASSERT_TRUE(run_until([&] { return outcome.has_value(); }, 10s)) << "the session still waits for the write";
    EXPECT_FALSE(threw);
    EXPECT_TRUE(*outcome) << outcome->error().message();
    EXPECT_EQ(connection.closes, std::vector<std::string>{"0 client shutdown"});
    std::vector<std::uint32_t> reported;
    while (auto event = events_out.try_receive()) {
        if (!*event) break;
        EXPECT_FALSE(std::holds_alternative<NetworkEvent::Fatal>((*event)->value));
        if (auto* sent = std::get_if<NetworkEvent::ControlSent>(&(*event)->value)) reported.push_back(sent->input_seq);
    }
    EXPECT_EQ(reported, c.sent);
    EXPECT_EQ(written(connection.input), 1 + c.sent.size());
}

std::string case_name(const ::testing::TestParamInfo<QuitCase>& info) {
    return zorv_client::testing::camel_case_name(info.param.name);
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionQuit, ::testing::ValuesIn(quit_cases), case_name);

}  // namespace
}  // namespace zorv_client::net
