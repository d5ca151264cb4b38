/*
 * Forwards the frame loop's polls and commands to a client runtime it owns, until that runtime is
 * shut down. Each call first checks the shared optional: while it is filled the runtime's own
 * result passes through unchanged, and afterwards polls and sends fail with a closed-channel
 * error.
 */
#include "zorv_client/shell/network_link.hpp"

namespace zorv_client {
namespace {

class RuntimeLink final : public NetworkLink {
public:
    explicit RuntimeLink(net::ClientRuntime runtime) : runtime_(std::move(runtime)) {}

    std::expected<std::optional<net::NetworkEvent>, net::ClientNetworkError> try_next_event() override {
        // An error, not an empty optional: empty means nothing is queued, while drain() turns an
        // error into a ClientError and stops.
        if (!runtime_) return std::unexpected(net::ClientNetworkError(net::ClientNetworkError::EventChannelClosed{}));
        return runtime_->try_next_event();
    }
    Sent send_spawn() override {
        if (!runtime_) return closed();
        return runtime_->send_spawn();
    }
    Sent send_return_to_ready_room() override {
        if (!runtime_) return closed();
        return runtime_->send_return_to_ready_room();
    }
    Sent send_select_side(std::string side_id) override {
        if (!runtime_) return closed();
        return runtime_->send_select_side(std::move(side_id));
    }
    Sent send_select_spawn_field(std::string field_id) override {
        if (!runtime_) return closed();
        return runtime_->send_select_spawn_field(std::move(field_id));
    }
    Sent send_text_command(std::string text) override {
        if (!runtime_) return closed();
        return runtime_->send_text_command(std::move(text));
    }
    Sent send_chat_message(zorv_protocol::ChatChannel channel, std::string text) override {
        if (!runtime_) return closed();
        return runtime_->send_chat_message(channel, std::move(text));
    }
    Sent send_control(std::uint32_t input_seq, std::string aircraft_id, const zorv_protocol::FlightControlInput& controls,
                      std::optional<zorv_protocol::ShotReport> primary_report,
                      std::optional<zorv_protocol::ShotReport> secondary_report) override {
        if (!runtime_) return closed();
        return runtime_->send_control(input_seq, std::move(aircraft_id), controls, std::move(primary_report),
                                      std::move(secondary_report));
    }
    Sent shutdown() override {
        // A repeated shutdown succeeds and does nothing.
        if (!runtime_) return {};
        Sent result = std::move(*runtime_).shutdown();
        // The move above leaves the optional filled, so only this reset makes later calls take
        // their closed path.
        runtime_.reset();
        return result;
    }

private:
    // Shared by the sends, which must not dereference the empty optional.
    static Sent closed() {
        return std::unexpected(net::ClientNetworkError(net::ClientNetworkError::CommandChannelClosed{}));
    }

    // Empty once shut down.
    std::optional<net::ClientRuntime> runtime_;
};

}  // namespace

// The link takes over the runtime, so resetting the returned pointer, as run_network_step does
// after a fatal event, destroys it without calling shutdown().
std::unique_ptr<NetworkLink> link_to_runtime(net::ClientRuntime runtime) {
    return std::make_unique<RuntimeLink>(std::move(runtime));
}

}  // namespace zorv_client
