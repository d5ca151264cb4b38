/*
 * Renders decoded client messages as text lines of key=value words. reliable_line() picks the
 * format by the message's type, control_lines() gives a line for the controls and one for each
 * shot report present, and the other two builders cover refused chats and closes. Strings taken
 * from a message go through escaped(), so that a line break inside one cannot split a line in two.
 * The functions share no state and may be called in any order.
 */
#include "message_lines.hpp"

#include <optional>
#include <type_traits>

#include "zorv_client/common/escaping.hpp"

namespace test_game_server {

namespace proto = zorv_protocol;

namespace {

std::string flag(bool value) { return value ? "1" : "0"; }

std::string or_dash(const std::optional<std::string>& value) { return value ? escaped(*value) : "-"; }

// For numbers. An optional string matches both overloads equally well, and the language then
// prefers the one that is not a template, so text goes through escaped() and not to
// std::to_string, which does not take it.
template <class Number>
std::string or_dash(const std::optional<Number>& value) {
    return value ? std::to_string(*value) : "-";
}

std::string channel_word(proto::ChatChannel channel) { return channel == proto::ChatChannel::team ? "team" : "global"; }

std::string credential_word(const proto::ClientAuthenticationCredential& credential) {
    // The index of the variant's active alternative picks the word, so the words must stand in the
    // order in which the variant lists its types. The credential itself is left out of the line:
    // its kind alone is written.
    static constexpr const char* words[] = {"access_token", "register_local_account", "resume_local_account",
                                            "username_password_reserved"};
    return words[credential.value.index()];
}

// seq is the tick of the control command that carried the report, so that the two lines can be
// matched. The origin's three numbers are joined by commas without spaces, which keeps them one
// word.
std::string shot_line(std::uint32_t seq, std::string_view weapon, const proto::ShotReport& report) {
    return "shot_report seq=" + std::to_string(seq) + " weapon=" + std::string(weapon) +
           " shot_id=" + or_dash(report.client_shot_id) + " reference_tick=" + std::to_string(report.reference_tick) +
           " origin=" + std::to_string(report.origin.x) + "," + std::to_string(report.origin.y) + "," +
           std::to_string(report.origin.z) + " pitch_mdeg=" + std::to_string(report.pitch_mdeg) +
           " yaw_mdeg=" + std::to_string(report.yaw_mdeg);
}

}  // namespace

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // The four written by name split the text between ASCII bytes, never
    // within a character: each piece between them is escaped as the
    // client's lines are.
    std::size_t from = 0;
    // from marks the start of the text not yet written. For a, tab, b the loop stops at i = 1,
    // writes the piece "a", then the tab's two-character name, and sets from to 2; the call after
    // the loop writes "b".
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char* name = c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : nullptr;
        if (name == nullptr) continue;
        zorv_client::escape_controls_into(out, text.substr(from, i - from));
        out += name;
        from = i + 1;
    }
    // Writes what follows the last named character, or the whole text when there was none. When
    // the text ends in one, from equals the size and substr gives an empty piece, not an error.
    zorv_client::escape_controls_into(out, text.substr(from));
    return out;
}

std::string reliable_line(const proto::ClientReliableMessage& message) {
    return std::visit(
        [](const auto& m) -> std::string {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, proto::ClientHello>) {
                return "hello callsign=" + escaped(m.callsign);
            } else if constexpr (std::is_same_v<T, proto::ClientAuthentication>) {
                return "authenticate credential=" + credential_word(m.credential) +
                       " client_version=" + escaped(m.client_version) +
                       " protocol_version=" + std::to_string(m.protocol_version);
            } else if constexpr (std::is_same_v<T, proto::SessionJoinRequest>) {
                return "join session=" + escaped(m.session_id) + " side=" + or_dash(m.side_id) +
                       " field=" + or_dash(m.selected_spawn_field_id) + " takeover=" + flag(m.takeover);
            } else if constexpr (std::is_same_v<T, proto::SessionLeaveRequest>) {
                return "leave session=" + escaped(m.session_id) + " reason=" + or_dash(m.reason);
            } else if constexpr (std::is_same_v<T, proto::SelectSideRequest>) {
                return "select_side side=" + escaped(m.side_id);
            } else if constexpr (std::is_same_v<T, proto::SelectSpawnFieldRequest>) {
                return "select_spawn_field field=" + escaped(m.field_id);
            } else if constexpr (std::is_same_v<T, proto::SpawnRequest>) {
                return "spawn aircraft=" + or_dash(m.aircraft_id);
            } else if constexpr (std::is_same_v<T, proto::ReturnToReadyRoomRequest>) {
                return "return_to_ready_room";
            } else if constexpr (std::is_same_v<T, proto::LeaderboardRequest>) {
                return "request_leaderboard limit=" + or_dash(m.limit);
            } else if constexpr (std::is_same_v<T, proto::ClientChatMessage>) {
                return "chat channel=" + channel_word(m.channel) + " text=" + escaped(m.text);
            } else {
                // Reached by whatever type no branch above names: an alternative added to the
                // variant stops the build here until it has a line of its own.
                static_assert(std::is_same_v<T, proto::ClientTextCommand>);
                return std::string("text_command lane=") + (m.lane == proto::TextCommandLane::chat ? "chat" : "command") +
                       " text=" + escaped(m.text);
            }
        },
        message.value);
}

std::string chat_refused_line(std::string_view code, const proto::ClientChatMessage& chat) {
    return "chat_refused code=" + escaped(code) + " channel=" + channel_word(chat.channel) + " text=" + escaped(chat.text);
}

std::vector<std::string> control_lines(const proto::ControlInputCommand& control) {
    const auto& c = control.controls;
    std::vector<std::string> lines{"control seq=" + std::to_string(control.tick) +
                                   " aircraft=" + escaped(control.aircraft_id) + " pitch=" + std::to_string(c.pitch) +
                                   " roll=" + std::to_string(c.roll) + " yaw=" + std::to_string(c.yaw) +
                                   " throttle=" + std::to_string(c.throttle) + " fire_primary=" + flag(c.fire_primary) +
                                   " fire_secondary=" + flag(c.fire_secondary) +
                                   " toggle_ignition=" + flag(c.toggle_ignition)};
    // The controls' line is there even without reports, and primary goes before secondary, so a
    // command yields one to three lines in a fixed order.
    if (control.primary_report) lines.push_back(shot_line(control.tick, "primary", *control.primary_report));
    if (control.secondary_report) lines.push_back(shot_line(control.tick, "secondary", *control.secondary_report));
    return lines;
}

std::string close_line(std::uint64_t code, std::string_view reason) {
    return "close code=" + std::to_string(code) + " reason=" + escaped(reason);
}

}  // namespace test_game_server
