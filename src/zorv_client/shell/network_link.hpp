// What the frame loop uses of the network runtime: the non-blocking event
// channel and the commands. The real link wraps `net::ClientRuntime`; tests
// give an in-memory one.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "zorv_client/net/network_error.hpp"
#include "zorv_client/net/network_messages.hpp"
#include "zorv_client/net/runtime.hpp"

namespace zorv_client {

class NetworkLink {
public:
    using Sent = std::expected<void, net::ClientNetworkError>;

    virtual ~NetworkLink() = default;

    // The next event without waiting; none when nothing is queued,
    // EventChannelClosed once the network side is gone without a fatal event.
    virtual std::expected<std::optional<net::NetworkEvent>, net::ClientNetworkError> try_next_event() = 0;

    virtual Sent send_spawn() = 0;
    virtual Sent send_return_to_ready_room() = 0;
    virtual Sent send_select_side(std::string side_id) = 0;
    virtual Sent send_select_spawn_field(std::string field_id) = 0;
    virtual Sent send_text_command(std::string text) = 0;
    virtual Sent send_chat_message(zorv_protocol::ChatChannel channel, std::string text) = 0;
    virtual Sent send_control(std::uint32_t input_seq, std::string aircraft_id,
                              const zorv_protocol::FlightControlInput& controls,
                              std::optional<zorv_protocol::ShotReport> primary_report,
                              std::optional<zorv_protocol::ShotReport> secondary_report) = 0;

    // Tells the network thread to stop and waits for it.
    virtual Sent shutdown() = 0;
};

// The link over the running network thread.
std::unique_ptr<NetworkLink> link_to_runtime(net::ClientRuntime runtime);

}  // namespace zorv_client
