// The map's way to the window: drawn straight on a canvas that draws its
// calls itself, drawn on a layer and put on one that queues them.
#include "zorv_client/shell/frame_scene.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tools/recording_canvas/recording_canvas.hpp"

namespace zorv_client {
namespace {

using recording_canvas::RecordingCanvas;

// A replay's session (no local player) of 300 aircraft with trails over
// four airfields: hollow diamonds with halos, trail dots, names.
state::ClientState crowded_session() {
    state::ClientState client{"ace", "development", "/nonexistent"};
    for (int i = 0; i < 4; ++i) {
        zorv_protocol::WorldRuntimeFieldSnapshot field;
        field.field_id = "f" + std::to_string(i);
        field.display_name = "Field " + std::to_string(i);
        field.center_mm = {(i % 2) * 20'000'000 - 10'000'000, (i / 2) * 20'000'000 - 10'000'000};
        client.world.fields.push_back(field);
    }
    for (int i = 0; i < 300; ++i) {
        zorv_protocol::AircraftSnapshot a;
        a.aircraft_id = "a" + std::to_string(i);
        a.is_spawned = true;
        a.position = {(i % 20) * 500'000 - 5'000'000, (i / 20) * 500'000 - 4'000'000, 1'000'000};
        a.status.smoke_present = i % 3 == 0;
        for (int k = 0; k < 12; ++k)
            client.aircraft_trails[a.aircraft_id].push_back({a.position.x - (11 - k) * 20'000, a.position.y, 0});
        client.aircraft[a.aircraft_id] = a;
    }
    return client;
}

struct MapFrame {
    assets::ClientRenderAssets assets;
    Environment environment = Environment::from_map({});
    GameFrameScene scene{assets, map::MapTerrainRenderer::texture, environment};
    RecordingCanvas window{recording_canvas::target_sizes[3]};
    state::ClientState client = crowded_session();
    const canvas::Rect viewport{0, 0, 1920, 1440};

    // A game window of a GPU's driver: blending, no writes in place.
    MapFrame() {
        window.set_blend_mode(canvas::BlendMode::blend);
        window.set_in_place_pixels(false);
    }

    canvas::Result draw() {
        window.clear_log();
        scene.begin_frame(layout::LayoutContext{3}, std::chrono::milliseconds{16}, nullptr);
        return scene.render_map_world(window, client, 1, viewport);
    }
};

TEST(FrameScene, TheMapReachesAWindowThatQueuesItsDrawingAsOnePicture) {
    MapFrame frame;
    frame.window.set_wants_drawn_layers(true);
    ASSERT_TRUE(frame.draw());
    EXPECT_EQ(frame.window.log(), (std::vector<std::string>{"texture.create 1 streaming 1920x1440",
                                                            "texture.blend 1 none", "texture.update 1 all",
                                                            "copy 1 all -> 0,0,1920,1440"}));
    EXPECT_TRUE(frame.scene.drew_map());
    // Those four and the write in place the window refused.
    EXPECT_EQ(frame.scene.map_stats().window_calls, 5u);
    // The picture: the plain ground where nothing is drawn over it, a
    // diamond's grey outline where one is. The airfields 20 km apart set
    // 25 m a pixel (the north-south spread, 1.8 times, over 1440 pixels)
    // about their mean, the origin: the first aircraft, 5 km west and 4 km
    // south, is at (760, 880), its diamond's top 15 pixels above under a
    // pen three pixels high, and the pixel over the pen is its halo's once
    // (the outline shifted up by two): 0xD20C1418 blended over the ground
    // 0xFF121A28, each channel c * 210 / 255 + 45 * d / 255.
    const auto* texture = frame.window.texture(canvas::TextureId{1});
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->pixels[0], 0xFF121A28u);
    const std::size_t top_of_first_diamond = std::size_t{880 - 15} * 1920 + 760;
    EXPECT_EQ(texture->pixels[top_of_first_diamond], 0xFF7E878Cu);
    EXPECT_EQ(texture->pixels[top_of_first_diamond - 1920], 0xFF7E878Cu);
    EXPECT_EQ(texture->pixels[top_of_first_diamond - 2 * 1920], 0xFF0C141Au);

    // The same picture again: the texture is copied, nothing sent.
    ASSERT_TRUE(frame.draw());
    EXPECT_EQ(frame.window.log(), (std::vector<std::string>{"copy 1 all -> 0,0,1920,1440"}));
    EXPECT_EQ(frame.scene.map_stats().window_calls, 2u);

    // An aircraft moved: the rows that changed.
    frame.client.aircraft.at("a0").position.y += 2'000'000;
    ASSERT_TRUE(frame.draw());
    ASSERT_EQ(frame.window.log().size(), 2u);
    EXPECT_TRUE(frame.window.log()[0].starts_with("texture.update 1 0,")) << frame.window.log()[0];
    frame.scene.release_textures(frame.window);
    EXPECT_EQ(frame.window.log().back(), "texture.destroy 1");
}

TEST(FrameScene, TheMapIsDrawnStraightOnACanvasThatDrawsItsCallsItself) {
    MapFrame frame;
    ASSERT_TRUE(frame.draw());
    // The terrain's fill, the airfields, 300 trails, 300 markers with
    // their halos and smoke: every call on the window.
    EXPECT_EQ(frame.window.log().front(), "color 0xFF121A28");
    EXPECT_EQ(frame.window.lines_starting("texture.").size(), 0u);
    EXPECT_GT(frame.scene.map_stats().window_calls, 600u);
    // Switching to a layer drops nothing the map kept on the window and
    // draws the same calls there.
    frame.window.set_wants_drawn_layers(true);
    ASSERT_TRUE(frame.draw());
    EXPECT_EQ(frame.scene.map_stats().window_calls, 5u);
    frame.window.set_wants_drawn_layers(false);
    ASSERT_TRUE(frame.draw());
    EXPECT_GT(frame.scene.map_stats().window_calls, 600u);
}

}  // namespace
}  // namespace zorv_client
