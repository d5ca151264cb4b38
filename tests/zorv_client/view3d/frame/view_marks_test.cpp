/*
 * Checks the marks drawn over the 3D view: name plates above aircraft and the coloured frame that
 * flashes on a hit. Each test builds a small client state, draws on a RecordingCanvas and compares
 * the logged texts or fills with positions worked out by hand. A plate needs a usable callsign
 * from nameplate_text and a screen box from nameplate_box, and its aircraft must be within the
 * label distance. The draw reads aircraft through pointers in the scene list, so the client state
 * has to outlive that list.
 */
#include <gtest/gtest.h>

#include "tools/recording_canvas/recording_canvas.hpp"
#include "tests/zorv_client/view3d/scene_fixture.hpp"
#include "zorv_client/view3d/context/camera_pose.hpp"
#include "zorv_client/view3d/frame/view_marks.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"

namespace zorv_client::view3d {
namespace {

using testing::add_aircraft;
using testing::add_member;
using testing::level_aircraft;
using recording_canvas::RecordingCanvas;

// The camera looks along x from its default position with y to its left. A point lands at column
// 320 + 350 x right / ahead and row 240 - 317 x up / ahead, which the expected boxes below rely
// on.
Camera marks_camera() {
    Camera camera;
    camera.viewport_width = 640;
    camera.viewport_height = 480;
    camera.forward = {1, 0, 0};
    camera.right = {0, -1, 0};
    camera.up = {0, 0, 1};
    camera.focal_x = 350;
    camera.focal_y = 317;
    return camera;
}

TEST(Nameplates, TrimmedCapitalCallsignAboveTheBox) {
    state::ClientState client = testing::empty_client();
    auto bob = level_aircraft("b1", 100000, 0, 0);
    add_aircraft(client, bob);
    add_member(client, "pilot-b1", "b1", "side_b", " bob ");
    EXPECT_EQ(nameplate_text(client, bob), "BOB");
    // A callsign of blanks gives no text at all, not an empty one. The usable name is put back
    // right after, because the draw below needs it.
    add_member(client, "pilot-b1", "b1", "side_b", "   ");
    EXPECT_FALSE(nameplate_text(client, bob));
    add_member(client, "pilot-b1", "b1", "side_b", " bob ");

    assets::ClientRenderAssets none;  // the built-in outline's points
    const Camera camera = marks_camera();
    auto box = nameplate_box(none, bob, camera);
    ASSERT_TRUE(box);
    // The tail fin 92 m ahead and 5 m up is the highest point.
    EXPECT_EQ(box->min_y, screen_coordinate(240.0f - 317.0f * 5000.0f / 92000.0f));
    // The left edge comes from a different point than the top: 10 m to the left and 98 m ahead,
    // about 36 pixels left of the middle.
    EXPECT_EQ(box->min_x, screen_coordinate(320.0f - 350.0f * 10000.0f / 98000.0f));

    // The last value is the squared distance: 100,000 mm squared is 1e10.
    std::vector<SceneAircraftEntry> list{{&client.aircraft.at("b1"), 0, 1e10f}};
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_nameplates(canvas, client, none, nullptr, camera, {0, 0, 640, 480}, list, 0));
    ASSERT_EQ(canvas.texts().size(), 3u);  // two halo copies and the text
    const auto& text = canvas.texts().back();
    EXPECT_EQ(text.text, "BOB");
    EXPECT_EQ(text.scale, 2);
    EXPECT_EQ(text.y, box->min_y - 18);
    EXPECT_EQ(text.x, (box->min_x + box->max_x) / 2 - 34 / 2);  // width 3 x 12 - 2
    EXPECT_EQ(text.color, (canvas::Color{78, 255, 132, 180}));
    EXPECT_EQ(canvas.texts()[0].x, text.x - 1);
    EXPECT_EQ(canvas.texts()[0].color, (canvas::Color{30, 255, 96, 32}));
}

TEST(Nameplates, SkippedForTheOwnAircraftAndBeyondTheLabelDistance) {
    state::ClientState client = testing::empty_client();
    add_aircraft(client, level_aircraft("me", 50000, 0, 0));
    add_aircraft(client, level_aircraft("far", 50000, 0, 0));
    testing::make_own(client, "me");
    add_member(client, "pilot-me", "me", std::nullopt, "me");
    add_member(client, "pilot-far", "far", std::nullopt, "far");
    assets::ClientRenderAssets none;
    const Camera camera = marks_camera();
    // The label limit is tested on the distance stored in the entry, not on the position: the far
    // aircraft stands 50 m ahead, yet 1.3e11 puts it beyond the limit. The own aircraft has
    // distance 0, so distance cannot be what hides it.
    std::vector<SceneAircraftEntry> list{{&client.aircraft.at("me"), 0, 0}, {&client.aircraft.at("far"), 0, 1.3e11f}};
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_nameplates(canvas, client, none, nullptr, camera, {0, 0, 640, 480}, list, 0));
    EXPECT_TRUE(canvas.texts().empty());  // 360 m squared is 1.296e11
    list[1].distance_sq = 1.29e11f;
    ASSERT_TRUE(draw_nameplates(canvas, client, none, nullptr, camera, {0, 0, 640, 480}, list, 0));
    EXPECT_EQ(canvas.texts().back().text, "FAR");
    // Behind the camera: no point is projected, no plate.
    client.aircraft.at("far").position = {-50000, 0, 0};
    canvas.clear_log();
    ASSERT_TRUE(draw_nameplates(canvas, client, none, nullptr, camera, {0, 0, 640, 480}, list, 0));
    EXPECT_TRUE(canvas.log().empty());
}

// A thousand aircraft in view within the label distance: the nearest 128
// get plates, drawn farthest first like every plate.
TEST(Nameplates, OnlyTheNearestArePlated) {
    ASSERT_EQ(max_nameplates, 128u);
    state::ClientState client = testing::empty_client();
    for (int i = 0; i < 1000; ++i) {
        const std::string id = "a" + std::to_string(i);
        // The aircraft form a grid 40 wide that stays in view: the outermost, 40 m to the side at
        // 100 m ahead, is 140 pixels from the middle, and half the view is 320.
        add_aircraft(client, level_aircraft(id, 100000 + 100 * i, (i % 40 - 20) * 2000, (i / 40 - 12) * 2000));
        add_member(client, "pilot-" + id, id, std::nullopt, id);
    }
    std::vector<SceneAircraftEntry> list;
    // Distance grows with i, so a0 is the nearest and the kept ones are a0 to a127. The largest
    // squared distance is about 1.1e10, well inside the label limit, so the cap alone drops the
    // rest.
    for (int i = 999; i >= 0; --i)  // farthest first
        list.push_back({&client.aircraft.at("a" + std::to_string(i)), 0, 1e10f + 1e6f * static_cast<float>(i)});
    assets::ClientRenderAssets none;
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_nameplates(canvas, client, none, nullptr, marks_camera(), {0, 0, 640, 480}, list, 0));
    ASSERT_EQ(canvas.texts().size(), 3u * 128);
    // Each plate logs two halo copies before its text, so index 2 is the text of the first plate
    // drawn.
    EXPECT_EQ(canvas.texts()[2].text, "A127");  // the farthest of the nearest 128
    EXPECT_EQ(canvas.texts().back().text, "A0");
}

// A callsign of a megabyte plates as its first 64 characters, centred.
TEST(Nameplates, ALongCallsignShowsItsFirstCharacters) {
    ASSERT_EQ(max_nameplate_characters, 64u);
    state::ClientState client = testing::empty_client();
    auto bob = level_aircraft("b1", 100000, 0, 0);
    add_aircraft(client, bob);
    add_member(client, "pilot-b1", "b1", std::nullopt, "  " + std::string(1 << 20, 'b'));
    // The cut to 64 characters comes before the trimming, so the text length handled stays bounded
    // however long the callsign is: 64 - 2 blanks leaves 62 letters.
    EXPECT_EQ(nameplate_text(client, bob), std::string(62, 'B'));  // the two blanks count
    add_member(client, "pilot-b1", "b1", std::nullopt, std::string(64, ' ') + "bob");
    EXPECT_FALSE(nameplate_text(client, bob));  // blank as far as a plate reads
    add_member(client, "pilot-b1", "b1", std::nullopt, std::string(1 << 20, 'b'));

    assets::ClientRenderAssets none;
    const Camera camera = marks_camera();
    const auto box = nameplate_box(none, bob, camera);
    ASSERT_TRUE(box);
    std::vector<SceneAircraftEntry> list{{&client.aircraft.at("b1"), 0, 1e10f}};
    RecordingCanvas canvas;
    ASSERT_TRUE(draw_nameplates(canvas, client, none, nullptr, camera, {0, 0, 640, 480}, list, 0));
    ASSERT_EQ(canvas.texts().size(), 3u);
    EXPECT_EQ(canvas.texts().back().text, std::string(64, 'B'));
    // The text is 64 x 12 - 2 = 766 pixels wide, more than the 640 of the view. It is still
    // centred on the box and not pushed back inside.
    EXPECT_EQ(canvas.texts().back().x, (box->min_x + box->max_x) / 2 - (64 * 12 - 2) / 2);
}

TEST(HitFlash, AlphaAndBars) {
    // The alpha is counter x 200 / 12 rounded down, with the counter held at 12: 6 gives 100, 1
    // gives 16 and 20 still gives 200.
    for (auto [counter, alpha] : {std::pair{20u, 200}, {12u, 200}, {6u, 100}, {1u, 16}, {0u, 0}})
        EXPECT_EQ(hit_flash_alpha(counter), alpha) << counter;
    RecordingCanvas canvas;
    // At 0 not even the blend mode is touched, so the log stays empty.
    ASSERT_TRUE(draw_hit_flash(canvas, {0, 0, 640, 480}, 0));
    EXPECT_TRUE(canvas.log().empty());
    ASSERT_TRUE(draw_hit_flash(canvas, {10, 20, 640, 480}, 3));
    // Counter 3 gives alpha 50, the 0x32 at the front of the colour. The bars are 18 thick and
    // follow the viewport's offset: the bottom one starts at 20 + 480 - 18 = 482, the right one at
    // 10 + 640 - 18 = 632. Blending is switched off again at the end so that later drawing is
    // unaffected.
    EXPECT_EQ(canvas.log(), (std::vector<std::string>{"blend blend", "color 0x32DC2020", "fill 10,20,640,18",
                                                      "fill 10,482,640,18", "fill 10,20,18,480", "fill 632,20,18,480",
                                                      "blend none"}));
}

}  // namespace
}  // namespace zorv_client::view3d
