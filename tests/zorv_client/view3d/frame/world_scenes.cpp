/*
 * Turns a JSON scene description into client state, draws its frames through render_world in
 * software, and hands back the picture, the uploaded scene layer, the call log and the render
 * statistics. A fixture is loaded first, then a WorldSceneRunner builds assets, client state,
 * flags and viewport from it once and keeps them for all its frames. draw_world_scene gives the
 * runner a canvas that forwards to a recorder and a pixel canvas, so log and image come from the
 * same calls. The scene list at the end crosses the scene files with the render targets for the
 * tests.
 */
#include "tests/zorv_client/view3d/frame/world_scenes.hpp"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "support/development_bundle.hpp"
#include "tools/recording_canvas/recording_canvas.hpp"
#include "tests/zorv_client/view3d/pixel_canvas.hpp"
#include "tests/zorv_client/view3d/terrain/terrain_world.hpp"
#include "zorv_client/common/render_target.hpp"
#include "zorv_client/view3d/frame/world_frame.hpp"
#include "zorv_json/codec.hpp"

namespace zorv_client::view3d::testing {

namespace {

zorv_protocol::FixedVec3 fixed(const Int3& v) { return {v[0], v[1], v[2]}; }

// Every call goes to the recording canvas (the log) and to the pixel
// canvas (the image). Texture handles are the recording canvas's.
class TeeCanvas final : public canvas::Canvas {
public:
    // Keeps references only, so both canvases must outlive this object; draw_world_scene declares
    // them before it for that reason.
    TeeCanvas(recording_canvas::RecordingCanvas& log, PixelCanvas& image) : log_(log), image_(image) {}

    // Answered by the recorder alone, which is right only while both canvases have the same size,
    // as draw_world_scene constructs them.
    canvas::Size logical_size() const override { return log_.logical_size(); }
    void set_draw_color(canvas::Color color) override {
        log_.set_draw_color(color);
        image_.set_draw_color(color);
    }
    // Read from the recorder; the setter below updates both canvases, so the answer holds for the
    // image too as long as nobody changes the mode on one of them directly.
    canvas::BlendMode blend_mode() const override { return log_.blend_mode(); }
    void set_blend_mode(canvas::BlendMode mode) override {
        log_.set_blend_mode(mode);
        image_.set_blend_mode(mode);
    }
    canvas::Result clear() override { return both([](canvas::Canvas& c) { return c.clear(); }); }
    canvas::Result fill_rect(canvas::Rect r) override { return both([&](canvas::Canvas& c) { return c.fill_rect(r); }); }
    canvas::Result fill_rects(std::span<const canvas::Rect> r) override {
        return both([&](canvas::Canvas& c) { return c.fill_rects(r); });
    }
    canvas::Result draw_rect(canvas::Rect r) override { return both([&](canvas::Canvas& c) { return c.draw_rect(r); }); }
    canvas::Result draw_line(canvas::Point a, canvas::Point b) override {
        return both([&](canvas::Canvas& c) { return c.draw_line(a, b); });
    }
    canvas::Result draw_lines(std::span<const canvas::Point> p) override {
        return both([&](canvas::Canvas& c) { return c.draw_lines(p); });
    }
    canvas::Result draw_point(canvas::Point p) override {
        return both([&](canvas::Canvas& c) { return c.draw_point(p); });
    }
    canvas::Result draw_points(std::span<const canvas::Point> p) override {
        return both([&](canvas::Canvas& c) { return c.draw_points(p); });
    }
    // Each canvas creates its own texture and the two handles may differ. The caller gets the
    // recorder's handle, and the map keeps the pixel canvas's handle under it for the later
    // texture calls. Nothing is mapped unless both creations succeed.
    std::expected<canvas::TextureId, std::string> create_texture(canvas::TextureAccess access, std::uint32_t width,
                                                                 std::uint32_t height) override {
        auto logged = log_.create_texture(access, width, height);
        if (!logged) return logged;
        auto drawn = image_.create_texture(access, width, height);
        if (!drawn) return std::unexpected(drawn.error());
        textures_[logged->value] = *drawn;
        return logged;
    }
    void destroy_texture(canvas::TextureId t) override {
        log_.destroy_texture(t);
        // The handle has to be translated before the map entry is erased; afterwards image_texture
        // would yield a default handle and the pixel canvas would not be told which texture to
        // drop.
        image_.destroy_texture(image_texture(t));
        textures_.erase(t.value);
    }
    canvas::Result update_texture(canvas::TextureId t, std::optional<canvas::Rect> area,
                                  std::span<const std::uint32_t> pixels, std::size_t pitch) override {
        // As in the other texture calls, the recorder takes the caller's handle unchanged while
        // the pixel canvas needs the translated one, which is why these calls do not go through
        // both().
        if (auto r = log_.update_texture(t, area, pixels, pitch); !r) return r;
        return image_.update_texture(image_texture(t), area, pixels, pitch);
    }
    canvas::Result set_texture_blend_mode(canvas::TextureId t, canvas::BlendMode mode) override {
        if (auto r = log_.set_texture_blend_mode(t, mode); !r) return r;
        return image_.set_texture_blend_mode(image_texture(t), mode);
    }
    canvas::Result set_texture_alpha(canvas::TextureId t, std::uint8_t alpha) override {
        if (auto r = log_.set_texture_alpha(t, alpha); !r) return r;
        return image_.set_texture_alpha(image_texture(t), alpha);
    }
    canvas::Result copy_texture(canvas::TextureId t, std::optional<canvas::Rect> source,
                                std::optional<canvas::Rect> destination) override {
        if (auto r = log_.copy_texture(t, source, destination); !r) return r;
        return image_.copy_texture(image_texture(t), source, destination);
    }
    bool write_pixels(std::span<const std::uint32_t> pixels, std::size_t pitch, canvas::Rect destination) override {
        if (!log_.write_pixels(pixels, pitch, destination)) return false;
        return image_.write_pixels(pixels, pitch, destination);
    }
    void begin_text(const canvas::TextRun& run) override {
        log_.begin_text(run);
        image_.begin_text(run);
    }
    void end_text() override {
        log_.end_text();
        image_.end_text();
    }

private:
    // Runs one call on the recorder and then on the pixel canvas. A recorder error is returned at
    // once and leaves the image untouched; otherwise the pixel canvas's result is the answer, so a
    // failure on either side reaches the renderer.
    template <typename Call>
    canvas::Result both(Call&& call) {
        if (auto r = call(log_); !r) return r;
        return call(image_);
    }
    // A handle that was not created here, or was already destroyed, becomes a default TextureId,
    // and the pixel canvas decides what to do with it.
    canvas::TextureId image_texture(canvas::TextureId t) const {
        auto it = textures_.find(t.value);
        return it == textures_.end() ? canvas::TextureId{} : it->second;
    }

    recording_canvas::RecordingCanvas& log_;
    PixelCanvas& image_;
    // Recorder handle value to pixel canvas handle, for the textures that are currently alive.
    std::map<std::uint32_t, canvas::TextureId> textures_;
};

// Built on first use and kept until the process ends, so further runners in one process do not
// generate the terrain again and the reference stays valid.
const zorv_assets::CanonicalWorld& synthetic_world() {
    static const zorv_assets::CanonicalWorld world = synthetic_terrain_world();
    return world;
}

// Accepts "bundle", "synthetic" and "none"; "none" passes both tests below and returns assets
// without a world. Any other word throws, which leaves through the WorldSceneRunner constructor,
// so callers must be ready for an exception as well as for a frame error.
assets::ClientRenderAssets scene_assets(const std::string& kind) {
    if (kind == "bundle") return zorv_client::testing::development_bundle_assets();
    assets::ClientRenderAssets assets;
    if (kind == "synthetic") assets.world = assets::LoadedWorldScene{synthetic_world(), std::nullopt};
    else if (kind != "none") throw std::runtime_error("unknown assets \"" + kind + "\"");
    return assets;
}

zorv_protocol::AircraftSnapshot scene_aircraft(const SceneAircraft& a) {
    zorv_protocol::AircraftSnapshot s;
    s.aircraft_id = a.id;
    s.pilot_id = "pilot-" + a.id;
    if (a.profile) s.aircraft_profile_id = *a.profile;
    s.is_spawned = true;
    s.position = fixed(a.position);
    // The basis is filled in the order right, forward, up; swapping two of them would turn the
    // aircraft without any compile error, since all three have the same type.
    s.orientation = zorv_protocol::AircraftOrientationBasis{fixed(a.right), fixed(a.forward), fixed(a.up)};
    s.linear_velocity = fixed(a.velocity);
    s.status.fatal = a.fatal;
    return s;
}

// Fills in just the state the scene file describes and leaves the rest at the ClientState
// defaults. Nothing advances this state here, so ages, ticks and counters are the values the file
// gives.
state::ClientState scene_client(const WorldSceneFixture& f) {
    state::ClientState client("pilot", "test", "/nonexistent");
    client.world.world_id = f.world_id;
    client.world.terrain_enabled = f.terrain_enabled;
    client.world.fields.resize(f.airfields);
    for (std::uint32_t i = 0; i < f.airfields; ++i) client.world.fields[i].field_id = "field-" + std::to_string(i);
    client.tick = f.tick;
    client.cockpit_power_on_tick = f.power_on_tick;
    client.damage_flash_ticks = f.damage_flash;
    for (const SceneAircraft& a : f.aircraft) {
        // Keyed by id: if the file lists an id twice, the later aircraft replaces the earlier one.
        client.aircraft.insert_or_assign(a.id, scene_aircraft(a));
        const bool own = f.own && *f.own == a.id;
        // Other aircraft become session members only if the file gives a callsign. The own
        // aircraft always gets a member, because local_player_id is set to "me" below and needs an
        // entry of that name. An own id that matches no listed aircraft leaves "me" without a
        // member.
        if (!a.callsign && !own) continue;
        zorv_protocol::SessionMemberSnapshot m;
        m.player_id = own ? std::string("me") : "pilot-" + a.id;
        m.callsign = a.callsign.value_or("me");
        m.aircraft_id = a.id;
        m.side_id = a.side;
        client.members.insert_or_assign(m.player_id, std::move(m));
    }
    if (f.own) client.local_player_id = "me";
    for (const ScenePuff& p : f.smoke) {
        state::SmokePuff puff;
        puff.position = fixed(p.position);
        puff.age_ticks = p.age_ticks;
        puff.lifetime_ticks = p.lifetime_ticks;
        // Initial and current size are both the file's size, and likewise the palette index below,
        // so the file states how the puff looks now, whatever its age.
        puff.initial_size_mm = p.size_mm;
        puff.size_mm = p.size_mm;
        puff.initial_palette_index = p.palette_index;
        puff.palette_index = p.palette_index;
        client.smoke_puffs.push_back(puff);
    }
    for (const SceneProjectile& p : f.projectiles) {
        state::LocalProjectile shot;
        // Shots have no owner of their own in the file: they all belong to the own aircraft, or to
        // nobody when the scene has none.
        shot.owner_aircraft_id = f.own;
        shot.origin = fixed(p.origin);
        shot.previous_position = fixed(p.previous);
        shot.position = fixed(p.position);
        shot.velocity = fixed(p.velocity);
        shot.age_steps = p.age_steps;
        shot.weapon = p.bomb ? zorv_protocol::CombatWeaponKind::secondary : zorv_protocol::CombatWeaponKind::primary;
        if (p.struck_ground) shot.impact = state::ProjectileImpact::surface;
        shot.linger_steps = p.linger_steps;
        client.local_projectiles.push_back(shot);
    }
    for (const SceneDecal& d : f.decals) client.bomb_impact_decals.push_back({fixed(d.position), d.age_steps});
    return client;
}

}  // namespace

std::expected<WorldSceneFixture, std::string> load_world_scene_fixture(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("cannot read " + path.string());
    std::stringstream text;
    text << in.rdbuf();
    auto fixture = json::read_text<WorldSceneFixture>(text.str());
    if (!fixture) return std::unexpected(path.filename().string() + ": " + fixture.error().message());
    // Without this check a scene with no frames would skip the drawing loop in draw_world_scene
    // and come back with no error, as if it had drawn.
    if (fixture->frames_ms.empty()) return std::unexpected(path.filename().string() + ": no frames");
    return std::move(*fixture);
}

std::filesystem::path world_scene_dir() {
    return std::filesystem::path(ZORV_SOURCE_DIR) / "tests/zorv_client/view3d/scenes";
}

// Everything render_world takes by reference from one frame to the next. The presenter and the
// view must persist between calls, since later frames continue from what earlier ones left in
// them.
struct WorldSceneRunner::State {
    assets::ClientRenderAssets assets;
    state::ClientState client;
    SoftwarePresenter presenter;
    WorldViewState view;
    WorldRenderFlags flags;
    layout::LayoutContext layout;
    ViewportRect viewport;
};

WorldSceneRunner::WorldSceneRunner(const WorldSceneFixture& fixture, std::uint8_t target, Environment environment) {
    const auto rt = render_target::RenderTarget::from_index(target);
    // Designated initializers must follow the declaration order of State. Layout and viewport both
    // derive from the same target index, so they cannot disagree about the canvas size.
    state_ = std::unique_ptr<State>(new State{
        .assets = scene_assets(fixture.assets),
        .client = scene_client(fixture),
        .presenter = {},
        .view = WorldViewState(),
        .flags = {},
        .layout = layout::LayoutContext{target},
        .viewport = ViewportRect{0, 0, rt.logical_width(), rt.logical_height()},
    });
    State& s = *state_;
    // The cue log needs the environment before the next statement moves it into the presenter; in
    // the other order it would be built from a moved-from object.
    s.view.reticle_cue_log = ReticleCueLog(environment);
    s.presenter.render.environment = std::move(environment);
    // The transition starts in the mode that the flags request below, so the first frame sees no
    // difference between the two.
    s.view.camera_transition->current_mode = fixture.flags.camera_mode;
    s.flags.hud_shown = fixture.flags.legend;
    s.flags.nameplates = fixture.flags.nameplates;
    s.flags.reticle_mode = fixture.flags.lead_assist;
    s.flags.camera_mode = fixture.flags.camera_mode;
    s.flags.view_flag = fixture.flags.autopilot;
    s.flags.view_preset = fixture.flags.look;
}

// Defined here because destroying the unique_ptr needs the complete State type, which exists only
// in this source file.
WorldSceneRunner::~WorldSceneRunner() = default;

// Draws one frame and advances the view by frame_delta. With clear set, a failed clear ends the
// frame before anything is rendered; without it the frame is drawn over what the canvas already
// holds.
std::expected<void, std::string> WorldSceneRunner::frame(canvas::Canvas& canvas, std::chrono::nanoseconds frame_delta,
                                                         bool clear) {
    State& s = *state_;
    if (clear) {
        if (auto r = canvas.clear(); !r) return r;
    }
    return render_world(s.presenter, canvas, s.layout, s.client, s.assets, s.viewport, s.flags, s.view, frame_delta);
}

SoftwarePresenter& WorldSceneRunner::presenter() { return state_->presenter; }
WorldViewState& WorldSceneRunner::view() { return state_->view; }
std::uint32_t WorldSceneRunner::width() const { return state_->viewport.width; }
std::uint32_t WorldSceneRunner::height() const { return state_->viewport.height; }

WorldSceneImage draw_world_scene(const WorldSceneFixture& fixture, std::uint8_t target, Environment environment) {
    WorldSceneRunner runner(fixture, target, std::move(environment));
    const std::uint32_t w = runner.width(), h = runner.height();
    recording_canvas::RecordingCanvas log({w, h});
    PixelCanvas image(w, h);
    TeeCanvas canvas(log, image);
    WorldSceneImage out;
    for (std::uint32_t ms : fixture.frames_ms) {
        auto drawn = runner.frame(canvas, std::chrono::milliseconds(ms));
        // Overwritten on each pass, and a failure does not stop the loop, so the result reports
        // the last frame only: an error in frame 1 followed by a good frame 2 gives no error.
        out.error = drawn ? std::nullopt : std::optional<std::string>(drawn.error());
    }
    SoftwarePresenter& presenter = runner.presenter();
    out.stats = presenter.render.stats;
    out.image = image.image();
    out.log = log.log_text();
    // The scene layer can reach the canvas in two ways. Pixels written directly take precedence;
    // otherwise the contents of the presenter's scene texture are used. That handle came from the
    // tee canvas and is therefore the recorder's, so it must be looked up in log, not in image. If
    // neither source exists, scene stays empty and the caller has to check for that.
    if (!log.written_pixels().empty()) {
        out.scene.width = static_cast<std::size_t>(log.written_rect().w);
        out.scene.height = static_cast<std::size_t>(log.written_rect().h);
        out.scene.pixels = log.written_pixels();
    } else if (presenter.scene_texture.valid()) {
        if (const auto* texture = log.texture(presenter.scene_texture)) {
            out.scene.width = texture->size.width;
            out.scene.height = texture->size.height;
            out.scene.pixels = texture->pixels;
        }
    }
    return out;
}

// One spec per scene and render target, named by scene and logical width: s1_fallback.json at
// target 0, 640 wide, becomes world_s1_fallback_640. The tests use the name both as the golden's
// file name and as the test name, so it must stay unique and hold only letters, digits and
// underscores; renaming a scene means renaming its goldens.
std::vector<WorldSceneSpec> world_scene_specs() {
    const char* scenes[][2] = {
        {"world_s1_fallback", "s1_fallback.json"},
        {"world_s2_level_2m", "s2_level_2m.json"},
        {"world_s2_level_360m", "s2_level_360m.json"},
        {"world_s3_rolled_360m", "s3_rolled_360m.json"},
        {"world_s4_effects", "s4_effects.json"},
        {"world_s5_cockpit", "s5_cockpit.json"},
    };
    std::vector<WorldSceneSpec> specs;
    for (const auto& [name, file] : scenes) {
        for (std::uint8_t target = 0; target < render_target::RenderTarget::count; ++target) {
            specs.push_back({std::string(name) + "_" +
                                 std::to_string(render_target::RenderTarget::from_index(target).logical_width()),
                             file, target});
        }
    }
    return specs;
}

}  // namespace zorv_client::view3d::testing
