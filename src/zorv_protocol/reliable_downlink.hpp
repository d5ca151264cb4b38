// The frames of the reliable downlink: one server message in a versioned
// envelope. The envelope's version is kept as read and compared with nothing.
#pragma once

#include <variant>

#include "zorv_json/boxed.hpp"
#include "zorv_json/codec.hpp"
#include "zorv_json/describe.hpp"
#include "zorv_protocol/lanes.hpp"
#include "zorv_protocol/leaderboard.hpp"
#include "zorv_protocol/replay_capture_status.hpp"
#include "zorv_protocol/server_answers.hpp"
#include "zorv_protocol/session_notices.hpp"

namespace zorv_protocol {

// The replay status is by far the largest payload; it is boxed so that it
// does not size every other message.
struct ServerReliableMessage {
    using Variant = std::variant<ServerAck, ServerReject, ServerAuthenticationAck, ServerAuthenticationReject,
                                 ServerChatMessage, LeaderboardSnapshot, ServerNotice, SessionLifecycleNotice,
                                 json::Boxed<ReplayCaptureStatus>>;
    Variant value;
    friend bool operator==(const ServerReliableMessage&, const ServerReliableMessage&) = default;
};
constexpr auto describe(json::Type<ServerReliableMessage>) {
    return json::tagged_union("ServerReliableMessage", &ServerReliableMessage::value, json::word<ServerAck>("ack"),
                              json::word<ServerReject>("reject"), json::word<ServerAuthenticationAck>("auth_ack"),
                              json::word<ServerAuthenticationReject>("auth_reject"),
                              json::word<ServerChatMessage>("chat"),
                              json::word<LeaderboardSnapshot>("leaderboard_snapshot"),
                              json::word<ServerNotice>("notice"),
                              json::word<SessionLifecycleNotice>("session_lifecycle"),
                              json::word<json::Boxed<ReplayCaptureStatus>>("replay_status"));
}

struct ReliableDownlinkFrame {
    using Variant = std::variant<ProtocolEnvelope<ServerReliableMessage>>;
    Variant value;
    friend bool operator==(const ReliableDownlinkFrame&, const ReliableDownlinkFrame&) = default;
};
constexpr auto describe(json::Type<ReliableDownlinkFrame>) {
    return json::tagged_union("ReliableDownlinkFrame", &ReliableDownlinkFrame::value,
                              json::word<ProtocolEnvelope<ServerReliableMessage>>("envelope"));
}

}  // namespace zorv_protocol

// Read and written in many places: compiled once, in reliable_downlink_json.cpp.
ZORV_JSON_EXTERN(zorv_protocol::ServerReliableMessage)
ZORV_JSON_EXTERN(zorv_protocol::ReliableDownlinkFrame)
