/*
 * Drains the one-shot requests of the input state and carries each out as a send on the network
 * link, a change of the view, autopilot or chat feed, or a notice. run_player_actions calls the
 * helpers one after another, and a flag is cleared in the moment it is read, so a request that
 * comes to nothing is dropped and not tried again in the next pass. "Requested" and "sent" notices
 * are set after the link has accepted the command. The first failed send returns at once, which
 * leaves the later requests of that pass still set.
 */
#include "zorv_client/shell/player_actions.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "zorv_client/shell/spawn_selection.hpp"

namespace zorv_client {
namespace {

using Result = std::expected<void, ClientError>;

// Turns the link's error into a ClientError of the network kind, so that each caller can send and
// return early in one condition.
Result sent(NetworkLink::Sent outcome) {
    if (!outcome) return std::unexpected(ClientError(ClientError::Network{std::move(outcome.error())}));
    return {};
}

// Reading and clearing are one step: a second call on the same flag gives false until input sets
// it again.
bool take(bool& flag) { return std::exchange(flag, false); }

bool usable(const zorv_protocol::AircraftSnapshot& aircraft) {
    return !aircraft.status.fatal && !aircraft.status.crashed;
}

// Merges two triggers, the player's request and a retry whose tick has come, into at most one
// spawn command per pass.
Result spawn(state::ClientState& state, input::InputState& input, NetworkLink* link) {
    bool retry_due = false;
    if (state.spawn_retry_tick && state.tick >= *state.spawn_retry_tick) {
        // The next retry is armed before anything is sent, so a full interval passes even when
        // this pass sends nothing. The sum is made in 64 bits and held at the 32-bit maximum;
        // wrapped round, it would be a tick long past and a retry would be due in each pass.
        state.spawn_retry_tick = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(std::uint64_t{state.tick} + state::kSpawnRetryTicks,
                                    std::numeric_limits<std::uint32_t>::max()));
        retry_due = true;
    }
    const char* retrying = "Making room... retrying spawn";
    // The player's request is looked at first and covers a retry due in the same pass: one command
    // goes out, with the retry's wording as the notice.
    if (take(input.spawn_requested)) {
        // Only the player's own request is checked against a full field. A retry due in this pass
        // is skipped with it and waits for the tick armed above.
        if (selected_spawn_field_is_full(state)) {
            const auto* field = selected_or_default_field(state);
            state.set_notice(field ? "field " + field->field_id + " full" : std::string("field full"));
            return {};
        }
        if (!link) return {};
        if (auto r = sent(link->send_spawn()); !r) return r;
        state.set_notice(retry_due ? retrying : "spawn requested");
    } else if (retry_due && link) {
        // A retry goes out without the full-field check, since its purpose is to ask again until
        // there is room.
        if (auto r = sent(link->send_spawn()); !r) return r;
        state.set_notice(retrying);
    }
    return {};
}

// Handles sides before fields, and previous before next within each. If both directions are
// requested in one pass, both are sent in that order and the later notice is set last.
Result select_sides_and_fields(state::ClientState& state, input::InputState& input, NetworkLink* link) {
    for (int direction : {-1, 1}) {
        // A reference, so that take clears the flag in the input state and not a copy of it.
        bool& requested = direction < 0 ? input.previous_side_requested : input.next_side_requested;
        if (!take(requested)) continue;
        // The flag is already cleared here, so without a neighbouring side or a link the request
        // ends silently.
        if (auto side = adjacent_side_id(state, direction); side && link) {
            if (auto r = sent(link->send_select_side(*side)); !r) return r;
            state.set_notice("select side " + *side);
        }
    }
    for (int direction : {-1, 1}) {
        bool& requested = direction < 0 ? input.previous_field_requested : input.next_field_requested;
        if (!take(requested)) continue;
        if (auto field = adjacent_spawn_field_id(state, direction); field && link) {
            if (auto r = sent(link->send_select_spawn_field(*field)); !r) return r;
            state.set_notice("select field " + *field);
        }
    }
    return {};
}

// Refuses locally, with a notice, what needs no question to the server; the command goes out only
// for a usable aircraft with fewer than 4 bombs. With 3 remaining it is sent, with 4 the loadout
// counts as full. Without a link the last case does nothing.
Result load_bomb(state::ClientState& state, NetworkLink* link) {
    const auto* aircraft = state.my_aircraft();
    if (aircraft == nullptr) {
        state.set_notice("spawn required before load_bomb");
    } else if (!usable(*aircraft)) {
        state.set_notice("usable aircraft required before load_bomb");
    } else if (aircraft->bombs_remaining >= 4) {
        state.set_notice("bomb loadout full");
    } else if (link) {
        if (auto r = sent(link->send_text_command("load_bomb")); !r) return r;
        state.set_notice("load bomb requested");
    }
    return {};
}

// Makes the same aircraft checks as load_bomb, in the same order, because usable needs an aircraft
// that is not null.
Result return_to_ready_room(state::ClientState& state, NetworkLink* link) {
    const auto* aircraft = state.my_aircraft();
    if (aircraft == nullptr) {
        state.set_notice("spawn required before returning to ready room");
    } else if (!usable(*aircraft)) {
        state.set_notice("usable aircraft required before returning to ready room");
    } else if (link) {
        if (auto r = sent(link->send_return_to_ready_room()); !r) return r;
        state.set_notice("return to ready room requested");
    }
    return {};
}

void map_and_zoom(state::ClientState& state, input::InputState& input, ViewState& view) {
    const bool in_flight = state.has_local_aircraft_for_presence();
    // In flight this is a plain toggle. Without a local aircraft the inner condition is false, so
    // the result is true and the map cannot be hidden there.
    if (take(input.map_toggle_requested)) view.map_shown = !(view.map_shown && in_flight);
    // Each situation keeps its own zoom; the reference makes the steps below change only the one
    // in use.
    std::uint8_t& zoom = in_flight ? view.in_flight_zoom : view.ready_room_zoom;
    // The flag is taken before map_shown is tested, so a zoom asked for while the map is hidden
    // does not act later when it appears.
    if (take(input.map_zoom_in_requested) && view.map_shown) {
        // Held to 1..4, and the notice appears even at the limit. With both zoom flags set, 4
        // stays 4 and then falls to 3, while 1 rises to 2 and returns to 1.
        zoom = static_cast<std::uint8_t>(std::min(zoom + 1, 4));
        state.set_notice("map zoom " + std::to_string(zoom));
    }
    if (take(input.map_zoom_out_requested) && view.map_shown) {
        zoom = static_cast<std::uint8_t>(std::max(zoom - 1, 1));
        state.set_notice("map zoom " + std::to_string(zoom));
    }
}

void open_chat(state::ClientState& state, input::InputState& input) {
    // Both flags are taken before either is tested; a short-circuit test would leave the second
    // one set for the next pass. Global wins when both are set.
    const bool global = take(input.global_chat_requested);
    const bool team = take(input.team_chat_requested);
    if (!global && !team) return;
    input.chat_line = std::string();
    input.chat_cursor = 0;
    // Channel 0 is global and 1 is team, the same numbers submit_chat tests.
    input.chat_channel = global ? 0 : 1;
    state.set_notice(global ? "global chat" : "team chat");
}

Result submit_chat(state::ClientState& state, input::InputState& input, NetworkLink* link) {
    // Taking the text out makes a line go out at most once; without a link it is given up with a
    // warning, not kept for later.
    auto text = std::exchange(input.submitted_chat, std::nullopt);
    if (!text) return {};
    // The submission carries its own channel, because open_chat has run earlier in this pass and
    // may have set chat_channel for a new line.
    const std::uint8_t channel = input.submitted_chat_channel;
    if (!link) {
        state.push_local_warning("network disconnected: chat not sent");
    } else if (chat_submission_is_debug_combat_command(input.debug_damage_enabled, *text)) {
        // A debug combat command travels as a text command and is not added to the local chat
        // feed.
        if (auto r = sent(link->send_text_command(*text)); !r) return r;
        state.set_notice("debug: " + *text);
    } else {
        const auto wire = channel == 1 ? zorv_protocol::ChatChannel::team : zorv_protocol::ChatChannel::global;
        if (auto r = sent(link->send_chat_message(wire, *text)); !r) return r;
        // Added only after the send was accepted, so the feed shows no line that failed to be
        // queued.
        state.push_local_chat_submission(channel, *text);
        state.set_notice(channel == 1 ? "team chat sent" : "global chat sent");
    }
    return {};
}

void chat_panel_and_history(state::ClientState& state, input::InputState& input) {
    auto& feed = state.feed;
    if (take(input.chat_visibility_requested)) feed.hidden = !feed.hidden;
    if (take(input.chat_history_requested)) {
        feed.expanded = !feed.expanded;
        feed.scroll_offset = 0;
    }
    // The steps are taken even when the panel is closed or empty, so they do not pile up and jump
    // the view later.
    const std::int32_t steps = std::exchange(input.history_scroll_steps, 0);
    if (steps == 0 || !feed.expanded || feed.entries().empty()) return;
    // Widened to 64 bits before the sign is changed, since the smallest 32-bit value has no
    // positive counterpart in 32 bits.
    const std::size_t size = static_cast<std::size_t>(steps < 0 ? -std::int64_t{steps} : std::int64_t{steps});
    if (steps < 0) {
        // Negative steps raise the offset up to the last entry: with 10 entries, offset 7 and -5
        // steps give 9, not 12. The test for an empty feed above keeps size() - 1 from wrapping.
        feed.scroll_offset = std::min(feed.scroll_offset + size, feed.entries().size() - 1);
    } else {
        // The offset is unsigned, so the comparison comes first: offset 3 with 5 steps gives 0 and
        // does not wrap.
        feed.scroll_offset = size >= feed.scroll_offset ? 0 : feed.scroll_offset - size;
    }
}

}  // namespace

// The cycle differs from the numeric order, so adding one to the mode would not do. A value
// outside the enumeration, possible after a cast from a number, falls back to chase.
CameraMode next_camera_mode(CameraMode mode) {
    switch (mode) {
        case CameraMode::chase: return CameraMode::bomb;
        case CameraMode::bomb: return CameraMode::focus;
        case CameraMode::focus: return CameraMode::pov;
        case CameraMode::pov: return CameraMode::chase;
    }
    return CameraMode::chase;
}

std::expected<PlayerActionsOutcome, ClientError> run_player_actions(state::ClientState& state,
                                                                    input::InputState& input, NetworkLink* link,
                                                                    ViewState& view, AutopilotState& autopilot,
                                                                    const PlayerActionsContext& context) {
    PlayerActionsOutcome outcome;
    auto fail = [](ClientError e) { return std::unexpected(std::move(e)); };
    if (auto r = spawn(state, input, link); !r) return fail(r.error());
    if (auto r = select_sides_and_fields(state, input, link); !r) return fail(r.error());
    if (take(input.load_bomb_requested)) {
        if (auto r = load_bomb(state, link); !r) return fail(r.error());
    }
    if (take(input.autopilot_cycle_requested)) cycle_autopilot(autopilot, state);
    if (take(input.ready_room_requested)) {
        if (auto r = return_to_ready_room(state, link); !r) return fail(r.error());
    }
    map_and_zoom(state, input, view);
    if (take(input.camera_family_requested)) view.camera = next_camera_mode(view.camera);
    // Only passed back to the caller; nothing is switched here.
    outcome.performance_overlay_requested = take(input.fps_overlay_requested);
    if (take(input.account_page_requested)) {
        const std::string url = context.website_base_url + "/account/profile/";
        // An absent opener is treated like one that failed. Either way the error text becomes a
        // notice and the pass goes on, unlike a failed send.
        auto opened = context.open_browser ? context.open_browser(url)
                                           : std::expected<void, std::string>(std::unexpected("no browser"));
        state.set_notice(opened ? std::string("account settings opened in browser") : opened.error());
    }
    // Opening comes before submitting, so a line submitted in the same pass relies on its text and
    // channel being stored apart from the line being edited.
    open_chat(state, input);
    if (auto r = submit_chat(state, input, link); !r) return fail(r.error());
    chat_panel_and_history(state, input);
    if (auto request = std::exchange(input.debug_damage_request, std::nullopt); request && link) {
        const std::string command = request->as_text_command();
        if (auto r = sent(link->send_text_command(command)); !r) return fail(r.error());
        state.set_notice("debug: " + command);
    }
    return outcome;
}

}  // namespace zorv_client
