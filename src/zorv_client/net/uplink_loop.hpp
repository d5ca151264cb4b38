// The session's uplink loop: commands from the frame loop become reliable
// messages, controls are merged and flushed on a fixed tick, and a shutdown
// (or the frame loop letting go of its handle) flushes the last control
// when the transport can take it at once.
#pragma once

#include <chrono>
#include <expected>
#include <functional>

#include <asio.hpp>

#include "zorv_client/net/command_channel.hpp"
#include "zorv_client/net/command_receiver.hpp"
#include "zorv_client/net/event_channel.hpp"
#include "zorv_client/net/network_error.hpp"
#include "zorv_client/net/network_messages.hpp"
#include "zorv_client/net/transport.hpp"
#include "zorv_protocol/uplink.hpp"

namespace zorv_client::net {

// The period of the control flush.
inline constexpr std::chrono::nanoseconds uplink_tick_period{16'667'000};

// The two lanes the client writes on.
struct UplinkLanes {
    SendStream& reliable;
    SendStream& input;
};

// The reliable uplink frame of one message: envelope version 10.
zorv_protocol::ReliableUplinkFrame reliable_uplink_frame(zorv_protocol::ClientReliableMessage message);

// Runs until Shutdown or the closed command queue, which end it with
// success after the pending control was flushed, or until the first failed
// write, which ends it with that error and drops the pending control. The
// writes go through a QuitGuard that calls `abandon` (required: it must
// end the transport's wait, as closing the connection does): once a
// shutdown is requested no write waits for the transport, and a write
// abandoned for it ends the loop with success at once, the pending control
// and the commands still queued dropped.
asio::awaitable<std::expected<void, ClientNetworkError>> run_uplink_loop(
    UplinkLanes lanes, CommandReceiver& commands, const EventSender& events, std::function<void()> abandon,
    std::chrono::nanoseconds tick_period = uplink_tick_period);

}  // namespace zorv_client::net
