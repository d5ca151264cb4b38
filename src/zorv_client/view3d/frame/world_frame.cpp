/*
 * Draws one frame of the 3D view in software and, separately, prepares its textures ahead of time.
 * render_world settles the camera, the aircraft list and the gun binding, lends them out as one
 * Frame of references, then runs the scene passes and after them the 2D layers. The passes share
 * the framebuffer and depths of the RenderContext, so their order matters, and a failed DrawResult
 * ends the frame. Cockpit reactions link the two halves: the projectile pass fills the list, and
 * the glass cracks and the cockpit read it. The rows that the cockpit image will hide are worked
 * out before the first pass.
 */
#include "zorv_client/view3d/frame/world_frame.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "zorv_client/hud/legend.hpp"
#include "zorv_client/view3d/aircraft/aircraft_edge_blend.hpp"
#include "zorv_client/view3d/aircraft/aircraft_geometry.hpp"
#include "zorv_client/view3d/aircraft/ground_shadows.hpp"
#include "zorv_client/view3d/backdrop/ground_grid.hpp"
#include "zorv_client/view3d/backdrop/horizon_prepass.hpp"
#include "zorv_client/view3d/cockpit/cockpit_overlay_pins.hpp"
#include "zorv_client/view3d/cockpit/cockpit_view.hpp"
#include "zorv_client/view3d/cockpit/glass_cracks.hpp"
#include "zorv_client/view3d/cockpit/gunsight.hpp"
#include "zorv_client/view3d/context/camera_pose.hpp"
#include "zorv_client/view3d/frame/ground_visual_diag.hpp"
#include "zorv_client/view3d/frame/view_marks.hpp"
#include "zorv_client/view3d/frame/world_frame_diag.hpp"
#include "zorv_client/view3d/raster/view_env.hpp"
#include "zorv_client/view3d/structures_effects/local_projectiles.hpp"
#include "zorv_client/view3d/structures_effects/smoke_puffs.hpp"
#include "zorv_client/view3d/structures_effects/world_structures.hpp"
#include "zorv_client/view3d/structures_effects/world_trails.hpp"
#include "zorv_client/view3d/terrain/terrain_frame.hpp"

namespace zorv_client::view3d {

namespace {

// Near margin and streak start of the projectile pass (mm), cockpit and
// outside views.
constexpr float projectile_near_margin_pov_mm = 600.0f;
constexpr float projectile_near_margin_mm = 25.0f;
constexpr float projectile_streak_start_pov_mm = 400.0f;
constexpr float projectile_streak_start_mm = 0.0f;

// The view borrows the caller's string. A temporary from env.text lives only to the end of the
// full expression, so the result must be used up in that same expression, as the callers here do.
// An unset variable stays nullopt, distinct from one set to an empty text.
std::optional<std::string_view> as_view(const std::optional<std::string>& text) {
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

bool env_debug_flag(const Environment& env, std::string_view name) {
    return debug_flag_enabled_from_env(as_view(env.text(name)));
}

// `start` must come from the same render.clock, or the difference means nothing.
std::chrono::nanoseconds elapsed_since(const RenderContext& render, std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(render.clock() - start);
}

// The frame's shared values, borrowed for one call.
struct Frame {
    SoftwarePresenter& presenter;
    canvas::Canvas& canvas;
    const layout::LayoutContext& layout;
    const state::ClientState& client;
    const assets::ClientRenderAssets& assets;
    const ViewportRect& viewport;
    const WorldRenderFlags& flags;
    WorldViewState& view;
    const WorldFrameSetup& setup;
    // Empty unless the effective mode is the cockpit and the look preset is forward; test it
    // before dereferencing.
    const std::optional<CockpitOverlayBinding>& binding;

    RenderContext& render() const { return presenter.render; }
    // Null when choose_world found no world to draw; the passes then get a null world and the
    // ground grid is drawn.
    const zorv_assets::CanonicalWorld* world() const { return setup.world.world; }
    const Camera& camera() const { return setup.camera; }
    // The effective mode, which can differ from flags.camera_mode. While the camera still moves
    // into the cockpit it is the mode being left, so pov() stays false and the cockpit layers
    // wait. Layers should ask here and not the flags.
    std::uint8_t mode() const { return setup.camera.camera_mode; }
    bool pov() const { return mode() == camera_mode_pov; }
    // Looks at the preset alone, which may be forward in an outside view too; combine it with
    // pov() where the cockpit is meant.
    bool forward_look() const { return flags.view_preset == look_preset_forward; }
};

// Rows kept drawn above the rows a cover hides: the passes over the
// finished scene read around a pixel (the aircraft's edge blend its
// neighbours, the terrain's skyline soften two rows about the first far
// terrain row of a column), and a visible pixel must find them as they
// would be. Two rows would do today.
constexpr std::uint32_t shown_rows_margin = 8;

// Whether a diagnostic reads the frame's pixels or depths where the cover
// hides them.
bool diagnostics_read_hidden_rows(const Environment& env) {
    // The first variable is read as a debug flag, while for the other two it is enough that a
    // value is present, whatever it says.
    return env_debug_flag(env, "ZORV_GROUND_VISUAL_DIAG") || env.text("ZORV_TERRAIN_RING_DIAG").has_value() ||
           env.text("ZORV_TERRAIN_SKYLINE_DIAG").has_value();
}

// The scene rows the strips draw under `cover`: all but the block at the
// bottom of the viewport that the cover replaces wholly, less the margin.
std::optional<RenderContext::ShownRows> shown_scene_rows(const Frame& f, const std::optional<canvas::TextureCopy>& cover) {
    RenderContext& render = f.render();
    // Without a result every row is drawn, which is the fallback for each doubtful case below.
    // There is no cover outside the cockpit view, as run_scene_passes asks for one only there.
    if (!cover || diagnostics_read_hidden_rows(render.environment)) return std::nullopt;
    const ViewportRect& v = f.viewport;
    // Scratch storage lent by the context, so its capacity can be reused from frame to frame.
    std::vector<std::uint8_t>& replaced = render.replaced_rows;
    f.canvas.rows_replaced_by(*cover, {v.x, v.y, static_cast<std::int32_t>(v.width), static_cast<std::int32_t>(v.height)},
                              replaced);
    // The loop below indexes one entry per viewport row, so an answer of another size cannot be
    // used and the whole scene is drawn.
    if (replaced.size() != v.height) return std::nullopt;
    // Walks up from the bottom and stops at the first row that is not wholly replaced. Replaced
    // rows above a visible one are still drawn, since the result is a single block from the top.
    // With height 600 and rows 400 to 599 replaced, hidden_from ends at 400.
    std::uint32_t hidden_from = v.height;
    while (hidden_from > 0 && replaced[hidden_from - 1] != 0) --hidden_from;
    // For hidden_from 400 of 600 this gives 408 rows. For 595 the sum 603 is cut to 600, nothing
    // is saved and nullopt is returned. Even a fully covered viewport keeps its top 8 rows.
    const std::uint32_t shown = std::min(v.height, hidden_from + shown_rows_margin);
    if (shown == v.height) return std::nullopt;
    return RenderContext::ShownRows{v, shown};
}

// Lets the strips draw every row again when the scene passes end.
struct ShownRowsScope {
    // Must outlive the scope, because the destructor writes through it.
    RenderContext& render;
    ~ShownRowsScope() { render.shown_rows.reset(); }
};

// Runs the 3D passes into the scene framebuffer and hands the result over for compositing. Passes
// that can fail go through run_in_render_lane and return at once on failure, leaving the
// framebuffer half drawn; render_world then marks it inactive. The 2D layers must not follow a
// failed run.
DrawResult run_scene_passes(const Frame& f) {
    RenderContext& render = f.render();
    const std::size_t width = f.viewport.width;
    const std::size_t height = f.viewport.height;
    const Camera& camera = f.camera();
    const auto* world = f.world();
    const std::string* own_id = f.client.my_aircraft_id();
    const auto& list = f.view.aircraft_list;

    // Comes before any pass or layer is timed, as both halves of the frame record into these
    // stats.
    reset_render_stats(render);
    // The cockpit frame image is copied over the scene later in the frame
    // (draw_cockpit in run_2d_layers, at the same place whatever the
    // reactions): the rows it hides wholly are not drawn.
    std::optional<canvas::TextureCopy> cover;
    if (f.pov())
        cover = cockpit_cover(f.view.cockpit, f.canvas, f.client, f.assets, f.viewport, f.flags.view_preset, {});
    // Set up before shown_rows is filled, so that every return below, including the early ones of
    // failed passes, lifts the limit. A limit left behind would still cut rows when the next user
    // of the context draws.
    const ShownRowsScope shown_rows_scope{render};
    render.shown_rows = shown_scene_rows(f, cover);
    // Emptied before the terrain pass, so entries of the last frame do not mix with this one's.
    f.view.terrain.clip_offenders.clear();
    // Sized only: the horizon prepass below clears every row of it as it
    // paints the backdrop.
    size_scene_framebuffer(render, width, height);
    // Set before the first pass draws. When a pass fails, render_world turns it off again.
    render.scene_framebuffer_active = true;
    draw_scene_in_place(f.presenter, f.canvas, f.viewport);

    if (auto r = run_in_render_lane(render, RenderLane::Horizon,
                                    [&] {
                                        return draw_horizon_prepass(f.presenter, f.view.backdrop, f.canvas, world,
                                                                    camera, f.viewport);
                                    });
        !r)
        return r;
    // Placed between the backdrop and the terrain: a reset any later would throw away the depths
    // of passes already drawn, which the following ones depend on.
    reset_frame_depth_by_strips(render, f.viewport);
    if (auto r = run_in_render_lane(render, RenderLane::Terrain,
                                    [&] {
                                        return draw_terrain_surface(f.presenter, f.view.terrain, f.canvas, world,
                                                                    f.setup.world.rivers, camera, f.viewport);
                                    });
        !r)
        return r;
    // Has to sit right here, while the picture holds only backdrop and terrain; after the next
    // passes it would also see shadows, structures and aircraft. When its flag is on,
    // shown_scene_rows keeps all rows drawn for it.
    run_ground_visual_diag(render, f.view.terrain, f.client, world, camera, f.viewport);
    if (auto r = run_in_render_lane(render, RenderLane::Shadow,
                                    [&] {
                                        return draw_scene_ground_shadows(f.presenter, f.view.aircraft, f.canvas,
                                                                         f.client, f.assets, world, camera, f.viewport,
                                                                         list);
                                    });
        !r)
        return r;
    if (auto r = run_in_render_lane(render, RenderLane::World,
                                    [&] {
                                        return draw_asset_world_instances(f.presenter, f.view.effects, f.canvas,
                                                                          f.client, world, f.assets, camera,
                                                                          f.viewport);
                                    });
        !r)
        return r;
    // Stands in for the terrain when there is no world, so this branch hands a null world on to
    // the grid.
    if (world == nullptr) {
        if (auto r = run_in_render_lane(render, RenderLane::Debug,
                                        [&] {
                                            return draw_ground_grid(f.presenter, f.canvas, world, camera, f.viewport);
                                        });
            !r)
            return r;
    }
    if (world_aircraft_trails_visible_from_value(as_view(render.environment.text("ZORV_WORLD_TRAILS")))) {
        if (auto r = run_in_render_lane(render, RenderLane::Trail,
                                        [&] {
                                            return draw_world_trails(f.presenter, f.view.effects, f.canvas, f.client,
                                                                     list, camera);
                                        });
            !r)
            return r;
    }
    if (auto r = run_in_render_lane(render, RenderLane::Aircraft,
                                    [&] {
                                        return draw_scene_aircraft_geometry(f.presenter, f.view.aircraft, f.canvas,
                                                                            f.assets, camera, list, own_id, f.mode(),
                                                                            f.setup.pov_camera_debug);
                                    });
        !r)
        return r;
    // Blends edges after all aircraft are drawn and before the smoke, so smoke pixels are not part
    // of what it reads. The start time is taken first because the blend runs while the arguments
    // of the recording call are evaluated.
    const auto blend_start = render.clock();
    record_aircraft_edge_blend(render, run_aircraft_edge_blend(render, f.view.aircraft, width, height), blend_start);
    if (smoke_render_visible_from_env(render.environment)) {
        if (auto r = run_in_render_lane(render, RenderLane::Smoke,
                                        [&] {
                                            return draw_smoke_puffs(f.presenter, f.view.effects, f.canvas, f.client,
                                                                    world, camera);
                                        });
            !r)
            return r;
    }
    if (f.setup.pov_camera_debug) {
        if (auto r = run_in_render_lane(
                render, RenderLane::Debug,
                [&] { return draw_pov_camera_debug_marker(f.presenter, f.canvas, f.client, camera); });
            !r)
            return r;
    }
    // Dropped before the projectile pass appends this frame's reactions; otherwise old glass
    // cracks would be drawn again. The vector keeps its storage.
    f.view.cockpit_reactions.clear();
    if (auto r = run_in_render_lane(render, RenderLane::Projectile,
                                    [&] {
                                        // The cockpit view uses a much larger near margin and
                                        // starts streaks further out than the outside views do.
                                        // The binding goes as a pointer that is null when there is
                                        // none, and it points into render_world's local, valid for
                                        // this frame only.
                                        const bool pov = f.pov();
                                        return draw_local_projectiles(
                                            f.presenter, f.view.effects, f.canvas, f.client, f.assets, camera, !pov,
                                            f.binding ? &*f.binding : nullptr, f.view.cockpit_reactions,
                                            pov ? projectile_near_margin_pov_mm : projectile_near_margin_mm,
                                            pov ? projectile_streak_start_pov_mm : projectile_streak_start_mm);
                                    });
        !r)
        return r;
    // Whatever waits for the strips is drawn before the upload.
    settle_pending_strips(render);
    // Taken after the pending strips are settled, so waiting for them is not counted as
    // compositing time.
    const auto finish_start = render.clock();
    // The glass cracks read the scene while they draw over it.
    const bool read_later = !f.view.cockpit_reactions.empty();
    // The arguments are evaluated while shown_rows_scope is still alive, so the row limit is in
    // force during the finish and is lifted only on return. The same cover goes along, matching
    // the rows that were left out.
    return record_scene_composite(render, finish_scene_framebuffer(f.presenter, f.canvas, f.viewport, cover, read_later),
                                  finish_start);
}

// Runs one 2D layer, adds its time to `into` (when given) and puts the
// canvas blend mode back as it was.
template <typename Layer>
DrawResult timed_layer(const Frame& f, StatDuration* into, Layer&& layer) {
    // The blend mode is read before the layer and restored after it, also when the layer fails, so
    // a layer may change it freely without affecting the next one. A failed layer's time is
    // counted as well.
    RenderContext& render = f.render();
    const canvas::BlendMode blend = f.canvas.blend_mode();
    const auto start = render.clock();
    DrawResult result = std::forward<Layer>(layer)();
    if (into) *into += StatDuration::from(elapsed_since(render, start));
    f.canvas.set_blend_mode(blend);
    return result;
}

// Draws the layers above the finished scene from back to front: what comes later lies on top, so
// the cockpit covers the gunsight and the legend ends up above everything. The first failure stops
// the rest.
DrawResult run_2d_layers(const Frame& f) {
    RenderStats& stats = f.render().stats;
    const std::uint8_t target = f.layout.active_target_index;
    const Camera& camera = f.camera();

    // Cracks come first, so nameplates, gunsight and cockpit lie over them. They read
    // scene_framebuffer, which is why run_scene_passes passes read_later when this list is not
    // empty. No stat is kept for them.
    if (!f.view.cockpit_reactions.empty()) {
        if (auto r = timed_layer(f, nullptr,
                                 [&] {
                                     return draw_glass_cracks(f.canvas, f.render().scene_framebuffer,
                                                                       f.viewport, f.view.cockpit_reactions);
                                 });
            !r)
            return r;
    }
    if (f.flags.nameplates != 0 && !f.view.aircraft_list.empty()) {
        if (auto r = timed_layer(f, &stats.label_time,
                                 [&] {
                                     return draw_nameplates(f.canvas, f.client, f.assets, f.world(), camera,
                                                                     f.viewport, f.view.aircraft_list, target);
                                 });
            !r)
            return r;
    }
    if (auto r = timed_layer(f, &stats.gunsight_time,
                             [&]() -> DrawResult {
                                 // Done before the view check below, so switching the assist off
                                 // forgets its state in outside views too, and switching it on
                                 // again starts from nothing.
                                 if (f.flags.reticle_mode == 0) f.view.lead_assist.clear();
                                 // A default DrawResult counts as success, so in other views this
                                 // layer simply draws nothing.
                                 if (!(f.pov() && f.forward_look())) return {};
                                 // With reticle_mode 0 the gunsight is still drawn, only without
                                 // the lead assist.
                                 const GunsightFrame frame{.lead_assist = f.flags.reticle_mode != 0,
                                                           .limits = f.setup.world.limits,
                                                           .render_target = target};
                                 return draw_gunsight(f.canvas, f.client, camera, f.viewport, frame,
                                                      f.view.lead_assist, f.view.reticle_cue_log);
                             });
        !r)
        return r;
    if (auto r = timed_layer(f, &stats.hit_flash_time,
                             [&] { return draw_hit_flash(f.canvas, f.viewport, f.client.damage_flash_ticks); });
        !r)
        return r;
    if (f.pov()) {
        // Drawn for every look preset, unlike the gunsight. It must use the same view_preset as
        // the cockpit_cover call in run_scene_passes, or the rows skipped there would not match
        // the image copied here.
        if (auto r = timed_layer(f, &stats.cockpit_time,
                                 [&] {
                                     return draw_cockpit(f.presenter, f.view.cockpit, f.canvas, f.client, f.assets,
                                                         f.viewport, f.flags.view_preset, f.flags.view_flag,
                                                         f.view.cockpit_reactions);
                                 });
            !r)
            return r;
        if (f.binding) {
            if (auto r = timed_layer(f, nullptr,
                                     [&] {
                                         return draw_gun_calibration_aid(f.presenter, f.view.cockpit, f.canvas,
                                                                         *f.binding, camera, f.viewport,
                                                                         f.view.terrain.diagnostic_lines);
                                     });
                !r)
                return r;
        }
    }
    if (f.flags.hud_shown != 0) {
        if (auto r = timed_layer(f, &stats.legend_time,
                                 [&] {
                                     return hud::draw_world_legend(f.canvas, f.layout, f.setup.world.legend_title,
                                                                   world_legend_hint);
                                 });
            !r)
            return r;
    }
    return {};
}

}  // namespace

WorldFrameSetup prepare_world_frame(const RenderContext& render, const state::ClientState& client,
                                    const assets::ClientRenderAssets& assets, const ViewportRect& viewport,
                                    const WorldRenderFlags& flags, CameraTransitionState* transition,
                                    std::chrono::nanoseconds frame_delta) {
    WorldFrameSetup setup;
    // The world comes first because the target pose, the ground clearance and the focal lengths
    // all depend on it.
    setup.world = choose_world(client, assets, viewport);
    const auto* world = setup.world.world;
    const CameraPose target = target_camera_pose_from_state(client, world, flags);
    FrameCameraChoice choice = choose_frame_camera(transition, target, flags.camera_mode, frame_delta, world);

    // Applied after choose_frame_camera, so the transition keeps advancing underneath and the
    // normal view resumes from its current state once the variable is gone. Text that does not
    // parse leaves the chosen pose alone. The mode is forced to chase so that the cockpit layers
    // are not drawn over a free camera.
    if (auto text = render.environment.text("ZORV_DEBUG_CAMERA")) {
        if (auto points = parse_debug_camera(*text)) {
            choice.pose = debug_camera_pose(*points, world);
            choice.effective_mode = camera_mode_chase;
        }
    }
    setup.pov_camera_debug = env_debug_flag(render.environment, "ZORV_POV_CAMERA_DEBUG");

    Camera& camera = setup.camera;
    camera.viewport_x = viewport.x;
    camera.viewport_y = viewport.y;
    camera.viewport_width = viewport.width;
    camera.viewport_height = viewport.height;
    // The pose may be a blend or the debug camera, so passes must take position and mode from here
    // and not work them out again from the client state.
    camera.position = choice.pose.position;
    camera.forward = choice.pose.basis.forward;
    camera.right = choice.pose.basis.right;
    camera.up = choice.pose.basis.up;
    camera.focal_x = setup.world.focal_x;
    camera.focal_y = setup.world.focal_y;
    camera.camera_mode = choice.effective_mode;
    camera.pov_camera_debug = setup.pov_camera_debug ? 1 : 0;
    return setup;
}

DrawResult prepare_world_view(WorldViewState& view, SoftwarePresenter& presenter, canvas::Canvas& canvas,
                              const assets::ClientRenderAssets& assets, const ViewportRect& viewport,
                              std::uint8_t render_target) {
    // An empty viewport has nothing to prepare and counts as success.
    if (viewport.width == 0 || viewport.height == 0) return {};
    if (auto r = prepare_scene_texture(presenter, canvas, viewport.width, viewport.height); !r) return r;
    CockpitTextureCaches& textures = view.cockpit.textures;
    // The looks whose overlay images are warmed up; a preset for which a profile has no image is
    // skipped in the loop.
    constexpr std::uint8_t presets[] = {0, 1, 2, look_preset_forward};
    for (const auto& [id, profile] : assets.aircraft_profiles)
        for (const std::uint8_t preset : presets)
            if (const assets::CockpitOverlay* overlay = cockpit_overlay_for_preset(profile, preset))
                if (auto r = draw_cockpit_overlay(presenter, textures, canvas, viewport, *overlay); !r) return r;
    // The gun reactions of the pinned forward images, at their place for
    // this target (see projectile_cockpit_reaction).
    CockpitOverlayBinding binding;
    // Clamped to the highest index, so a target of 7 is treated as 3. Only this field is set; the
    // others keep their defaults.
    binding.render_target = std::min<std::uint8_t>(render_target, 3);
    for (const CockpitOverlayPin& pin : cockpit_overlay_pins) {
        const auto profile = assets.aircraft_profiles.find(std::string(pin.profile_id));
        // A pin whose profile is not loaded or has no forward image is passed over without an
        // error.
        if (profile == assets.aircraft_profiles.end() || !profile->second.overlay_forward) continue;
        // Both guns are needed, as each has its own place on the screen.
        for (const bool right_gun : {false, true}) {
            CockpitReaction reaction;
            std::tie(reaction.screen_x, reaction.screen_y) =
                cockpit_gun_on_screen(binding, right_gun, viewport.x, viewport.y);
            reaction.right_gun = right_gun;
            if (auto r = blit_pov_cockpit_reaction(textures, canvas, viewport, *profile->second.overlay_forward,
                                                   reaction, 0);
                !r)
                return r;
        }
    }
    return {};
}

DrawResult render_world(SoftwarePresenter& presenter, canvas::Canvas& canvas, const layout::LayoutContext& layout,
                        const state::ClientState& client, const assets::ClientRenderAssets& assets,
                        const ViewportRect& viewport, const WorldRenderFlags& flags, WorldViewState& view,
                        std::chrono::nanoseconds frame_delta) {
    // These context values are set before anything draws, since the passes receive the context and
    // not the layout.
    RenderContext& render = presenter.render;
    render.line_width = layout(layout::Metric::TEXT_SCALE);
    render.render_target = layout.active_target_index;
    // Woken now, the workers are ready by the first job of the 3D passes,
    // and stay so through the serial work between their jobs.
    std::optional<HeldWorkers> held(std::in_place, render_workers(render));

    // Has to precede the aircraft list and the binding, which both use the effective mode it
    // settles. The transition is handed over by pointer and updated, so call this once per frame;
    // a second call would advance the move twice.
    const WorldFrameSetup setup =
        prepare_world_frame(render, client, assets, viewport, flags,
                            view.camera_transition ? &*view.camera_transition : nullptr, frame_delta);
    const std::uint8_t mode = setup.camera.camera_mode;
    build_scene_aircraft_list(view.aircraft_list, view.aircraft_sides, client, client.my_aircraft_id(), mode,
                              setup.pov_camera_debug, setup.camera);
    std::optional<CockpitOverlayBinding> binding;
    if (mode == camera_mode_pov && flags.view_preset == look_preset_forward)
        binding = find_cockpit_overlay_binding(client, assets, mode, flags.view_preset,
                                                               layout.active_target_index);

    // Frame holds references only; setup and binding are locals that live until both halves of the
    // frame are done.
    const Frame frame{presenter, canvas, layout, client, assets, viewport, flags, view, setup, binding};
    if (auto r = run_scene_passes(frame); !r) {
        // The frame ends here; nothing of it is uploaded.
        render.scene_framebuffer_active = false;
        return r;
    }
    // Releases the workers once the scene is done, as the 2D layers do not need them held. On the
    // failure path above, the destructor does it.
    held.reset();
    if (auto r = run_2d_layers(frame); !r) return r;
    write_world_frame_diagnostics(render, view.terrain);
    return {};
}

}  // namespace zorv_client::view3d
