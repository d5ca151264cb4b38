// The two message types that cross between the frame loop and the network
// thread: commands go to the network thread, events come back.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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

namespace detail {
struct EventChannelState;
}

// The two downlink lanes: each has a backlog of its own, so that a server
// flooding one lane never holds the frames of the other back.
enum class Lane : std::uint8_t { reliable, update };

// What downlink frames weigh against the event channel's backlog limits:
// how many they are, their lengths on the wire (prefixes included), their
// decoded records with every heap block those own (json::decoded_bytes),
// and the work the frame loop will spend applying them (the weigher the
// channel was made with; 0 where it has none).
struct BacklogWeight {
    std::size_t frames = 0;
    std::size_t wire_bytes = 0;
    std::size_t decoded_bytes = 0;
    std::size_t apply_work = 0;
    friend bool operator==(const BacklogWeight&, const BacklogWeight&) = default;
};

// A frame's part of the backlog of its lane in the event channel it came
// through, counted from the moment the channel queued the frame until this
// share is destroyed. It travels with the frame: the frame loop keeps it
// until it has applied the frame and let it go. Destroying it takes the
// weight off the channel's count under the channel's lock, and does nothing
// once the channel is gone. Move-only; a moved-from or default share holds
// nothing.
class BacklogShare {
public:
    BacklogShare() = default;
    BacklogShare(BacklogShare&& other) noexcept;
    BacklogShare& operator=(BacklogShare&& other) noexcept;
    BacklogShare(const BacklogShare&) = delete;
    BacklogShare& operator=(const BacklogShare&) = delete;
    ~BacklogShare();

    // What the share holds counted; nothing for a moved-from or default one.
    const BacklogWeight& weight() const { return weight_; }
    Lane lane() const { return lane_; }

private:
    friend class EventSender;
    BacklogShare(std::weak_ptr<detail::EventChannelState> channel, Lane lane, BacklogWeight weight)
        : channel_(std::move(channel)), lane_(lane), weight_(weight) {}
    void release() noexcept;

    std::weak_ptr<detail::EventChannelState> channel_;
    Lane lane_ = Lane::update;
    BacklogWeight weight_;
};

// An update frame with the instants at which the network thread had it
// read and decoded, and its share of the channel's backlog. The frame lives
// on the heap so that events stay small.
struct NetworkUpdateEvent {
    std::unique_ptr<zorv_protocol::UpdateDownlinkFrame> frame;
    std::chrono::steady_clock::time_point received_at;
    std::chrono::system_clock::time_point received_system_time;
    BacklogShare backlog{};
};

struct NetworkEvent {
    struct ReliableFrame {
        zorv_protocol::ReliableDownlinkFrame frame;
        BacklogShare backlog{};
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
    // A frame's length on the wire, prefix included, what it holds once
    // decoded (json::decoded_bytes) and the work of applying it, as the lane
    // reader weighed it; 0 for other events. The channel counts them while
    // the frame's share lives.
    std::size_t wire_bytes = 0;
    std::size_t decoded_bytes = 0;
    std::size_t apply_work = 0;
};

}  // namespace zorv_client::net
