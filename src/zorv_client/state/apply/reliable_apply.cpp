// The reliable downlink applied to the session model: sign-in results,
// answers to the client's requests, chat, notices, lifecycle and scores;
// and the lines the client itself pushes into the message feed.

#include "zorv_client/common/escaping.hpp"
#include "zorv_client/common/text_util.hpp"
#include "zorv_client/state/basics/text_join.hpp"
#include "zorv_client/state/bounds/session_bounds.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::state {

namespace {

using Code = zorv_protocol::ServerRejectCode::Kind;

constexpr std::uint8_t kind_byte(MessageFeedKind kind) { return static_cast<std::uint8_t>(kind); }

// Both codes mean the same to the player, who needs a newer client. apply_reject, the sign-in
// refusal and speaks_only_to_the_player share this one test, so a code added here changes all
// three together.
bool update_required(const zorv_protocol::ServerRejectCode& code) {
    return code.kind() == Code::client_update_required || code.kind() == Code::protocol_version_unsupported;
}

// A server's text as a notice or feed line shows it (shown_part).
std::string_view shown(std::string_view text) { return shown_part(text); }

// The player's own chat lines wait under keys "local-chat-pending:..." until
// the server's broadcast of them arrives.
constexpr std::string_view kChatEchoKey = "local-chat-pending";
// Must stay kChatEchoKey followed by a colon. Echoes are pushed under the bare key and looked up
// by this prefix, so changing one without the other would leave the echo standing beside the
// server's broadcast.
constexpr std::string_view kChatEchoPrefix = "local-chat-pending:";

}  // namespace

// ------------------------------------------------------------ feed pushes

void ClientState::push_message_feed_entry(std::string key, std::uint8_t kind, std::uint8_t channel, std::string text) {
    // A quiet state drops the line here, so callers need no test of their own. Those that do test
    // quiet_ first only spare the work of building the text.
    if (quiet_) return;
    feed.push(std::move(key), kind, channel, std::move(text), tick);
}

// The line's kind is the feed class plus 2: class 0 gives kind 2, class 1 gives kind 3. Chat lines
// use their channel's number as the kind instead (apply_chat), so the numeric values of the feed
// classes, the channels and MessageFeedKind depend on one another.
void ClientState::push_server_feed_message(zorv_protocol::FeedMessage message) {
    const auto kind = static_cast<std::uint8_t>(static_cast<std::uint8_t>(message.feed_class) + 2);
    push_message_feed_entry(std::move(message.feed_id), kind, kNonChatChannel, std::move(message.text));
}

// Shows the text twice: as the notice, which the next set_notice replaces, and as a feed line of
// kind warning.
void ClientState::push_local_warning(std::string_view text) {
    set_notice(text);
    push_numbered_feed_line("local-warning", kind_byte(MessageFeedKind::warning), kNonChatChannel, std::string(text));
}

// Pushes the player's line at once, before the server has answered. apply_chat finds it again by
// its ending, ": " and then the text, so the separator here must match the one sought there. The
// name may differ from the one the server broadcasts, since only the ending is compared.
void ClientState::push_local_chat_submission(std::uint8_t channel, std::string_view text) {
    const std::string& name = server_display_name ? *server_display_name : callsign;
    push_numbered_feed_line(kChatEchoKey, channel, channel,
                            cat(name, ": ", text));
}

// Copies the slot counts a spawn rejection reports into the field they belong to, without waiting
// for the next world. The first field with that id is changed and the search ends; with no
// availability, or an id not in the list, the fields stay as they were.
void ClientState::refresh_field_spawn_availability_from_rejection(
    zorv_protocol::WorldFieldList& fields, const zorv_protocol::SpawnRejection& rejection) {
    if (!rejection.availability) return;
    const auto& a = *rejection.availability;
    for (auto& field : fields) {
        if (field.field_id != a.field_id) continue;
        field.spawn_slot_capacity = a.spawn_slot_capacity;
        field.available_spawn_slot_count = a.available_spawn_slot_count;
        field.reserved_spawn_slot_count = a.reserved_spawn_slot_count;
        field.occupied_spawn_slot_count = a.occupied_spawn_slot_count;
        return;
    }
}

// ------------------------------------------------------------ reliable frames

void ClientState::apply_reject(const zorv_protocol::ServerReject& reject) {
    const auto& code = reject.reason;
    // This case and the two after it return early with a fixed text, so a detail or spawn
    // rejection sent along with them is not read.
    if (update_required(code)) {
        set_notice(kUpdateRequiredText);
        push_numbered_feed_line("reject", kind_byte(MessageFeedKind::warning), kNonChatChannel,
                                std::string(kUpdateRequiredText));
        return;
    }
    if (code.kind() == Code::arena_full) {
        // A full arena ends a pending retry, where making_room below sets one.
        spawn_retry_tick.reset();
        set_notice(kArenaFullText);
        push_numbered_feed_line("arena-full", kind_byte(MessageFeedKind::warning), kNonChatChannel,
                                std::string(kArenaFullText));
        return;
    }
    if (code.kind() == Code::making_room) {
        // The retry counts from the current tick and replaces one already pending, so repeated
        // answers of this kind keep moving it later. The feed line is a server line, not a
        // warning, as the spawn is only put off.
        spawn_retry_tick = tick_add(tick, kSpawnRetryTicks);
        set_notice(kMakingRoomText);
        push_numbered_feed_line("making-room", kind_byte(MessageFeedKind::server), kNonChatChannel,
                                std::string(kMakingRoomText));
        return;
    }
    std::string text;
    // A spawn rejection goes before the detail: when a reject carries both, only the code and the
    // field are shown. For code "busy", field "north", 0 free slots and a capacity of 4, the text
    // is "rejected: busy for north (0/4 slots available)".
    if (reject.spawn_rejection) {
        const auto& rejection = *reject.spawn_rejection;
        refresh_field_spawn_availability_from_rejection(world.fields, rejection);
        std::string suffix;
        // The counts come from the rejection itself, so they are shown even when the field is not
        // in the world's list.
        if (rejection.availability) {
            suffix = cat(" (", rejection.availability->available_spawn_slot_count, "/",
                         rejection.availability->spawn_slot_capacity, " slots available)");
        }
        text = cat("rejected: ", shown(code.text()), " for ", shown(rejection.field_id), suffix);
    } else if (reject.detail) {
        // A refused chat line is known only by the word "chat" in the detail, or in the code when
        // there is no detail. The diagnostics line takes the escaped form of the server's text,
        // the notice the shown form.
        if (reject.detail->find("chat") != std::string::npos) {
            diagnostics.error_line(cat("client_chat_event phase=rejected code=", escaped_cut(code.text()),
                                       " detail=", escaped_cut(*reject.detail), "\n"));
        }
        text = cat("rejected: ", shown(*reject.detail));
    } else {
        if (code.contains("chat")) {
            diagnostics.error_line(
                cat("client_chat_event phase=rejected code=", escaped_cut(code.text()), " detail=\n"));
        }
        text = cat("rejected: ", shown(code.text()));
    }
    // The notice is set first because the feed line then takes the string by move.
    set_notice(text);
    push_numbered_feed_line("reject", kind_byte(MessageFeedKind::warning), kNonChatChannel, std::move(text));
}

void ClientState::apply_chat(const zorv_protocol::ServerChatMessage& chat) {
    const bool team = chat.channel == zorv_protocol::ChatChannel::team;
    const auto channel = static_cast<std::uint8_t>(chat.channel);
    // The log gets the length of the chat text, not the text itself.
    diagnostics.error_line(cat("client_chat_event phase=broadcast message_id=", escaped_cut(chat.message_id),
                               " channel=", team ? "team" : "global", " text_bytes=", chat.text.size(), "\n"));
    std::string line = cat(shown(chat.callsign), ": ", shown(chat.text));
    set_notice(line);

    // The broadcast replaces the player's own pending echo of the same text
    // on the same channel (one echo per broadcast; the sender is not compared).
    // A text longer than a feed line holds ends none.
    const std::size_t echo_bytes = chat.text.size() + 2;
    const auto& lines = feed.entries();
    // A text over kMaxShownTextBytes fails this test at once, so the lines are not searched at
    // all.
    for (auto it = lines.begin(); echo_bytes <= kMaxShownTextBytes && it != lines.end(); ++it) {
        // For the text "hi", echo_bytes is 4. The echo "Fox: hi" has 7 bytes, and the two from 7 -
        // 4 = 3 are ": ", so it matches. "Fox: delhi" also ends in "hi", but the two bytes from 10
        // - 4 = 6 are "el", so it stays. The size test must come before substr, or a short line
        // would make the start position wrap below zero.
        if (it->key.starts_with(kChatEchoPrefix) && it->channel != kNonChatChannel && it->channel == channel &&
            it->text.ends_with(chat.text) && it->text.size() >= echo_bytes &&
            std::string_view(it->text).substr(it->text.size() - echo_bytes, 2) == ": ") {
            // The loop is left straight after the erase, so neither the iterator nor the list is
            // read again once the line is gone.
            feed.erase(it);
            break;
        }
    }
    // Keyed by the server's message id, and with the channel's number as its kind, like the echo
    // it replaces.
    push_message_feed_entry(chat.message_id, channel, channel, std::move(line));
}

// Sorts a message by what apply_reliable_frame would change, without applying it. A type not named
// here gives false; that covers the sign-in answer and the lifecycle notice, which set the display
// name, the session id or the player's id. A branch there that starts to write more of the session
// has to be matched here.
bool ClientState::speaks_only_to_the_player(const zorv_protocol::ServerReliableMessage& message) {
    using namespace zorv_protocol;
    return std::visit(
        [](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, ServerAck>) {
                // An assignment sets the spawn and clears the damage shown.
                return !m.spawn_assignment.has_value();
            } else if constexpr (std::is_same_v<T, ServerReject>) {
                // Each of these changes the spawn's retry or the fields'
                // availability (apply_reject).
                if (update_required(m.reason)) return true;
                // The update test above comes first because apply_reject returns on it before it
                // reads a spawn rejection. Such a reject changes no field even when it carries
                // one.
                return m.reason.kind() != Code::arena_full && m.reason.kind() != Code::making_room &&
                       !m.spawn_rejection.has_value();
            } else {
                return std::is_same_v<T, ServerChatMessage> || std::is_same_v<T, ServerNotice> ||
                       std::is_same_v<T, LeaderboardSnapshot> || std::is_same_v<T, ServerAuthenticationReject>;
            }
        },
        message.value);
}

void ClientState::apply_reliable_frame(zorv_protocol::ServerReliableMessage message) {
    using namespace zorv_protocol;
    std::visit(
        [&](auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, ServerAck>) {
                // An assignment returns before the detail is read, so it causes no chat log line,
                // no cue and no second notice.
                if (m.spawn_assignment) {
                    const auto& a = *m.spawn_assignment;
                    spawn_retry_tick.reset();
                    clear_damage_feedback();
                    set_notice(cat("spawn accepted for ", shown(a.aircraft_id), " at ", shown(a.field_id), ":",
                                   shown(a.slot_id)));
                    return;
                }
                if (m.detail.starts_with("chat accepted ")) {
                    diagnostics.error_line(cat("client_chat_event phase=ack detail=", escaped_cut(m.detail), "\n"));
                }
                // The ack has no field for this that is read here; the start of its detail is the
                // only sign of a loaded bomb. The cue depends on the server's exact wording, down
                // to the open parenthesis.
                if (m.detail.starts_with("bomb loaded (")) queue_cue(CombatFeedbackCueKind::BombLoaded);
                set_notice(m.detail);
            } else if constexpr (std::is_same_v<T, ServerReject>) {
                apply_reject(m);
            } else if constexpr (std::is_same_v<T, ServerAuthenticationAck>) {
                // A name of nothing but whitespace counts as none, and the player's own chat lines
                // then fall back to the callsign. Trimming serves only this test: the name kept is
                // cut but not trimmed.
                if (trim_whitespace(m.handle_display).empty()) {
                    server_display_name.reset();
                } else {
                    // Kept cut to kMaxNameBytes, not as received: the client
                    // shows no more of it (it begins the player's own chat
                    // lines, which the feed cuts too).
                    server_display_name = std::string(utf8_prefix(m.handle_display, kMaxNameBytes));
                }
                set_notice(cat("authenticated: ", shown(m.handle_display)));
            } else if constexpr (std::is_same_v<T, ServerAuthenticationReject>) {
                // A refused sign-in is shown as a notice only, with no feed line, unlike the
                // rejects in apply_reject.
                if (update_required(m.code)) set_notice(kUpdateRequiredText);
                else set_notice(cat("authentication rejected: ", shown(m.code.text())));
            } else if constexpr (std::is_same_v<T, ServerChatMessage>) {
                apply_chat(m);
            } else if constexpr (std::is_same_v<T, LeaderboardSnapshot>) {
                // Kept bounded, not whole: no part of the client draws the
                // rows (keep_leaderboard). The notice counts the rows sent.
                const std::size_t rows = m.rows.sent();
                // The rows are moved away here, so their count had to be read before this line.
                keep_leaderboard(leaderboard, std::move(m.rows));
                set_notice(cat("leaderboard updated: ", rows, " rows"));
            } else if constexpr (std::is_same_v<T, ServerNotice>) {
                // The notice reads the detail before the feed line takes it by move; the other
                // order would show an emptied string.
                set_notice(m.detail);
                push_numbered_feed_line("notice", kind_byte(MessageFeedKind::server), kNonChatChannel,
                                        std::move(m.detail));
            } else if constexpr (std::is_same_v<T, SessionLifecycleNotice>) {
                // The session id is kept for whichever state the notice reports. Only the meaning
                // of the detail changes: the player's id when joined, a text to show otherwise.
                keep_session_id(session_id, std::move(m.session_id));
                if (m.state == SessionLifecycleState::joined) {
                    // An id longer than the state keeps is taken as none: no
                    // member with it is kept, so the player stays joining.
                    local_player_id = kept_id(std::move(m.detail));
                } else if (m.detail) {
                    set_notice(*m.detail);
                }
            } else {
                // A replay status changes nothing in the model. The assertion turns a message type
                // without a branch of its own into a compile error, where it would otherwise be
                // dropped silently.
                static_assert(std::is_same_v<T, zorv_protocol::json::Boxed<ReplayCaptureStatus>>);
            }
        },
        message.value);
}

}  // namespace zorv_client::state
