// The two message types that cross between the frame loop and the network
// thread: commands go to the network thread, events come back.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "zorv_protocol/chat_channel.hpp"
#include "zorv_protocol/reliable_downlink.hpp"
#include "zorv_protocol/update_frames.hpp"
#include "zorv_protocol/uplink.hpp"

namespace zorv_client::net {

// One control sample as the frame loop hands it over; the network thread
// merges samples between two uplink ticks.
struct PendingControl {
    std::uint32_t input_seq = 0;
    std::string aircraft_id;
    zorv_protocol::FlightControlInput controls;
    std::optional<zorv_protocol::ShotReport> primary_report;
    std::optional<zorv_protocol::ShotReport> secondary_report;
    friend bool operator==(const PendingControl&, const PendingControl&) = default;
};

struct NetworkCommand {
    struct Spawn {};
    struct ReturnToReadyRoom {};
    struct SelectSide {
        std::string side_id;
    };
    struct SelectSpawnField {
        std::string field_id;
    };
    struct Control {
        PendingControl control;
    };
    struct TextCommand {
        std::string text;
    };
    struct ChatMessage {
        std::string text;
        zorv_protocol::ChatChannel channel = zorv_protocol::ChatChannel::global;
    };
    struct Shutdown {};
    using Variant =
        std::variant<Spawn, ReturnToReadyRoom, SelectSide, SelectSpawnField, Control, TextCommand, ChatMessage, Shutdown>;

    Variant value;
};

// An update frame with the instants at which the network thread had it
// read and decoded. The frame lives on the heap so that events stay small.
struct NetworkUpdateEvent {
    std::unique_ptr<zorv_protocol::UpdateDownlinkFrame> frame;
    std::chrono::steady_clock::time_point received_at;
    std::chrono::system_clock::time_point received_system_time;
};

struct NetworkEvent {
    struct ReliableFrame {
        zorv_protocol::ReliableDownlinkFrame frame;
    };
    struct Update {
        NetworkUpdateEvent update;
    };
    // The control frame just written on the input uplink.
    struct ControlSent {
        std::string aircraft_id;
        std::uint32_t input_seq = 0;
        zorv_protocol::FlightControlInput controls;
    };
    // The message of the error that ended a reader or the whole session.
    struct Fatal {
        std::string message;
    };
    using Variant = std::variant<ReliableFrame, Update, ControlSent, Fatal>;

    Variant value;
    // A frame's length on the wire, prefix included; 0 for other events.
    std::size_t wire_bytes = 0;
};

}  // namespace zorv_client::net
