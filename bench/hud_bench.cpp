// A full screen of HUD text at 1920x1440 (scale 3) on the window library's
// software renderer: the merged, batched text drawing against one fill per
// lit cell: how many times faster the batched drawing is.
//
// The HUD of a flying player at 1920x1440 (readouts, rail, key strip, the
// chat box with five feed lines) over an empty scene, and the frame loop's
// title step while the title stands (the status title built and compared
// with the one last set; the window gets it only when it changes), with the
// newest chat line, the notice too, a megabyte long against one of a few
// words: how many times the short line's frame time the long line's takes.
//
// The tactical map frame at 1920x1440 with 64 aircraft and their trails:
// cold (the player moves, so the terrain raster is rebuilt every frame, as
// in flight) and warm (nothing moves: one texture copy): how many times the
// warm frame's time the cold one takes.
//
// The map frame of a replay at the state's bounds (4,096 aircraft, smoking
// and trailing, 4,096 members, 64 sides, 64 airfields of 64 spawn and 64
// service slots, names at their longest) against the demo replay's (two
// aircraft, four airfields), both as a window that queues its drawing gets
// them: drawn in memory on the scene's layer and put on the window, whose
// upload is handed to a canvas that keeps nothing. The counters give the
// calls the map made on the layer and those the window was handed.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/null_canvas.hpp"
#include "bench/ratio_reporter.hpp"
#include "bench/ratio_wording.hpp"
#include "zorv_client/common/counted_canvas.hpp"
#include "zorv_client/hud/frame_composition.hpp"
#include "zorv_client/hud/text.hpp"
#include "zorv_client/map/map_view.hpp"
#include "zorv_client/platform/drawn_layer.hpp"
#include "zorv_client/platform/sdl_canvas.hpp"

namespace {

using zorv_client::canvas::Color;

constexpr std::int32_t width = 1920;
constexpr std::int32_t height = 1440;
constexpr std::int32_t scale = 3;

// Lines of mixed HUD-like text filling the screen: 106 characters a line,
// 60 lines.
std::vector<std::string> screen_lines() {
    const std::string words = "ALT 1.2KM SPD 320 HDG 045 VSI +3 FUEL 62% THR 50% AMMO 400 BOMBS 2 KILLS 3 ";
    std::vector<std::string> lines;
    const std::size_t per_line = static_cast<std::size_t>(width / (6 * scale));
    for (std::int32_t row = 0; row * 8 * scale < height; ++row) {
        std::string line;
        for (std::size_t i = 0; line.size() < per_line; ++i) line += words[(i + static_cast<std::size_t>(row) * 7) % words.size()];
        lines.push_back(line);
    }
    return lines;
}

template <auto Draw>
void draw_screen(benchmark::State& state) {
    auto made = zorv_client::platform::SdlCanvas::offscreen(width, height);
    if (!made) {
        state.SkipWithError(made.error().c_str());
        return;
    }
    auto& canvas = **made;
    const auto lines = screen_lines();
    std::size_t characters = 0;
    for (auto _ : state) {
        canvas.set_draw_color(Color::argb(0xFF080C18));
        (void)canvas.clear();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            auto drawn = Draw(canvas, 0, static_cast<std::int32_t>(i) * 8 * scale, lines[i], Color::argb(0xFFE8F0FF),
                              scale, true);
            if (!drawn) state.SkipWithError(drawn.error().c_str());
            characters += lines[i].size();
        }
        canvas.flush();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(characters));
}

void BM_HudTextFast(benchmark::State& state) { draw_screen<&zorv_client::text::draw_text_with_case>(state); }
void BM_HudTextCellByCell(benchmark::State& state) { draw_screen<&zorv_client::text::draw_text_cell_by_cell>(state); }

BENCHMARK(BM_HudTextFast)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HudTextCellByCell)->Unit(benchmark::kMillisecond)->UseRealTime();

// A scene that draws nothing: the frame is the HUD alone.
class EmptyScene final : public zorv_client::hud::FrameScene {
public:
    zorv_client::canvas::Result render_map_world(zorv_client::canvas::Canvas&, const zorv_client::state::ClientState&,
                                                 std::uint8_t, zorv_client::canvas::Rect) override {
        return {};
    }
    zorv_client::canvas::Result render_world(zorv_client::canvas::Canvas&, const zorv_client::state::ClientState&,
                                             zorv_client::canvas::Rect, zorv_client::hud::WorldRenderFlags) override {
        return {};
    }
};

void hud_frame_with_chat_line(benchmark::State& state, std::size_t newest_line_length) {
    auto made = zorv_client::platform::SdlCanvas::offscreen(width, height);
    if (!made) {
        state.SkipWithError(made.error().c_str());
        return;
    }
    auto& canvas = **made;
    zorv_client::state::ClientState client("bench", "development", "/nonexistent");
    client.local_player_id = "p1";
    zorv_protocol::SessionMemberSnapshot member;
    member.player_id = "p1";
    member.callsign = "bench";
    member.aircraft_id = "a1";
    member.side_id = "side_a";
    client.members["p1"] = member;
    zorv_protocol::AircraftSnapshot own;
    own.aircraft_id = "a1";
    own.is_spawned = true;
    own.position = {0, 0, 800'000};
    own.linear_velocity = {120'000, 0, 0};
    client.aircraft["a1"] = own;
    client.tick = 1000;
    for (int i = 0; i < 4; ++i)
        client.push_message_feed_entry("line" + std::to_string(i), 0, 0, "Bee: on your six, break left " + std::to_string(i));
    std::string newest;
    const std::string words = "Bee: lorem ipsum dolor sit amet ";
    while (newest.size() < newest_line_length) newest += words;
    newest.resize(newest_line_length);
    client.push_message_feed_entry("newest", 0, 0, newest);
    client.set_notice(newest);  // a chat line is the notice too

    const zorv_client::assets::ClientRenderAssets assets;
    const zorv_client::Environment env = zorv_client::Environment::from_map({});
    const zorv_client::hud::FrameInput input;
    const zorv_client::layout::LayoutContext layout{3};
    EmptyScene scene;
    zorv_client::hud::FrameArgs args(client, assets, input, env);
    const std::string title_set = client.status_title();
    for (auto _ : state) {
        auto drawn = zorv_client::hud::render(canvas, layout, scene, args);
        if (!drawn) {
            state.SkipWithError(drawn.error().c_str());
            break;
        }
        canvas.flush();
        // The title step of a frame whose title stands: built, checked for a
        // NUL and compared with the title last set, never set again.
        const std::string title = client.status_title();
        if (title.find('\0') != std::string::npos || title != title_set) {
            state.SkipWithError("the title changed between frames");
            break;
        }
    }
}

void BM_HudFrameShortChatLine(benchmark::State& state) { hud_frame_with_chat_line(state, 40); }
void BM_HudFrameMegabyteChatLine(benchmark::State& state) { hud_frame_with_chat_line(state, std::size_t{1} << 20); }

BENCHMARK(BM_HudFrameShortChatLine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HudFrameMegabyteChatLine)->Unit(benchmark::kMillisecond)->UseRealTime();

// A session over a 102 km square of terrain (1024 x 1024 samples, 100 m
// cells, mixed materials), eight airfields 20 km apart, and 64 aircraft of
// two sides around the player, each with a full trail of 18 positions.
struct MapBenchScene {
    zorv_client::state::ClientState client{"bench", "development", "/nonexistent"};
    zorv_client::assets::ClientRenderAssets assets;

    MapBenchScene() {
        zorv_client::assets::LoadedWorldScene scene;
        auto& world = scene.world;
        world.definition.world_id = "bench";
        auto& terrain = world.definition.terrain;
        terrain.width = 1024;
        terrain.height = 1024;
        terrain.cell_size_mm = 100'000;
        terrain.world_x_bias_mm = 51'200'000;
        terrain.world_y_bias_mm = 51'200'000;
        const std::size_t samples = std::size_t{terrain.width} * terrain.height;
        world.tri_byte_a.resize(samples);
        world.tri_byte_b.resize(samples);
        world.diagonal_selector.resize(samples);
        std::uint32_t seed = 12345;
        auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        for (std::size_t i = 0; i < samples; ++i) {
            world.tri_byte_a[i] = static_cast<std::uint8_t>(next() >> 24);
            world.tri_byte_b[i] = static_cast<std::uint8_t>(next() >> 24);
            world.diagonal_selector[i] = static_cast<std::uint8_t>(next() >> 31);
        }
        for (int i = 0; i < 128; ++i)
            world.palette_rgb24.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(2 * i), 90});
        assets.world = std::move(scene);

        client.world.world_id = "bench";
        client.local_player_id = "p00";
        for (int i = 0; i < 8; ++i) {
            zorv_protocol::WorldRuntimeFieldSnapshot field;
            field.field_id = "field_" + std::to_string(i);
            field.display_name = "Field " + std::to_string(i);
            field.side_id = i % 2 == 0 ? "side_a" : "side_b";
            field.center_mm = {(i % 4) * 6'000'000 - 9'000'000, (i / 4) * 8'000'000 - 4'000'000};
            field.active_aircraft_count = static_cast<std::uint32_t>(i);
            field.is_operational = i != 5;
            client.world.fields.push_back(field);
        }
        for (int i = 0; i < 64; ++i) {
            char id[8];
            std::snprintf(id, sizeof id, "%02d", i);
            zorv_protocol::SessionMemberSnapshot member;
            member.player_id = std::string("p") + id;
            member.callsign = member.player_id;
            member.aircraft_id = std::string("ac") + id;
            member.side_id = i % 2 == 0 ? "side_a" : "side_b";
            client.members[member.player_id] = member;

            zorv_protocol::AircraftSnapshot a;
            a.aircraft_id = *member.aircraft_id;
            a.is_spawned = true;
            a.position = {(i % 8) * 1'500'000 - 5'000'000, (i / 8) * 1'200'000 - 4'000'000, 800'000};
            a.attitude.yaw = i * 37'000;
            a.linear_velocity = {120'000, 40'000, 0};
            a.status.smoke_present = i % 7 == 0;
            a.status.fatal = i % 13 == 5;
            std::vector<zorv_protocol::FixedVec3> trail;
            for (int k = 17; k >= 0; --k)
                trail.push_back({a.position.x - k * 60'000, a.position.y - k * 20'000, a.position.z});
            client.aircraft_trails[a.aircraft_id] = std::move(trail);
            client.aircraft[a.aircraft_id] = a;
        }
    }
};

void map_frame(benchmark::State& state, bool warm) {
    auto made = zorv_client::platform::SdlCanvas::offscreen(width, height);
    if (!made) {
        state.SkipWithError(made.error().c_str());
        return;
    }
    auto& canvas = **made;
    MapBenchScene scene;
    zorv_client::map::MapRasterBuffer raster;
    zorv_client::map::MapScratch scratch;
    const zorv_client::layout::LayoutContext layout{3};
    zorv_client::map::MapFrameArgs args(scene.client, scene.assets, layout);
    args.zoom_level = 2;
    args.viewport = {0, 0, width, height};
    args.scratch = &scratch;
    auto& own = scene.client.aircraft.at("ac00");
    zorv_client::map::MapRenderStats sum;
    for (auto _ : state) {
        if (!warm) own.position.x += 1;  // the map follows the player
        canvas.set_draw_color(Color::argb(0xFF080C18));
        (void)canvas.clear();
        auto drawn = zorv_client::map::render_map_world(raster, canvas, args);
        if (!drawn) {
            state.SkipWithError(drawn.error().c_str());
            break;
        }
        canvas.flush();
        sum.terrain_raster += drawn->terrain_raster;
        sum.texture_upload += drawn->texture_upload;
        sum.overlay += drawn->overlay;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    // Where a frame's time goes, in milliseconds per frame.
    const auto per_frame_ms = [&](std::chrono::nanoseconds total) {
        return state.iterations() == 0 ? 0.0 : static_cast<double>(total.count()) / 1e6 / static_cast<double>(state.iterations());
    };
    state.counters["raster_ms"] = per_frame_ms(sum.terrain_raster);
    state.counters["upload_ms"] = per_frame_ms(sum.texture_upload);
    state.counters["overlay_ms"] = per_frame_ms(sum.overlay);
    raster.invalidate(canvas);
}

// The terrain of MapBenchScene's world under `client`'s world id "bench".
void bench_terrain(zorv_client::assets::ClientRenderAssets& assets) {
    zorv_client::assets::LoadedWorldScene scene;
    auto& world = scene.world;
    world.definition.world_id = "bench";
    auto& terrain = world.definition.terrain;
    terrain.width = 1024;
    terrain.height = 1024;
    terrain.cell_size_mm = 100'000;
    terrain.world_x_bias_mm = 51'200'000;
    terrain.world_y_bias_mm = 51'200'000;
    const std::size_t samples = std::size_t{terrain.width} * terrain.height;
    world.tri_byte_a.resize(samples);
    world.tri_byte_b.resize(samples);
    world.diagonal_selector.resize(samples);
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (std::size_t i = 0; i < samples; ++i) {
        world.tri_byte_a[i] = static_cast<std::uint8_t>(next() >> 24);
        world.tri_byte_b[i] = static_cast<std::uint8_t>(next() >> 24);
        world.diagonal_selector[i] = static_cast<std::uint8_t>(next() >> 31);
    }
    for (int i = 0; i < 128; ++i)
        world.palette_rgb24.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(2 * i), 90});
    assets.world = std::move(scene);
}

// A replay's session (no local player) of `aircraft` aircraft, each flown by
// a member on one of `sides` sides, over `fields` airfields with `slots`
// spawn and service slots each, names `name_bytes` long: the aircraft in a
// square grid 600 m apart, smoking, with full trails; the airfields in one
// 6 km apart, held by side_a, side_b, no side or closed in turn.
struct ReplaySession {
    zorv_client::state::ClientState client{"bench", "development", "/nonexistent"};
    zorv_client::assets::ClientRenderAssets assets;

    ReplaySession(int aircraft, int sides, int fields, int slots, std::size_t name_bytes) {
        bench_terrain(assets);
        const auto name = [&](std::string text) {
            while (text.size() < name_bytes) text += text;
            text.resize(name_bytes);
            return text;
        };
        const auto side = [&](int i) {
            const int s = i % sides;
            return s == 0 ? std::string("side_a") : s == 1 ? std::string("side_b") : "s" + std::to_string(s);
        };
        const auto grid = [](int i, int count, std::int32_t spacing) {
            int across = 1;
            while (across * across < count) ++across;
            return std::array<std::int32_t, 2>{(2 * (i % across) - (across - 1)) * spacing / 2,
                                               (2 * (i / across) - (across - 1)) * spacing / 2};
        };
        auto& world = client.world;
        world.world_id = "bench";
        for (int i = 0; i < sides; ++i) {
            auto& s = world.sides.emplace_back();
            s.side_id = side(i);
            s.display_name = name("SIDE " + std::to_string(i) + " ");
        }
        for (int i = 0; i < fields; ++i) {
            auto& f = world.fields.emplace_back();
            f.field_id = "f" + std::to_string(i);
            f.display_name = name("AIRFIELD " + std::to_string(i) + " ");
            if (i % 4 < 2) f.side_id = side(i % 4);
            f.is_operational = i % 4 != 3;
            const auto at = grid(i, fields, 6'000'000);
            f.center_mm = {at[0], at[1]};
            f.active_aircraft_count = static_cast<std::uint32_t>(i % 9);
            for (int k = 0; k < slots; ++k) {
                f.spawn_slots.push_back({f.field_id + "s" + std::to_string(k), {k * 20'000, 0, 0}, 0});
                f.service_slots.push_back({f.field_id + "v" + std::to_string(k), static_cast<std::uint16_t>(k), 0, false});
            }
        }
        for (int i = 0; i < aircraft; ++i) {
            zorv_protocol::SessionMemberSnapshot member;
            member.player_id = "p" + std::to_string(i);
            member.callsign = name("PILOT " + std::to_string(i) + " ");
            member.aircraft_id = "a" + std::to_string(i);
            member.side_id = side(i);
            client.members[member.player_id] = member;

            zorv_protocol::AircraftSnapshot a;
            a.aircraft_id = *member.aircraft_id;
            a.pilot_id = member.player_id;
            a.is_spawned = true;
            const auto at = grid(i, aircraft, 600'000);
            a.position = {at[0], at[1], 2'000'000};
            a.attitude.yaw = (i % 360) * 1000;
            a.linear_velocity = {100'000, 0, 0};
            a.status.smoke_present = true;
            std::vector<zorv_protocol::FixedVec3> trail;
            for (int k = 17; k >= 0; --k) trail.push_back({a.position.x - k * 10'000, a.position.y, a.position.z});
            client.aircraft_trails[a.aircraft_id] = std::move(trail);
            client.aircraft[a.aircraft_id] = a;
        }
    }
};

// One map frame a step as the scene draws it for a window that queues its
// drawing: on the layer, then put on the window (here a canvas that keeps
// nothing of the upload).
void layered_map_frame(benchmark::State& state, const ReplaySession& session) {
    zorv_client::platform::DrawnLayer layer;
    zorv_bench::NullCanvas window(width, height);
    window.set_blend_mode(zorv_client::canvas::BlendMode::blend);  // as a game window's
    auto layer_canvas = layer.canvas({width, height}, window);
    if (!layer_canvas) {
        state.SkipWithError(layer_canvas.error().c_str());
        return;
    }
    zorv_client::map::TacticalMap map(zorv_client::map::MapTerrainRenderer::texture);
    const zorv_client::layout::LayoutContext layout{3};
    const zorv_client::canvas::Rect viewport{0, 0, width, height};
    std::size_t layer_calls = 0;
    std::size_t window_calls = 0;
    for (auto _ : state) {
        zorv_client::canvas::CountedCanvas on_layer(**layer_canvas);
        auto drawn = map.render(on_layer, layout, session.client, session.assets, nullptr, 1, viewport);
        zorv_client::canvas::CountedCanvas on_window(window);
        if (drawn) drawn = layer.put(on_window, viewport);
        if (!drawn) {
            state.SkipWithError(drawn.error().c_str());
            break;
        }
        layer_calls += on_layer.calls();
        window_calls += on_window.calls();
    }
    const auto per_frame = [&](std::size_t total) {
        return state.iterations() == 0 ? 0.0 : static_cast<double>(total) / static_cast<double>(state.iterations());
    };
    state.counters["layer_calls"] = per_frame(layer_calls);
    state.counters["window_calls"] = per_frame(window_calls);
    map.invalidate(**layer_canvas);
    layer.release(window);
}

void BM_MapFrameAtTheBounds(benchmark::State& state) {
    static const ReplaySession session(4096, 64, 64, 64, 256);
    layered_map_frame(state, session);
}
void BM_MapFrameOfTheDemo(benchmark::State& state) {
    static const ReplaySession session(2, 2, 4, 4, 8);
    layered_map_frame(state, session);
}

BENCHMARK(BM_MapFrameAtTheBounds)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MapFrameOfTheDemo)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MapFrameColdRaster(benchmark::State& state) { map_frame(state, false); }
void BM_MapFrameWarmRaster(benchmark::State& state) { map_frame(state, true); }

BENCHMARK(BM_MapFrameColdRaster)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MapFrameWarmRaster)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    using zorv_bench::timed_line;
    return zorv_bench::run_and_compare(
        argc, argv,
        {{"BM_HudTextFast/real_time", "BM_HudTextCellByCell/real_time",
          timed_line("hud_text_batched", "one fill per lit cell")},
         {"BM_HudFrameMegabyteChatLine/real_time", "BM_HudFrameShortChatLine/real_time",
          timed_line("hud_frame_megabyte_chat_line", "the frame with a short chat line")},
         {"BM_MapFrameColdRaster/real_time", "BM_MapFrameWarmRaster/real_time",
          timed_line("map_frame_cold", "the warm frame")},
         {"BM_MapFrameAtTheBounds/real_time", "BM_MapFrameOfTheDemo/real_time",
          timed_line("map_frame_at_the_bounds", "the demo's map frame")}});
}
