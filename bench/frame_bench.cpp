// Whole frames of a live session, as the frame loop runs them between the
// network drain and the present: the pass's control and update frame applied
// to the client state, the local projectiles, the ownship and the remote
// presentation, then render_world (or the tactical map) and the HUD on the
// window library's software renderer, flushed to its surface.
//
// The session is recorded once on the test game server's world: the player
// spawns above the home field and flies a gentle weave, its bot circles, and
// 30 more aircraft fly the player's path in a loose box ahead of it (32
// aircraft in all). The frames keep the server's own forms (the snapshot at
// join, full ticks with news and once a second, movement ticks between).
// Terrain is drawn: the bench keeps what the world reports and switches the
// terrain on where the world reports it off, and says so.
//
// Each kind of frame is measured on its own, at 640x480 and 1920x1440:
// steady cockpit, chase and map frames (frames inside a camera transition
// are run but not counted), frames inside a camera transition (the
// camera swings between chase and cockpit, one move after the other), and
// combat in the chase and the cockpit camera: a session recorded apart in
// which the player fires half of the time and trails smoke (its trail runs
// past the chase camera), and is hit (the damage flash) every 1.5 s. Each
// kind counts 200 frames after a warm-up; the session starts again after
// the last recorded tick, outside the figures. Every kind prepares the
// render target first, as the client does when it chooses one.
//
// Every kind runs twice: on one render thread, and on the default count of
// render threads (ZORV_RENDER_THREADS, or the cores the process may run on
// - 1, at most 4; only once when that is 1). Prints, per target, kind and
// thread count (each line starts with the target, the kind and the render
// threads, with the cores the process had on the first two):
//   frame_kind 1920x1440 chase, 1 render thread on 1 of 8 cores, 200 frames, CPU median: 4.62 ms,
//     27.7% of the 60 Hz frame of 16.7 ms
//   frame_kind ..., CPU 99th percentile: ...
//   frame_max ...: CPU 5.51 ms, wall 5.60 ms
// CPU is the CPU time of the thread that runs the frame loop; on one
// render thread it is the frame's cost even while other processes share
// the cores, and the shares are of it. With more threads the other render
// threads' time is not in it, and the shares are of the wall time (which
// suffers when the machine is busy). Then the medians of where the wall
// time of a frame went:
//   frame_split ..., medians: state 0.12 ms, passes 4.10 ms, view2d ..., present ..., hud ...
// state: the client state's update; passes: the renderer's 3D passes (its
// lane times); present: the canvas clear, the scene layer written in place
// (or uploaded and copied), the copies of the cockpit frame image and glow
// (on map frames the map's images) and the flush; view2d: the rest of
// the scene (the frame driver, the 2D marks, gunsight and instruments drawn
// on the canvas; on map frames the map's own drawing); hud: everything drawn
// after the scene. On 3D frames, the medians of the passes' own times,
// then the 99th percentiles of the aircraft pass and its edge blend (slow
// when the camera passes close to an aircraft):
//   frame_lanes ..., medians: horizon ..., terrain ..., terrain build ..., ..., projectile ...;
//     99th percentiles: aircraft ..., edge blend ...
// and the worst frames: the 99th percentile and the maximum of the 3D
// passes, the presentation, the rest of the scene and the passes that
// combat makes slow (on map frames only the presentation and the map):
//   frame_worst ..., 99th percentile / maximum: passes 4.50 ms / 5.01 ms, present ..., view2d ...,
//     terrain ..., smoke ..., projectile ...
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "bench/console_reporter.hpp"
#include "bench/machine_cores.hpp"
#include "bench/percentile.hpp"
#include "bench/ratio_wording.hpp"
#include "tests/support/forwarding_canvas.hpp"
#include "tools/test_game_server/world.hpp"
#include "zorv_assets/bundle_locator.hpp"
#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/common/render_target.hpp"
#include "zorv_client/hud/frame_composition.hpp"
#include "zorv_client/map/map_view.hpp"
#include "zorv_client/platform/sdl_canvas.hpp"
#include "zorv_client/state/model/client_state.hpp"
#include "zorv_client/state/model/ownship_frame.hpp"
#include "zorv_client/state/presentation/presentation_settings.hpp"
#include "zorv_client/state/weapons/combat_feedback.hpp"
#include "zorv_client/view3d/context/camera_pose.hpp"
#include "zorv_client/view3d/context/render_context.hpp"
#include "zorv_client/view3d/context/render_threads.hpp"
#include "zorv_client/view3d/context/software_presenter.hpp"
#include "zorv_client/view3d/frame/world_frame.hpp"

namespace {

namespace proto = zorv_protocol;
namespace canvas = zorv_client::canvas;
namespace view3d = zorv_client::view3d;
using zorv_client::state::ClientState;
using Clock = std::chrono::steady_clock;

constexpr double kBudgetMs = 16.667;
constexpr std::chrono::nanoseconds kFrame{16'666'667};
constexpr std::size_t kRecordedTicks = 900;  // 15 s
constexpr int kFormation = 30;
constexpr int kWarmUpFrames = 10;
constexpr std::size_t kCountedFrames = 200;
// A kind that has not counted its frames after this many passes fails.
constexpr std::size_t kMaxPasses = 4 * kCountedFrames + 200;

double ms(std::chrono::nanoseconds d) { return static_cast<double>(d.count()) / 1e6; }

// The CPU time of the calling thread: the frame's cost, also while other
// processes share the machine's cores.
std::chrono::nanoseconds thread_cpu_now() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds{now.tv_sec} + std::chrono::nanoseconds{now.tv_nsec};
}

// ------------------------------------------------------------- recording

struct RecordedTick {
    std::uint32_t input_seq = 0;
    proto::FlightControlInput controls;
    proto::UpdateDownlinkFrame frame;
};

struct Recording {
    proto::ServerReliableMessage joined;
    proto::UpdateDownlinkFrame snapshot;
    proto::ServerReliableMessage spawned;
    std::vector<RecordedTick> ticks;
    std::string world_id;
    // Whether the world itself reported its terrain on, and whether it is
    // on in the recording (a world without an id has no terrain to draw).
    bool terrain_reported = false;
    bool terrain_on = false;
};

std::string formation_id(int k) { return "ac-" + std::to_string(k + 3); }
std::string formation_pilot(int k) { return "player-wing-" + std::to_string(k + 3); }

// Where formation aircraft `k` flies relative to the player: 5 rows ahead,
// 6 abreast, on three levels.
proto::FixedVec3 formation_offset(int k) {
    const int row = k / 6;
    const int col = k % 6;
    return {300'000 + row * 250'000, (col * 2 - 5) * 70'000, (k % 3 - 1) * 40'000};
}

void add_formation(proto::AircraftSnapshotList& aircraft) {
    const proto::AircraftSnapshot* player = nullptr;
    for (const auto& a : aircraft)
        if (a.aircraft_id == test_game_server::player_aircraft_id) player = &a;
    if (player == nullptr) return;
    const proto::AircraftSnapshot lead = *player;
    for (int k = 0; k < kFormation; ++k) {
        proto::AircraftSnapshot wing = lead;
        wing.aircraft_id = formation_id(k);
        wing.pilot_id = formation_pilot(k);
        wing.aircraft_profile_id = k % 2 == 0 ? "aircraft/type_a" : "aircraft/type_b";
        const proto::FixedVec3 d = formation_offset(k);
        wing.position = {lead.position.x + d.x, lead.position.y + d.y, lead.position.z + d.z};
        wing.applied_input_seq.reset();
        aircraft.push_back(std::move(wing));
    }
}

void add_formation(std::vector<proto::AircraftMovementSnapshot>& aircraft) {
    const proto::AircraftMovementSnapshot* player = nullptr;
    for (const auto& a : aircraft)
        if (a.aircraft_id == test_game_server::player_aircraft_id) player = &a;
    if (player == nullptr) return;
    const proto::AircraftMovementSnapshot lead = *player;
    for (int k = 0; k < kFormation; ++k) {
        proto::AircraftMovementSnapshot wing = lead;
        wing.aircraft_id = formation_id(k);
        const proto::FixedVec3 d = formation_offset(k);
        wing.position = {lead.position[0] + d.x, lead.position[1] + d.y, lead.position[2] + d.z};
        wing.applied_input_seq.reset();
        aircraft.push_back(std::move(wing));
    }
}

// The terrain of a world record that names a world switched on; true when
// it had to be.
bool switch_terrain_on(proto::WorldRuntimeSnapshot& world) {
    if (!world.world_id || world.terrain_enabled) return false;
    world.terrain_enabled = true;
    return true;
}

// The player's aircraft smoking in a record of a snapshot or a full tick.
void trail_smoke(proto::AircraftSnapshotList& aircraft) {
    for (auto& a : aircraft)
        if (a.aircraft_id == test_game_server::player_aircraft_id) a.status.smoke_present = true;
}
void trail_smoke(std::vector<proto::AircraftMovementSnapshot>&) {}

// The steady session, or the combat one: the player firing half of the
// time and trailing smoke.
Recording record_session(bool combat) {
    test_game_server::World world("session-bench", "PILOT");
    Recording r;
    proto::SessionLifecycleNotice joined;
    joined.session_id = world.session_id();
    joined.state = proto::SessionLifecycleState::joined;
    joined.detail = test_game_server::player_id;
    r.joined = {joined};

    proto::SessionSnapshot snapshot = world.snapshot();
    for (int k = 0; k < kFormation; ++k) {
        proto::SessionMemberSnapshot member;
        member.player_id = formation_pilot(k);
        member.callsign = "WING" + std::to_string(k + 3);
        member.aircraft_id = formation_id(k);
        member.side_id = k % 2 == 0 ? "north" : "south";
        snapshot.members.push_back(member);
        snapshot.signaling.identity.push_back(member);
    }
    r.world_id = snapshot.world.world_id.value_or("");
    r.terrain_reported = snapshot.world.terrain_enabled;
    switch_terrain_on(snapshot.world);
    if (combat) trail_smoke(snapshot.aircraft);
    r.terrain_on = snapshot.world.terrain_enabled;
    r.snapshot = {std::move(snapshot)};

    proto::ServerAck spawned;
    spawned.detail = "spawned";
    spawned.spawn_assignment = world.spawn();
    r.spawned = {std::move(spawned)};

    for (std::uint32_t seq = 1; seq <= kRecordedTicks; ++seq) {
        proto::ControlInputCommand control;
        control.tick = world.tick();
        control.aircraft_id = test_game_server::player_aircraft_id;
        // A slow weave: the stick swings left and right every 4 s.
        const int phase = static_cast<int>(seq % 240);
        control.controls.roll = static_cast<std::int16_t>(phase < 120 ? 6 : -6);
        control.controls.pitch = static_cast<std::int16_t>(seq % 120 < 60 ? 2 : -2);
        control.controls.throttle = 220;
        control.controls.fire_primary = combat ? seq % 60 < 30 : seq % 180 < 20;
        world.queue_control(control);
        RecordedTick tick{seq, control.controls, world.step()};
        std::visit(
            [combat](auto& frame) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(frame)>, proto::SessionMovementUpdate>)
                    switch_terrain_on(frame.world);
                if constexpr (!std::is_same_v<std::decay_t<decltype(frame)>, proto::SessionSnapshot>)
                    add_formation(frame.aircraft);
                if (combat) trail_smoke(frame.aircraft);
            },
            tick.frame.value);
        r.ticks.push_back(std::move(tick));
    }
    return r;
}

const Recording& recording(bool combat = false) {
    static const Recording steady = record_session(false);
    static const Recording fighting = record_session(true);
    return combat ? fighting : steady;
}

const zorv_client::assets::ClientRenderAssets* render_assets() {
    static const std::optional<zorv_client::assets::ClientRenderAssets> assets =
        []() -> std::optional<zorv_client::assets::ClientRenderAssets> {
        zorv_assets::AssetBundleLocator locator(std::filesystem::path(ZORV_SOURCE_DIR) / "bundles" / "runtime");
        auto loaded = zorv_client::assets::load_render_assets(locator, nullptr);
        if (!loaded) return std::nullopt;
        return std::move(*loaded);
    }();
    return assets ? &*assets : nullptr;
}

// ------------------------------------------------------------- the canvas

// The window library's canvas, adding up the time its clears, texture
// uploads, texture copies and layers written in place take: the
// presentation of the scene.
class TimedCanvas final : public zorv_client::testing::ForwardingCanvas {
public:
    using ForwardingCanvas::ForwardingCanvas;

    std::chrono::nanoseconds texture_time() const { return texture_time_; }

    canvas::Result clear() override {
        return timed([&] { return inner_.clear(); });
    }
    canvas::Result update_texture(canvas::TextureId texture, std::optional<canvas::Rect> area,
                                  std::span<const std::uint32_t> pixels, std::size_t pitch_pixels) override {
        return timed([&] { return inner_.update_texture(texture, area, pixels, pitch_pixels); });
    }
    canvas::Result copy_texture(canvas::TextureId texture, std::optional<canvas::Rect> source,
                                std::optional<canvas::Rect> destination) override {
        return timed([&] { return inner_.copy_texture(texture, source, destination); });
    }
    canvas::Result copy_texture_in_bands(canvas::TextureId texture, std::optional<canvas::Rect> source,
                                         std::optional<canvas::Rect> destination,
                                         const canvas::RowBands& bands) override {
        return timed([&] { return inner_.copy_texture_in_bands(texture, source, destination, bands); });
    }
    bool write_pixels(std::span<const std::uint32_t> pixels, std::size_t pitch_pixels,
                      canvas::Rect destination) override {
        return timed([&] { return inner_.write_pixels(pixels, pitch_pixels, destination); });
    }
    bool write_layer(std::span<const std::uint32_t> pixels, std::size_t pitch_pixels, canvas::Rect destination,
                     const canvas::LayerWrite& how) override {
        return timed([&] { return inner_.write_layer(pixels, pitch_pixels, destination, how); });
    }
    std::optional<canvas::LentPixels> lend_pixels(canvas::Rect destination) override {
        return timed([&] { return inner_.lend_pixels(destination); });
    }

private:
    template <typename Call>
    std::invoke_result_t<Call> timed(Call&& call) {
        const auto start = Clock::now();
        auto result = call();
        texture_time_ += Clock::now() - start;
        return result;
    }

    std::chrono::nanoseconds texture_time_{0};
};

// ------------------------------------------------------------- the frame

// What the shell's frame scene does, on its own presenter and map; it notes
// where the presentation time stood when the scene was done.
class Scene final : public zorv_client::hud::FrameScene {
public:
    Scene(const zorv_client::assets::ClientRenderAssets& assets, zorv_client::layout::LayoutContext layout,
          const TimedCanvas& timed, std::size_t render_threads)
        : map_(zorv_client::map::MapTerrainRenderer::texture), assets_(assets), layout_(layout), timed_(timed) {
        presenter_.render.environment = zorv_client::Environment::from_map({});
        const zorv_client::render_target::RenderTarget target =
            zorv_client::render_target::RenderTarget::from_index(layout.active_target_index);
        view3d::reserve_frame_buffers(presenter_.render, target.logical_width(), target.logical_height());
        presenter_.render.render_threads = render_threads;
    }
    canvas::Result render_map_world(canvas::Canvas& canvas, const ClientState& client, std::uint8_t zoom,
                                    canvas::Rect viewport) override {
        view3d::RenderWorkersRunner rows(view3d::render_workers(presenter_.render));
        auto drawn = map_.render(canvas, layout_, client, assets_, nullptr, zoom, viewport, &rows);
        scene_texture_time_ = timed_.texture_time();
        return drawn;
    }
    canvas::Result render_world(canvas::Canvas& canvas, const ClientState& client, canvas::Rect viewport,
                                zorv_client::hud::WorldRenderFlags flags) override {
        const view3d::ViewportRect rect{viewport.x, viewport.y, static_cast<std::uint32_t>(std::max(viewport.w, 0)),
                                        static_cast<std::uint32_t>(std::max(viewport.h, 0))};
        auto drawn = view3d::render_world(presenter_, canvas, layout_, client, assets_, rect, flags, world_, kFrame);
        scene_texture_time_ = timed_.texture_time();
        return drawn;
    }

    // The texture time when the last scene was done.
    std::chrono::nanoseconds scene_texture_time() const { return scene_texture_time_; }
    // The renderer's 3D passes of the last 3D frame.
    std::chrono::nanoseconds passes_time() const {
        double total_ms = 0;
        for (const auto& lane : presenter_.render.stats.phase_time) total_ms += lane.milliseconds();
        return std::chrono::nanoseconds{static_cast<std::int64_t>(total_ms * 1e6)};
    }
    // The statistics of the last 3D frame.
    const view3d::RenderStats& stats() const { return presenter_.render.stats; }
    // A camera transition runs.
    bool in_transition() const { return world_.camera_transition && world_.camera_transition->elapsed.has_value(); }

    // What the client makes when it chooses the render target.
    void prepare(canvas::Canvas& canvas) {
        const zorv_client::render_target::RenderTarget target =
            zorv_client::render_target::RenderTarget::from_index(layout_.active_target_index);
        const view3d::ViewportRect viewport{0, 0, target.logical_width(), target.logical_height()};
        (void)view3d::prepare_world_view(world_, presenter_, canvas, assets_, viewport, target.index());
    }

private:
    view3d::SoftwarePresenter presenter_;
    view3d::WorldViewState world_;
    zorv_client::map::TacticalMap map_;
    const zorv_client::assets::ClientRenderAssets& assets_;
    zorv_client::layout::LayoutContext layout_;
    const TimedCanvas& timed_;
    std::chrono::nanoseconds scene_texture_time_{0};
};

// A client state that has joined the recorded session and been told of
// its spawn, before the first tick.
std::unique_ptr<ClientState> joined_state(const zorv_client::state::PresentationSettings& settings, bool combat) {
    auto client = std::make_unique<ClientState>(
        "PILOT", "command_line", ZORV_SOURCE_DIR "/bundles/runtime",
        zorv_client::state::StateDiagnostics{zorv_client::Environment::from_map({}), [](std::string_view) {}});
    client->set_remote_aircraft_presentation_config(settings.remote);
    const Recording& r = recording(combat);
    client->apply_reliable_frame(r.joined);
    client->apply_update_frame_with_terrain(r.snapshot);
    client->apply_reliable_frame(r.spawned);
    return client;
}

// ------------------------------------------------------------- the kinds

enum class FrameKind { cockpit, chase, map, transition, combat_chase, combat_cockpit };

bool combat_kind(FrameKind kind) { return kind == FrameKind::combat_chase || kind == FrameKind::combat_cockpit; }

// Frames between two hits on the player in combat.
constexpr std::size_t kHitFrames = 90;

// One frame's figures, in milliseconds.
struct FrameSample {
    double cpu = 0;
    double wall = 0;
    double state = 0;
    double passes = 0;
    double view2d = 0;
    double present = 0;
    double hud = 0;
    // The passes' own times (3D frames).
    double horizon = 0, terrain = 0, terrain_build = 0, terrain_raster = 0, shadow = 0, world = 0, aircraft = 0,
           edge_blend = 0, smoke = 0, projectile = 0;
};

// The p-th percentile (0 to 100) of one field of the samples.
template <typename Field>
double percentile_of(const std::vector<FrameSample>& samples, Field field, double p) {
    std::vector<double> values;
    values.reserve(samples.size());
    for (const auto& s : samples) values.push_back(s.*field);
    return zorv_bench::percentile(std::move(values), p);
}

template <typename Field>
double median_of(const std::vector<FrameSample>& samples, Field field) {
    return percentile_of(samples, field, 50);
}

void BM_Frames(benchmark::State& bench, zorv_client::render_target::RenderTarget target, FrameKind kind,
               std::size_t render_threads) {
    const auto* assets = render_assets();
    if (assets == nullptr) {
        bench.SkipWithError("the runtime bundle did not load");
        return;
    }
    auto made = zorv_client::platform::SdlCanvas::offscreen(target.logical_width(), target.logical_height());
    if (!made) {
        bench.SkipWithError(made.error().c_str());
        return;
    }
    zorv_client::platform::SdlCanvas& sdl = **made;
    TimedCanvas canvas(sdl);
    const zorv_client::layout::LayoutContext layout{target.index()};
    Scene scene(*assets, layout, canvas, render_threads);
    scene.prepare(canvas);
    const zorv_client::Environment env = zorv_client::Environment::from_map({});
    const zorv_client::state::PresentationSettings settings =
        zorv_client::state::presentation_settings_from_env(env, [](std::string_view) {});
    const bool combat = combat_kind(kind);
    const Recording& r = recording(combat);

    std::unique_ptr<ClientState> client;
    std::size_t next = 0;
    std::chrono::nanoseconds elapsed{0};
    zorv_client::hud::FrameInput input;
    input.throttle = 220;
    // The spawn switches to the cockpit view; the transitions start from
    // the chase view, which the camera holds before the first frame.
    std::uint8_t camera_mode = kind == FrameKind::cockpit || kind == FrameKind::map || kind == FrameKind::combat_cockpit
                                   ? view3d::camera_mode_pov
                                   : view3d::camera_mode_chase;
    std::size_t passes = 0;

    // One pass of the frame loop on the next recorded tick.
    auto pass = [&]() -> std::expected<FrameSample, std::string> {
        if (!client || next == r.ticks.size()) {
            client = joined_state(settings, combat);
            next = 0;
            elapsed = {};
        }
        const RecordedTick& tick = r.ticks[next++];
        // The network thread decodes the frame; the pass receives it owned.
        proto::UpdateDownlinkFrame frame = tick.frame;
        // The transitions follow each other: a new one starts when the last
        // has ended.
        if (kind == FrameKind::transition && !scene.in_transition()) {
            camera_mode = camera_mode == view3d::camera_mode_pov ? view3d::camera_mode_chase : view3d::camera_mode_pov;
        }

        const auto cpu_start = thread_cpu_now();
        const auto start = Clock::now();
        elapsed += kFrame;
        client->record_local_control_sent(tick.input_seq, test_game_server::player_aircraft_id, tick.controls);
        client->apply_update_frame_with_terrain(std::move(frame));
        // A hit on the player now and then (the damage flash).
        if (combat && passes++ % kHitFrames == 0) client->damage_flash_ticks = zorv_client::state::kDamageFlashTicks;
        client->advance_local_projectiles_for_frame(kFrame, *assets);
        zorv_client::state::present_ownship_for_frame(*client, settings, elapsed, tick.controls, kFrame);
        client->refresh_newborn_local_projectile_visual_origins();
        if (settings.remote)
            benchmark::DoNotOptimize(client->update_remote_visual_aircraft_for_render(kFrame, *settings.remote));

        const auto render_start = Clock::now();
        const auto texture_start = canvas.texture_time();
        zorv_client::hud::FrameArgs args(*client, *assets, input, env);
        args.map_open = kind == FrameKind::map;
        args.map_zoom_level = 2;
        args.camera_mode = camera_mode;
        auto drawn = zorv_client::hud::render(canvas, layout, scene, args);
        if (!drawn) return std::unexpected(std::move(drawn.error()));
        const auto flush_start = Clock::now();
        sdl.flush();
        const auto end = Clock::now();
        const auto cpu_end = thread_cpu_now();

        FrameSample s;
        s.cpu = ms(cpu_end - cpu_start);
        s.wall = ms(end - start);
        s.state = ms(render_start - start);
        s.passes = kind == FrameKind::map ? 0 : ms(scene.passes_time());
        const double scene_present = ms(scene.scene_texture_time() - texture_start);
        s.present = scene_present + ms(end - flush_start);
        s.view2d = std::max(0.0, ms(drawn->scene) - s.passes - scene_present);
        s.hud = ms(drawn->hud);
        if (kind != FrameKind::map) {
            const view3d::RenderStats& stats = scene.stats();
            auto lane = [&](view3d::RenderLane l) { return stats.phase_time[view3d::lane_index(l)].milliseconds(); };
            s.horizon = lane(view3d::RenderLane::Horizon);
            s.terrain = lane(view3d::RenderLane::Terrain);
            s.terrain_build = stats.terrain_build_time.milliseconds();
            s.terrain_raster = stats.terrain_raster_time.milliseconds();
            s.shadow = lane(view3d::RenderLane::Shadow);
            s.world = lane(view3d::RenderLane::World);
            s.aircraft = lane(view3d::RenderLane::Aircraft);
            s.edge_blend = stats.aircraft_edge_blend_time.milliseconds();
            s.smoke = lane(view3d::RenderLane::Smoke);
            s.projectile = lane(view3d::RenderLane::Projectile);
        }
        return s;
    };

    std::vector<FrameSample> samples;
    samples.reserve(kCountedFrames);
    for (auto _ : bench) {
        // A few frames first: the first one makes the textures and the
        // caches of the terrain once for the session.
        for (std::size_t ran = 0; samples.size() < kCountedFrames; ++ran) {
            if (ran == kMaxPasses) {
                bench.SkipWithError("too few frames of the kind");
                return;
            }
            auto sample = pass();
            if (!sample) {
                bench.SkipWithError(sample.error().c_str());
                return;
            }
            if (ran < kWarmUpFrames) continue;
            // The map leaves the camera as it was; otherwise a frame counts
            // when it is (or is not) inside a transition as its kind asks.
            const bool counts = kind == FrameKind::map || scene.in_transition() == (kind == FrameKind::transition);
            if (counts) samples.push_back(*sample);
        }
    }

    std::vector<double> cpu, wall;
    for (const auto& s : samples) {
        cpu.push_back(s.cpu);
        wall.push_back(s.wall);
    }
    const auto worst = [&](const char* name, double FrameSample::*field) {
        bench.counters[std::string(name) + "_p99_ms"] = percentile_of(samples, field, 99);
        bench.counters[std::string(name) + "_max_ms"] = percentile_of(samples, field, 100);
    };
    bench.counters["cpu_max_ms"] = zorv_bench::percentile(cpu, 100);
    bench.counters["wall_max_ms"] = zorv_bench::percentile(wall, 100);
    worst("passes", &FrameSample::passes);
    worst("present", &FrameSample::present);
    worst("view2d", &FrameSample::view2d);
    worst("terrain", &FrameSample::terrain);
    worst("smoke", &FrameSample::smoke);
    worst("projectile", &FrameSample::projectile);
    bench.counters["frames"] = static_cast<double>(samples.size());
    bench.counters["aircraft"] = static_cast<double>(client->aircraft.size());
    bench.counters["cpu_median_ms"] = zorv_bench::percentile(cpu, 50);
    bench.counters["cpu_p99_ms"] = zorv_bench::percentile(cpu, 99);
    bench.counters["wall_median_ms"] = zorv_bench::percentile(wall, 50);
    bench.counters["wall_p99_ms"] = zorv_bench::percentile(wall, 99);
    bench.counters["state_ms"] = median_of(samples, &FrameSample::state);
    bench.counters["passes_ms"] = median_of(samples, &FrameSample::passes);
    bench.counters["view2d_ms"] = median_of(samples, &FrameSample::view2d);
    bench.counters["present_ms"] = median_of(samples, &FrameSample::present);
    bench.counters["hud_ms"] = median_of(samples, &FrameSample::hud);
    bench.counters["horizon_ms"] = median_of(samples, &FrameSample::horizon);
    bench.counters["terrain_ms"] = median_of(samples, &FrameSample::terrain);
    bench.counters["terrain_build_ms"] = median_of(samples, &FrameSample::terrain_build);
    bench.counters["terrain_raster_ms"] = median_of(samples, &FrameSample::terrain_raster);
    bench.counters["shadow_ms"] = median_of(samples, &FrameSample::shadow);
    bench.counters["world_ms"] = median_of(samples, &FrameSample::world);
    bench.counters["aircraft_ms"] = median_of(samples, &FrameSample::aircraft);
    bench.counters["edge_blend_ms"] = median_of(samples, &FrameSample::edge_blend);
    bench.counters["aircraft_p99_ms"] = percentile_of(samples, &FrameSample::aircraft, 99);
    bench.counters["edge_blend_p99_ms"] = percentile_of(samples, &FrameSample::edge_blend, 99);
    bench.counters["smoke_ms"] = median_of(samples, &FrameSample::smoke);
    bench.counters["projectile_ms"] = median_of(samples, &FrameSample::projectile);
}

// Each kind runs its frames once (the iteration is the whole kind), so the
// run time does not follow --benchmark_min_time.
void register_frame_kinds(std::size_t default_threads) {
    struct Target {
        const char* name;
        zorv_client::render_target::RenderTarget target;
    };
    const Target targets[] = {{"640x480", zorv_client::render_target::RenderTarget::classic_640()},
                              {"1920x1440", zorv_client::render_target::RenderTarget::hi_1920()}};
    const std::pair<const char*, FrameKind> kinds[] = {{"cockpit", FrameKind::cockpit},
                                                       {"chase", FrameKind::chase},
                                                       {"map", FrameKind::map},
                                                       {"transition", FrameKind::transition},
                                                       {"combat_chase", FrameKind::combat_chase},
                                                       {"combat_cockpit", FrameKind::combat_cockpit}};
    std::vector<std::size_t> thread_counts{1};
    if (default_threads != 1) thread_counts.push_back(default_threads);
    for (const Target& t : targets) {
        for (const auto& [kind_name, kind] : kinds) {
            for (const std::size_t threads : thread_counts) {
                const std::string name = std::string("BM_Frames/") + t.name + "/" + kind_name + "/threads:" +
                                         std::to_string(threads);
                benchmark::RegisterBenchmark(name.c_str(),
                                             [target = t.target, kind, threads](benchmark::State& state) {
                                                 BM_Frames(state, target, kind, threads);
                                             })
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
}

class BudgetReporter : public benchmark::ConsoleReporter {
public:
    explicit BudgetReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        using zorv_bench::Unit;
        for (const auto& run : runs) {
            if (run.error_occurred) failed = true;
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            // BM_Frames/<target>/<kind>/threads:<n>/iterations:1
            const std::string name = run.benchmark_name();
            const std::size_t first = name.find('/');
            const std::size_t second = name.find('/', first + 1);
            const std::size_t third = name.find('/', second + 1);
            const std::string target = name.substr(first + 1, second - first - 1);
            const std::string kind = name.substr(second + 1, third - second - 1);
            const std::size_t threads = std::stoul(name.substr(name.find(':', third) + 1));
            // The counters are in milliseconds; the figures are printed from seconds.
            auto seconds = [&](const std::string& key) { return run.counters.at(key).value / 1e3; };
            auto ms = [&](const std::string& key) { return zorv_bench::figure(seconds(key), Unit::seconds); };
            const std::string kind_threads = target + " " + kind + ", " + std::to_string(threads) +
                                             (threads == 1 ? " render thread" : " render threads");
            const std::string heading = target + " " + kind + ", " +
                                        zorv_bench::threads_on_cores(threads, "render thread", cores) + ", " +
                                        format("%.0f frames", run.counters.at("frames").value);
            // One render thread: the frame loop thread's CPU time; more: the wall time.
            const std::string clock = threads == 1 ? "cpu" : "wall";
            const std::string clock_name = threads == 1 ? "CPU" : "wall";
            auto share = [&](const char* which, const char* key) {
                return "frame_kind " + zorv_bench::share_line(heading + ", " + clock_name + " " + which, Unit::seconds,
                                                              seconds(clock + key), "the 60 Hz frame", kBudgetMs / 1e3);
            };
            lines.push_back(share("median", "_median_ms"));
            lines.push_back(share("99th percentile", "_p99_ms"));
            lines.push_back("frame_max " + heading + ": CPU " + ms("cpu_max_ms") + ", wall " + ms("wall_max_ms"));
            lines.push_back("frame_split " + kind_threads + ", medians: state " + ms("state_ms") + ", passes " +
                            ms("passes_ms") + ", view2d " + ms("view2d_ms") + ", present " + ms("present_ms") +
                            ", hud " + ms("hud_ms"));
            if (kind != "map") {
                std::string passes = "frame_lanes " + kind_threads + ", medians:";
                const char* separator = " ";
                for (const char* lane : {"horizon", "terrain", "terrain_build", "terrain_raster", "shadow", "world",
                                         "aircraft", "edge_blend", "smoke", "projectile"}) {
                    passes += separator + words(lane) + " " + ms(std::string(lane) + "_ms");
                    separator = ", ";
                }
                passes +=
                    "; 99th percentiles: aircraft " + ms("aircraft_p99_ms") + ", edge blend " + ms("edge_blend_p99_ms");
                lines.push_back(passes);
            }
            std::string worst = "frame_worst " + kind_threads + ", 99th percentile / maximum:";
            const char* separator = " ";
            for (const char* part : {"passes", "present", "view2d", "terrain", "smoke", "projectile"}) {
                if (kind == "map" && std::string_view(part) != "present" && std::string_view(part) != "view2d")
                    continue;
                worst += separator + std::string(part) + " " + ms(std::string(part) + "_p99_ms") + " / " +
                         ms(std::string(part) + "_max_ms");
                separator = ", ";
            }
            lines.push_back(worst);
            aircraft = static_cast<std::size_t>(run.counters.at("aircraft").value);
        }
    }

    template <typename... Args>
    static std::string format(const char* pattern, Args... args) {
        char text[512];
        std::snprintf(text, sizeof text, pattern, args...);
        return text;
    }
    // "terrain_build" as "terrain build".
    static std::string words(std::string name) {
        std::replace(name.begin(), name.end(), '_', ' ');
        return name;
    }

    const zorv_bench::MachineCores cores = zorv_bench::MachineCores::of_this_process();
    std::vector<std::string> lines;
    std::size_t aircraft = 0;
    bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
    BudgetReporter reporter(zorv_bench::console_options(argc, argv));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    register_frame_kinds(view3d::render_thread_count(zorv_client::Environment::process()));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const Recording& r = recording();
    std::printf("frame_world %s, %zu aircraft, terrain %s%s\n", r.world_id.c_str(), reporter.aircraft,
                r.terrain_on ? "on" : "off",
                r.terrain_on == r.terrain_reported ? ""
                : r.terrain_reported               ? " (the world reports it on)"
                                                   : " (the world reports it off)");
    for (const auto& line : reporter.lines) std::printf("%s\n", line.c_str());
    benchmark::Shutdown();
    return reporter.failed ? 1 : 0;
}
