/*
 * Reduces a run of control inputs to as few frames as possible without losing a shot report, then
 * writes each frame and reports it as sent. A control is pushed into the coalescer, which either
 * absorbs it or gives back an older one that has to be written before it; take empties the
 * coalescer for the next write. The flush logs, writes and then announces one control, in that
 * order. The log line depends on a switch that is read once per process.
 */
#include "zorv_client/net/control_uplink.hpp"

#include "zorv_client/common/environment.hpp"
#include "zorv_client/common/log_line.hpp"
#include "zorv_client/net/frame_writer.hpp"
#include "zorv_client/common/text_util.hpp"

namespace zorv_client::net {

std::optional<PendingControl> ControlSendCoalescer::push(PendingControl control) {
    if (!pending_) {
        pending_ = std::move(control);
        return std::nullopt;
    }
    PendingControl& pending = *pending_;
    // A frame has room for one report of each kind and one aircraft, so these cases cannot merge.
    // If ticks 10 and 11 both carry a primary report, 10 is returned for writing and 11 becomes
    // the pending one.
    const bool write_first = pending.aircraft_id != control.aircraft_id ||
                             (pending.primary_report && control.primary_report) ||
                             (pending.secondary_report && control.secondary_report);
    if (write_first) {
        std::optional<PendingControl> older = std::move(pending_);
        pending_ = std::move(control);
        return older;
    }
    // One-shot inputs are or-ed so that a newer control cannot erase them: tick 10 with the
    // secondary trigger merged with tick 11 without it gives tick 11 with the trigger set.
    const bool fire_secondary = pending.controls.fire_secondary || control.controls.fire_secondary ||
                                pending.secondary_report.has_value() || control.secondary_report.has_value();
    const bool toggle_ignition = pending.controls.toggle_ignition || control.controls.toggle_ignition;
    // At most one side has a report of each kind here, since two of a kind returned above; nothing
    // is overwritten.
    if (!pending.primary_report) pending.primary_report = std::move(control.primary_report);
    if (!pending.secondary_report) pending.secondary_report = std::move(control.secondary_report);
    // The merged control takes the newer sequence number, so a report that came with tick 10 can
    // go out under tick 11.
    pending.input_seq = control.input_seq;
    pending.controls.pitch = control.controls.pitch;
    pending.controls.roll = control.controls.roll;
    pending.controls.yaw = control.controls.yaw;
    pending.controls.throttle = control.controls.throttle;
    // The primary trigger follows the newest control unless a report is aboard. The pending report
    // already includes the one just moved in, so a report from either side forces the trigger on.
    pending.controls.fire_primary = pending.primary_report.has_value() || control.controls.fire_primary;
    pending.controls.fire_secondary = fire_secondary;
    pending.controls.toggle_ignition = toggle_ignition;
    return std::nullopt;
}

std::optional<PendingControl> ControlSendCoalescer::take() {
    std::optional<PendingControl> taken = std::move(pending_);
    // Moving from an optional leaves it engaged, so without this reset the next push would merge
    // into an emptied control.
    pending_.reset();
    return taken;
}

zorv_protocol::InputUplinkFrame input_frame(const PendingControl& control) {
    zorv_protocol::ControlInputCommand command{
        .tick = control.input_seq,
        .aircraft_id = control.aircraft_id,
        .controls = control.controls,
        .primary_report = control.primary_report,
        .secondary_report = control.secondary_report,
    };
    return zorv_protocol::InputUplinkFrame{zorv_protocol::ProtocolEnvelope<zorv_protocol::ClientTickCommand>{
        .version = zorv_protocol::protocol_version,
        .message = zorv_protocol::ClientTickCommand{std::move(command)},
    }};
}

// The arguments are references held across the write, so the caller must keep all three alive
// until this completes.
asio::awaitable<std::expected<void, ClientNetworkError>> flush_pending_control(const PendingControl& control,
                                                                               SendStream& input_stream,
                                                                               const EventSender& events) {
    log_control_uplink(control);
    const zorv_protocol::InputUplinkFrame frame = input_frame(control);
    auto written = co_await write_frame(input_stream, frame);
    // A failed write returns here, so ControlSent is never sent for it, although the edge line may
    // already be logged.
    if (!written) co_return written;
    events.send(NetworkEvent{NetworkEvent::ControlSent{control.aircraft_id, control.input_seq, control.controls}});
    co_return std::expected<void, ClientNetworkError>{};
}

bool control_edge_log_switch(std::optional<std::string_view> value) {
    if (!value) return false;
    const std::string word = ascii_lowercase(trim_whitespace(*value));
    return word == "1" || word == "on" || word == "yes" || word == "true";
}

bool control_edge_log_enabled() {
    // Initialised once, on the first call; later changes to the environment have no effect.
    static const bool enabled = [] {
        auto value = Environment::process().text("ZORV_CONTROL_EDGE_LOG");
        return control_edge_log_switch(value ? std::optional<std::string_view>(*value) : std::nullopt);
    }();
    return enabled;
}

std::string optional_shot_id(const std::optional<zorv_protocol::ShotReport>& report) {
    if (!report || !report->client_shot_id) return "-";
    return std::to_string(*report->client_shot_id);
}

std::optional<std::string> control_uplink_line(const PendingControl& control) {
    const auto& c = control.controls;
    // The primary trigger alone does not count as an edge; it needs a primary report to produce a
    // line.
    const bool edge = control.primary_report || control.secondary_report || c.toggle_ignition || c.fire_secondary;
    if (!edge) return std::nullopt;
    auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    return "client_control_uplink env=ZORV_CONTROL_EDGE_LOG tick=" + std::to_string(control.input_seq) +
           " aircraft=" + control.aircraft_id + " pitch=" + std::to_string(c.pitch) + " roll=" + std::to_string(c.roll) +
           " yaw=" + std::to_string(c.yaw) + " throttle=" + std::to_string(c.throttle) +
           " ignition=" + flag(c.toggle_ignition) + " fire_primary=" + flag(c.fire_primary) +
           " fire_secondary=" + flag(c.fire_secondary) + " primary_report=" + flag(control.primary_report.has_value()) +
           " primary_shot_id=" + optional_shot_id(control.primary_report) +
           " secondary_report=" + flag(control.secondary_report.has_value()) +
           " secondary_shot_id=" + optional_shot_id(control.secondary_report);
}

void log_control_uplink(const PendingControl& control) {
    if (!control_edge_log_enabled()) return;
    if (auto line = control_uplink_line(control)) write_log_line_to_stderr(*line);
}

}  // namespace zorv_client::net
