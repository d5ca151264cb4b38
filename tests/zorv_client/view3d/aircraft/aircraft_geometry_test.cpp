#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <vector>

#include "tools/recording_canvas/recording_canvas.hpp"
#include "tests/zorv_client/view3d/raster/same_triangles.hpp"
#include "tests/zorv_client/view3d/scene_fixture.hpp"
#include "zorv_client/view3d/aircraft/aircraft_geometry.hpp"

namespace zorv_client::view3d {
namespace {

using testing::level_aircraft;
using testing::mesh_of;

// At the origin looking along +x; right is -y, up +z.
Camera forward_camera(std::uint32_t size = 64, float focal = 32) {
    Camera camera;
    camera.viewport_width = size;
    camera.viewport_height = size;
    camera.forward = {1, 0, 0};
    camera.right = {0, -1, 0};
    camera.up = {0, 0, 1};
    camera.focal_x = focal;
    camera.focal_y = focal;
    return camera;
}

struct DrawList {
    std::vector<zorv_protocol::AircraftSnapshot> records;
    std::vector<SceneAircraftEntry> entries;
    void add(zorv_protocol::AircraftSnapshot a) { records.push_back(std::move(a)); }
    // Entries in the order added (the records stay put from here on).
    std::span<const SceneAircraftEntry> list(std::uint32_t tint = 0xFF112233u) {
        entries.clear();
        for (const auto& r : records) entries.push_back({&r, tint, 0});
        return entries;
    }
};

std::vector<AircraftTreatment> treatments_of(std::span<const SceneAircraftEntry> list, const std::string* own = nullptr,
                                             std::uint8_t mode = 0) {
    std::vector<AircraftTreatment> out;
    choose_aircraft_treatments(out, list, forward_camera(), own, mode);
    return out;
}

using T = AircraftTreatment;

TEST(AircraftTreatment, FourNearestGetTheNearMesh) {
    DrawList d;
    for (int metres : {90, 80, 70, 60, 50}) d.add(level_aircraft("a" + std::to_string(metres), metres * 1000, 0, 0));
    EXPECT_EQ(treatments_of(d.list()), (std::vector<T>{T::MidFirst, T::NearFirst, T::NearFirst, T::NearFirst, T::NearFirst}));

    // Equal distances compete for the last slot: the earlier entry wins.
    DrawList tie;
    for (int metres : {10, 20, 30}) tie.add(level_aircraft("t" + std::to_string(metres), metres * 1000, 0, 0));
    tie.add(level_aircraft("first", 0, 40000, 0));
    tie.add(level_aircraft("second", 0, -40000, 0));
    EXPECT_EQ(treatments_of(tie.list()), (std::vector<T>{T::NearFirst, T::NearFirst, T::NearFirst, T::NearFirst, T::MidFirst}));
}

TEST(AircraftTreatment, DistanceZones) {
    DrawList d;
    d.add(level_aircraft("m200", 200000, 0, 0));
    d.add(level_aircraft("m499", 499000, 0, 0));
    d.add(level_aircraft("m500", 500000, 0, 0));
    d.add(level_aircraft("m999", 999000, 0, 0));
    d.add(level_aircraft("m1000", 1000000, 0, 0));
    EXPECT_EQ(treatments_of(d.list()), (std::vector<T>{T::MidFirst, T::MidFirst, T::Dot, T::Dot, T::Hidden}));
}

TEST(AircraftTreatment, OwnAircraftIsNearAtAnyDistanceOutsideTheCockpit) {
    DrawList d;
    d.add(level_aircraft("me", 600000, 0, 0));
    for (int metres : {10, 20, 30, 40}) d.add(level_aircraft("o" + std::to_string(metres), metres * 1000, 0, 0));
    const std::string own = "me";
    EXPECT_EQ(treatments_of(d.list(), &own, 0),
              (std::vector<T>{T::NearFirst, T::NearFirst, T::NearFirst, T::NearFirst, T::NearFirst}));
    // In the cockpit (listed only with the debug marker on) it is like any
    // other aircraft: a dot at 600 m.
    EXPECT_EQ(treatments_of(d.list(), &own, 2).front(), T::Dot);
    // Near the camera in the cockpit it never takes one of the four slots.
    DrawList close;
    close.add(level_aircraft("me", 5000, 0, 0));
    for (int metres : {10, 20, 30, 40}) close.add(level_aircraft("o" + std::to_string(metres), metres * 1000, 0, 0));
    EXPECT_EQ(treatments_of(close.list(), &own, 2),
              (std::vector<T>{T::MidFirst, T::NearFirst, T::NearFirst, T::NearFirst, T::NearFirst}));
}

assets::ColoredWireTriangle tri(assets::MeshPoint a, assets::MeshPoint b, assets::MeshPoint c,
                                assets::Rgba8 colour = {200, 200, 200, 255}) {
    return {a, b, c, colour};
}

// A profile whose near mesh is one 20 m triangle facing the camera (red)
// with one edge, and whose mid mesh is the same triangle in blue; either
// can be left unbound.
assets::ClientRenderAssets assets_with_profile(bool near, bool mid) {
    assets::ClientRenderAssets out;
    assets::LoadedAircraftProfile profile;
    if (near) {
        profile.near_asset_id = "aircraft/type_a/near";
        profile.near = mesh_of({tri({0, 100, -100}, {0, -100, -100}, {0, 0, 100}, {255, 0, 0, 255})},
                               {{{0, 0, 0}, {0, 0, 100}, {1, 2, 3, 4}}}, 100.0f);
    }
    if (mid) {
        profile.mid_asset_id = "aircraft/type_a/mid";
        profile.mid = mesh_of({tri({0, 100, -100}, {0, -100, -100}, {0, 0, 100}, {0, 0, 255, 255})}, {}, 100.0f);
    }
    out.aircraft_profiles.emplace("aircraft/type_a", std::move(profile));
    return out;
}

std::uint32_t first_triangle_colour(const AircraftPassState& aircraft) {
    return aircraft.pass_scratch.triangles.at(0).color;
}

TEST(AircraftGeometry, MeshChoiceFallsBackToTheOtherMesh) {
    DrawList d;
    d.add(level_aircraft("near", 20000, 0, 0));   // near-first
    RenderContext context;
    AircraftPassState aircraft;
    context.environment = Environment::from_map({});
    const Camera camera = forward_camera();

    auto only_mid = assets_with_profile(false, true);
    collect_scene_aircraft_geometry(context, aircraft, only_mid, camera, d.list(), nullptr, 0, false);
    ASSERT_EQ(aircraft.pass_scratch.triangles.size(), 1u);
    EXPECT_EQ(first_triangle_colour(aircraft) & 0xFFu, 0u);        // not red
    EXPECT_NE(first_triangle_colour(aircraft) & 0x00FF0000u, 0u);  // blue: the mid mesh

    DrawList far;
    far.add(level_aircraft("far", 300000, 0, 0));  // mid-first
    auto only_near = assets_with_profile(true, false);
    collect_scene_aircraft_geometry(context, aircraft, only_near, camera, far.list(), nullptr, 0, false);
    ASSERT_EQ(aircraft.pass_scratch.triangles.size(), 1u);
    EXPECT_NE(first_triangle_colour(aircraft) & 0xFFu, 0u);  // red: the near mesh
    EXPECT_EQ(first_triangle_colour(aircraft) & 0x00FF0000u, 0u);
    EXPECT_TRUE(aircraft.pass_scratch.segments.empty());
}

// The treatments after the meshes' limits, for a list built farthest first.
std::vector<AircraftTreatment> limited(std::span<const SceneAircraftEntry> list, const Camera& camera,
                                       const assets::ClientRenderAssets& assets) {
    std::vector<AircraftTreatment> out;
    choose_aircraft_treatments(out, list, camera, nullptr, 0);
    limit_aircraft_meshes(out, list, camera, assets);
    return out;
}

std::size_t meshes_in(const std::vector<AircraftTreatment>& treatments) {
    return static_cast<std::size_t>(std::ranges::count_if(
        treatments, [](AircraftTreatment t) { return t == T::NearFirst || t == T::MidFirst; }));
}

// A crowd in front of the camera: the nearest aircraft get meshes while
// their number and the screens of their boxes stay within the limits, the
// rest (farther) are dots; a few aircraft far apart keep theirs.
TEST(AircraftMeshLimits, TheNearestWithinTheLimitsKeepTheirMeshesTheRestAreDots) {
    const auto assets = assets_with_profile(true, true);
    const Camera camera = forward_camera(640, 320);
    struct Case {
        const char* name;
        int count;
        std::int32_t first_mm, apart_mm;  // the nearest, then each farther by `apart`
        std::size_t meshes;
    };
    const Case cases[] = {
        // Small and far apart: each box a few pixels, all 200 kept but the
        // count's limit.
        {"a crowd spread out", 200, 100'000, 1'000, aircraft_most_meshes},
        // 2 m ahead each box covers the whole view: six viewports' worth.
        {"a crowd at the camera", 500, 2'000, 1, aircraft_mesh_screens},
        {"a few", 5, 100'000, 50'000, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawList d;
        for (int i = c.count - 1; i >= 0; --i)
            d.add(level_aircraft("c" + std::to_string(i), c.first_mm + i * c.apart_mm, 0, 0));
        const auto treatments = limited(d.list(), camera, assets);
        EXPECT_EQ(meshes_in(treatments), c.meshes);
        // The list runs farthest first: the meshes are its last entries.
        const std::size_t kept = meshes_in(treatments);
        for (std::size_t i = 0; i < treatments.size(); ++i) {
            const bool nearest = i >= treatments.size() - kept;
            EXPECT_EQ(treatments[i] == T::NearFirst || treatments[i] == T::MidFirst, nearest) << i;
        }
    }
}

// A body whose box holds the camera is not drawn; one just beside it is.
TEST(AircraftMeshLimits, ABodyThatHoldsTheCameraIsNotDrawn) {
    const auto assets = assets_with_profile(true, true);
    const Camera camera = forward_camera(640, 320);
    DrawList d;
    d.add(level_aircraft("beside", 30'000, 0, 0));
    d.add(level_aircraft("around", 0, 0, 0));
    EXPECT_EQ(limited(d.list(), camera, assets), (std::vector<T>{T::NearFirst, T::Hidden}));
}

// An aircraft beside the eye, in close formation or a near miss, is drawn;
// only one whose body holds the eye is not. The fighter (9 m long, 8 m
// across) yawed 45 degrees, its centre ahead-right of the eye along its
// left wing's line: the wing tip 1, 2 and 3 m from the eye at 5, 6 and 7 m.
// A box along the world axes around it reaches 6 m either way of its centre
// and held the eye at all three, which hid the aircraft.
TEST(AircraftMeshLimits, OnlyABodyThatHoldsTheEyeIsNotDrawnNotOneBesideIt) {
    assets::ClientRenderAssets assets;
    assets::LoadedAircraftProfile profile;
    profile.near_asset_id = "aircraft/fighter/near";
    profile.near = testing::fighter_mesh({200, 100, 50, 255}, {100, 200, 50, 255});
    assets.aircraft_profiles.emplace("aircraft/fighter", std::move(profile));
    const Camera camera = forward_camera(640, 320);
    // Ahead-right of the eye (at the origin, looking along +x, right -y).
    const auto ahead_right = [](std::int32_t mm, std::int32_t up_mm = 0) {
        const auto along = static_cast<std::int32_t>(std::lround(mm * std::sqrt(0.5)));
        return zorv_protocol::FixedVec3{along, -along, up_mm};
    };
    struct Case {
        const char* name;
        zorv_protocol::FixedVec3 centre;
        double yaw_deg;
        AircraftTreatment treatment;
    };
    const Case cases[] = {
        {"wing tip 1 m from the eye", ahead_right(5'000), 45, T::NearFirst},
        {"wing tip 2 m from the eye", ahead_right(6'000), 45, T::NearFirst},
        {"wing tip 3 m from the eye", ahead_right(7'000), 45, T::NearFirst},
        {"wing tip just short of the eye", ahead_right(4'010), 45, T::NearFirst},
        {"fuselage 10 cm below the eye", ahead_right(0, -850), 45, T::NearFirst},
        // The eye within the body's own box.
        {"the eye in the wing, 10 cm from its tip", ahead_right(3'900), 45, T::Hidden},
        {"the eye at the centre", ahead_right(0), 45, T::Hidden},
        {"the eye in the nose", {-4'000, 0, 500}, 0, T::Hidden},
        {"the eye in the tail, turned", {2'828, 2'828, -700}, 45, T::Hidden},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawList d;
        d.add(testing::yawed_aircraft("near", c.centre, c.yaw_deg));
        EXPECT_EQ(limited(d.list(), camera, assets), (std::vector<T>{c.treatment}));
    }
}

// The aircraft pass itself holds a crowd at the camera to its limits: six
// of the 500, each covering the whole view, get their mesh (one triangle
// each), the rest are dots.
TEST(AircraftMeshLimits, ThePassDrawsACrowdAtTheCameraWithinTheLimits) {
    const auto assets = assets_with_profile(true, true);
    const Camera camera = forward_camera(640, 320);
    DrawList d;
    for (int i = 499; i >= 0; --i) d.add(level_aircraft("c" + std::to_string(i), 2'000 + i, 0, 0));
    recording_canvas::RecordingCanvas canvas;
    SoftwarePresenter presenter;
    presenter.render.environment = Environment::from_map({});
    reset_frame_depth(presenter.render, 640 * 640);
    AircraftPassState aircraft;
    ASSERT_TRUE(draw_scene_aircraft_geometry(presenter, aircraft, canvas, assets, camera, d.list(), nullptr, 0, false));
    EXPECT_EQ(presenter.render.stats.submitted, aircraft_mesh_screens);
}

// 1920 x 1440 at the origin looking along +x, 90 degrees across: the
// cockpit's view at the largest render target.
Camera cockpit_camera() {
    Camera camera = forward_camera(1920, 960);
    camera.viewport_height = 1440;
    return camera;
}

// An aircraft flying along +y: its wings (the test mesh's 20 m across)
// along x, 10 m either way of it.
zorv_protocol::AircraftSnapshot flying_across(std::string id, std::int32_t x, std::int32_t y, std::int32_t z) {
    zorv_protocol::AircraftSnapshot a = level_aircraft(std::move(id), x, y, z);
    a.orientation = zorv_protocol::AircraftOrientationBasis{{1'000'000, 0, 0}, {0, 1'000'000, 0}, {0, 0, 1'000'000}};
    return a;
}

// Aircraft nearer than one in view but out of sight (behind the camera, on
// its tail, beside it) or partly in sight beside it take no place from the
// one in view: it is drawn as it is when it is alone. Seven aircraft behind
// the camera, each once weighed as a whole viewport, left the one in view a
// dot.
TEST(AircraftMeshLimits, AircraftBehindAndBesideTheCameraLeaveTheOneInViewAsItIsAlone) {
    // One mesh for near and mid: the four nearest within 200 m, which get
    // the near mesh, are taken by distance alone.
    const auto assets = assets_with_profile(true, false);
    const Camera camera = cockpit_camera();
    struct Case {
        const char* name;
        std::int32_t ahead_mm;
        // The k-th of the seven others, nearest first.
        std::function<zorv_protocol::AircraftSnapshot(int k)> other;
    };
    const auto side = [](int k, std::int32_t apart) { return k % 2 == 0 ? 0 : (k % 4 == 1 ? apart : -apart); };
    const Case cases[] = {
        // A flight line: 22-36 m behind, 12 m apart to the sides.
        {"a formation on the tail", 40'000,
         [&](int k) { return level_aircraft("o" + std::to_string(k), -22'000 - k * 14'000 / 6, side(k, 12'000), 0); }},
        // A dogfight: 100-250 m behind and 60 m to the sides, one 300 m ahead.
        {"a dogfight behind", 300'000,
         [&](int k) { return level_aircraft("o" + std::to_string(k), -100'000 - k * 25'000, side(k, 60'000), 0); }},
        // Across the camera's tail, the nearest wing tip 2 m behind it.
        {"across the tail", 40'000,
         [](int k) { return flying_across("o" + std::to_string(k), -12'000 - k * 2'000, 0, (k % 3 - 1) * 3'000); }},
        // Beside the camera, 5 to 8 m to its left, wings from 10 m behind it
        // to 10 m ahead: the part ahead seen left of column 481.
        {"beside the cockpit", 40'000,
         [](int k) { return flying_across("o" + std::to_string(k), 0, 5'000 + k * 500, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto draw = [&](DrawList& d, SoftwarePresenter& presenter, AircraftPassState& aircraft) {
            recording_canvas::RecordingCanvas canvas;
            presenter.render.environment = Environment::from_map({});
            reset_frame_depth(presenter.render, 1920 * 1440);
            ASSERT_TRUE(
                draw_scene_aircraft_geometry(presenter, aircraft, canvas, assets, camera, d.list(), nullptr, 0, false));
        };
        DrawList alone;
        alone.add(level_aircraft("ahead", c.ahead_mm, 0, 0));
        SoftwarePresenter alone_presenter;
        AircraftPassState alone_aircraft;
        draw(alone, alone_presenter, alone_aircraft);
        // Farthest first: the one ahead, then the others.
        DrawList crowded;
        crowded.add(level_aircraft("ahead", c.ahead_mm, 0, 0));
        for (int k = 6; k >= 0; --k) crowded.add(c.other(k));
        SoftwarePresenter crowded_presenter;
        AircraftPassState crowded_aircraft;
        draw(crowded, crowded_presenter, crowded_aircraft);

        const AircraftTreatment ahead = crowded_aircraft.pass_scratch.treatments.front();
        EXPECT_TRUE(ahead == T::NearFirst || ahead == T::MidFirst);
        // The one ahead drawn, at the centre of the view, as it is alone.
        const auto& drawn = alone_presenter.render.fill_framebuffer.pixels;
        const auto& seen = crowded_presenter.render.fill_framebuffer.pixels;
        ASSERT_EQ(seen.size(), drawn.size());
        EXPECT_NE(drawn[720 * 1920 + 960], 0u);
        std::size_t differing = 0;
        for (std::size_t y = 0; y < 1440; ++y)
            for (std::size_t x = 600; x < 1920; ++x) differing += seen[y * 1920 + x] != drawn[y * 1920 + x];
        EXPECT_EQ(differing, 0u);
    }
}

TEST(AircraftGeometry, NoProfileGivesTheBuiltInWireframe) {
    DrawList d;
    d.add(level_aircraft("x", 50000, 1000, 2000));
    RenderContext context;
    AircraftPassState aircraft;
    context.environment = Environment::from_map({});
    assets::ClientRenderAssets none;
    collect_scene_aircraft_geometry(context, aircraft, none, forward_camera(), d.list(0xFF445566u), nullptr, 0, false);
    const auto& segments = aircraft.pass_scratch.segments;
    ASSERT_EQ(segments.size(), 8u);
    EXPECT_TRUE(aircraft.pass_scratch.triangles.empty());
    // Edge 0: nose (14 m ahead) to the right wing tip (10 m right = -y).
    EXPECT_EQ(segments[0], (WorldSegment{{64000, 1000, 2000}, {48000, -9000, 2000}, 0xFF445566u}));
    EXPECT_EQ(segments[4], (WorldSegment{{39000, 1000, 2000}, {42000, 1000, 7000}, 0xFF445566u}));
}

TEST(AircraftGeometry, DotsBeyondTheMeshZone) {
    DrawList d;
    d.add(level_aircraft("ahead", 600000, 0, 0));
    d.add(level_aircraft("behind", -600000, 0, 0));
    d.add(level_aircraft("edge", 1000, 600000, 0));    // depth exactly 1000
    d.add(level_aircraft("inside", 999, 600000, 0));   // depth 999
    RenderContext context;
    AircraftPassState aircraft;
    context.environment = Environment::from_map({});
    assets::ClientRenderAssets none;
    collect_scene_aircraft_geometry(context, aircraft, none, forward_camera(), d.list(), nullptr, 0, false);
    const auto& points = aircraft.pass_scratch.points;
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].x, 32);
    EXPECT_EQ(points[0].y, 32);
    EXPECT_EQ(points[0].depth, 600000.0f);
    EXPECT_EQ(points[0].colour, 0xFF201C18u);
    EXPECT_EQ(points[1].depth, 1000.0f);
    EXPECT_EQ(points[1].x, 32 - 32 * 600);  // right is -y: 600 m to the left
}

TEST(AircraftGeometry, DebugAndWireframeSwitches) {
    DrawList d;
    d.add(level_aircraft("x", 20000, 0, 0));
    auto assets = assets_with_profile(true, true);
    const Camera camera = forward_camera();
    struct Case {
        std::optional<std::string> wireframe;
        bool pov_debug;
        std::size_t triangles;
        std::size_t segments;
    };
    const Case cases[] = {
        {std::nullopt, false, 1, 0}, {"on", false, 1, 1},   {"TRUE", false, 1, 1},
        {"On", false, 1, 0},         {"1 ", false, 1, 0},   {"y", false, 1, 0},
        {std::nullopt, true, 0, 1},
    };
    for (const auto& c : cases) {
        RenderContext context;
        AircraftPassState aircraft;
        std::map<std::string, std::string, std::less<>> env;
        if (c.wireframe) env["ZORV_AIRCRAFT_WIREFRAME"] = *c.wireframe;
        context.environment = Environment::from_map(env);
        collect_scene_aircraft_geometry(context, aircraft, assets, camera, d.list(0xFF010203u), nullptr, 0, c.pov_debug);
        const std::string label = c.wireframe.value_or("unset") + (c.pov_debug ? " debug" : "");
        EXPECT_EQ(aircraft.pass_scratch.triangles.size(), c.triangles) << label;
        ASSERT_EQ(aircraft.pass_scratch.segments.size(), c.segments) << label;
        if (c.segments) {
            // The edge in the body colour at alpha 220, its own colour ignored.
            EXPECT_EQ(aircraft.pass_scratch.segments[0],
                      (WorldSegment{{20000, 0, 0}, {20000, 0, 10000}, 0xDC010203u}));
        }
    }
}

TEST(AircraftGeometry, TrianglesPushedOnSeveralThreadsAreThoseOfOneAircraftAfterAnother) {
    // Aircraft wholly in view, across the view's edges (cut into fans of
    // several pieces) and out of view, pushed on four render threads: the
    // list, its sort ids and the counts are those of pushing each aircraft's
    // mesh in turn onto one list.
    assets::ClientRenderAssets assets;
    assets::LoadedAircraftProfile profile;
    profile.near_asset_id = "aircraft/type_a/near";
    profile.near = mesh_of({tri({0, 100, -100}, {0, -100, -100}, {0, 0, 100}, {255, 0, 0, 255}),
                            tri({50, 0, 0}, {-50, 80, 0}, {-50, -80, 0}, {0, 200, 0, 255}),
                            tri({-50, 0, 0}, {-60, 0, 60}, {-60, 10, 0}, {20, 40, 60, 255})},
                           {}, 100.0f);
    assets.aircraft_profiles.emplace("aircraft/type_a", std::move(profile));
    DrawList d;
    for (int i = 0; i < 12; ++i) {
        const std::int32_t ahead = 20'000 + 15'000 * i;
        const std::int32_t side = (i % 3 - 1) * ahead;  // left edge, middle, right edge
        d.add(level_aircraft("a" + std::to_string(i), i == 7 ? -ahead : ahead, side, (i % 2) * 3000));
    }
    const Camera camera = forward_camera();

    RenderContext context;

    AircraftPassState aircraft;
    context.environment = Environment::from_map({});
    context.render_threads = 4;
    collect_scene_aircraft_geometry(context, aircraft, assets, camera, d.list(), nullptr, 0, false);

    RenderContext one;
    one.environment = Environment::from_map({});
    AircraftShadeSettings one_shade;
    std::vector<ProjectedTriangle> expected;
    for (const auto& record : d.records)
        push_loaded_aircraft_fill_triangles(one, one_shade, expected, camera, world_point(record.position),
                                            OrientationBasis::from_snapshot(record),
                                            assets.aircraft_profiles.begin()->second.near,
                                            MeshReach::of(assets.aircraft_profiles.begin()->second.near));

    testing::expect_same_triangles(aircraft.pass_scratch.triangles, expected);
    EXPECT_GT(one.stats.straddle, 0u);
    EXPECT_GT(one.stats.outside, 0u);
    EXPECT_TRUE(std::ranges::any_of(expected, [](const ProjectedTriangle& t) { return (t.sort_id & 7u) != 0; }));
    EXPECT_EQ(context.stats.submitted, one.stats.submitted);
    EXPECT_EQ(context.stats.inside, one.stats.inside);
    EXPECT_EQ(context.stats.straddle, one.stats.straddle);
    EXPECT_EQ(context.stats.outside, one.stats.outside);
}

TEST(AircraftGeometry, EveryPlacedPointOfAMeshLiesInItsBox) {
    // Near the origin and two hundred kilometres out, where a placed
    // point's sums round by many millimetres; axes turned and not quite of
    // unit length.
    const assets::LoadedMesh mesh =
        mesh_of({tri({0, 100, -100}, {0, -100, -100}, {0, 0, 100}, {255, 0, 0, 255}),
                 tri({57.3f, 0.1f, -3}, {-50, 80.9f, 0}, {-50, -80, 0.7f}, {0, 200, 0, 255})},
                {}, 97.1f);
    const OrientationBasis turned{{0.6f, 0.8000001f, 0}, {0.8f, -0.6f, 0.0001f}, {0, 0.0001f, 1.0000002f}};
    for (const Vec3 position : {Vec3{0, 0, 0}, Vec3{-1234.5f, 777, 3000}, Vec3{2e8f, -2e8f, 9e6f}}) {
        const auto box = placed_mesh_box(MeshReach::of(mesh), position, turned);
        ASSERT_TRUE(box);
        for (const assets::ColoredWireTriangle& t : mesh.mesh.triangles) {
            for (const assets::MeshPoint& local : {t.a, t.b, t.c}) {
                const Vec3 p = place_on_aircraft(position, turned, mesh.scale, local);
                EXPECT_TRUE(box->low.x <= p.x && p.x <= box->high.x && box->low.y <= p.y && p.y <= box->high.y &&
                            box->low.z <= p.z && p.z <= box->high.z)
                    << p.x << "," << p.y << "," << p.z;
            }
        }
        // Not much larger than the mesh: a hundred metres across at most.
        EXPECT_LT(box->high.x - box->low.x, 2 * 100 * 97.1f * 1.5f + 1000);
    }
    // A point, a position or an axis that is not a number: no box.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(
        placed_mesh_box(MeshReach::of(mesh_of({tri({0, 0, 0}, {nan, 1, 1}, {1, 1, 0}, {1, 2, 3, 255})})), {}, turned));
    EXPECT_FALSE(placed_mesh_box(MeshReach::of(mesh), {nan, 0, 0}, turned));
    EXPECT_FALSE(placed_mesh_box(MeshReach::of(mesh), {std::numeric_limits<float>::infinity(), 0, 0}, turned));
    EXPECT_FALSE(placed_mesh_box(MeshReach::of(mesh), {}, {{nan, 0, 0}, {0, -1, 0}, {0, 0, 1}}));
}

// What an aircraft or bomb mesh weighs of its pass's budget, from its box:
// nothing out of sight; else the pixels its part beyond the near plane may
// cover; a whole viewport without a box. 64 x 64 at focal 32: a point d mm
// ahead and s mm aside lies 32 * s / d pixels off the centre.
TEST(DrawingBudgets, WhatAPlacedBoxWeighs) {
    const Camera camera = forward_camera();
    const FrustumSlopes slopes = FrustumSlopes::of(64, 64, 32, 32);
    struct Case {
        const char* name;
        std::optional<PlacedMeshBox> box;
        std::optional<std::uint64_t> pixels;
    };
    const Case cases[] = {
        // Columns and rows 28.8 to 35.2: 8 of each.
        {"2 m across, 10 m ahead", PlacedMeshBox{{10'000, -1'000, -1'000}, {10'000, 1'000, 1'000}}, 64},
        // Columns 16 to 48 over the right edge, cut to 16 to 64: 17 by 8.
        {"across the right edge", PlacedMeshBox{{10'000, -15'000, -1'000}, {10'000, -5'000, 1'000}}, 136},
        // From 0.5 to 2 m ahead: where its edges cross the near plane, 6.4
        // pixels off the centre, 14 by 14 (the whole box, 4,096).
        {"across the near plane", PlacedMeshBox{{500, -200, -200}, {2'000, 200, 200}}, 196},
        {"no box", std::nullopt, 4'096},
        {"behind the camera", PlacedMeshBox{{-5'000, -1'000, -1'000}, {-3'000, 1'000, 1'000}}, std::nullopt},
        {"beside the view", PlacedMeshBox{{10'000, 20'000, -1'000}, {12'000, 22'000, 1'000}}, std::nullopt},
        {"above the view", PlacedMeshBox{{10'000, -1'000, 15'000}, {12'000, 1'000, 17'000}}, std::nullopt},
        {"just within the near plane", PlacedMeshBox{{100, -200, -200}, {900, 200, 200}}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(placed_box_weight(camera, slopes, c.box), c.pixels) << c.name;
}

TEST(AircraftGeometry, APassKeepsEachMeshsOwnReach) {
    // More meshes than a pass keeps, kept and asked for in turn and again:
    // each time the reach of that mesh, as worked out alone (one mesh with a
    // point that is not a number).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<assets::LoadedMesh> meshes;
    for (int k = 0; k < 11; ++k) {
        const float f = static_cast<float>(k + 1);
        meshes.push_back(mesh_of({tri({f, -2 * f, 0}, {-f, 0, 3 * f}, {0, f, k == 5 ? nan : -f}, {1, 2, 3, 255})}, {},
                                 10.0f + f));
    }
    MeshReaches reaches;
    for (int round = 0; round < 3; ++round)
        for (std::size_t i = 0; i < meshes.size(); ++i) {
            const std::size_t k = round == 1 ? meshes.size() - 1 - i : i;
            const MeshReach alone = MeshReach::of(meshes[k]);
            if (round < 2) {
                EXPECT_EQ(reaches.keep(meshes[k]).along, alone.along) << round << " " << k;
            }
            const MeshReach kept = reaches.of(meshes[k]);
            EXPECT_EQ(kept.along, alone.along) << round << " " << k;
            EXPECT_EQ(kept.low, alone.low) << round << " " << k;
            EXPECT_EQ(kept.high, alone.high) << round << " " << k;
            EXPECT_EQ(kept.finite, alone.finite) << round << " " << k;
            EXPECT_EQ(alone.finite, k != 5) << k;
        }
    // The reach of the first: 3 x 2 x 11 and so on; its box in its own
    // frame, from -1 x 11 to 1 x 11 forward and so on.
    EXPECT_EQ(MeshReach::of(meshes[0]).along, (std::array<float, 3>{11, 22, 33}));
    EXPECT_EQ(MeshReach::of(meshes[0]).low, (std::array<float, 3>{-11, -22, -11}));
    EXPECT_EQ(MeshReach::of(meshes[0]).high, (std::array<float, 3>{11, 11, 33}));
}

TEST(AircraftGeometry, AnAircraftOutOfViewCountsItsTrianglesAsEachWouldBeCounted) {
    // Aircraft around a 90-degree view, turned several ways: behind the
    // camera, beside it, just past each edge of the view, across an edge
    // and inside; a mesh with a point that is not a number as well.
    // Whatever is skipped for an aircraft out of view, the triangles and
    // the counts are those of placing and classifying each triangle in
    // turn.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const assets::LoadedMesh meshes[] = {
        mesh_of({tri({0, 100, -100}, {0, -100, -100}, {0, 0, 100}, {255, 0, 0, 255}),
                 tri({50, 0, 0}, {-50, 80, 0}, {-50, -80, 0}, {0, 200, 0, 255}),
                 tri({-50, 0, 0}, {-60, 0, 60}, {-60, 10, 0}, {20, 40, 60, 255})},
                {}, 100.0f),
        mesh_of({tri({0, 100, -100}, {0, -100, -100}, {0, 0, 100}, {255, 0, 0, 255}),
                 tri({50, 0, 0}, {nan, 80, 0}, {-50, -80, 0}, {0, 200, 0, 255})},
                {}, 100.0f),
    };
    const float r = 0.70710677f;
    const OrientationBasis turns[] = {
        {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}},    // level along +x
        {{r, r, 0}, {r, -r, 0}, {0, 0, 1}},    // yawed 45 degrees
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},    // rolled on its side
        {{0, 0, 1}, {0, -1, 0}, {-1, 0, 0}},   // nose up
    };
    const Camera camera = forward_camera();
    RenderContext context, reference;
    context.environment = reference.environment = Environment::from_map({});
    AircraftShadeSettings context_shade, reference_shade;
    const AircraftFlatShadeParams shade = aircraft_flat_shade_params(reference_shade, reference.environment);
    const bool subpixel = aircraft_subpixel_enabled(reference_shade, reference.environment);
    const ViewportRect viewport{0, 0, camera.viewport_width, camera.viewport_height};
    // The triangles one at a time, as an aircraft in view has them pushed.
    std::vector<ProjectedTriangle> pushed, expected;
    auto push_each_triangle = [&](Vec3 position, const OrientationBasis& axes, const assets::LoadedMesh& mesh) {
        for (const assets::ColoredWireTriangle& t : mesh.mesh.triangles) {
            const std::array<Vec3, 3> world{place_on_aircraft(position, axes, mesh.scale, t.a),
                                            place_on_aircraft(position, axes, mesh.scale, t.b),
                                            place_on_aircraft(position, axes, mesh.scale, t.c)};
            const std::uint32_t rgba = std::uint32_t{t.color.r} | std::uint32_t{t.color.g} << 8 |
                                       std::uint32_t{t.color.b} << 16 | std::uint32_t{t.color.a} << 24;
            const std::uint32_t colour = flat_shaded_colour(world, camera.position, rgba, shade);
            push_projected_triangle_with_deferred_colour(
                expected, reference.stats, camera, viewport, world,
                {[](const void* c) { return *static_cast<const std::uint32_t*>(c); }, &colour}, expected.size(), false,
                subpixel);
        }
    };
    std::vector<Vec3> positions;
    for (const float ahead : {-30'000.0f, -9'000.0f, 0.0f, 9'000.0f, 40'000.0f}) {
        // Across the view at this depth: outside, just outside, on and
        // inside each side edge (the view is as wide as it is deep).
        const float depth = std::max(std::fabs(ahead), 10'000.0f);
        for (const float side : {-3.0f, -1.3f, -1.0f, -0.5f, 0.0f, 0.5f, 1.0f, 1.3f, 3.0f})
            for (const float height : {-2.0f, 0.0f, 1.2f}) positions.push_back({ahead, side * depth, height * depth});
    }
    std::size_t placed_triangles = 0;
    for (const Vec3& position : positions) {
        for (const OrientationBasis& axes : turns) {
            for (const assets::LoadedMesh& mesh : meshes) {
                placed_triangles += mesh.mesh.triangles.size();
                push_loaded_aircraft_fill_triangles(context, context_shade, pushed, camera, position, axes, mesh,
                                                    MeshReach::of(mesh));
                push_each_triangle(position, axes, mesh);
            }
        }
    }
    testing::expect_same_triangles(pushed, expected);
    EXPECT_EQ(context.stats.submitted, placed_triangles);
    EXPECT_EQ(context.stats.submitted, reference.stats.submitted);
    EXPECT_EQ(context.stats.inside, reference.stats.inside);
    EXPECT_EQ(context.stats.straddle, reference.stats.straddle);
    EXPECT_EQ(context.stats.outside, reference.stats.outside);
    EXPECT_GT(reference.stats.inside, 0u);
    EXPECT_GT(reference.stats.straddle, 0u);
    EXPECT_GT(reference.stats.outside, reference.stats.submitted / 2);
}

TEST(FlatShading, LitOnTheSideTheCameraSees) {
    const AircraftFlatShadeParams shade;  // 0.62 and 0.45
    const std::array<Vec3, 3> ccw{{{0, 0, 0}, {1000, 0, 0}, {0, 1000, 0}}};
    const std::array<Vec3, 3> cw{{{0, 0, 0}, {0, 1000, 0}, {1000, 0, 0}}};
    const std::uint32_t grey = 0x80C8C8C8u;  // 200 in each colour byte, alpha 128
    for (const auto& t : {ccw, cw}) {
        // From above: 200 x (0.62 + 0.45 x 0.6294024) = 180.6 -> 181.
        EXPECT_EQ(flat_shaded_colour(t, {300, 300, 5000}, grey, shade), 0x80B5B5B5u);
        // From below the face turns away from the light: 200 x 0.62 = 124.
        EXPECT_EQ(flat_shaded_colour(t, {300, 300, -5000}, grey, shade), 0x807C7C7Cu);
    }
    // A degenerate triangle keeps its colour.
    const std::array<Vec3, 3> line{{{0, 0, 0}, {1000, 0, 0}, {2000, 0, 0}}};
    EXPECT_EQ(flat_shaded_colour(line, {0, 0, 5000}, 0xFF123456u, shade), 0xFF123456u);
}

TEST(FlatShading, SettingsFromTheEnvironment) {
    struct Case {
        const char* value;
        float ambient;
    };
    const Case cases[] = {{"1.5", 1.0f}, {"-0.2", 0.0f}, {"0.3", 0.3f}, {"abc", 0.62f},
                          {"inf", 0.62f}, {"NaN", 0.62f}, {" 0.3", 0.62f}};
    for (const auto& c : cases) {
        auto params = aircraft_flat_shade_params_from_env(
            Environment::from_map({{"ZORV_AIRCRAFT_FLAT_SHADE_AMBIENT", c.value}}));
        EXPECT_EQ(params.ambient, c.ambient) << c.value;
        EXPECT_EQ(params.diffuse, 0.45f) << c.value;
    }
    struct Switch {
        std::optional<std::string> value;
        bool on;
    };
    const Switch switches[] = {{std::nullopt, true}, {" 0 ", false}, {"0", false}, {"00", true}, {"false", true}, {"", true}};
    for (const auto& s : switches) {
        std::map<std::string, std::string, std::less<>> env;
        if (s.value) env["ZORV_AIRCRAFT_SUBPIXEL"] = *s.value;
        EXPECT_EQ(aircraft_subpixel_enabled_from_env(Environment::from_map(env)), s.on) << s.value.value_or("unset");
    }
}

TEST(AircraftPass, ResetsAndFillsTheSilhouetteCoverage) {
    recording_canvas::RecordingCanvas canvas;
    SoftwarePresenter presenter;
    presenter.render.environment = Environment::from_map({});
    AircraftPassState aircraft;
    const Camera camera = forward_camera(16, 8);
    reset_frame_depth(presenter.render, 256);
    aircraft.silhouette_coverage.runs = {{0, 1, 2}};

    // Empty list: nothing listed.
    assets::ClientRenderAssets none;
    ASSERT_TRUE(draw_scene_aircraft_geometry(presenter, aircraft, canvas, none, camera, {}, nullptr, 0, false));
    EXPECT_TRUE(aircraft.silhouette_coverage.runs.empty());

    // A mesh triangle facing the camera marks the pixels it wrote.
    DrawList d;
    d.add(level_aircraft("x", 5000, 0, 0));
    auto assets = assets_with_profile(true, true);
    ASSERT_TRUE(draw_scene_aircraft_geometry(presenter, aircraft, canvas, assets, camera, d.list(), nullptr, 0, false));
    const auto& coverage = aircraft.silhouette_coverage;
    EXPECT_FALSE(coverage.runs.empty());
    // Every pixel the coverage lists was drawn by the triangle.
    for (std::size_t index : covered_pixels(coverage, 16))
        EXPECT_EQ(presenter.render.fill_framebuffer.pixels[index], 0xFFDD0000u) << index;
    EXPECT_TRUE(aircraft.pass_scratch.triangles.empty());  // handed over and emptied
    // The triangle faces the camera (normal -x): red 255 x (0.62 + 0.45 x
    // 0.5494783) = 221.2 -> 221, written as 0xAARRGGBB.
    EXPECT_EQ(presenter.render.fill_framebuffer.pixels[8 * 16 + 8], 0xFFDD0000u);
}

}  // namespace
}  // namespace zorv_client::view3d
