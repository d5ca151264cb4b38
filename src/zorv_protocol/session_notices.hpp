// Chat lines, notices and session lifecycle changes from the server.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zorv_protocol/chat_channel.hpp"
#include "zorv_json/describe.hpp"

namespace zorv_protocol {

struct ServerChatMessage {
    std::string message_id;
    std::string session_id;
    std::uint64_t account_id = 0;
    std::string callsign;
    // Also the channel of a message that came without the key, since the field is defaulted.
    ChatChannel channel = ChatChannel::global;
    std::optional<std::string> audience_side_id;  // none: addressed to everyone
    std::string text;
    std::string created_at;
    friend bool operator==(const ServerChatMessage&, const ServerChatMessage&) = default;
};
constexpr auto describe(json::Type<ServerChatMessage>) {
    using M = ServerChatMessage;
    // `text` and `created_at` are required and follow two defaulted fields, so the array form
    // can't end before them and needs entries for the channel and the side as well.
    return json::record("ServerChatMessage", json::field("message_id", &M::message_id),
                        json::field("session_id", &M::session_id), json::field("account_id", &M::account_id),
                        json::field("callsign", &M::callsign), json::field("channel", &M::channel, json::defaulted),
                        json::field("audience_side_id", &M::audience_side_id, json::defaulted),
                        json::field("text", &M::text), json::field("created_at", &M::created_at));
}

struct ServerNotice {
    std::string detail;
    friend bool operator==(const ServerNotice&, const ServerNotice&) = default;
};
constexpr auto describe(json::Type<ServerNotice>) {
    return json::record("ServerNotice", json::field("detail", &ServerNotice::detail));
}

// log_name uses these values, 0 to 4, as indices, so a state added or moved here must be placed
// alike in its names.
enum class SessionLifecycleState : std::uint8_t { created, joined, left, closed, resumed };
constexpr auto describe(json::Type<SessionLifecycleState>) {
    return json::words("SessionLifecycleState", json::word<SessionLifecycleState::created>("created"),
                       json::word<SessionLifecycleState::joined>("joined"),
                       json::word<SessionLifecycleState::left>("left"),
                       json::word<SessionLifecycleState::closed>("closed"),
                       json::word<SessionLifecycleState::resumed>("resumed"));
}

// The name that log lines print for a state; never read back.
constexpr std::string_view log_name(SessionLifecycleState state) {
    // Must follow the enum's order: `left` is 2 and gives "Left". The size is fixed at 5 and has
    // to grow with the enum.
    constexpr std::array<std::string_view, 5> names = {"Created", "Joined", "Left", "Closed", "Resumed"};
    return names[static_cast<std::size_t>(state)];
}

// With "joined", `detail` is the player id under which the client is a
// member of the session; with any other state a text for the player.
struct SessionLifecycleNotice {
    std::string session_id;
    // The key is required, so `created` is only the starting value of a notice built in code.
    SessionLifecycleState state = SessionLifecycleState::created;
    // Optional even with "joined", so test it before taking it as the player id.
    std::optional<std::string> detail;
    friend bool operator==(const SessionLifecycleNotice&, const SessionLifecycleNotice&) = default;
};
constexpr auto describe(json::Type<SessionLifecycleNotice>) {
    // `detail` is optional but not defaulted: the array form must hold all three entries, with
    // null for no detail.
    return json::record("SessionLifecycleNotice", json::field("session_id", &SessionLifecycleNotice::session_id),
                        json::field("state", &SessionLifecycleNotice::state),
                        json::field("detail", &SessionLifecycleNotice::detail));
}

}  // namespace zorv_protocol
