// The whole frame on the recording canvas, with a scene that only records
// what it was asked to draw.
#include "zorv_client/hud/frame_composition.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tools/recording_canvas/recording_canvas.hpp"
#include "zorv_client/hud/input_view.hpp"

namespace zorv_client::hud {
namespace {

using recording_canvas::RecordingCanvas;

// Both render calls log themselves before they look at fail_with, so a failing call still shows up
// in calls. The world call writes nothing to the canvas, so when nothing is cleared the first
// canvas line comes from the HUD.
struct RecordedScene : FrameScene {
    std::vector<std::string> calls;
    std::optional<std::string> fail_with;
    // Overwritten by each world call and left alone by a map call.
    WorldRenderFlags flags;
    Result render_map_world(Canvas& canvas, const state::ClientState&, std::uint8_t zoom, Rect viewport) override {
        calls.push_back("map zoom=" + std::to_string(zoom) + " " + recording_canvas::to_string(viewport));
        // Fails before the colour change below, so a failing map adds no line to the canvas log.
        // The scene error test counts on that.
        if (fail_with) return std::unexpected(*fail_with);
        canvas.set_draw_color(Color::argb(0xFF00FF00));  // stands for the map's own drawing
        return {};
    }
    Result render_world(Canvas&, const state::ClientState&, Rect viewport, WorldRenderFlags f) override {
        flags = f;
        calls.push_back("world " + recording_canvas::to_string(viewport));
        if (fail_with) return std::unexpected(*fail_with);
        return {};
    }
};

using recording_canvas::target_sizes;

// Holds one frame's inputs together with the scene and canvas that record the result. Tests change
// fields and then call draw. The constructor points input.game_menu at this object's own menu, so
// a copied or moved Frame would still refer to the menu of its source; create it in place.
struct Frame {
    state::ClientState client{"ace", "development", "/nonexistent"};
    assets::ClientRenderAssets assets;
    FrameInput input;
    game_menu::GameMenu menu;
    Environment environment = Environment::from_map({});
    RecordedScene scene;
    RecordingCanvas canvas;
    bool map_open = false;
    std::uint8_t camera_mode = 0;
    // Preset 6 is the forward view. It replaces the flight HUD only together with camera mode 2
    // and glyph assets, so the defaults keep the HUD.
    std::uint8_t view_preset = 6;
    // Only a view: the text behind it must outlive draw, as a string literal does.
    std::optional<std::string_view> performance;
    const ReplayStatus* replay = nullptr;
    const zorv_protocol::WorldRuntimeFieldSnapshot* selected = nullptr;
    // The canvas's logical size when it is not the render target's.
    std::optional<canvas::Size> canvas_size;

    // The local player is a member with a side but no aircraft, so a frame drawn without fly() is
    // in the ready room.
    Frame() {
        client.local_player_id = "p1";
        zorv_protocol::SessionMemberSnapshot me;
        me.player_id = "p1";
        me.callsign = "ace";
        me.side_id = "side_a";
        client.members["p1"] = me;
        assets.bundle_id = "dev-bundle";
        input.game_menu = &menu;
    }
    // Being in flight takes both halves: the member names the aircraft, and the aircraft map holds
    // it under the same id. Ignition is on and nothing has crashed, so no prompt appears unless a
    // test changes that afterwards.
    void fly() {
        zorv_protocol::AircraftSnapshot a;
        a.aircraft_id = "ac-1";
        a.is_spawned = true;
        a.ignition_on = true;
        a.fuel_remaining_milli = 50'000;
        client.members["p1"].aircraft_id = "ac-1";
        client.aircraft["ac-1"] = a;
    }
    // The target index picks the layout and, unless canvas_size is set, the logical size too.
    // Neither the canvas log nor scene.calls is emptied here, so a second draw appends to the
    // first; clear the log between draws when checking for absence.
    std::expected<FrameTimes, std::string> draw(std::uint8_t target = 0) {
        canvas.set_logical_size(canvas_size.value_or(target_sizes[target]));
        FrameArgs args{client, assets, input, environment};
        args.map_open = map_open;
        // The fixed level is the source of "map zoom=3" in the scene's calls and of "LVL 3" in the
        // hint band.
        args.map_zoom_level = 3;
        args.camera_mode = camera_mode;
        args.view_preset = view_preset;
        args.performance_text = performance;
        args.replay = replay;
        args.selected_field = selected;
        return render(canvas, LayoutContext{target}, scene, args);
    }
    // Compares whole lines, so position, scale, colour and text must all agree.
    bool has(const std::string& line) const {
        return std::find(canvas.log().begin(), canvas.log().end(), line) != canvas.log().end();
    }
    // Index of the first line starting with `prefix`, or -1.
    long index_of(std::string_view prefix) const {
        const auto& log = canvas.log();
        for (std::size_t i = 0; i < log.size(); ++i)
            if (log[i].starts_with(prefix)) return static_cast<long>(i);
        // As -1 sorts below every real index, a check that a < b proves that b was drawn but not
        // that a was.
        return -1;
    }
};

// These rectangles hold for the 640x480 target only. The readouts end where the rail begins (516 +
// 124 = 640), and both the key strip and the hint band reach the bottom edge (466 + 14 and 452 +
// 28 are 480).
constexpr const char* readouts_fill = "fill 0,0,516,16";
constexpr const char* rail_fill = "fill 516,0,124,480";
constexpr const char* key_strip_fill = "fill 0,466,516,14";
constexpr const char* ready_panel_fill = "fill 0,16,164,190";
constexpr const char* hint_band_fill = "fill 0,452,640,28";

TEST(FrameComposition, DrawsTheSceneThenTheFlightHud) {
    Frame f;
    f.fly();
    ASSERT_TRUE(f.draw());
    // The 3D view covers the whole canvas opaque: nothing is cleared.
    EXPECT_EQ(f.index_of("clear"), -1);
    EXPECT_EQ(f.scene.calls, (std::vector<std::string>{"world 0,0,640,480"}));
    EXPECT_LT(f.index_of(readouts_fill), f.index_of(rail_fill));
    EXPECT_LT(f.index_of(rail_fill), f.index_of(key_strip_fill));
    EXPECT_EQ(f.index_of(ready_panel_fill), -1);  // flying: no ready room
    EXPECT_TRUE(f.has("text 522,214 s1 0xFFC8D4DC \"PENDING\""));
    // The id was set as "ac-1"; the rail shows it, like the bundle id, in capitals.
    EXPECT_TRUE(f.has("text 522,234 s1 0xFFC8D4DC \"AC-1\""));
    EXPECT_TRUE(f.has("text 522,264 s1 0xFF6B7D87 \"DEV-BUNDLE\""));
    EXPECT_TRUE(f.has("text 8,469 s1 0xFF6B7D87 \"ARROWS FLY  W/S THR  A/D YAW  I IGN  SPACE PRI  X DROP  H HELP  M "
                      "LEADERBOARD\""));
}

TEST(FrameComposition, ClearsTheCanvasUnlessTheSceneCoversIt) {
    struct Case {
        const char* name;
        bool map_open;
        canvas::Size canvas;
        bool cleared;
    };
    // In the last case the target is still 0, so the 3D view is 640 wide on an 800 wide canvas.
    // The 160 columns to its right would keep old pixels without a clear.
    const Case cases[] = {
        {"3D view over the canvas", false, {640, 480}, false},
        {"map", true, {640, 480}, true},
        {"canvas larger than the 3D viewport", false, {800, 480}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame f;
        f.fly();
        f.map_open = c.map_open;
        f.canvas_size = c.canvas;
        ASSERT_TRUE(f.draw());
        if (c.cleared) {
            // Stops the case here if the log is too short, since the next two lines index into it.
            ASSERT_GE(f.canvas.log().size(), 2u);
            EXPECT_EQ(f.canvas.log()[0], "color 0xFF080C18");
            EXPECT_EQ(f.canvas.log()[1], "clear");
        } else {
            EXPECT_EQ(f.index_of("clear"), -1);
            EXPECT_EQ(f.index_of("color 0xFF080C18"), -1);
        }
    }
}

TEST(FrameComposition, KeyStripTextStartsAtZeroAt1024) {
    Frame f;
    f.fly();
    ASSERT_TRUE(f.draw(1));
    EXPECT_EQ(f.scene.calls, (std::vector<std::string>{"world 0,0,1024,768"}));
    EXPECT_EQ(f.canvas.lines_starting("text 0,750 s2 0xFF6B7D87 \"ARROWS FLY").size(), 1u);
    // 826 + 198 = 1024: the rail leaves the strip 826 pixels, too few for the key text at scale 2,
    // which is why that text has no left margin.
    EXPECT_TRUE(f.has("fill 826,0,198,768"));
}

TEST(FrameComposition, WorldRenderFlags) {
    struct Case {
        bool hud_hidden, nameplates, reticle;
        std::optional<std::string> env;
        std::uint8_t camera, view_flag, preset;
        std::uint64_t packed;
    };
    // One byte per flag, lowest first: HUD shown, nameplates, reticle, camera, view flag, preset.
    // In the second row the hidden HUD gives 00, nameplates switched off by the variable 00, the
    // reticle 01, camera 02, view flag 03 and preset 01.
    const Case cases[] = {
        {false, true, false, std::nullopt, 0, 3, 6, 0x06'03'00'00'01'01},
        {true, true, true, " off ", 2, 3, 1, 0x01'03'02'01'00'00},
        {false, true, false, "FALSE", 0, 0, 6, 0x06'00'00'00'00'01},
        {false, true, false, "maybe", 0, 0, 6, 0x06'00'00'00'01'01},
        {false, true, false, "\xff", 0, 0, 6, 0x06'00'00'00'01'01},  // not text: left on
        {false, false, false, "1", 3, 7, 0, 0x00'07'03'00'00'01},
    };
    for (const auto& c : cases) {
        Frame f;
        f.input.hud_hidden = c.hud_hidden;
        f.input.nameplates = c.nameplates;
        f.input.reticle_mode = c.reticle;
        f.input.view_flag = c.view_flag;
        f.camera_mode = c.camera;
        f.view_preset = c.preset;
        // The variable can only switch nameplates off. " off " and "FALSE" do so despite spaces
        // and case, "maybe" leaves the input's choice standing, and "1" does not turn on
        // nameplates that the input has off.
        if (c.env) f.environment = Environment::from_map({{"ZORV_NAMEPLATES", *c.env}});
        ASSERT_TRUE(f.draw());
        EXPECT_EQ(f.scene.flags.packed(), c.packed) << c.env.value_or("unset");
    }
}

TEST(FrameComposition, MapOpenLeavesOutTheFlightHudAndThePrompt) {
    Frame f;
    f.fly();
    f.client.aircraft["ac-1"].ignition_on = false;
    f.client.ignition_prompt_aircraft_id = "ac-1";
    f.map_open = true;
    f.input.typed_chat = "hi";
    ASSERT_TRUE(f.draw());
    EXPECT_EQ(f.scene.calls, (std::vector<std::string>{"map zoom=3 0,0,640,480"}));
    EXPECT_EQ(f.index_of(readouts_fill), -1);
    EXPECT_EQ(f.index_of(rail_fill), -1);
    EXPECT_EQ(f.index_of(key_strip_fill), -1);
    EXPECT_TRUE(f.canvas.lines_starting("text 105,132").empty());
    EXPECT_TRUE(f.has("text 12,442 s2 0xFFE2E8DC \"global: hi_\""));

    // With the map closed the ignition prompt shows.
    Frame g;
    g.fly();
    g.client.aircraft["ac-1"].ignition_on = false;
    g.client.ignition_prompt_aircraft_id = "ac-1";
    ASSERT_TRUE(g.draw());
    // 20 characters at scale 4 are 20 x 24 - 4 = 476 wide, and (640 - 476) / 2 = 82.
    EXPECT_TRUE(g.has("text 82,132 s4 0xD8FFB848 \"PRESS I FOR IGNITION\""));
}

TEST(FrameComposition, HiddenHudStillShowsThePromptAndTheChat) {
    Frame f;
    f.fly();
    f.client.aircraft["ac-1"].status.crashed = true;
    f.client.local_crash_tick = 0;
    // The crash lies 300 ticks back, and the respawn prompt is up by then.
    f.client.tick = 300;
    f.input.hud_hidden = true;
    // An empty line is still an open chat entry; only an unset typed_chat means that nobody is
    // typing.
    f.input.typed_chat = "";
    ASSERT_TRUE(f.draw());
    EXPECT_EQ(f.index_of(rail_fill), -1);
    EXPECT_EQ(f.index_of(readouts_fill), -1);
    EXPECT_TRUE(f.has("text 106,132 s4 0xD8FFB848 \"PRESS R TO RESPAWN\""));
    // The box holds "global: _", 9 characters at scale 2: 9 x 12 - 2 = 106, plus 8 of padding
    // makes 114.
    EXPECT_TRUE(f.has("fill 8,438,114,22"));
    EXPECT_EQ(f.scene.flags.hud_shown, 0);
}

TEST(FrameComposition, CockpitForwardViewReplacesTheFlightHudOnlyWithGlyphAssets) {
    for (bool glyphs : {false, true}) {
        Frame f;
        f.fly();
        f.camera_mode = 2;
        f.view_preset = 6;
        if (glyphs) f.assets.cockpit_glyphs = assets::CockpitGlyphAssets{};
        ASSERT_TRUE(f.draw());
        EXPECT_EQ(f.index_of(rail_fill) >= 0, !glyphs);
        // Looking aside, the HUD is back.
        f.view_preset = 1;
        // Without this the rail of a first draw without glyphs would satisfy the check below.
        f.canvas.clear_log();
        ASSERT_TRUE(f.draw());
        EXPECT_GE(f.index_of(rail_fill), 0);
    }
}

TEST(FrameComposition, ReadyRoomPanelChatAndBandInOrder) {
    Frame f;
    zorv_protocol::WorldRuntimeFieldSnapshot field;
    field.display_name = "Red Hill";
    field.spawn_slot_capacity = 8;
    f.client.world.fields.push_back(field);
    // Points into the vector, so it is taken after the push_back; adding another field later could
    // move the elements and leave it dangling.
    f.selected = &f.client.world.fields[0];
    f.input.typed_chat = "";
    ASSERT_TRUE(f.draw());
    const long panel = f.index_of(ready_panel_fill);
    // With the ready room up, the chat box moves from x 8 to 172, clear of the 164 wide panel, and
    // starts above the hint band at 452.
    const long chat = f.index_of("fill 172,424,");
    const long band = f.index_of(hint_band_fill);
    // Pins the start of the chain: once the panel is known to be present, each less-than check
    // also proves that the later item was drawn.
    ASSERT_GE(panel, 0);
    EXPECT_LT(panel, f.index_of(rail_fill));  // no aircraft: the rail shows the ready state
    EXPECT_LT(panel, chat);
    EXPECT_LT(chat, band);
    // Only the capacity was set. A count of 0 reads as full, so the number before the slash is of
    // free slots, not taken ones.
    EXPECT_TRUE(f.has("text 8,121 s1 0xFF6B7D87 \"SLOTS 0/8 FULL\""));
    EXPECT_TRUE(f.has("text 8,460 s2 0xFFEA6962 \"FIELD FULL - SELECT ANOTHER\""));
    EXPECT_TRUE(f.has("text 375,460 s1 0xFF6B7D87 \"UP/DN SIDE   LT/RT FIELD   Z/C ZOOM   LVL 3\""));

    // Without a local player id there is no ready room.
    Frame g;
    g.client.local_player_id.reset();
    ASSERT_TRUE(g.draw());
    EXPECT_EQ(g.index_of(ready_panel_fill), -1);
    EXPECT_EQ(g.index_of(hint_band_fill), -1);
}

TEST(FrameComposition, HelpHidesTheFlightHudAndChatButNotTheReadyRoom) {
    Frame f;
    f.input.help_open = true;
    f.input.typed_chat = "x";
    ASSERT_TRUE(f.draw());
    EXPECT_EQ(f.index_of(rail_fill), -1);
    EXPECT_EQ(f.index_of("fill 172,424,"), -1);
    const long band = f.index_of(hint_band_fill);
    // The help sheet spans the whole canvas and comes after the ready room, which is therefore
    // still in the log although the sheet is drawn over it.
    const long sheet = f.index_of("fill 0,0,640,480");
    ASSERT_GE(f.index_of(ready_panel_fill), 0);
    ASSERT_GE(band, 0);
    EXPECT_LT(band, sheet);
    EXPECT_TRUE(f.has("text 273,14 s2 0xFF6FC3DF \"CONTROLS\""));
    EXPECT_TRUE(f.has("line 16,305 624,305"));  // the band, without a picture here

    // In order: label, playing, current tick, first tick, last tick, speed, focus, degraded,
    // warnings.
    const ReplayStatus replay{"demo", true, 1, 0, 9, "1x", std::nullopt, false, 0};
    Frame r;
    r.input.help_open = true;
    r.replay = &replay;
    ASSERT_TRUE(r.draw());
    EXPECT_EQ(r.canvas.lines_starting("text 231,14 s2 0xFF6FC3DF \"REPLAY CONTROLS\"").size(), 1u);
    EXPECT_FALSE(r.has("line 16,305 624,305"));
}

TEST(FrameComposition, RosterMenuAndBoxesComeLastInThatOrder) {
    Frame f;
    f.fly();
    f.input.roster_open = true;
    f.menu.open(render_target::RenderTarget::classic_640());
    const ReplayStatus replay{"demo", false, 5, 1, 9, "1x", std::nullopt, true, 3};
    f.replay = &replay;
    f.performance = "fps 60";
    ASSERT_TRUE(f.draw());
    EXPECT_EQ(f.index_of(rail_fill), -1);
    const long roster = f.index_of("fill 16,34,608,320");
    // The menu box is centred: (640 - 266) / 2 = 187 and (480 - 154) / 2 = 163.
    const long menu = f.index_of("fill 187,163,266,154");
    const long performance = f.index_of("fill 4,4,41,13");
    const long replay_box = f.index_of("fill 4,22,");
    ASSERT_GE(roster, 0);
    EXPECT_LT(roster, menu);
    EXPECT_LT(menu, performance);
    EXPECT_LT(performance, replay_box);
    EXPECT_EQ(f.canvas.log().back(),
              "text 7,25 s1 0xFFD8A657 \"REPLAY PAUSE DEMO TICK 5/1-9 SPEED=1X FOCUS=NONE DEGRADED WARNINGS=3\"");
}

TEST(FrameComposition, ASceneErrorEndsTheFrame) {
    Frame f;
    f.map_open = true;
    f.scene.fail_with = "map texture lost";
    EXPECT_EQ(f.draw().error(), "map texture lost");
    EXPECT_EQ(f.canvas.log().size(), 2u);  // the clear only

    Frame g;
    // This frame has no map and a canvas fully covered by the 3D view, so no clear comes first and
    // call 0 belongs to the panel. The hint band missing afterwards shows that an error in a HUD
    // layer also ends the frame.
    g.canvas.fail_call(0, "fill failed");  // the ready-room panel's first fill
    EXPECT_EQ(g.draw().error(), "fill failed");
    EXPECT_EQ(g.index_of(hint_band_fill), -1);
}

TEST(FrameComposition, FrameInputFromTheInputState) {
    input::InputState in;
    in.view_caption_hidden = true;
    in.nameplates_on = true;
    in.lead_reticle_on = true;
    in.help_open = true;
    in.leaderboard_open = true;
    in.view_option = 7;
    in.chat_line = "gg";
    in.chat_channel = 1;
    in.keyboard_throttle = 40;
    in.device_fire_primary = true;
    in.fire_secondary_once = true;
    in.debug_damage_enabled = true;
    FrameInput out = frame_input_from(in);
    EXPECT_TRUE(out.hud_hidden && out.nameplates && out.reticle_mode && out.help_open && out.roster_open);
    EXPECT_EQ(out.view_flag, 7);
    // The result refers to the menu inside the input state, so that state has to outlive it.
    EXPECT_EQ(out.game_menu, &in.game_menu);
    EXPECT_EQ(out.typed_chat, "gg");
    EXPECT_TRUE(out.typed_chat_to_team);
    EXPECT_EQ(out.throttle, 40);
    // A device throttle wins over the keyboard's 40, which was used while the device gave none.
    in.device_throttle = 200;
    EXPECT_EQ(frame_input_from(in).throttle, 200);
    EXPECT_TRUE(out.primary_trigger_held && out.secondary_release_requested && out.debug_damage_allowed);
    in.chat_line.reset();
    EXPECT_FALSE(frame_input_from(in).typed_chat.has_value());
}

}  // namespace
}  // namespace zorv_client::hud
