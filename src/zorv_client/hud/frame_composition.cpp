/*
 * Draws one frame in layers: the 3D view or the map first, then the HUD parts in a fixed order in
 * which later ones cover earlier ones. Small helpers translate the client state and the input into
 * the view structs the widgets take, and render decides which layers appear. It stops at the first
 * layer that fails and returns its error; otherwise it returns how long the scene and the HUD
 * took. The order of the calls in render is the stacking order, so moving one changes what is
 * hidden.
 */
#include "zorv_client/hud/frame_composition.hpp"

#include <array>
#include <cstdint>
#include <variant>

#include "zorv_client/common/env_flags.hpp"
#include "zorv_client/hud/chat_box.hpp"
#include "zorv_client/hud/flight_readouts.hpp"
#include "zorv_client/hud/game_menu_overlay.hpp"
#include "zorv_client/hud/hud_colors.hpp"
#include "zorv_client/hud/ready_room.hpp"
#include "zorv_client/hud/right_rail.hpp"
#include "zorv_client/hud/roster_overlay.hpp"

namespace zorv_client::hud {
namespace {

using enum layout::Metric;
using Clock = std::chrono::steady_clock;

// Empty in three cases: no local player yet, a player id not among the members, or a member
// without a side. The result is a view that owns no text, so use it while the client state is
// unchanged.
std::optional<std::string_view> local_side_id(const state::ClientState& client) {
    if (!client.local_player_id) return std::nullopt;
    auto member = client.members.find(*client.local_player_id);
    if (member == client.members.end() || !member->second.side_id) return std::nullopt;
    return *member->second.side_id;
}

bool menu_open(const FrameInput& input) { return input.game_menu != nullptr && input.game_menu->is_open(); }

// The cockpit instruments replace the flight HUD in the forward cockpit view.
bool cockpit_forward_view(const FrameArgs& a) {
    // The glyphs are part of the test so that the flight HUD stays on screen when the cockpit
    // instruments have nothing to draw their text with.
    return a.camera_mode == 2 && a.view_preset == 6 && a.client.has_local_aircraft_for_presence() &&
           a.assets.cockpit_glyphs.has_value();
}

// Gathers the rail's inputs from client state, input and assets, so the rail needs no access to
// the frame arguments. The session and aircraft ids keep the view's defaults when there are none.
RailView rail_view(const FrameArgs& a) {
    const auto& client = a.client;
    RailView view;
    view.player_state = client.player_state_label();
    view.notice = client.notice;
    view.notice_tick = client.notice_tick;
    view.current_tick = client.tick;
    if (client.session_id) view.session_id = *client.session_id;
    view.session_reset_count = client.session_reset_count;
    view.recent_hit_countdown = static_cast<std::int32_t>(client.damage_flash_ticks);
    if (const std::string* id = client.my_aircraft_id()) view.my_aircraft_id = *id;
    view.aircraft = client.local_aircraft_for_presence();
    view.input_throttle = a.input.throttle;
    view.primary_trigger_held = a.input.primary_trigger_held;
    view.secondary_release_requested = a.input.secondary_release_requested;
    view.debug_damage_allowed = a.input.debug_damage_allowed;
    view.identity = a.assets.bundle_id;
    view.camera_mode = a.camera_mode;
    return view;
}

Result draw_flight_hud(Canvas& canvas, const LayoutContext& layout, const FrameArgs& a) {
    if (auto r = draw_readouts_strip(canvas, layout, readouts_for(a.client.local_aircraft_for_presence())); !r)
        return r;
    if (auto r = draw_hud_right_rail(canvas, layout, rail_view(a)); !r) return r;
    return draw_key_strip(canvas, layout);
}

Result draw_chat(Canvas& canvas, const LayoutContext& layout, const FrameArgs& a, bool ready_room) {
    const auto& feed = a.client.feed;
    const FeedWindow window = feed_window(feed.entries().size(), feed.scroll_offset, feed.expanded);
    std::array<ChatEntry, max_shown_feed_lines> shown;
    std::size_t count = 0;
    // Bounded by the window and by the fixed array, so a window longer than the array shows its
    // first entries and nothing is written past the end.
    for (std::size_t i = window.begin; i < window.end && count < shown.size(); ++i)
        shown[count++] = ChatEntry{feed.entries()[i].text, feed.entries()[i].kind};
    ChatBoxView view;
    // Covers only the filled entries. It points into a local array, so the view is good for the
    // draw call below and must not be kept.
    view.shown = std::span<const ChatEntry>(shown.data(), count);
    view.newest_entry_tick = feed.last_push_tick;
    view.current_tick = a.client.tick;
    view.feed_hidden = feed.hidden;
    view.feed_expanded = feed.expanded;
    view.typed = a.input.typed_chat;
    view.typed_to_team = a.input.typed_chat_to_team;
    view.in_ready_room = ready_room;
    return draw_chat_box(canvas, layout, view);
}

Result draw_help(Canvas& canvas, const LayoutContext& layout, const FrameArgs& a) {
    // The replay sheet has no controller band, so it is given no picture.
    if (a.replay != nullptr)
        return draw_control_help_sections_overlay(canvas, layout, "REPLAY CONTROLS", replay_help_sections(), false,
                                                  nullptr, "H CLOSE   ESC QUIT");
    return draw_control_help_sections_overlay(canvas, layout, "CONTROLS", control_help_sections(), true,
                                              a.controller_picture, "H CLOSE   ESC BACK");
}

Prompt prompt_of(const state::ClientState& client) {
    // Respawn is tested first, so it wins when both prompts are due.
    if (client.respawn_prompt_visible()) return Prompt::respawn;
    if (client.ignition_prompt_visible()) return Prompt::ignition;
    return Prompt::none;
}

}  // namespace

std::uint64_t WorldRenderFlags::packed() const {
    // One byte per flag, so two settings are equal exactly when their packed values are, as long
    // as each flag fits in a byte. Widening comes before the shift because a 32-bit value can't be
    // shifted by 32 or 40. HUD and nameplates on, camera mode 2 and preset 6, the rest 0, give
    // 0x060002000101.
    return std::uint64_t{hud_shown} | std::uint64_t{nameplates} << 8 | std::uint64_t{reticle_mode} << 16 |
           std::uint64_t{camera_mode} << 24 | std::uint64_t{view_flag} << 32 | std::uint64_t{view_preset} << 40;
}

WorldRenderFlags world_render_flags(const FrameArgs& a) {
    WorldRenderFlags flags;
    flags.hud_shown = a.input.hud_hidden ? 0 : 1;
    bool nameplates = a.input.nameplates;
    // The environment is consulted only when the player has nameplates on: the variable can turn
    // them off but can't turn them on.
    if (nameplates) {
        // Unset, or not valid text, leaves them on.
        auto value = a.environment.text("ZORV_NAMEPLATES");
        nameplates = enabled_by_default_env_value(value ? std::optional<std::string_view>(*value) : std::nullopt);
    }
    flags.nameplates = nameplates ? 1 : 0;
    flags.reticle_mode = a.input.reticle_mode ? 1 : 0;
    flags.camera_mode = a.camera_mode;
    flags.view_flag = a.input.view_flag;
    flags.view_preset = a.view_preset;
    return flags;
}

// Without a local player id this is false, so a client that has no player yet gets no ready room
// even though it has no aircraft either.
bool in_ready_room(const state::ClientState& client) {
    return client.local_player_id.has_value() && !client.has_local_aircraft_for_presence();
}

std::expected<FrameTimes, std::string> render(Canvas& canvas, const LayoutContext& layout, FrameScene& scene,
                                              const FrameArgs& a) {
    const auto start = Clock::now();
    auto fail = [](const Result& r) { return std::unexpected(r.error()); };
    const Rect viewport{0, 0, layout(SCREEN_WIDTH), layout(SCREEN_HEIGHT)};
    // The 3D view paints every pixel of its viewport opaque: over the whole
    // canvas there is nothing left to clear.
    const canvas::Size size = canvas.logical_size();
    // The map is not counted on to cover the canvas, so it gets a clear. In flight a 640x480
    // viewport on an 800x480 canvas also needs one, or the strip beside it would keep old pixels.
    const bool scene_covers_canvas = !a.map_open && std::int64_t{viewport.w} >= std::int64_t{size.width} &&
                                     std::int64_t{viewport.h} >= std::int64_t{size.height};
    if (!scene_covers_canvas) {
        canvas.set_draw_color(colors::clear);
        if (auto r = canvas.clear(); !r) return fail(r);
    }

    if (a.map_open) {
        if (auto r = scene.render_map_world(canvas, a.client, a.map_zoom_level, viewport); !r) return fail(r);
    } else {
        if (auto r = scene.render_world(canvas, a.client, viewport, world_render_flags(a)); !r) return fail(r);
    }
    // Splits the two times: clearing and the scene fall before this point, the HUD layers after
    // it.
    const auto hud_start = Clock::now();

    const bool ready_room = in_ready_room(a.client);
    const ReadyRoomView ready_view{a.client.world.sides, a.client.world.fields, local_side_id(a.client),
                                   a.selected_field};
    if (ready_room) {
        if (auto r = draw_ready_room_panel(canvas, layout, ready_view); !r) return fail(r);
    }
    // Open overlays suppress the flight HUD and the chat, but not the prompt or the ready room
    // parts, which are drawn beneath them.
    const bool overlay_open = a.input.help_open || a.input.roster_open || menu_open(a.input);
    if (!a.map_open && !a.input.hud_hidden && !overlay_open && !cockpit_forward_view(a)) {
        if (auto r = draw_flight_hud(canvas, layout, a); !r) return fail(r);
    }
    // Only the map hides the prompt; it still shows when the player has hidden the HUD.
    if (!a.map_open) {
        if (auto r = draw_prompt(canvas, layout, prompt_of(a.client)); !r) return fail(r);
    }
    if (!overlay_open) {
        if (auto r = draw_chat(canvas, layout, a, ready_room); !r) return fail(r);
    }
    // Separate from the panel so that the band comes after the chat and lies over it.
    if (ready_room) {
        if (auto r = draw_ready_room_hint_band(canvas, layout, a.selected_field, a.map_zoom_level); !r) return fail(r);
    }
    // The roster, help and menu are tested independently; if several are open they stack in this
    // order with the menu on top.
    if (a.input.roster_open) {
        const auto groups = build_roster_groups(a.client.members, a.client.member_stats, a.client.world.sides,
                                                a.client.local_player_id);
        if (auto r = draw_roster_overlay(canvas, layout, groups); !r) return fail(r);
    }
    if (a.input.help_open) {
        if (auto r = draw_help(canvas, layout, a); !r) return fail(r);
    }
    if (menu_open(a.input)) {
        const auto overlay = a.input.game_menu->overlay(a.now);
        // An open menu can still yield a closed view for this moment. Nothing is drawn then, but
        // the flight HUD and chat stay off for the frame, since overlay_open went by is_open.
        if (!std::holds_alternative<game_menu::ClosedView>(overlay)) {
            if (auto r = draw_game_menu_overlay(canvas, layout, overlay); !r) return fail(r);
        }
    }
    // The performance and replay boxes come last so that no overlay covers them.
    if (a.performance_text) {
        if (auto r = draw_performance_box(canvas, layout, *a.performance_text); !r) return fail(r);
    }
    if (a.replay != nullptr) {
        if (auto r = draw_replay_status_box(canvas, layout, *a.replay); !r) return fail(r);
    }
    const auto end = Clock::now();
    return FrameTimes{hud_start - start, end - hud_start};
}

}  // namespace zorv_client::hud
