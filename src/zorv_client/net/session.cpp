/*
 * Runs one client session on the network thread, from binding the endpoint to the final close.
 * network_thread_main owns the event loop and starts run_network, which completes the handshake
 * and passes the connection to run_session; that sets up the lanes, starts the readers, writes the
 * first messages and stays in the uplink loop. Errors travel back up as return values and become
 * an event only at the top. Both set-up phases have a watch polling for shutdown, and a shutdown
 * seen there counts as success.
 */
#include "zorv_client/net/session.hpp"

#include <chrono>
#include <functional>
#include <string>
#include <utility>

#include <asio/experimental/as_tuple.hpp>

#include "zorv_client/common/env_flags.hpp"
#include "zorv_client/common/log_line.hpp"
#include "zorv_client/net/downlink_reader.hpp"
#include "zorv_client/net/frame_writer.hpp"
#include "zorv_client/net/quit_guard.hpp"
#include "zorv_client/net/uplink_loop.hpp"
#include "zorv_protocol/lanes.hpp"

namespace zorv_client::net {
namespace {

namespace proto = zorv_protocol;
using Result = std::expected<void, ClientNetworkError>;

constexpr std::string_view shutdown_reason = "client shutdown";

ClientNetworkError connection_error(std::string text) {
    return ClientNetworkError(ClientNetworkError::Connection{std::move(text)});
}

// The reliable messages of the set-up, in the order they are written.
std::vector<proto::ClientReliableMessage> initial_messages(const config::ClientConfig& configuration) {
    // The greeting comes first and the optional spawn request last, after the join it depends on.
    // Authentication is added only when an access token is configured, so the list holds two to
    // four messages.
    std::vector<proto::ClientReliableMessage> messages;
    messages.push_back({proto::ClientHello{configuration.callsign}});
    if (configuration.access_token) {
        proto::ClientAuthentication authentication;
        authentication.credential = {proto::ClientAuthenticationCredential::AccessToken{*configuration.access_token}};
        authentication.client_version = std::string(proto::client_version);
        authentication.protocol_version = proto::protocol_version;
        messages.push_back({std::move(authentication)});
    }
    proto::SessionJoinRequest join;
    join.session_id = configuration.session_id;
    messages.push_back({std::move(join)});
    if (configuration.auto_spawn) messages.push_back({proto::SpawnRequest{}});
    return messages;
}

// Opens one client lane and announces it.
asio::awaitable<std::expected<std::unique_ptr<SendStream>, ClientNetworkError>> open_lane(Connection& connection,
                                                                                           proto::ClientStreamLane lane) {
    auto stream = co_await connection.open_uni_stream();
    if (!stream) co_return std::unexpected(connection_error(std::move(stream.error().text)));
    const proto::ClientLaneBootstrap hello{lane};
    // The announcement is written before the stream is returned, so no caller can put another
    // frame ahead of it.
    if (auto written = co_await write_frame(**stream, hello); !written)
        co_return std::unexpected(std::move(written.error()));
    co_return std::move(*stream);
}

// A null pointer means that the lane has not been announced yet, which is what the accept loop
// tests.
struct ServerLanes {
    std::shared_ptr<RecvStream> reliable;
    std::shared_ptr<RecvStream> update;
};

// Accepts the server's streams until both lanes have announced themselves;
// a lane announced twice keeps its later stream.
asio::awaitable<std::expected<ServerLanes, ClientNetworkError>> accept_server_lanes(Connection& connection) {
    ServerLanes lanes;
    // Streams are taken one at a time, and the lane comes from the announcement, not from the
    // order of arrival. If update arrives first, the loop stores it and goes on waiting for
    // reliable. Any lane value other than reliable_downlink is stored as update.
    while (!lanes.reliable || !lanes.update) {
        auto accepted = co_await connection.accept_uni_stream();
        if (!accepted) co_return std::unexpected(connection_error(std::move(accepted.error().text)));
        std::shared_ptr<RecvStream> stream = std::move(*accepted);
        auto hello = co_await read_frame<proto::ServerLaneBootstrap>(*stream);
        if (!hello) co_return std::unexpected(std::move(hello.error()));
        (hello->lane == proto::ServerStreamLane::reliable_downlink ? lanes.reliable : lanes.update) = std::move(stream);
    }
    co_return lanes;
}

struct SessionLanes {
    std::unique_ptr<SendStream> reliable;
    std::unique_ptr<SendStream> input;
    ServerLanes server;
};

// The client lanes in their order, then the server lanes.
asio::awaitable<std::expected<SessionLanes, ClientNetworkError>> set_up_lanes(Connection& connection) {
    // Each step starts only after the one before has succeeded, and the first failure ends the
    // set-up. Streams opened by then are released with the local variables.
    auto reliable = co_await open_lane(connection, proto::ClientStreamLane::reliable_uplink);
    if (!reliable) co_return std::unexpected(std::move(reliable.error()));
    auto input = co_await open_lane(connection, proto::ClientStreamLane::input_uplink);
    if (!input) co_return std::unexpected(std::move(input.error()));
    auto server_lanes = co_await accept_server_lanes(connection);
    if (!server_lanes) co_return std::unexpected(std::move(server_lanes.error()));
    co_return SessionLanes{std::move(*reliable), std::move(*input), std::move(*server_lanes)};
}

// Watches for a shutdown while the session is being set up, when nothing
// reads the command queue yet: a server that never answers the handshake
// or never announces its lanes must not keep the player's quit waiting for
// the idle timeout. On a shutdown the watch stops what is in progress.
struct SetUpWatch {
    // Shared between the set-up and its watch, because the watch may still be sleeping when the
    // set-up returns. Plain bools are enough, since both run on the same single-threaded loop.
    explicit SetUpWatch(std::function<void()> stop) : stop(std::move(stop)) {}
    std::function<void()> stop;
    bool set_up_done = false;
    bool shutdown_seen = false;
};

// The longest a quit normally goes unnoticed during set-up, and also how long a watch may linger
// after it.
constexpr std::chrono::milliseconds set_up_watch_interval{50};

asio::awaitable<void> watch_set_up(std::shared_ptr<SetUpWatch> watch, CommandReceiver& commands) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (;;) {
        timer.expires_after(set_up_watch_interval);
        // as_tuple delivers a timer error as a value instead of an exception; the flags below
        // decide what happens next.
        co_await timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
        // Must be tested before anything else: once set-up is done, the connection that stop
        // refers to may be gone, and the command queue has other users.
        if (watch->set_up_done) co_return;
        if (commands.shutdown_requested()) {
            watch->shutdown_seen = true;
            watch->stop();
            co_return;
        }
    }
}

}  // namespace

std::expected<std::shared_ptr<const QuicClientTls>, ClientNetworkError> configure_client(const TrustAnchor& anchor) {
    auto tls = make_quic_client_tls(anchor);
    if (!tls) return std::unexpected(ClientNetworkError(ClientNetworkError::QuicConfiguration{std::move(tls.error())}));
    return std::move(*tls);
}

asio::awaitable<Result> run_session(Connection& connection, const config::ClientConfig& configuration,
                                    EventSender events, CommandReceiver& commands, LaneDecoders* decoders) {
    const auto executor = co_await asio::this_coro::executor;
    // Closing the connection makes the pending lane operation fail, which is what wakes
    // set_up_lanes. Capturing the connection by reference holds because stop is called only while
    // this function is still waiting for the lanes.
    auto watch = std::make_shared<SetUpWatch>([&connection] { connection.close(0, shutdown_reason); });
    asio::co_spawn(executor, watch_set_up(watch, commands), asio::detached);
    auto set_up = co_await set_up_lanes(connection);
    watch->set_up_done = true;
    // Comes before the error check because the watch's own close makes the set-up fail. In the
    // other order a player's quit would be reported as a connection error.
    if (watch->shutdown_seen) co_return Result{};
    if (!set_up) co_return std::unexpected(std::move(set_up.error()));
    // These names refer into set_up, so the two client streams live until this coroutine ends,
    // while the server streams are moved out to the readers.
    auto& [reliable, input, server_lanes] = *set_up;

    LaneReaderHandle reliable_reader = start_reliable_reader(
        executor, std::move(server_lanes.reliable), events, decoders ? decoders->reliable() : std::nullopt);
    LaneReaderHandle update_reader = start_update_reader(executor, std::move(server_lanes.update), events,
                                                         decoders ? decoders->update() : std::nullopt);
    // The orderly end: the readers stop quietly, and the close does not
    // wait for the peer. A write that a shutdown abandons ends the session
    // the same way, at once.
    bool ended_session = false;
    const auto end_session = [&] {
        // The guard and the uplink loop are both given this function, and the normal end calls it
        // too; only the first call has an effect.
        if (std::exchange(ended_session, true)) return;
        reliable_reader.abort();
        update_reader.abort();
        connection.close(0, shutdown_reason);
    };

    std::string session = sanitize_log_value(configuration.session_id, clean_log_value_characters);
    // An empty id is logged as a dash so that the field still has a visible value.
    if (session.empty()) session = "-";
    LogLine("client_network_initial_reliable")
        .add("authenticate", configuration.access_token ? 1 : 0)
        .add("session", session)
        .add("auto_spawn", configuration.auto_spawn ? 1 : 0)
        .emit(write_log_line_to_stderr);

    {
        // The uplink loop is not reading commands yet, so the guard covers a quit during these
        // writes. Its block closes before run_uplink_loop is given the same queue.
        QuitGuard guard(commands, end_session);
        QuitGuard::Lane lane(guard, *reliable);
        for (auto& message : initial_messages(configuration)) {
            const proto::ReliableUplinkFrame frame = reliable_uplink_frame(std::move(message));
            auto written = co_await write_frame(lane, frame);
            if (!written) co_return guard.unless_abandoned(std::move(written.error()));
        }
    }

    auto ended = co_await run_uplink_loop(UplinkLanes{*reliable, *input}, commands, events, end_session);
    // An error returns without calling end_session here; readers that are still alive then end
    // when network_thread_main stops the loop.
    if (!ended) co_return ended;
    end_session();
    co_return Result{};
}

asio::awaitable<Result> run_network(const config::ClientConfig& configuration, EventSender events, TrustAnchor anchor,
                                    CommandReceiver& commands, LaneDecoders* decoders) {
    const auto executor = co_await asio::this_coro::executor;
    auto endpoint = QuicEndpoint::bind(executor, configuration.server_addr);
    if (!endpoint) co_return std::unexpected(ClientNetworkError(ClientNetworkError::BindEndpoint{endpoint.error()}));
    auto tls = configure_client(anchor);
    if (!tls) co_return std::unexpected(std::move(tls.error()));

    const std::string address = to_string(configuration.server_addr);
    LogLine("client_network_connect")
        .add("addr", address)
        .add("server_name", configuration.server_name)
        .emit(write_log_line_to_stderr);
    // There is no connection to close during the handshake, so this watch stops the attempt
    // through an object shared with connect. run_session starts a watch of its own for the lanes.
    auto abandon = std::make_shared<ConnectAbandon>();
    auto watch = std::make_shared<SetUpWatch>([abandon] { abandon->abandon(0, std::string(shutdown_reason)); });
    asio::co_spawn(executor, watch_set_up(watch, commands), asio::detached);
    auto connection =
        co_await endpoint->connect(std::move(*tls), configuration.server_addr, configuration.server_name, abandon);
    watch->set_up_done = true;
    // As in run_session, the shutdown is tested before the error, because abandoning the attempt
    // may be what made it fail. If the handshake succeeded all the same, no session is started.
    if (watch->shutdown_seen) co_return Result{};
    if (!connection) {
        // A failure at the begin stage is reported as BeginConnection, and one at any other stage
        // as Connection.
        if (connection.error().stage == QuicConnectFailure::Stage::begin)
            co_return std::unexpected(
                ClientNetworkError(ClientNetworkError::BeginConnection{std::move(connection.error().text)}));
        co_return std::unexpected(connection_error(std::move(connection.error().text)));
    }
    LogLine("client_network_handshake_complete")
        .add("remote", address)
        .add("server_name", configuration.server_name)
        .emit(write_log_line_to_stderr);
    // The session gets only a reference, so the connection stays in this coroutine's frame until
    // the session has ended.
    co_return co_await run_session(**connection, configuration, std::move(events), commands, decoders);
}

void network_thread_main(config::ClientConfig configuration, EventSender events, TrustAnchor anchor,
                         CommandReceiver commands) {
    // Optional so that construction can fail inside the try block and destruction can be placed
    // exactly at the end.
    std::optional<asio::io_context> loop;
    try {
        loop.emplace(1);
    } catch (const std::exception&) {
        events.send({NetworkEvent::Fatal{"failed to build client runtime"}});
        return;
    }
    commands.attach(loop->get_executor());
    // Ended before the loop: a decoding still under way finishes and hands
    // its result to the loop, which drops it with its reader.
    std::optional<LaneDecoders> decoders;
    decoders.emplace();
    std::optional<Result> outcome;
    // The coroutine refers to configuration and commands, which are parameters of this function
    // and so outlive the loop. The completion handler runs inside run below, so its references to
    // outcome and loop are valid too.
    asio::co_spawn(*loop, run_network(configuration, events, std::move(anchor), commands, &*decoders),
                   [&](std::exception_ptr failure, Result result) {
                       // An exception leaves result without meaning, so it is tested first and
                       // replaced by a general connection error.
                       if (failure)
                           outcome = std::unexpected(connection_error("network session ended unexpectedly"));
                       else
                           outcome = std::move(result);
                       // Tasks still alive (readers after a failure) end with
                       // the loop, without running again.
                       loop->stop();
                   });
    loop->run();
    // The attached executor refers to the loop, so the queue is detached before the loop is
    // destroyed.
    commands.detach();
    decoders.reset();
    // The first test asks whether the session completed at all, the second whether it ended in an
    // error; an orderly shutdown sends nothing. The loop no longer runs, so no session task can
    // send an event after this one.
    if (outcome && !*outcome) events.send({NetworkEvent::Fatal{outcome->error().message()}});
    // Destroys the coroutines that are still suspended while the parameters they refer to exist.
    loop.reset();
}

std::expected<ClientRuntime, ClientNetworkError> ClientRuntime::spawn(const config::ClientConfig& configuration,
                                                                      EventBacklog backlog) {
    // The explicit body selects the other overload, so real sessions and tests start their thread
    // through the same code.
    return spawn(configuration, &network_thread_main, std::move(backlog));
}

}  // namespace zorv_client::net
