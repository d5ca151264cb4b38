/*
 * Runs the game one pass at a time until the player quits or a step fails. Each pass reads events,
 * takes in network or replay data, sends controls, places the aircraft for drawing, draws,
 * presents and then sleeps off the spare time. The order matters, because later steps read what
 * earlier ones left in the shared state: sends follow the player's actions, and drawing follows
 * the sends. A Pass object lives for one round, and LoopState carries what must survive to the
 * next. Replay takes the same path, with the playback feeding the state.
 */
#include "zorv_client/shell/frame_loop.hpp"

#include <utility>

#include "zorv_client/common/text_util.hpp"
#include "zorv_client/hud/input_view.hpp"
#include "zorv_client/replay/review_controls.hpp"
#include "zorv_client/shell/game_menu_step.hpp"
#include "zorv_client/shell/loop_rules.hpp"
#include "zorv_client/shell/spawn_selection.hpp"
#include "zorv_client/state/model/ownship_frame.hpp"

namespace zorv_client {
namespace {

// The most of a title the window is given. A window shows a few hundred
// characters of its title at most, and a title of megabytes (a long notice
// or chat line) costs the window system milliseconds every time it changes.
constexpr std::size_t kMaxShownTitleBytes = 1024;

// The frame's title step: the title, cut to what a window shows, goes to
// the window only when it differs from `shown`, the title last set, which
// then takes it. A title with a NUL character inside fails with
// ClientError::WindowTitle, set or not.
std::expected<void, ClientError> show_window_title(platform::GameWindow& window, std::string text,
                                                   std::optional<std::string>& shown) {
    // The search covers the whole text before it is cut, so a NUL beyond the first 1024 bytes
    // fails as well.
    if (const auto nul = text.find('\0'); nul != std::string::npos)
        return std::unexpected(ClientError(ClientError::WindowTitle{nul}));
    cut_utf8(text, kMaxShownTitleBytes);
    // An empty `shown` equals no text, so the first title is set even when it is an empty string.
    if (text == shown) return {};
    if (auto set = window.set_title(text); !set)
        return std::unexpected(ClientError(ClientError::Sdl{std::move(set.error())}));
    shown = std::move(text);
    return {};
}

// How a pass ends without an error; errors travel separately as ClientError, so quitting is not a
// failure.
enum class PassEnd : std::uint8_t { next, quit };

// One round of the loop. It is built anew each time, so the start time, the elapsed time and the
// presentation delay cannot leak from one round into the next.
class Pass {
public:
    Pass(FrameLoopParts& parts, LoopState& loop) : p_(parts), loop_(loop), net_(loop.pass_network) {}

    std::expected<PassEnd, ClientError> run();

private:
    MonoInstant now() const { return p_.services.clock.now(); }
    bool replay_mode() const { return p_.playback != nullptr; }
    std::uint8_t camera() const { return static_cast<std::uint8_t>(loop_.view.camera); }
    PassView pass_view() const {
        // The sequence number is the one current at the call, so a view taken before the control
        // sends can differ from one taken after them.
        return {loop_.view.map_shown, camera(), loop_.sends.input_seq, p_.state.tick};
    }
    PassNetworkView network_view() const {
        return {net_.update_reports, net_.samples, net_.stats, p_.diagnostics.sample.network};
    }
    void release_textures() {
        p_.scene.release_textures(p_.display.window().canvas());
        if (p_.controller_picture != nullptr) p_.controller_picture->release(p_.display.window().canvas());
    }

    PassEnd take_events();
    void apply_replay_command(const ReplayControlCommand& command);
    std::expected<void, ClientError> network_step();
    void presence_changes(bool had);
    void projectiles_and_audio();
    void present_aircraft(const ControlSendsOutcome& controls);
    void feel_snapshot(const ControlSendsOutcome& controls);
    std::expected<void, ClientError> render();
    std::expected<void, ClientError> title();

    FrameLoopParts& p_;
    LoopState& loop_;
    MonoInstant start_{};
    nanoseconds dt_{0};
    // Kept by the loop so that its lists keep their storage.
    PassNetwork& net_;
    std::optional<std::uint32_t> presentation_delay_ms_;
};

PassEnd Pass::take_events() {
    bool reset_seen = false;
    while (auto event = p_.services.next_event()) {
        // A reset is only noted here. However many arrive in one round, the textures are released
        // once, after the queue is empty.
        if (std::holds_alternative<platform::RenderReset>(*event)) reset_seen = true;
        if (replay_mode()) {
            // The playing flag is read again for each event, so a key that pauses the replay
            // already affects how the next key in the same round is understood.
            const ReplayKeyOutcome outcome =
                handle_replay_event(*event, p_.playback->overlay().playing, p_.input, loop_.view.map_shown);
            // Quitting returns at once: events still queued stay unread, and a noted reset is not
            // acted on.
            if (outcome.end_loop) return PassEnd::quit;
            if (outcome.command) apply_replay_command(*outcome.command);
        } else if (p_.devices.handle_event(*event, p_.input, p_.display.active_target())) {
            return PassEnd::quit;
        }
    }
    if (reset_seen) release_textures();
    // The exchange clears the request as it is read, so it ends the loop once and does not linger
    // in the input state.
    if (std::exchange(p_.input.quit_requested, false)) return PassEnd::quit;
    if (p_.services.quit_signalled && p_.services.quit_signalled()) return PassEnd::quit;
    return PassEnd::next;
}

void Pass::apply_replay_command(const ReplayControlCommand& command) {
    // The replay control changes the camera through a plain byte, so the mode is copied out and
    // written back afterwards; without the write-back a camera key would have no effect.
    std::uint8_t mode = camera();
    CameraFollow follow{p_.scene.world.camera_transition};
    apply_replay_control(command, *p_.playback, p_.state, mode, follow, loop_.view.map_shown);
    loop_.view.camera = static_cast<CameraMode>(mode);
}

std::expected<void, ClientError> Pass::network_step() {
    if (auto drained = run_network_step(p_.state, p_.link, loop_.network, net_, p_.adaptive_delay,
                                        p_.services.clock, p_.diagnostics.reliable_downlink, p_.err);
        !drained)
        return drained;
    if (replay_mode()) {
        replay::ReplayAdvance advance = p_.playback->advance_for_frame(dt_, p_.state, p_.assets);
        const MonoInstant at = now();
        // Playback reports are added behind those of the network step, in the same list, so later
        // steps need not know where a report came from. They all share one arrival time.
        for (auto& report : advance.reports) net_.update_reports.push_back({std::move(report), at});
        for (auto weapon : advance.fired_weapons)
            p_.audio.play_local_gun_fire(weapon == zorv_protocol::CombatWeaponKind::secondary);
    }
    return {};
}

void Pass::presence_changes(bool had) {
    const auto* aircraft = p_.state.local_aircraft_for_presence();
    const bool has = p_.state.has_local_aircraft_for_presence();
    // This stays empty without an aircraft, which keeps "no aircraft" apart from "an aircraft that
    // is not fatal".
    std::optional<bool> fatal;
    if (aircraft != nullptr) fatal = aircraft->status.fatal;
    // The camera is read after the presence change has been applied, so the follow is reset to the
    // mode now in the view, not to the one before.
    if (apply_presence_change(loop_.view, loop_.previous_fatal, had, has, fatal))
        CameraFollow{p_.scene.world.camera_transition}.reset_to_mode(camera());
}

void Pass::projectiles_and_audio() {
    if (replay_mode()) {
        // A replay only has its sounds synchronised here; local projectiles are moved in live play
        // alone.
        p_.audio.set_replay_paused(!p_.playback->overlay().playing);
        p_.audio.sync_replay_focus_engine(p_.state.presented_replay_focus_aircraft());
    } else {
        p_.state.advance_local_projectiles_for_frame(dt_, p_.assets);
        p_.audio.sync_local_engine(p_.state.local_aircraft_for_presence());
    }
    p_.diagnostics.combat_cues_played(p_.state.combat_feedback_cues, p_.state.tick, now());
    for (const auto& cue : p_.state.combat_feedback_cues) p_.audio.play_combat_feedback(cue);
    // The cues must be cleared once the diagnostics and the audio have had them, or the next round
    // would play them again.
    p_.state.combat_feedback_cues.clear();
}

void Pass::present_aircraft(const ControlSendsOutcome& controls) {
    const nanoseconds lead = free_running_ownship_visual_lead(dt_, start_, loop_.network.last_control_sent_at);
    state::present_ownship_for_frame(p_.state, p_.presentation, start_ - loop_.start, controls.controls, lead);
    p_.state.refresh_newborn_local_projectile_visual_origins();

    if (!p_.presentation.remote) {
        // Without a remote configuration old remote visuals must not stay on screen. The early
        // return also leaves the presentation delay empty for the diagnostics.
        p_.state.clear_remote_visual_aircraft_for_render();
        return;
    }
    // The configuration is a copy, so the adaptive delay applies to this frame and the configured
    // value stays as it was.
    state::RemoteAircraftPresentationConfig config = *p_.presentation.remote;
    if (p_.adaptive_delay != nullptr) config.delay_ms = p_.adaptive_delay->delay_ms_for_frame(start_);
    presentation_delay_ms_ = config.delay_ms;
    // No time passes for the drawn aircraft of a paused replay: its picture
    // stands still.
    const nanoseconds presented_time = replay_mode() && !p_.playback->playing() ? nanoseconds{0} : dt_;
    auto report = p_.state.update_remote_visual_aircraft_for_render(presented_time, config);
    p_.diagnostics.p6_presentation_trace(report ? &*report : nullptr, now(), dt_, net_.samples);
}

void Pass::feel_snapshot(const ControlSendsOutcome& controls) {
    if (!p_.diagnostics.wants_snapshot()) return;
    // The clock is read again below, so the snapshot gets one time for reading the tracker and a
    // later one for its own making.
    const MonoInstant tracker_read_at = now();
    const ControlTiming timing{loop_.sends.input_seq, controls.sampled_at, loop_.network.last_control_sent_at,
                               loop_.network.control_sent_interval};
    const MonoInstant at = now();
    p_.diagnostics.snapshot = ownship_feel_snapshot(p_.state, loop_.network.ack_tracker, timing, tracker_read_at, at);
    p_.diagnostics.p5_feel(network_view(), dt_, pass_view(), at);
}

std::expected<void, ClientError> Pass::render() {
    // The layout is built from the active target in each frame, so a target changed by the menu
    // earlier in the same round already counts.
    const layout::LayoutContext layout{p_.display.active_target().index()};
    const auto* selected = selected_or_default_field(p_.state);
    p_.scene.begin_frame(layout, dt_, selected);

    const hud::FrameInput frame_input = hud::frame_input_from(p_.input);
    hud::FrameArgs args(p_.state, p_.assets, frame_input, p_.environment);
    args.map_open = loop_.view.map_shown;
    // Flight and ready room keep separate zoom levels, so zooming in one does not disturb the
    // other.
    args.map_zoom_level =
        p_.state.has_local_aircraft_for_presence() ? loop_.view.in_flight_zoom : loop_.view.ready_room_zoom;
    args.now = start_;
    args.camera_mode = camera();
    args.view_preset = look_preset(p_.input);
    args.selected_field = selected;
    // Both levels are checked: the pointer may be null, and the optional behind it may be empty.
    if (const auto* text = p_.diagnostics.overlay_text(); text != nullptr && text->has_value())
        args.performance_text = **text;
    // Declared outside the branch because `args` keeps a pointer to it, which must stay valid
    // until hud::render has returned.
    std::optional<hud::ReplayStatus> replay;
    if (replay_mode()) {
        replay = replay_status(p_.playback->overlay());
        args.replay = &*replay;
    }
    args.controller_picture = p_.controller_picture;

    auto drawn = hud::render(p_.display.window().canvas(), layout, p_.scene, args);
    if (!drawn) return std::unexpected(ClientError(ClientError::Sdl{std::move(drawn.error())}));
    FrameTimingSample& sample = p_.diagnostics.sample;
    sample.scene = drawn->scene;
    sample.overlay = drawn->hud;
    // The world and map figures are replaced only when that part was drawn; otherwise the sample
    // keeps what it held.
    if (p_.scene.drew_world()) sample.render = view3d::render_stats_snapshot(p_.scene.presenter.render);
    if (p_.scene.drew_map()) sample.map = p_.scene.map_stats();
    return {};
}

std::expected<void, ClientError> Pass::title() {
    const MonoInstant began = now();
    if (auto shown = show_window_title(p_.display.window(), p_.state.status_title(), loop_.window_title); !shown)
        return shown;
    p_.diagnostics.sample.title = now() - began;
    return {};
}

std::expected<PassEnd, ClientError> Pass::run() {
    // 1. Pass start.
    start_ = now();
    // Elapsed time runs from start to start, so it includes the previous round's present and
    // sleep: starts at 100 ms and 116 ms give 16 ms, whatever part of that was spent asleep.
    dt_ = start_ - loop_.previous_pass_start;
    Diagnostics& diag = p_.diagnostics;
    FrameTimingSample& sample = diag.sample;
    diag.p1_pass_start();
    net_.update_reports.clear();

    // 2-5. Window mode, events, game menu, device news.
    game_menu::GameMenu& menu = p_.input.game_menu;
    if (menu.is_settled())
        menu.observe_window_mode(p_.display.is_fullscreen() ? WindowMode::fullscreen : WindowMode::windowed);
    if (take_events() == PassEnd::quit) return PassEnd::quit;
    // The menu step follows the events, so a full-screen key is acted on in the round that read
    // it, and the exchange keeps it from being handled twice.
    run_game_menu_step(menu, p_.display, std::exchange(p_.input.fullscreen_requested, false), start_,
                       p_.settings_path, p_.err);
    if (auto summary = p_.devices.take_status_message()) p_.state.set_notice(*summary);
    sample.input = now() - start_;

    // 6-8. Network or replay, presence, projectiles and sounds.
    const MonoInstant network_began = now();
    // Presence has to be read before the network step, which can add or remove the aircraft;
    // comparing it with the value afterwards is how a change is noticed.
    const bool had = p_.state.has_local_aircraft_for_presence();
    if (auto stepped = network_step(); !stepped) return std::unexpected(std::move(stepped.error()));
    presence_changes(had);
    projectiles_and_audio();
    sample.network = now() - network_began;
    diag.p2_after_network(network_view(), dt_);

    // 9-10. Player actions and control sends.
    const MonoInstant control_began = now();
    auto actions = run_player_actions(p_.state, p_.input, p_.link.get(), loop_.view, loop_.autopilot, p_.actions);
    if (!actions) return std::unexpected(std::move(actions.error()));
    diag.p3_player_actions(start_, pass_view(), actions->performance_overlay_requested);
    GameAudioSounds sounds(p_.audio);
    // The probe's local tick is read before the sends: the sequence number
    // the pass's first send (and a shot it carries) goes out with.
    const PassView before_sends = pass_view();
    auto controls = run_control_sends(p_.state, p_.input, p_.link.get(), loop_.sends, loop_.autopilot, dt_, sounds,
                                      p_.services.clock);
    if (!controls) return std::unexpected(std::move(controls.error()));
    // The controls are empty when nothing could be sent, so they are tested before the trigger is
    // read.
    diag.p4_controls(start_, before_sends, controls->controls && controls->controls->fire_primary,
                     controls->primary_report);
    sample.control = now() - control_began;

    // 11-14. Presentation, engine sounds, the feel snapshot.
    present_aircraft(*controls);
    if (replay_mode()) {
        const auto remotes = p_.state.presented_replay_remote_aircraft_for_audio();
        p_.audio.sync_remote_engines(p_.state.presented_replay_focus_aircraft(), remotes);
    } else {
        const auto remotes = p_.state.presented_remote_aircraft_for_audio();
        p_.audio.sync_remote_engines(p_.state.presented_my_aircraft(), remotes);
    }
    feel_snapshot(*controls);

    // 15-20. The frame: draw, title, dump, present.
    p_.input.view_option = static_cast<std::uint8_t>(loop_.autopilot.mode);
    if (auto drawn = render(); !drawn) return std::unexpected(std::move(drawn.error()));
    if (auto titled = title(); !titled) return std::unexpected(std::move(titled.error()));
    // The dump comes before the present, as SDL does not promise that a drawn picture can still be
    // read back afterwards.
    diag.p8_frame_dump(p_.display.window(), loop_.pass_index, p_.display.active_target());
    const MonoInstant present_began = now();
    p_.display.window().present();
    const MonoInstant presented = now();
    sample.present = presented - present_began;
    // Active time ends with the present, so the pacing sleep is not counted as work.
    sample.active = presented - start_;
    diag.p9_after_present(presented, dt_, pass_view(), net_.stats, net_.samples, p_.state.pressure_stats(),
                          presentation_delay_ms_);
    // The session model's lines left out in the seconds that have ended.
    p_.state.diagnostics.error_line.flush();

    // 21. Pacing.
    if (const nanoseconds rest = pacing_sleep(p_.vsync, now() - start_); rest > nanoseconds{0})
        p_.services.sleep(rest);
    // The start is stored, not the present time, or the time spent in this round would be missing
    // from the next round's elapsed time.
    loop_.previous_pass_start = start_;
    ++loop_.pass_index;
    return PassEnd::next;
}

}  // namespace

hud::ReplayStatus replay_status(const replay::ReplayOverlay& overlay) {
    hud::ReplayStatus status;
    status.label = overlay.label;
    status.playing = overlay.playing;
    status.current_tick = overlay.current_tick;
    status.first_tick = overlay.start_tick;
    status.last_tick = overlay.end_tick;
    status.speed_label = overlay.speed_label;
    status.focus_callsign = overlay.focus;
    status.degraded = overlay.degraded;
    status.warnings = overlay.warning_count;
    return status;
}

std::expected<void, ClientError> run_frame_loop(FrameLoopParts& parts, LoopState& loop) {
    for (;;) {
        Pass pass(parts, loop);
        auto ended = pass.run();
        // An error returns straight away, without the quitting callback or the link's shutdown,
        // and the link stays in `parts`.
        if (!ended) return std::unexpected(std::move(ended.error()));
        if (*ended == PassEnd::quit) break;
    }
    // The callback is optional and runs while the link still exists.
    if (parts.services.quitting) parts.services.quitting();
    if (parts.link) {
        auto shut = parts.link->shutdown();
        // The link is dropped before the shutdown result is looked at, so it is gone whether or
        // not the shutdown succeeded.
        parts.link.reset();
        if (!shut) return std::unexpected(ClientError(ClientError::Network{std::move(shut.error())}));
    }
    return {};
}

}  // namespace zorv_client
