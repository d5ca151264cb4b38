// Full frames of the 3D view drawn through render_world from small JSON
// scene files (tests/zorv_client/view3d/scenes/*.json): the session, its
// aircraft and effects, the frame flags and the frames' durations, over
// the synthetic terrain world, the development bundle or no world.
//
// The scene tests draw each scene in a process of its own with a cleared
// environment (the view3d_world_scene program); the goldens tool draws the
// same scenes here with an empty environment. Both give the same pixels.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "zorv_client/common/canvas.hpp"
#include "zorv_client/common/environment.hpp"
#include "zorv_client/view3d/context/software_presenter.hpp"
#include "zorv_client/view3d/frame/world_frame.hpp"
#include "zorv_client/view3d/raster/render_stats.hpp"
#include "zorv_client/view3d/raster/soft_framebuffer.hpp"
#include "zorv_json/describe.hpp"
#include "zorv_protocol/vectors.hpp"

namespace zorv_client::view3d::testing {

namespace json = zorv_protocol::json;
using Int3 = std::array<std::int32_t, 3>;

// One aircraft of the session. Axes are unit vectors times 1,000,000; the
// default flies level along +x.
struct SceneAircraft {
    std::string id;
    std::optional<std::string> callsign;  // its pilot joins the session when given
    std::optional<std::string> side;
    std::optional<std::string> profile;
    Int3 position{};
    Int3 forward{1'000'000, 0, 0};
    Int3 right{0, -1'000'000, 0};
    Int3 up{0, 0, 1'000'000};
    Int3 velocity{};
    bool fatal = false;
};

// A smoke puff of the session.
struct ScenePuff {
    Int3 position{};
    std::uint32_t age_ticks = 0;
    std::uint32_t lifetime_ticks = 0;
    std::uint16_t size_mm = 0;
    std::uint8_t palette_index = 0;
};

// A local projectile: a gun round (tracer) or a bomb in flight, or one that
// struck the ground at its position (sparks, or a bomb's burst, while it
// lingers).
struct SceneProjectile {
    Int3 origin{};
    Int3 previous{};
    Int3 position{};
    Int3 velocity{};
    std::uint32_t age_steps = 0;
    bool bomb = false;
    bool struck_ground = false;
    std::uint8_t linger_steps = 0;  // steps an impact stays drawn
};

struct SceneDecal {
    Int3 position{};
    std::uint8_t age_steps = 0;
};

struct SceneFlags {
    std::uint8_t legend = 1;
    std::uint8_t nameplates = 0;
    std::uint8_t lead_assist = 0;
    std::uint8_t camera_mode = 0;  // 0 chase, 1 bomb, 2 cockpit, 3 focus
    std::uint8_t autopilot = 3;    // 3 off
    std::uint8_t look = 6;         // 6 forward
};

struct WorldSceneFixture {
    // "synthetic" (the synthetic terrain world, no meshes), "bundle" (the
    // development bundle: its world, meshes and cockpit) or "none".
    std::string assets;
    // The session's world: its id, terrain switch and airfield count.
    std::optional<std::string> world_id;
    bool terrain_enabled = false;
    std::uint32_t airfields = 0;
    // The player's own aircraft, one of `aircraft`.
    std::optional<std::string> own;
    std::vector<SceneAircraft> aircraft;
    std::uint32_t tick = 1000;
    std::optional<std::uint32_t> power_on_tick;
    std::uint32_t damage_flash = 0;
    std::vector<ScenePuff> smoke;
    std::vector<SceneProjectile> projectiles;
    std::vector<SceneDecal> decals;
    SceneFlags flags;
    // The duration of the frame before each drawn frame; the camera starts
    // settled in the flags' camera mode.
    std::vector<std::uint32_t> frames_ms{16};
};

constexpr auto describe(json::Type<SceneAircraft>) {
    using A = SceneAircraft;
    using json::field;
    return json::closed(json::record(
        "SceneAircraft", field("id", &A::id), field("callsign", &A::callsign), field("side", &A::side),
        field("profile", &A::profile), field("position", &A::position), field("forward", &A::forward, json::defaulted),
        field("right", &A::right, json::defaulted), field("up", &A::up, json::defaulted),
        field("velocity", &A::velocity, json::defaulted), field("fatal", &A::fatal, json::defaulted)));
}
constexpr auto describe(json::Type<ScenePuff>) {
    using P = ScenePuff;
    using json::field;
    return json::closed(json::record("ScenePuff", field("position", &P::position), field("age_ticks", &P::age_ticks),
                                     field("lifetime_ticks", &P::lifetime_ticks), field("size_mm", &P::size_mm),
                                     field("palette_index", &P::palette_index)));
}
constexpr auto describe(json::Type<SceneProjectile>) {
    using P = SceneProjectile;
    using json::defaulted;
    using json::field;
    return json::closed(json::record("SceneProjectile", field("origin", &P::origin), field("previous", &P::previous),
                                     field("position", &P::position), field("velocity", &P::velocity),
                                     field("age_steps", &P::age_steps), field("bomb", &P::bomb, defaulted),
                                     field("struck_ground", &P::struck_ground, defaulted),
                                     field("linger_steps", &P::linger_steps, defaulted)));
}
constexpr auto describe(json::Type<SceneDecal>) {
    using D = SceneDecal;
    using json::field;
    return json::closed(
        json::record("SceneDecal", field("position", &D::position), field("age_steps", &D::age_steps)));
}
constexpr auto describe(json::Type<SceneFlags>) {
    using F = SceneFlags;
    using json::defaulted;
    using json::field;
    return json::closed(json::record(
        "SceneFlags", field("legend", &F::legend, json::defaulted), field("nameplates", &F::nameplates, defaulted),
        field("lead_assist", &F::lead_assist, defaulted), field("camera_mode", &F::camera_mode, defaulted),
        field("autopilot", &F::autopilot, json::defaulted), field("look", &F::look, json::defaulted)));
}
constexpr auto describe(json::Type<WorldSceneFixture>) {
    using W = WorldSceneFixture;
    using json::defaulted;
    using json::field;
    return json::closed(json::record(
        "WorldSceneFixture", field("assets", &W::assets), field("world_id", &W::world_id),
        field("terrain_enabled", &W::terrain_enabled, defaulted), field("airfields", &W::airfields, defaulted),
        field("own", &W::own), field("aircraft", &W::aircraft, defaulted), field("tick", &W::tick, json::defaulted),
        field("power_on_tick", &W::power_on_tick), field("damage_flash", &W::damage_flash, defaulted),
        field("smoke", &W::smoke, defaulted), field("projectiles", &W::projectiles, defaulted),
        field("decals", &W::decals, defaulted), field("flags", &W::flags),
        field("frames_ms", &W::frames_ms, json::defaulted)));
}

std::expected<WorldSceneFixture, std::string> load_world_scene_fixture(const std::filesystem::path& path);

// The folder of the scene files.
std::filesystem::path world_scene_dir();

// One scene ready to draw frame after frame on a canvas of the scene's
// size, as the frame loop draws it: the session, the render assets, the
// presenter and the view state kept between frames, the camera settled in
// the scene's camera mode.
class WorldSceneRunner {
public:
    WorldSceneRunner(const WorldSceneFixture& fixture, std::uint8_t target, Environment environment);
    ~WorldSceneRunner();
    WorldSceneRunner(const WorldSceneRunner&) = delete;
    WorldSceneRunner& operator=(const WorldSceneRunner&) = delete;

    // One frame after one of `frame_delta`; the canvas is cleared first
    // unless `clear` is false (the 3D view covers it).
    std::expected<void, std::string> frame(canvas::Canvas& canvas, std::chrono::nanoseconds frame_delta,
                                           bool clear = true);
    SoftwarePresenter& presenter();
    WorldViewState& view();
    std::uint32_t width() const;
    std::uint32_t height() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

struct WorldSceneImage {
    SoftFramebuffer scene;  // the scene layer as uploaded to the canvas (empty without an upload)
    SoftFramebuffer image;  // the canvas with the 3D view's 2D layers over the scene
    std::string log;        // the canvas calls, one line each
    RenderStats stats;      // of the last frame
    std::optional<std::string> error;  // the last frame's error, if it failed
};

// Draws every frame of the scene at render target `target` (0 to 3),
// reading the view's settings from `environment`.
WorldSceneImage draw_world_scene(const WorldSceneFixture& fixture, std::uint8_t target, Environment environment);

struct WorldSceneSpec {
    std::string name;     // the golden is goldens/<name>.png
    std::string fixture;  // file name in world_scene_dir()
    std::uint8_t target = 0;
};

// Every scene file at every render target.
std::vector<WorldSceneSpec> world_scene_specs();

}  // namespace zorv_client::view3d::testing
