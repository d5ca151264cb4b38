// An in-memory network runtime for the frame-loop tests: events are queued
// by the test, commands are written down as lines, and the command queue can
// be closed to make every send fail.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "zorv_client/shell/network_link.hpp"

namespace zorv_client::testing {

// Reading and sending fail independently, each through its own flag, so a test can close one
// direction while the other goes on working.
class FakeLink final : public NetworkLink {
public:
    std::deque<net::NetworkEvent> events;
    bool event_channel_closed = false;  // after the queued events
    bool command_channel_closed = false;
    std::vector<std::string> commands;
    // Controls are kept whole and apart from `commands`, so their order relative to the other
    // sends is not recorded.
    std::vector<net::PendingControl> controls;
    // Counts events handed out; a poll that finds the queue empty or closed does not add to it.
    std::size_t events_read = 0;

    void push(net::NetworkEvent::Variant event) { events.push_back(net::NetworkEvent{std::move(event)}); }

    // Queued events go out first, in order, even when the channel is marked closed. The closed
    // error appears once the queue is empty, and again on each later poll.
    std::expected<std::optional<net::NetworkEvent>, net::ClientNetworkError> try_next_event() override {
        if (events.empty()) {
            if (event_channel_closed)
                return std::unexpected(net::ClientNetworkError(net::ClientNetworkError::EventChannelClosed{}));
            return std::nullopt;
        }
        net::NetworkEvent event = std::move(events.front());
        events.pop_front();
        ++events_read;
        return event;
    }
    Sent send_spawn() override { return record("spawn"); }
    Sent send_return_to_ready_room() override { return record("return_to_ready_room"); }
    Sent send_select_side(std::string side_id) override { return record("select_side " + side_id); }
    Sent send_select_spawn_field(std::string field_id) override { return record("select_field " + field_id); }
    Sent send_text_command(std::string text) override { return record("text " + text); }
    // Any channel other than team is written as global.
    Sent send_chat_message(zorv_protocol::ChatChannel channel, std::string text) override {
        return record(std::string(channel == zorv_protocol::ChatChannel::team ? "chat team " : "chat global ") + text);
    }
    Sent send_control(std::uint32_t input_seq, std::string aircraft_id, const zorv_protocol::FlightControlInput& c,
                      std::optional<zorv_protocol::ShotReport> primary,
                      std::optional<zorv_protocol::ShotReport> secondary) override {
        // This send does not go through record(), so it needs its own check of the closed queue.
        if (command_channel_closed) return closed();
        controls.push_back({input_seq, std::move(aircraft_id), c, std::move(primary), std::move(secondary)});
        return {};
    }
    Sent shutdown() override { return record("shutdown"); }

private:
    static Sent closed() {
        return std::unexpected(net::ClientNetworkError(net::ClientNetworkError::CommandChannelClosed{}));
    }
    // The check comes before the write, so a refused send leaves no line and `commands` holds
    // accepted sends only.
    Sent record(std::string line) {
        if (command_channel_closed) return closed();
        commands.push_back(std::move(line));
        return {};
    }
};

}  // namespace zorv_client::testing
