/*
 * Checks the back-to-front aircraft list built for the 3D view, and the sorted pixel lists taken
 * from unordered screen pixels. The list tests fill a client state, build the list for a camera,
 * then compare ids, tints or squared distances. Entries point at aircraft records held by the
 * client state, so that state has to outlive any reading of the list. The same list and sides
 * objects are passed to successive builds, which also shows that a build replaces earlier results.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/zorv_client/view3d/scene_fixture.hpp"
#include "zorv_client/view3d/context/camera_pose.hpp"
#include "zorv_client/view3d/aircraft/scene_aircraft.hpp"

namespace zorv_client::view3d {
namespace {

using testing::add_aircraft;
using testing::add_member;
using testing::empty_client;
using testing::level_aircraft;
using testing::make_own;

// Sets only the position, which is what the expected distances are measured from; the other fields
// keep their defaults.
Camera camera_at(Vec3 position) {
    Camera camera;
    camera.position = position;
    return camera;
}

// Keeps the list's order, so comparing the result checks sorting as well as which aircraft are
// present.
std::vector<std::string> ids(const std::vector<SceneAircraftEntry>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.aircraft->aircraft_id);
    return out;
}

TEST(SceneAircraftList, TintsBySideAndState) {
    state::ClientState client = empty_client();
    struct Case {
        const char* id;
        std::optional<std::string> side;
        bool fatal;
        std::uint32_t tint;
    };
    // Fatal outranks side: e_fatal is on side_a yet expects a different tint from a_red. d_none
    // has a member without a side and f_lone has no member; both expect the same tint.
    const Case cases[] = {
        {"a_red", "side_a", false, 0xFF5C5CF4u},    {"b_blue", "side_b", false, 0xFF40362Eu},
        {"c_green", "side_c", false, 0xFFF0AA78u},  {"d_none", std::nullopt, false, 0xFFAEA6A0u},
        {"e_fatal", "side_a", true, 0xFF488CFFu},   {"f_lone", std::nullopt, false, 0xFFAEA6A0u},
    };
    for (const auto& c : cases) {
        auto a = level_aircraft(c.id, 0, 0, 0);
        a.status.fatal = c.fatal;
        add_aircraft(client, a);
        if (std::string(c.id) != "f_lone") add_member(client, std::string("p_") + c.id, c.id, c.side);
    }
    auto own = level_aircraft("z_own", 0, 0, 0);
    own.status.fatal = true;  // the own tint wins over fatal
    add_aircraft(client, own);
    make_own(client, "z_own");

    std::vector<SceneAircraftEntry> list;
    state::AircraftSides sides;
    build_scene_aircraft_list(list, sides, client, client.my_aircraft_id(), 0, false, camera_at({0, 0, 0}));
    // Six cases plus z_own, which is listed because mode 0 does not hide the own aircraft.
    ASSERT_EQ(list.size(), 7u);
    for (const auto& entry : list) {
        const std::string& id = entry.aircraft->aircraft_id;
        // Stays in force only for z_own, the one id absent from the cases.
        std::uint32_t expected = tint_own;
        for (const auto& c : cases) {
            if (id == c.id) expected = c.tint;
        }
        EXPECT_EQ(entry.tint, expected) << id;
    }
}

TEST(SceneAircraftList, FarFirstAndStableAtEqualDistance) {
    state::ClientState client = empty_client();
    add_aircraft(client, level_aircraft("near", 100, 0, 0));
    add_aircraft(client, level_aircraft("far", 0, 9000, 0));
    add_aircraft(client, level_aircraft("b_same", 0, 500, 0));
    // Ties with b_same at 500 squared and is added after it, yet is expected first: equal
    // distances go by id, not by order of insertion.
    add_aircraft(client, level_aircraft("a_same", 0, -500, 0));
    std::vector<SceneAircraftEntry> list;
    state::AircraftSides sides;
    build_scene_aircraft_list(list, sides, client, nullptr, 0, false, camera_at({0, 0, 0}));
    EXPECT_EQ(ids(list), (std::vector<std::string>{"far", "a_same", "b_same", "near"}));
    // 9000 squared is 81,000,000, which a float holds exactly, so exact equality is fair here.
    EXPECT_EQ(list[0].distance_sq, 81e6f);

    // A list past 20 entries (merge-sorted) keeps the same rule.
    state::ClientState many = empty_client();
    for (int i = 0; i < 30; ++i) {
        char id[8];
        std::snprintf(id, sizeof id, "k%02d", i);
        // i % 3 gives three distances with ten aircraft each, so the sort meets long runs of ties.
        // Zero-padded ids make text order match number order.
        many.aircraft.insert_or_assign(id, level_aircraft(id, (i % 3) * 1000, 0, 0));
    }
    build_scene_aircraft_list(list, sides, many, nullptr, 0, false, camera_at({0, 0, 0}));
    ASSERT_EQ(list.size(), 30u);
    for (std::size_t i = 1; i < list.size(); ++i) {
        ASSERT_GE(list[i - 1].distance_sq, list[i].distance_sq);
        if (list[i - 1].distance_sq == list[i].distance_sq) {
            EXPECT_LT(list[i - 1].aircraft->aircraft_id, list[i].aircraft->aircraft_id);
        }
    }
}

TEST(SceneAircraftList, OwnAircraftHiddenInTheCockpitUnlessDebugging) {
    state::ClientState client = empty_client();
    add_aircraft(client, level_aircraft("me", 0, 0, 0));
    add_aircraft(client, level_aircraft("you", 0, 0, 0));
    make_own(client, "me");
    std::vector<SceneAircraftEntry> list;
    state::AircraftSides sides;
    const Camera camera = camera_at({0, 0, 0});
    build_scene_aircraft_list(list, sides, client, client.my_aircraft_id(), 2, false, camera);
    EXPECT_EQ(ids(list), (std::vector<std::string>{"you"}));
    build_scene_aircraft_list(list, sides, client, client.my_aircraft_id(), 2, true, camera);
    // Both aircraft sit at the camera, so the tie puts "me" before "you".
    EXPECT_EQ(ids(list), (std::vector<std::string>{"me", "you"}));
    build_scene_aircraft_list(list, sides, client, client.my_aircraft_id(), 0, false, camera);
    EXPECT_EQ(ids(list), (std::vector<std::string>{"me", "you"}));
}

TEST(SceneAircraftList, TheAircraftAReplayFollowsIsHiddenInTheCockpit) {
    // A replay has no local member: the cockpit camera sits in the followed
    // aircraft.
    state::ClientState client = empty_client();
    add_aircraft(client, level_aircraft("followed", 0, 0, 0));
    add_aircraft(client, level_aircraft("other", 5000, 0, 0));
    client.replay_focus_aircraft_id = "followed";
    const Camera camera = camera_at({0, 0, 0});
    const struct {
        std::uint8_t mode;
        bool debug;
        std::vector<std::string> drawn;
    } cases[] = {
        {camera_mode_pov, false, {"other"}},
        {camera_mode_pov, true, {"other", "followed"}},
        {camera_mode_chase, false, {"other", "followed"}},
        {camera_mode_focus, false, {"other", "followed"}},
    };
    std::vector<SceneAircraftEntry> list;
    state::AircraftSides sides;
    for (const auto& c : cases) {
        build_scene_aircraft_list(list, sides, client, client.my_aircraft_id(), c.mode, c.debug, camera);
        EXPECT_EQ(ids(list), c.drawn) << int{c.mode} << " debug " << c.debug;
    }
}

TEST(SceneAircraftList, UsesThePresentedRecords) {
    state::ClientState client = empty_client();
    add_aircraft(client, level_aircraft("you", 1000, 0, 0));
    client.remote_presented_aircraft.insert_or_assign("you", level_aircraft("you", 3000, 0, 0));
    std::vector<SceneAircraftEntry> list;
    state::AircraftSides sides;
    build_scene_aircraft_list(list, sides, client, nullptr, 0, false, camera_at({0, 0, 0}));
    ASSERT_EQ(list.size(), 1u);
    // Compares addresses: the entry must refer to the presented record itself, neither a copy nor
    // the record added at 1000.
    EXPECT_EQ(list[0].aircraft, &client.remote_presented_aircraft.at("you"));
    // 3000 squared; the record at 1000 would give 1e6.
    EXPECT_EQ(list[0].distance_sq, 9e6f);
}

TEST(ScreenPixelLists, RowByRowAndClamped) {
    PixelSet set{{5, 1}, {2, 3}, {1, 1}};
    // Sorted by y first, then x: {5, 1} precedes {2, 3} despite its larger x.
    EXPECT_EQ(collect_pixels(set), (std::vector<PixelPosition>{{1, 1}, {5, 1}, {2, 3}}));

    // Coordinates are limited to -2^30 through 2^30 - 1, so both int extremes are pulled in while
    // -5 and 0 pass unchanged. The lowest int is written as a subtraction because 2147483648 alone
    // does not fit an int.
    ColoredPixelMap map{{{2147483647, 0}, 7u}, {{0, 0}, 8u}, {{-5, -2147483647 - 1}, 9u}};
    EXPECT_EQ(collect_colored_pixels(map),
              (std::vector<ColoredPixel>{{-5, -1073741824, 9u}, {0, 0, 8u}, {1073741823, 0, 7u}}));
}

}  // namespace
}  // namespace zorv_client::view3d
