// The messages the client sends: requests on the reliable uplink and the
// per-tick controls on the input uplink. Both frames wrap their message in a
// versioned envelope; the client only ever writes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "zorv_protocol/chat_channel.hpp"
#include "zorv_json/codec.hpp"
#include "zorv_json/describe.hpp"
#include "zorv_protocol/lanes.hpp"
#include "zorv_protocol/vectors.hpp"

namespace zorv_protocol {

// ------------------------------------------------------------- sign-in

struct ReservedUsernamePasswordShape {
    // Each key is present or absent on its own: a username without a password is written as the
    // username alone, and with both unset the record has no keys. Code that needs the pair has to
    // check both members.
    std::optional<std::string> username{};
    std::optional<std::string> password{};
    friend bool operator==(const ReservedUsernamePasswordShape&, const ReservedUsernamePasswordShape&) = default;
};
// The unnamed parameter is never used; its type alone selects the describe overload for a record.
// A member that is not listed as a field still takes part in operator== but does not appear in the
// JSON, so a new member needs a line here too.
constexpr auto describe(json::Type<ReservedUsernamePasswordShape>) {
    return json::record(
        "ReservedUsernamePasswordShape",
        json::field("username", &ReservedUsernamePasswordShape::username, json::omitted_when_none),
        json::field("password", &ReservedUsernamePasswordShape::password, json::omitted_when_none));
}

// What the client signs in with, tagged inside by "kind". The network
// session only ever builds the access-token form.
struct ClientAuthenticationCredential {
    // The variant below default-constructs this form. A credential that was never filled in is
    // therefore an access-token form with an empty string, and is written under that kind.
    struct AccessToken {
        // No member initialiser here: the variant below needs its first
        // alternative default-constructible before this class is complete.
        std::string access_token;
        friend bool operator==(const AccessToken&, const AccessToken&) = default;
    };
    // std::variant default-constructs only its first alternative, so member initialisers can stay
    // on this form and the two after it. Moved to the front of Variant, this type would meet the
    // limit described in AccessToken.
    struct RegisterLocalAccount {
        std::string desired_callsign{};
        // Three cases stay apart: unset drops the key, set with both inner members unset writes
        // the key with an empty record, and set with values writes those values.
        std::optional<ReservedUsernamePasswordShape> username_password{};
        friend bool operator==(const RegisterLocalAccount&, const RegisterLocalAccount&) = default;
    };
    struct ResumeLocalAccount {
        std::uint64_t account_id = 0;
        std::string resume_token{};
        friend bool operator==(const ResumeLocalAccount&, const ResumeLocalAccount&) = default;
    };
    struct UsernamePasswordReserved {
        std::optional<std::string> username{};
        std::optional<std::string> password{};
        friend bool operator==(const UsernamePasswordReserved&, const UsernamePasswordReserved&) = default;
    };
    using Variant = std::variant<AccessToken, RegisterLocalAccount, ResumeLocalAccount, UsernamePasswordReserved>;

    Variant value{};
    // Variant equality looks at which form is held before it looks at the members. A username and
    // password held as UsernamePasswordReserved never equal the same strings nested in a
    // RegisterLocalAccount.
    friend bool operator==(const ClientAuthenticationCredential&, const ClientAuthenticationCredential&) = default;
};
constexpr auto describe(json::Type<ClientAuthenticationCredential::AccessToken>) {
    using C = ClientAuthenticationCredential::AccessToken;
    return json::struct_variant("ClientAuthenticationCredential::AccessToken",
                                json::field("access_token", &C::access_token));
}
// The two flags on username_password work as a pair: omitted_when_none drops the key on writing,
// and defaulted lets a reader accept the text without it. With the first alone, the written text
// would depend on a key the reader still expects.
constexpr auto describe(json::Type<ClientAuthenticationCredential::RegisterLocalAccount>) {
    using C = ClientAuthenticationCredential::RegisterLocalAccount;
    return json::struct_variant(
        "ClientAuthenticationCredential::RegisterLocalAccount", json::field("desired_callsign", &C::desired_callsign),
        json::field("username_password", &C::username_password, json::defaulted, json::omitted_when_none));
}
constexpr auto describe(json::Type<ClientAuthenticationCredential::ResumeLocalAccount>) {
    using C = ClientAuthenticationCredential::ResumeLocalAccount;
    return json::struct_variant("ClientAuthenticationCredential::ResumeLocalAccount",
                                json::field("account_id", &C::account_id),
                                json::field("resume_token", &C::resume_token));
}
constexpr auto describe(json::Type<ClientAuthenticationCredential::UsernamePasswordReserved>) {
    using C = ClientAuthenticationCredential::UsernamePasswordReserved;
    return json::struct_variant("ClientAuthenticationCredential::UsernamePasswordReserved",
                                json::field("username", &C::username, json::defaulted, json::omitted_when_none),
                                json::field("password", &C::password, json::defaulted, json::omitted_when_none));
}
// The "kind" key shares one object with the keys of the chosen form, so a form must not have a
// field of its own called "kind". For the first form "access_token" appears twice: as the value of
// "kind" and as the key that holds the token.
constexpr auto describe(json::Type<ClientAuthenticationCredential>) {
    using C = ClientAuthenticationCredential;
    return json::kind_tagged("ClientAuthenticationCredential", &C::value,
                             json::word<C::AccessToken>("access_token"),
                             json::word<C::RegisterLocalAccount>("register_local_account"),
                             json::word<C::ResumeLocalAccount>("resume_local_account"),
                             json::word<C::UsernamePasswordReserved>("username_password_reserved"));
}

struct ClientHello {
    std::string callsign{};
    friend bool operator==(const ClientHello&, const ClientHello&) = default;
};
constexpr auto describe(json::Type<ClientHello>) {
    return json::record("ClientHello", json::field("callsign", &ClientHello::callsign));
}

struct ClientAuthentication {
    ClientAuthenticationCredential credential{};
    // The namespace prefix is needed: inside the class the bare name means this very member, and
    // the string would be initialised from itself. The same holds for protocol_version below. A
    // default-built request carries the two constants until a caller overwrites them.
    std::string client_version{zorv_protocol::client_version};
    std::uint16_t protocol_version = zorv_protocol::protocol_version;
    std::optional<std::string> requested_session_id{};
    friend bool operator==(const ClientAuthentication&, const ClientAuthentication&) = default;
};
// Both version keys are written whatever they hold; only the requested session can be missing from
// the text. The credential sits under its own key, which keeps its "kind" apart from the keys of
// this record.
constexpr auto describe(json::Type<ClientAuthentication>) {
    return json::record("ClientAuthentication", json::field("credential", &ClientAuthentication::credential),
                        json::field("client_version", &ClientAuthentication::client_version),
                        json::field("protocol_version", &ClientAuthentication::protocol_version),
                        json::field("requested_session_id", &ClientAuthentication::requested_session_id,
                                    json::defaulted, json::omitted_when_none));
}

// ------------------------------------------------------ session requests

struct SessionJoinRequest {
    std::string session_id{};
    std::optional<std::string> side_id{};
    std::optional<std::string> selected_spawn_field_id{};
    bool takeover = false;
    friend bool operator==(const SessionJoinRequest&, const SessionJoinRequest&) = default;
};
// A join with session_id "s1" and nothing else set is written with that one key; setting takeover
// to true adds the takeover key. Because takeover is defaulted, its absence reads back as false
// and the round trip gives an equal record.
constexpr auto describe(json::Type<SessionJoinRequest>) {
    return json::record(
        "SessionJoinRequest", json::field("session_id", &SessionJoinRequest::session_id),
        json::field("side_id", &SessionJoinRequest::side_id, json::defaulted, json::omitted_when_none),
        json::field("selected_spawn_field_id", &SessionJoinRequest::selected_spawn_field_id, json::defaulted,
                    json::omitted_when_none),
        json::field("takeover", &SessionJoinRequest::takeover, json::defaulted, json::omitted_when_false));
}

struct SessionLeaveRequest {
    std::string session_id{};
    std::optional<std::string> reason{};
    friend bool operator==(const SessionLeaveRequest&, const SessionLeaveRequest&) = default;
};
// An unset reason keeps its key and is written as null, unlike the optional members of the join
// request. Changing the flag to omitted_when_none would change the text of each leave that has no
// reason.
constexpr auto describe(json::Type<SessionLeaveRequest>) {
    return json::record("SessionLeaveRequest", json::field("session_id", &SessionLeaveRequest::session_id),
                        json::field("reason", &SessionLeaveRequest::reason, json::null_when_none));
}

// The side is a plain string here, while the join request holds it as an optional, so this request
// has no unset state and its key is written each time. SelectSpawnFieldRequest works the same way,
// but under "field_id" and not the join request's "selected_spawn_field_id".
struct SelectSideRequest {
    std::string side_id{};
    friend bool operator==(const SelectSideRequest&, const SelectSideRequest&) = default;
};
constexpr auto describe(json::Type<SelectSideRequest>) {
    return json::record("SelectSideRequest", json::field("side_id", &SelectSideRequest::side_id));
}

struct SelectSpawnFieldRequest {
    std::string field_id{};
    friend bool operator==(const SelectSpawnFieldRequest&, const SelectSpawnFieldRequest&) = default;
};
constexpr auto describe(json::Type<SelectSpawnFieldRequest>) {
    return json::record("SelectSpawnFieldRequest", json::field("field_id", &SelectSpawnFieldRequest::field_id));
}

// Without an aircraft id the server assigns the spawn.
struct SpawnRequest {
    // Unset leaves the record with no keys at all. A null is not written in its place.
    std::optional<std::string> aircraft_id{};
    friend bool operator==(const SpawnRequest&, const SpawnRequest&) = default;
};
constexpr auto describe(json::Type<SpawnRequest>) {
    return json::record("SpawnRequest",
                        json::field("aircraft_id", &SpawnRequest::aircraft_id, json::defaulted, json::omitted_when_none));
}

// With no members, two requests of this type always compare equal; the message is its tag. There
// is no member pointer to deduce the record type from, which is why describe names the type as a
// template argument of empty_record.
struct ReturnToReadyRoomRequest {
    friend bool operator==(const ReturnToReadyRoomRequest&, const ReturnToReadyRoomRequest&) = default;
};
constexpr auto describe(json::Type<ReturnToReadyRoomRequest>) {
    return json::empty_record<ReturnToReadyRoomRequest>("ReturnToReadyRoomRequest");
}

struct LeaderboardRequest {
    // A limit of 0 is a set value and is written as 0; only an unset limit drops the key. The type
    // ends at 65,535, so clamp a larger count before storing it: 65,537 converted to this type
    // becomes 1.
    std::optional<std::uint16_t> limit{};
    friend bool operator==(const LeaderboardRequest&, const LeaderboardRequest&) = default;
};
constexpr auto describe(json::Type<LeaderboardRequest>) {
    return json::record("LeaderboardRequest",
                        json::field("limit", &LeaderboardRequest::limit, json::defaulted, json::omitted_when_none));
}

struct ClientChatMessage {
    // A message whose channel is not set goes out on the global channel, and the key is written
    // even then.
    ChatChannel channel = ChatChannel::global;
    std::string text{};
    friend bool operator==(const ClientChatMessage&, const ClientChatMessage&) = default;
};
constexpr auto describe(json::Type<ClientChatMessage>) {
    return json::record("ClientChatMessage", json::field("channel", &ClientChatMessage::channel),
                        json::field("text", &ClientChatMessage::text));
}

// How the server is to treat a typed line.
enum class TextCommandLane : std::uint8_t { chat, command };
// The JSON carries these words and not the numbers, so the enumerators can be reordered without
// changing the text. A new lane needs a word here as well as an enumerator.
constexpr auto describe(json::Type<TextCommandLane>) {
    return json::words("TextCommandLane", json::word<TextCommandLane::chat>("chat"),
                       json::word<TextCommandLane::command>("command"));
}

struct ClientTextCommand {
    // The default is the command lane, so a line meant as chat has to set it. A line in the chat
    // lane is still a different message from ClientChatMessage: it is tagged "text_command" and
    // has a lane, while the other is tagged "chat" and has a channel.
    TextCommandLane lane = TextCommandLane::command;
    std::string text{};
    friend bool operator==(const ClientTextCommand&, const ClientTextCommand&) = default;
};
constexpr auto describe(json::Type<ClientTextCommand>) {
    return json::record("ClientTextCommand", json::field("lane", &ClientTextCommand::lane),
                        json::field("text", &ClientTextCommand::text));
}

// One request on the reliable uplink; every alternative carries a payload.
struct ClientReliableMessage {
    using Variant = std::variant<ClientHello, ClientAuthentication, SessionJoinRequest, SessionLeaveRequest,
                                 SelectSideRequest, SelectSpawnFieldRequest, SpawnRequest, ReturnToReadyRoomRequest,
                                 LeaderboardRequest, ClientChatMessage, ClientTextCommand>;
    // A value-initialised message holds ClientHello, the first alternative, with an empty
    // callsign. Reordering Variant changes that default but not the text, because each word is
    // bound to a type and not to a position.
    Variant value{};
    friend bool operator==(const ClientReliableMessage&, const ClientReliableMessage&) = default;
};
// A new request needs both an entry in Variant and a word here. The words cannot be derived from
// the type names: LeaderboardRequest, for one, is written as "request_leaderboard".
constexpr auto describe(json::Type<ClientReliableMessage>) {
    return json::tagged_union("ClientReliableMessage", &ClientReliableMessage::value, json::word<ClientHello>("hello"),
                              json::word<ClientAuthentication>("authenticate"),
                              json::word<SessionJoinRequest>("join_session"),
                              json::word<SessionLeaveRequest>("leave_session"),
                              json::word<SelectSideRequest>("select_side"),
                              json::word<SelectSpawnFieldRequest>("select_spawn_field"),
                              json::word<SpawnRequest>("spawn"),
                              json::word<ReturnToReadyRoomRequest>("return_to_ready_room"),
                              json::word<LeaderboardRequest>("request_leaderboard"),
                              json::word<ClientChatMessage>("chat"), json::word<ClientTextCommand>("text_command"));
}

// --------------------------------------------------------- tick controls

// Stick positions, throttle and triggers of one control.
struct FlightControlInput {
    // The axes run from -32,768 to 32,767 and the throttle from 0 to 255 by their types alone;
    // nothing in this record scales or clamps. Clamp a wider value before storing it, and take
    // care when inverting an axis: the negative of -32,768 does not fit.
    std::int16_t pitch = 0;
    std::int16_t roll = 0;
    std::int16_t yaw = 0;
    std::uint8_t throttle = 0;
    bool fire_primary = false;
    bool fire_secondary = false;
    bool toggle_ignition = false;
    friend bool operator==(const FlightControlInput&, const FlightControlInput&) = default;
};
// Both fire flags are written even when false, while toggle_ignition appears only when true. A
// missing key therefore stands for false with the ignition flag only.
constexpr auto describe(json::Type<FlightControlInput>) {
    return json::record("FlightControlInput", json::field("pitch", &FlightControlInput::pitch),
                        json::field("roll", &FlightControlInput::roll), json::field("yaw", &FlightControlInput::yaw),
                        json::field("throttle", &FlightControlInput::throttle),
                        json::field("fire_primary", &FlightControlInput::fire_primary),
                        json::field("fire_secondary", &FlightControlInput::fire_secondary),
                        json::field("toggle_ignition", &FlightControlInput::toggle_ignition, json::defaulted,
                                    json::omitted_when_false));
}

// Where a shot or a bomb release starts (millimetres) and where it points
// (millidegrees).
struct ShotReport {
    std::uint32_t reference_tick = 0;
    // In these units an x of 1,500 is 1.5 metres and a pitch_mdeg of 2,500 is 2.5 degrees. A
    // coordinate reaches about 2,147 kilometres either way, so do sums and products of coordinates
    // in a wider type.
    FixedVec3 origin{};
    std::int32_t pitch_mdeg = 0;
    std::int32_t yaw_mdeg = 0;
    // An id of 0 counts as set and is written; only an unset id leaves the key out.
    std::optional<std::uint32_t> client_shot_id{};
    friend bool operator==(const ShotReport&, const ShotReport&) = default;
};
constexpr auto describe(json::Type<ShotReport>) {
    return json::record("ShotReport", json::field("reference_tick", &ShotReport::reference_tick),
                        json::field("origin", &ShotReport::origin), json::field("pitch_mdeg", &ShotReport::pitch_mdeg),
                        json::field("yaw_mdeg", &ShotReport::yaw_mdeg),
                        json::field("client_shot_id", &ShotReport::client_shot_id, json::defaulted,
                                    json::omitted_when_none));
}

// The controls of one tick; `tick` is the input sequence number.
struct ControlInputCommand {
    std::uint32_t tick = 0;
    std::string aircraft_id{};
    FlightControlInput controls{};
    // The reports are independent of the triggers: setting fire_primary in controls does not fill
    // primary_report, so the code that builds the command sets each itself. One command can carry
    // both reports, each with its own reference tick.
    std::optional<ShotReport> primary_report{};
    std::optional<ShotReport> secondary_report{};
    friend bool operator==(const ControlInputCommand&, const ControlInputCommand&) = default;
};
constexpr auto describe(json::Type<ControlInputCommand>) {
    return json::record("ControlInputCommand", json::field("tick", &ControlInputCommand::tick),
                        json::field("aircraft_id", &ControlInputCommand::aircraft_id),
                        json::field("controls", &ControlInputCommand::controls),
                        json::field("primary_report", &ControlInputCommand::primary_report, json::defaulted,
                                    json::omitted_when_none),
                        json::field("secondary_report", &ControlInputCommand::secondary_report, json::defaulted,
                                    json::omitted_when_none));
}

// With a single alternative, a value-initialised command is a control input for tick 0. The
// "control_input" tag is written all the same, so a second kind can be added without changing the
// text of this one.
struct ClientTickCommand {
    using Variant = std::variant<ControlInputCommand>;
    Variant value{};
    friend bool operator==(const ClientTickCommand&, const ClientTickCommand&) = default;
};
constexpr auto describe(json::Type<ClientTickCommand>) {
    return json::tagged_union("ClientTickCommand", &ClientTickCommand::value,
                              json::word<ControlInputCommand>("control_input"));
}

// ---------------------------------------------------------------- frames

struct ReliableUplinkFrame {
    using Variant = std::variant<ProtocolEnvelope<ClientReliableMessage>>;
    // A request is wrapped three times: in ClientReliableMessage, then in the envelope, then in
    // this frame. The text therefore carries two tags, the outer "envelope" and an inner one such
    // as "hello".
    Variant value{};
    friend bool operator==(const ReliableUplinkFrame&, const ReliableUplinkFrame&) = default;
};
constexpr auto describe(json::Type<ReliableUplinkFrame>) {
    return json::tagged_union("ReliableUplinkFrame", &ReliableUplinkFrame::value,
                              json::word<ProtocolEnvelope<ClientReliableMessage>>("envelope"));
}

// The outer tag is "envelope" here too, so it does not tell this frame from a ReliableUplinkFrame.
// A reader has to know which uplink the text came from and choose the type by that.
struct InputUplinkFrame {
    using Variant = std::variant<ProtocolEnvelope<ClientTickCommand>>;
    Variant value{};
    friend bool operator==(const InputUplinkFrame&, const InputUplinkFrame&) = default;
};
constexpr auto describe(json::Type<InputUplinkFrame>) {
    return json::tagged_union("InputUplinkFrame", &InputUplinkFrame::value,
                              json::word<ProtocolEnvelope<ClientTickCommand>>("envelope"));
}

}  // namespace zorv_protocol

// Read and written in many places: compiled once, in uplink_json.cpp.
ZORV_JSON_EXTERN(zorv_protocol::ClientReliableMessage)
ZORV_JSON_EXTERN(zorv_protocol::ReliableUplinkFrame)
ZORV_JSON_EXTERN(zorv_protocol::InputUplinkFrame)
