// The frame loop's handle on the network thread. After the thread starts,
// the two sides share nothing but the command queue and the event channel.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "zorv_client/config/client_config.hpp"
#include "zorv_client/net/command_channel.hpp"
#include "zorv_client/net/event_channel.hpp"
#include "zorv_client/net/network_error.hpp"
#include "zorv_client/net/network_messages.hpp"

namespace zorv_client::net {

// The DER certificate that is the only trust anchor of a local-certificate
// session; none for public-pki, where the platform's roots are used.
using TrustAnchor = std::optional<std::vector<std::uint8_t>>;

// What the network thread runs: the session with a copy of the
// configuration, its event sender, the trust anchor and the command queue.
using NetworkThreadBody = std::function<void(config::ClientConfig, EventSender, TrustAnchor, CommandReceiver)>;

// Checks the server name for the trust mode and gathers the trust anchor:
// the pinned certificate, else the certificate file (local-certificate), or
// none (public-pki, whose server name must be a public DNS name).
std::expected<TrustAnchor, ClientNetworkError> server_trust_anchor(const config::ClientConfig& configuration);

class ClientRuntime {
public:
    // Checks the server settings and starts the "zorv_client_network"
    // thread running the QUIC session; its events come through a channel
    // that holds back what `backlog` says.
    static std::expected<ClientRuntime, ClientNetworkError> spawn(const config::ClientConfig& configuration,
                                                                  EventBacklog backlog = {});
    // The same with another thread body, for tests.
    static std::expected<ClientRuntime, ClientNetworkError> spawn(const config::ClientConfig& configuration,
                                                                  NetworkThreadBody body, EventBacklog backlog = {});

    ClientRuntime(ClientRuntime&&) noexcept = default;
    ClientRuntime& operator=(ClientRuntime&&) = delete;
    // Releasing the handle without shutdown closes the command queue and
    // leaves the thread to end on its own.
    ~ClientRuntime();

    // Each queues one command and returns at once; CommandChannelClosed
    // when the network thread's end of the queue is gone.
    std::expected<void, ClientNetworkError> send_spawn();
    std::expected<void, ClientNetworkError> send_return_to_ready_room();
    std::expected<void, ClientNetworkError> send_select_side(std::string side_id);
    std::expected<void, ClientNetworkError> send_select_spawn_field(std::string field_id);
    std::expected<void, ClientNetworkError> send_text_command(std::string text);
    std::expected<void, ClientNetworkError> send_chat_message(zorv_protocol::ChatChannel channel, std::string text);
    std::expected<void, ClientNetworkError> send_control(std::uint32_t input_seq, std::string aircraft_id,
                                                         const zorv_protocol::FlightControlInput& controls,
                                                         std::optional<zorv_protocol::ShotReport> primary_report,
                                                         std::optional<zorv_protocol::ShotReport> secondary_report);

    // The next event without waiting: none when nothing is queued,
    // EventChannelClosed once the network side has gone without more.
    std::expected<std::optional<NetworkEvent>, ClientNetworkError> try_next_event() { return events_.try_receive(); }

    // Queues Shutdown (a failure to queue it is ignored) and waits for the
    // thread, which ends without waiting for the peer; JoinThread when the
    // thread ended by a crash.
    std::expected<void, ClientNetworkError> shutdown() &&;

private:
    ClientRuntime(CommandSender commands, EventReceiver events, std::thread thread,
                  std::shared_ptr<std::atomic<bool>> crashed)
        : commands_(std::move(commands)), events_(std::move(events)), thread_(std::move(thread)),
          crashed_(std::move(crashed)) {}

    CommandSender commands_;
    EventReceiver events_;
    std::optional<std::thread> thread_;
    std::shared_ptr<std::atomic<bool>> crashed_;
};

}  // namespace zorv_client::net
