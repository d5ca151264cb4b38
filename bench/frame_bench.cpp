// The whole frame of a live session, as the frame loop runs it between the
// network drain and the present: the pass's control and update frame applied
// to the client state, the local projectiles, the ownship and the remote
// presentation, then render_world and the HUD on the window library's
// software renderer, flushed to its surface.
//
// The session is recorded once, from the test game server's world: the
// player spawns above the home field and flies a gentle weave, its bot
// circles, and 30 more aircraft fly the player's path in a loose box ahead
// of it (32 aircraft in all). The frames keep the server's own forms (the
// snapshot at join, full ticks with news and once a second, movement ticks
// between). Each iteration replays the next tick, 60 a second; at the end of
// the recording the session starts again, outside the timing.
//
// Prints "frame_budget_share target=<w>x<h> cpu_ms=<mean> wall_ms=<mean>
// budget_ms=16.667 share=<cpu_ms / 16.667>" for 640x480 and 1920x1440.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/test_game_server/world.hpp"
#include "zorv_assets/bundle_locator.hpp"
#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/common/render_target.hpp"
#include "zorv_client/hud/frame_composition.hpp"
#include "zorv_client/map/map_view.hpp"
#include "zorv_client/platform/sdl_canvas.hpp"
#include "zorv_client/state/client_state.hpp"
#include "zorv_client/state/ownship_frame.hpp"
#include "zorv_client/state/presentation_settings.hpp"
#include "zorv_client/view3d/frame/software_presenter.hpp"
#include "zorv_client/view3d/frame/world_frame.hpp"

namespace {

namespace proto = zorv_protocol;
using namespace std::chrono_literals;
using zorv_client::state::ClientState;

constexpr double kBudgetMs = 16.667;
constexpr std::chrono::nanoseconds kFrame{16'666'667};
constexpr std::size_t kRecordedTicks = 900;  // 15 s
constexpr int kFormation = 30;
constexpr int kWarmUpFrames = 10;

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

void add_formation(std::vector<proto::AircraftSnapshot>& aircraft) {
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

Recording record_session() {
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
        control.controls.fire_primary = seq % 180 < 20;
        world.queue_control(control);
        RecordedTick tick{seq, control.controls, world.step()};
        std::visit(
            [](auto& frame) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(frame)>, proto::SessionSnapshot>)
                    add_formation(frame.aircraft);
            },
            tick.frame.value);
        r.ticks.push_back(std::move(tick));
    }
    return r;
}

const Recording& recording() {
    static const Recording r = record_session();
    return r;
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

// ------------------------------------------------------------- the frame

// What the shell's frame scene does, on its own presenter and map.
class Scene final : public zorv_client::hud::FrameScene {
public:
    Scene(const zorv_client::assets::ClientRenderAssets& assets, zorv_client::layout::LayoutContext layout)
        : map_(zorv_client::map::MapTerrainRenderer::texture), assets_(assets), layout_(layout) {
        presenter_.render.environment = zorv_client::Environment::from_map({});
    }
    zorv_client::canvas::Result render_map_world(zorv_client::canvas::Canvas& canvas, const ClientState& client,
                                                 std::uint8_t zoom, zorv_client::canvas::Rect viewport) override {
        return map_.render(canvas, layout_, client, assets_, nullptr, zoom, viewport);
    }
    zorv_client::canvas::Result render_world(zorv_client::canvas::Canvas& canvas, const ClientState& client,
                                             zorv_client::canvas::Rect viewport,
                                             zorv_client::hud::WorldRenderFlags flags) override {
        const zorv_client::view3d::ViewportRect rect{viewport.x, viewport.y,
                                                    static_cast<std::uint32_t>(std::max(viewport.w, 0)),
                                                    static_cast<std::uint32_t>(std::max(viewport.h, 0))};
        return zorv_client::view3d::render_world(presenter_, canvas, layout_, client, assets_, rect, flags, world_,
                                                 kFrame);
    }

private:
    zorv_client::view3d::SoftwarePresenter presenter_;
    zorv_client::view3d::WorldViewState world_;
    zorv_client::map::TacticalMap map_;
    const zorv_client::assets::ClientRenderAssets& assets_;
    zorv_client::layout::LayoutContext layout_;
};

// A client state that has joined the recorded session and been told of
// its spawn, before the first tick.
std::unique_ptr<ClientState> joined_state(const zorv_client::state::PresentationSettings& settings) {
    auto client = std::make_unique<ClientState>(
        "PILOT", "command_line", ZORV_SOURCE_DIR "/bundles/runtime",
        zorv_client::state::StateDiagnostics{zorv_client::Environment::from_map({}), [](std::string_view) {}});
    client->set_remote_aircraft_presentation_config(settings.remote);
    const Recording& r = recording();
    client->apply_reliable_frame(r.joined);
    client->apply_update_frame_with_terrain(r.snapshot);
    client->apply_reliable_frame(r.spawned);
    return client;
}

void BM_LiveFrame(benchmark::State& bench, zorv_client::render_target::RenderTarget target) {
    const auto* assets = render_assets();
    if (assets == nullptr) {
        bench.SkipWithError("the runtime bundle did not load");
        return;
    }
    const std::uint32_t width = target.logical_width();
    const std::uint32_t height = target.logical_height();
    auto made = zorv_client::platform::SdlCanvas::offscreen(width, height);
    if (!made) {
        bench.SkipWithError(made.error().c_str());
        return;
    }
    zorv_client::platform::SdlCanvas& canvas = **made;
    const zorv_client::layout::LayoutContext layout{target.index()};
    Scene scene(*assets, layout);
    const zorv_client::Environment env = zorv_client::Environment::from_map({});
    const zorv_client::state::PresentationSettings settings =
        zorv_client::state::presentation_settings_from_env(env, [](std::string_view) {});
    const Recording& r = recording();

    std::unique_ptr<ClientState> client;
    std::size_t next = 0;
    std::chrono::nanoseconds elapsed{0};
    zorv_client::hud::FrameInput input;
    input.throttle = 220;
    // One pass of the frame loop on the next recorded tick; the session
    // starts again after the last one.
    auto pass = [&](bool timed) -> std::expected<void, std::string> {
        if (timed) bench.PauseTiming();
        if (!client || next == r.ticks.size()) {
            client = joined_state(settings);
            next = 0;
            elapsed = {};
        }
        const RecordedTick& tick = r.ticks[next++];
        // The network thread decodes the frame; the pass receives it owned.
        proto::UpdateDownlinkFrame frame = tick.frame;
        if (timed) bench.ResumeTiming();

        elapsed += kFrame;
        client->record_local_control_sent(tick.input_seq, test_game_server::player_aircraft_id, tick.controls);
        client->apply_update_frame_with_terrain(std::move(frame));
        client->advance_local_projectiles_for_frame(kFrame, *assets);
        zorv_client::state::present_ownship_for_frame(*client, settings, elapsed, tick.controls, kFrame);
        client->refresh_newborn_local_projectile_visual_origins();
        if (settings.remote)
            benchmark::DoNotOptimize(client->update_remote_visual_aircraft_for_render(kFrame, *settings.remote));

        zorv_client::hud::FrameArgs args(*client, *assets, input, env);
        args.map_zoom_level = 2;
        args.camera_mode = 2;  // the cockpit view a spawn switches to
        auto drawn = zorv_client::hud::render(canvas, layout, scene, args);
        if (!drawn) return std::unexpected(std::move(drawn.error()));
        canvas.flush();
        return {};
    };
    // A few frames first: the first one makes the textures and the caches
    // of the terrain once for the session.
    for (int i = 0; i < kWarmUpFrames; ++i) {
        if (auto done = pass(false); !done) {
            bench.SkipWithError(done.error().c_str());
            return;
        }
    }
    for (auto _ : bench) {
        if (auto done = pass(true); !done) {
            bench.SkipWithError(done.error().c_str());
            break;
        }
    }
    bench.counters["aircraft"] = static_cast<double>(client->aircraft.size());
}

// The frame runs on one thread: its CPU time is the frame's cost, also on
// a machine whose other cores are busy.
BENCHMARK_CAPTURE(BM_LiveFrame, 640x480, zorv_client::render_target::RenderTarget::classic_640())
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LiveFrame, 1920x1440, zorv_client::render_target::RenderTarget::hi_1920())
    ->Unit(benchmark::kMillisecond);

class BudgetReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.error_occurred) failed = true;
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
            const double iterations = static_cast<double>(run.iterations);
            const double cpu_ms = run.cpu_accumulated_time / iterations * 1e3;
            const double real_ms = run.real_accumulated_time / iterations * 1e3;
            const std::string name = run.benchmark_name();
            shares.push_back("frame_budget_share target=" + name.substr(name.find('/') + 1) +
                             " cpu_ms=" + format(cpu_ms, "%.3f") + " wall_ms=" + format(real_ms, "%.3f") +
                             " budget_ms=16.667 share=" + format(cpu_ms / kBudgetMs, "%.3f"));
        }
    }
    static std::string format(double value, const char* pattern) {
        char text[32];
        std::snprintf(text, sizeof text, pattern, value);
        return text;
    }
    std::vector<std::string> shares;
    bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    BudgetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& line : reporter.shares) std::printf("%s\n", line.c_str());
    benchmark::Shutdown();
    return reporter.failed ? 1 : 0;
}
