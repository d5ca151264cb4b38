// Helpers of the structure and effect tests: a camera looking north over
// the ground (z up), placed world models, a client state's fields, and an
// empty scene layer to draw into.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/zorv_client/view3d/scene_fixture.hpp"
#include "tools/recording_canvas/recording_canvas.hpp"
#include "zorv_client/view3d/context/software_presenter.hpp"
#include "zorv_client/view3d/structures_effects/effect_pass_state.hpp"
#include "zorv_client/view3d/raster/camera.hpp"
#include "zorv_client/view3d/raster/viewport.hpp"

namespace zorv_client::view3d::testing {

// Looking along +y: right +x, up +z. Screen x = w/2 + focal * dx / dy,
// screen y = h/2 - focal * dz / dy.
inline Camera north_camera(Vec3 position, std::uint32_t width = 640, std::uint32_t height = 480,
                           float focal = 480) {
    Camera camera;
    camera.viewport_width = width;
    camera.viewport_height = height;
    camera.position = position;
    camera.forward = {0, 1, 0};
    camera.right = {1, 0, 0};
    camera.up = {0, 0, 1};
    camera.focal_x = focal;
    camera.focal_y = focal;
    return camera;
}

inline ViewportRect camera_viewport(const Camera& camera) {
    return {camera.viewport_x, camera.viewport_y, camera.viewport_width, camera.viewport_height};
}

inline assets::WorldModelInstance slot_model(std::string asset, std::string field = "home",
                                             std::string slot = "s1") {
    assets::WorldModelInstance instance;
    instance.origin = assets::FieldServiceSlotOrigin{std::move(field), std::move(slot), std::move(asset)};
    return instance;
}

inline assets::WorldModelInstance construct_model(assets::WorldSemanticCategory category,
                                                  assets::WorldSemanticConfidence confidence =
                                                      assets::WorldSemanticConfidence::High) {
    assets::WorldModelInstance instance;
    assets::ConstructChildOrigin origin;
    origin.semantic_category = category;
    origin.semantic_confidence = confidence;
    instance.origin = origin;
    return instance;
}

// A wall in model metres facing -y: x from -half_width to half_width, at
// y = -depth_offset, z from 0 to height; two triangles of one colour,
// scale 1000 (metres to mm). Its box is the wall's.
inline assets::LoadedMesh wall_mesh(float half_width, float height, assets::Rgba8 colour, float y = 0) {
    assets::LoadedMesh m = mesh_of({{{-half_width, y, 0}, {half_width, y, 0}, {half_width, y, height}, colour},
                                    {{-half_width, y, 0}, {half_width, y, height}, {-half_width, y, height}, colour}},
                                   {}, 1000.0f);
    m.mesh.longest_extent = std::max(2 * half_width, height);
    m.mesh.bounding_radius = std::sqrt(half_width * half_width + height * height + y * y);
    m.mesh.min_z = 0;
    return m;
}

// A field of the session with one service slot per id.
inline zorv_protocol::WorldRuntimeFieldSnapshot session_field(std::string id, std::int32_t x, std::int32_t y,
                                                              std::vector<std::string> slots = {"s1"}) {
    zorv_protocol::WorldRuntimeFieldSnapshot field;
    field.field_id = std::move(id);
    field.center_mm = {x, y};
    for (auto& slot : slots) field.service_slots.push_back({std::move(slot), std::nullopt, 0, false});
    return field;
}

// A batched scene layer of 640 x 480 with nothing drawn yet.
struct BatchedScene {
    recording_canvas::RecordingCanvas canvas;
    SoftwarePresenter presenter;
    EffectPassState effects;
    BatchedScene() {
        RenderContext& render = presenter.render;
        render.environment = Environment::from_map({});
        reset_render_stats(render);
        prepare_scene_framebuffer(render, 640, 480);
        render.scene_framebuffer_active = true;
        reset_frame_depth(render, 640 * 480);
    }
    std::uint32_t pixel(std::size_t x, std::size_t y) const {
        return presenter.render.scene_framebuffer.pixels[y * 640 + x];
    }
};

}  // namespace zorv_client::view3d::testing
