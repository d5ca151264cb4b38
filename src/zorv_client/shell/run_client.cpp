/*
 * Takes a run from its parsed configuration to the end of the frame loop. run_client does the live
 * start-up, or skips it for a replay, loads the asset bundle and then makes either a playback or a
 * network link. run_game opens sound, video and the window, builds the scene, devices and client
 * state, and lends them all to run_frame_loop. These objects are locals, so the order of their
 * declarations sets the reverse order of their destruction, and moving one can break the teardown.
 * Most failures return a ClientError; a missing quit deadline or a refused fullscreen mode is only
 * logged.
 */
#include "zorv_client/shell/run_client.hpp"

#include <atomic>
#include <memory>
#include <thread>

#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/common/deployment.hpp"
#include "zorv_client/common/escaping.hpp"
#include "zorv_client/input/debug_damage.hpp"
#include "zorv_client/map/map_terrain.hpp"
#include "zorv_client/platform/game_window.hpp"
#include "zorv_client/platform/quit_deadline.hpp"
#include "zorv_client/platform/sdl_audio.hpp"
#include "zorv_client/platform/sdl_events.hpp"
#include "zorv_client/platform/video.hpp"
#include "zorv_client/platform/window_library.hpp"
#include "zorv_client/replay/review_controls.hpp"
#include "zorv_client/shell/frame_loop.hpp"
#include "zorv_client/shell/live_startup.hpp"
#include "zorv_client/shell/loop_rules.hpp"
#include "zorv_client/shell/player_settings.hpp"
#include "zorv_client/view3d/terrain/terrain_settings.hpp"

namespace zorv_client {
namespace {

// Returns the unexpected part alone, which converts to whatever expected type the caller returns.
std::unexpected<ClientError> sdl_error(std::string text) {
    return std::unexpected(ClientError(ClientError::Sdl{std::move(text)}));
}

// Drops the scene's and the help picture's textures before the canvas goes,
// on every way out of the run.
class TexturesBeforeCanvas {
public:
    TexturesBeforeCanvas(canvas::Canvas& canvas, GameFrameScene& scene, hud::ControllerPicture& picture)
        : canvas_(canvas), scene_(scene), picture_(picture) {}
    // A copy would release the same textures a second time from its own destructor.
    TexturesBeforeCanvas(const TexturesBeforeCanvas&) = delete;
    TexturesBeforeCanvas& operator=(const TexturesBeforeCanvas&) = delete;
    ~TexturesBeforeCanvas() { release(); }
    // Also called from the callback given to Display, so it can run several times before the
    // destructor runs it once more. Both release calls must therefore accept having nothing left
    // to drop.
    void release() {
        scene_.release_textures(canvas_);
        picture_.release(canvas_);
    }

private:
    // Borrowed: the canvas, scene and picture have to be declared before this object so that they
    // outlive it.
    canvas::Canvas& canvas_;
    GameFrameScene& scene_;
    hud::ControllerPicture& picture_;
};

// Steps 11 to 14: the bundle lines, its layout and the render assets.
std::expected<assets::ClientRenderAssets, ClientError> load_bundle(const config::ClientConfig& config,
                                                                   std::ostream& out, std::ostream& err) {
    const zorv_assets::BundleSelection& bundle = config.bundle;
    // Printed and flushed before the layout is checked, so that a failed start still shows which
    // bundle was tried.
    out << "bundle_source=" << zorv_assets::bundle_source_name(bundle.source) << '\n'
        << "bundle_root=" << escape_controls(bundle.locator.root().native()) << '\n'
        << "bundle_manifest=" << escape_controls(bundle.manifest_path().native()) << '\n';
    if (bundle.source == zorv_assets::BundleSource::repo_placeholder) {
        out << "bundle_warning=using repo placeholder bundle; pass --bundle-root or set "
            << zorv_assets::bundle_root_env_var << " for a concrete runtime bundle\n";
    }
    out.flush();
    if (auto layout = bundle.locator.ensure_layout_exists(); !layout)
        return std::unexpected(ClientError(ClientError::BundleLocator{std::move(layout.error())}));
    std::string diagnostics;
    auto loaded = assets::load_render_assets(bundle.locator, &diagnostics);
    // Written before the result is tested, because the diagnostics matter most when loading
    // failed.
    err << diagnostics;
    if (!loaded) return std::unexpected(ClientError(ClientError::AssetLoad{std::move(loaded.error())}));
    out << "render_summary=" << escape_controls(loaded->render_summary) << '\n';
    out.flush();
    // The GPU backend is refused only here, after the bundle has loaded, so a fault in the bundle
    // is reported ahead of it.
    if (config.render_backend == config::RenderBackend::gpu) {
        return std::unexpected(
            ClientError(ClientError::RendererBackend{"gpu renderer backend is not available in this build"}));
    }
    // The value is moved out of the expected; returning it plainly would copy all the assets.
    return std::move(*loaded);
}

// Step 15 in replay mode.
std::expected<replay::ReplayPlayback, ClientError> load_replay(const std::filesystem::path& manifest,
                                                              const zorv_assets::BundleSelection& bundle,
                                                              const Environment& env, std::ostream& out,
                                                              std::ostream& err) {
    auto playback = replay::ReplayPlayback::load(manifest, bundle.locator, env);
    if (!playback) return std::unexpected(ClientError(ClientError::ReplayLoad{std::move(playback.error())}));
    // Warnings are only printed; the replay goes on with them.
    for (const auto& warning : playback->bundle().warnings)
        err << "replay_warning=" << escape_controls(warning) << '\n';
    err.flush();
    out << "replay_runtime=offline network=disabled auth=disabled\n";
    out.flush();
    return std::move(*playback);
}

// Steps 16 to 24 and the frame loop, with everything the loop borrows.
std::expected<void, ClientError> run_game(const config::ClientConfig& config, const Environment& env,
                                          const assets::ClientRenderAssets& render_assets,
                                          replay::ReplayPlayback* playback, std::unique_ptr<NetworkLink>& link,
                                          std::shared_ptr<std::atomic<std::size_t>> held_aircraft, std::ostream& out,
                                          std::ostream& err) {
    // 16-17. The window library, then sound.
    auto library = platform::WindowLibrary::start();
    if (!library) return sdl_error(std::move(library.error()));
    // Taken over from the window library, whose handlers leave a signal to
    // the next frame: from here on a quit ends the process within its grace.
    auto quit_deadline = platform::QuitDeadline::start();
    // A failed start leaves the run without a deadline but does not end it. The pointer below is
    // then null, and both loop services that use it test for that.
    if (!quit_deadline) err << "quit_deadline disabled=1 error=" << escape_controls(quit_deadline.error()) << '\n';
    platform::QuitDeadline* deadline = quit_deadline ? quit_deadline->get() : nullptr;
    // Declared before the audio object that is started with it, so it is destroyed after that
    // object.
    platform::SdlAudioOutput audio_output;
    audio::GameAudio audio = audio::GameAudio::start(platform::init_sdl_audio(), config.bundle.locator, audio_output);
    out << "audio_summary=" << escape_controls(audio.status_line()) << '\n';

    // 18. Video, the window with its canvas, the window mode.
    auto video = platform::VideoSystem::start();
    if (!video) return sdl_error(std::move(video.error()));
    const DisplayBounds bounds = video->display_usable_bounds();
    // Kept in a variable because the frame loop receives the same path, so a later change can be
    // stored where it was read.
    const auto settings_path = player_settings::settings_path(env);
    const player_settings::PlayerSettings settings = player_settings::load(settings_path);
    const WindowOpener open = [&video](std::string_view title, canvas::Size points, bool vsync) {
        return platform::open_game_window(*video, title, points, vsync);
    };
    // The explicit flag decides, not the value: config.render_target holds something even when the
    // command line named no target, and the saved choice must win then. The window mode below
    // follows the same rule.
    auto main_canvas = build_main_canvas(open, config.render_target_explicit ? config.render_target : settings.render_target,
                                         bounds, config.vsync, err);
    if (!main_canvas) return std::unexpected(std::move(main_canvas.error()));
    // Refers into main_canvas, which therefore has to stay in place until this function ends.
    GameWindow& window = *main_canvas->window;
    log_render_target_selection(out, *main_canvas, bounds);
    const bool fullscreen =
        (config.window_mode_explicit ? config.window_mode : settings.window_mode) == WindowMode::fullscreen;
    // Only fullscreen needs a step here. If it is refused, the message is logged and the start-up
    // goes on with the window as it is.
    if (fullscreen) {
        if (auto applied = apply_window_mode(window, true, main_canvas->active, bounds); !applied) {
            err << "window_mode_startup_failed requested=fullscreen error=" << escape_controls(applied.error())
                << "; continuing windowed\n";
        }
    }
    log_window_mode(out, fullscreen, window);
    print_renderer_selection(out, window, config.render_backend, config.vsync);
    out.flush();

    // 19. Presenter and map, the help picture, input devices.
    const map::MapTerrainRenderer map_renderer = map::map_terrain_renderer_from_env(env);
    GameFrameScene scene(render_assets, map_renderer, env);
    hud::ControllerPicture picture = hud::ControllerPicture::from_file(
        config.bundle.locator.root() / hud::ControllerPicture::bundle_path,
        [&err](std::string_view line) { write_escaped_line(err, line); });
    // Declared after the window, scene and picture, so on every return below, early ones included,
    // its destructor runs while all three still exist.
    TexturesBeforeCanvas textures(window.canvas(), scene, picture);
    scene.prepare_render_target(window.canvas());
    // The callback lets Display drop the textures and have the scene's render target prepared
    // again. It captures textures, scene and window by reference, which holds because Display is
    // declared after them and goes first.
    Display display(window, bounds, main_canvas->active, fullscreen,
                    [&textures, &scene, &window] {
                        textures.release();
                        scene.prepare_render_target(window.canvas());
                    },
                    out, err);
    // Declared ahead of devices, which is built on a reference to it.
    std::unique_ptr<platform::GameDeviceLibrary> device_library = platform::make_sdl_game_device_library();
    input::InputDevices devices(*device_library, env,
                                input::LogOutput{[&out](std::string_view line) { write_escaped_line(out, line); },
                                                 [&err](std::string_view line) { write_escaped_line(err, line); }});

    // 20. Client state and input.
    const state::StateDiagnostics::LineSink state_lines = [&err](std::string_view line) {
        write_escaped_line(err, line);
    };
    state::ClientState client(config.callsign, std::string(zorv_assets::bundle_source_name(config.bundle.source)),
                              config.bundle.locator.root(), state::StateDiagnostics{env, state_lines});
    client.set_notice(render_assets.render_summary);
    input::InputState input;
    input.debug_damage_enabled = input::debug_damage_enabled_from_env(env);
    if (input.debug_damage_enabled) client.set_notice(render_assets.render_summary + " | DAMAGE DEBUG ARMED");
    // Done before the loop starts, so the first pass already has the state of the devices; a
    // status message from this is printed and also shown as a notice.
    devices.prime_input_state(input);
    if (auto summary = devices.take_status_message()) {
        out << "input_summary=" << escape_controls(*summary) << '\n';
        client.set_notice(*summary);
    }
    const FrameClock clock = FrameClock::system();
    // The second argument tells the loop state whether this is a replay, which is exactly when
    // playback is not null.
    LoopState loop(clock.now(), playback != nullptr);

    // 21. Replay activation and the scripted review.
    if (playback) {
        // Activation comes first, because the review commands below work on the client state it
        // has set up.
        playback->activate(client);
        auto commands = replay_review_commands_from_env(env);
        // Review commands that cannot be read end the run, even though the replay itself has
        // loaded.
        if (!commands) return std::unexpected(ClientError(ClientError::ReplayReviewControl{std::move(commands.error())}));
        // The commands work on the camera as a plain number, so the mode is copied into a byte,
        // changed there and cast back. The cast does not check its range.
        std::uint8_t camera = static_cast<std::uint8_t>(loop.view.camera);
        CameraFollow follow{scene.world.camera_transition};
        run_replay_review_commands(*commands, *playback, client, camera, follow, loop.view.map_shown, out);
        loop.view.camera = static_cast<CameraMode>(camera);
    }

    // 22-23. Autopilot off; diagnostics and presentation settings.
    loop.autopilot.mode = AutopilotMode::off;
    const config::RenderTiming timing = render_timing_mode(config.render_timing, env);
    out << "renderer_timing_mode=" << config::label(timing) << '\n';
    out << "map_renderer=" << map::map_terrain_renderer_name(map_renderer) << '\n';
    out.flush();
    Diagnostics diagnostics(err);
    // The clock's time is passed in, so the diagnostics measure on the same clock as the loop.
    diagnostics.s2_meter_and_health(timing, env, clock.now());
    diagnostics.net_timing = net_timing_log_from_env(env, loop.start, err);
    // Reads client and the display's active target, so it comes after both have been built.
    diagnostics.s3_logs(env, clock.now(), client,
                        view3d::terrain_render_env_echo(env, env.raw("ZORV_TERRAIN_RING_DIAG").has_value()),
                        display.active_target());
    // The summaries over every history cost a walk per applied frame; only
    // the presentation log reads them.
    client.presentation.summarise_histories = diagnostics.presentation.has_value();
    const state::PresentationSettings presentation =
        state::presentation_settings_from_env(env, [&out](std::string_view line) { write_escaped_line(out, line); });
    // The presentation settings are split: the part for remote aircraft goes to the client state,
    // local prediction to the loop's network state, and the whole is handed to the loop further
    // down.
    client.set_remote_aircraft_presentation_config(presentation.remote);
    loop.network.local_prediction = presentation.local_prediction;
    // This is the loop's share of the counter. In a live run the backlog given to the network
    // runtime was made from the same pointer, so both sides see one number.
    loop.network.held_aircraft = std::move(held_aircraft);
    // Held here as an optional because the loop parts take only a pointer to it, null when no
    // adaptive delay is in use.
    std::optional<presentation::AdaptivePresentationDelay> adaptive_delay =
        adaptive_presentation_delay(presentation, out);
    out.flush();
    diagnostics.s4_gun_timing(env, clock.now(),
                              PassView{loop.view.map_shown, static_cast<std::uint8_t>(loop.view.camera), 1, client.tick});

    // 24. The frame loop.
    FrameLoopParts parts{
        .environment = env,
        .vsync = config.vsync,
        .assets = render_assets,
        .playback = playback,
        .link = link,
        .audio = audio,
        .display = display,
        .scene = scene,
        .controller_picture = &picture,
        .devices = devices,
        .state = client,
        .input = input,
        .diagnostics = diagnostics,
        .adaptive_delay = adaptive_delay ? &*adaptive_delay : nullptr,
        .presentation = presentation,
        .settings_path = settings_path,
        .actions = PlayerActionsContext{config.website_links.base_url(), {}},
        .services = LoopServices{platform::poll_window_event,
                                 [](nanoseconds rest) { std::this_thread::sleep_for(rest); }, clock,
                                 [deadline] { return deadline != nullptr && deadline->signalled(); },
                                 [deadline] {
                                     if (deadline != nullptr) deadline->arm();
                                 }},
        .out = out,
        .err = err,
    };
    // parts holds references and pointers to the locals above, so the loop must be done with them
    // when it returns. They then go in reverse order: display, textures, scene, window, video and
    // sound first, and the window library last, with the quit deadline still in place until just
    // before it.
    return run_frame_loop(parts, loop);
}

}  // namespace

// Takes the configuration by value, so it lives here for the whole run while the steps below
// borrow it.
std::expected<void, ClientError> run_client(config::ClientConfig config, const Environment& env, std::ostream& out,
                                            std::ostream& err) {
    // Decided once; the checks below rely on it to know that the optional manifest has a value.
    const bool replay_mode = config.replay_manifest.has_value();
    if (replay_mode) {
        out << "replay_mode=active manifest=" << escape_controls(config.replay_manifest->native()) << '\n';
    } else {
        auto live = run_live_startup(config, env, out, err);
        if (!live) return std::unexpected(std::move(live.error()));
        // A false value is not an error: the start-up has done all there was to do, and the run
        // ends successfully before any asset is loaded.
        if (!*live) return {};
    }

    // Loaded before the network runtime is spawned, so a bundle that fails ends the run with no
    // network thread to stop.
    auto render_assets = load_bundle(config, out, err);
    if (!render_assets) return std::unexpected(std::move(render_assets.error()));

    std::optional<replay::ReplayPlayback> playback;
    std::unique_ptr<NetworkLink> link;
    // What the frame loop holds, for the network thread's weighing of the
    // updates it decodes.
    auto held_aircraft = std::make_shared<std::atomic<std::size_t>>(0);
    // Exactly one of playback and link is filled. run_game receives the other as null and tells
    // the two modes apart by that.
    if (replay_mode) {
        auto loaded = load_replay(*config.replay_manifest, config.bundle, env, out, err);
        if (!loaded) return std::unexpected(std::move(loaded.error()));
        playback.emplace(std::move(*loaded));
    } else {
        // The backlog gets its copy of the shared pointer here, before the original is moved into
        // run_game.
        auto runtime = net::ClientRuntime::spawn(config, live_event_backlog(held_aircraft));
        if (!runtime) return std::unexpected(ClientError(ClientError::Network{std::move(runtime.error())}));
        link = link_to_runtime(std::move(*runtime));
    }
    // The link is passed by reference and stays owned here, so unless the loop resets it, it is
    // destroyed only after run_game has taken down the window and the sound.
    return run_game(config, env, *render_assets, playback ? &*playback : nullptr, link, std::move(held_aircraft), out,
                    err);
}

}  // namespace zorv_client
