// The control input on its way out: merging the controls that arrive
// between two uplink ticks, writing the merged control as one input frame,
// and the opt-in line that records controls carrying a one-shot event.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <asio.hpp>

#include "zorv_client/net/event_channel.hpp"
#include "zorv_client/net/network_error.hpp"
#include "zorv_client/net/network_messages.hpp"
#include "zorv_client/net/transport.hpp"

namespace zorv_client::net {

// Keeps at most one pending control between two uplink ticks.
class ControlSendCoalescer {
public:
    // Merges `control` into the pending one. Returns the older pending
    // control when it must be written first: another aircraft, or both
    // carrying a primary report, or both carrying a secondary report.
    std::optional<PendingControl> push(PendingControl control);
    // Removes and returns the pending control.
    std::optional<PendingControl> take();

private:
    std::optional<PendingControl> pending_;
};

// The input frame of one control, as written on the "input_uplink" lane.
zorv_protocol::InputUplinkFrame input_frame(const PendingControl& control);

// Logs the control when the edge log is on, writes its input frame and,
// once the write completed, sends ControlSent.
asio::awaitable<std::expected<void, ClientNetworkError>> flush_pending_control(const PendingControl& control,
                                                                               SendStream& input_stream,
                                                                               const EventSender& events);

// Whether a value of ZORV_CONTROL_EDGE_LOG switches the edge log on: the
// trimmed, ASCII-lower-cased words "1", "on", "yes" and "true".
bool control_edge_log_switch(std::optional<std::string_view> value);
// The switch as read from the process environment on first use.
bool control_edge_log_enabled();

// The report's client shot id in decimal, or "-".
std::string optional_shot_id(const std::optional<zorv_protocol::ShotReport>& report);
// The edge line of a control that carries a shot report, an ignition
// toggle or a secondary trigger, without its line break; none otherwise.
std::optional<std::string> control_uplink_line(const PendingControl& control);
// Prints the edge line on standard error when the switch is on.
void log_control_uplink(const PendingControl& control);

}  // namespace zorv_client::net
