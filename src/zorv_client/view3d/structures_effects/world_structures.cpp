/*
 * Turns placed world models into lists of triangles, lines and screen items, then draws those
 * lists. draw_asset_world_instances drives the pass: build_world_instance_geometry looks up the
 * session's slots, filters the instances, sorts them by distance and picks a form for each.
 * Triangles, screen items and lines are then drawn in that order, and a failed step stops the
 * later ones. The lists live in the effect state and are reused from frame to frame, so they are
 * cleared before filling and again after drawing. The slot lookup has to be built before the
 * layout filter and the slot states read it.
 */
#include "zorv_client/view3d/structures_effects/world_structures.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <variant>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_client/assets/terrain_visual.hpp"
#include "zorv_client/view3d/raster/numeric.hpp"
#include "zorv_client/view3d/context/triangle_batches.hpp"
#include "zorv_client/view3d/context/world_instance_rules.hpp"

namespace zorv_client::view3d {

namespace {

// Model points placed in the world: turned by yaw, scaled, moved to the
// instance's position and raised onto the terrain at its origin.
struct InstancePlacement {
    // base_z already holds the instance's own height, the terrain offset and the lift, so the
    // point transform adds nothing but the scaled model height.
    float x, y, base_z, scale, cos_yaw, sin_yaw;

    // Sine and cosine are taken once here, so placing a mesh costs no trigonometry per point.
    InstancePlacement(const assets::WorldModelInstance& instance, const zorv_assets::CanonicalWorld* world,
                      float height_scale)
        : x(instance.position_mm[0]),
          y(instance.position_mm[1]),
          base_z(instance.position_mm[2] + world_instance_terrain_offset(world, height_scale, instance) +
                 world_instance_lift(instance)),
          scale(instance.mesh.scale),
          cos_yaw(std::cos(instance.yaw_rad)),
          sin_yaw(std::sin(instance.yaw_rad)) {}

    // Turns counter-clockwise in x and y, then scales, then moves. At a yaw of 90 degrees (cosine
    // 0, sine 1) and scale 2, model point (1, 0, 3) lands at (x, y + 2, base_z + 6).
    Vec3 operator()(const assets::MeshPoint& p) const {
        return {x + scale * (p[0] * cos_yaw - p[1] * sin_yaw), y + scale * (p[0] * sin_yaw + p[1] * cos_yaw),
                base_z + scale * p[2]};
    }
};

// The model's longest extent in pixels, on whichever axis magnifies more. With a focal length of
// 800, an extent of 10000 mm at depth 400000 mm gives 800 * 10000 / 400000 = 20 pixels. It divides
// by depth, so the caller rejects depths at or behind the near plane first.
float projected_size(const Camera& camera, float depth, const assets::WorldModelInstance& instance) {
    const float extent = instance.mesh.mesh.longest_extent * instance.mesh.scale;
    return std::fabs(std::max(camera.focal_x * extent / depth, camera.focal_y * extent / depth));
}

// One colour has to stand for the whole model: the first triangle's, else the first line's, else
// the fixed fallback.
std::uint32_t point_colour(const assets::WorldModelInstance& instance) {
    const assets::ColoredWireMesh& mesh = instance.mesh.mesh;
    if (!mesh.triangles.empty()) return model_colour_bytes(mesh.triangles.front().color);
    if (!mesh.segments.empty()) return model_colour_bytes(mesh.segments.front().color);
    return instance_point_fallback_colour;
}

void count(std::uint32_t& counter) { counter = saturating_add(counter, 1); }

// The sort id is the length of the shared list before the push, so ids carry on from one instance
// to the next instead of restarting at 0 for each mesh.
void push_mesh_triangles(std::vector<ProjectedTriangle>& triangles, RenderStats& stats,
                         const assets::WorldModelInstance& instance, const zorv_assets::CanonicalWorld* world,
                         float height_scale, bool hangar, SlotState slot, const Camera& camera,
                         const ViewportRect& viewport) {
    const InstancePlacement place(instance, world, height_scale);
    for (const assets::ColoredWireTriangle& t : instance.mesh.mesh.triangles) {
        push_projected_triangle_with_sort_id_and_depth_bias_and_projection(
            triangles, stats, camera, viewport, {place(t.a), place(t.b), place(t.c)},
            structure_triangle_colour(hangar, model_colour_bytes(t.color), slot), triangles.size(), !hangar, false);
    }
}

}  // namespace

// The result points into `instances`, so the span's storage must outlive the use of `out`.
void collect_layout_visible_instances(std::vector<const assets::WorldModelInstance*>& out,
                                      std::span<const assets::WorldModelInstance> instances,
                                      const ServiceSlotLookup& slots, const zorv_assets::CanonicalWorld* world,
                                      float height_scale, const Camera& camera) {
    out.clear();
    for (const auto& instance : instances)
        if (world_instance_is_visible_in_current_layout(slots, world, height_scale, camera, instance))
            out.push_back(&instance);
}

namespace {

// A null slot gives the default, intact with damage 0. Disabled is tested before the current
// value, so a disabled slot with a nonzero value is still Disabled and not Damaged.
SlotState state_of(const zorv_protocol::WorldRuntimeServiceSlotSnapshot* slot) {
    if (slot == nullptr) return {};
    if (slot->disabled) return {ServiceSlotCondition::Disabled, slot->current};
    if (slot->current != 0) return {ServiceSlotCondition::Damaged, slot->current};
    return {ServiceSlotCondition::Intact, slot->current};
}

}  // namespace

// The first field with the matching id decides. If that field lacks the slot, the instance counts
// as intact and later fields are not searched.
SlotState service_slot_state(const state::ClientState& client, const assets::WorldModelInstance& instance) {
    const auto* origin = std::get_if<assets::FieldServiceSlotOrigin>(&instance.origin);
    if (origin == nullptr) return {};
    for (const auto& field : client.world.fields) {
        if (field.field_id != origin->field_id) continue;
        for (const auto& slot : field.service_slots)
            if (slot.slot_id == origin->slot_id) return state_of(&slot);
        return {};
    }
    return {};
}

SlotState service_slot_state(const ServiceSlotLookup& slots, const assets::WorldModelInstance& instance) {
    return state_of(slots.find(instance).slot);
}

std::uint32_t structure_triangle_colour(bool airfield_structure, std::uint32_t colour, SlotState slot) {
    const std::uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    // Red sits in the lowest byte. A hangar colour of 0xFF101010 has 16 in each channel, so it
    // becomes 0xFF919696: red 150, green 150, blue 145, alpha kept. One channel at 33 is enough to
    // leave the colour alone. This runs before the damage tint so that the tint works on the grey.
    if (airfield_structure && r <= 32 && g <= 32 && b <= 32) colour = (colour & 0xFF000000u) | 0x00919696u;
    if (slot.condition == ServiceSlotCondition::Damaged) colour = structure_damage_tint(colour, slot.damage);
    return colour;
}

// Tests the sphere against the near plane and the four side planes; there is no test for being too
// far away. The centre is first expressed as distances along the camera's forward, right and up
// axes.
bool world_instance_bounds_outside_view(Vec3 centre, const Camera& camera, std::uint32_t viewport_width,
                                        std::uint32_t viewport_height, const assets::WorldModelInstance& instance) {
    const Vec3 d = centre - camera.position;
    const float r = std::max(instance.mesh.mesh.bounding_radius * instance.mesh.scale, 0.0f);
    const float depth = dot(camera.forward, d);
    const float a = dot(camera.right, d);
    const float b = dot(camera.up, d);
    if (depth + r < near_plane_mm) return true;
    // m is half the view's width at depth 1. The side plane a + depth * m = 0 has a normal of
    // length sqrt(m * m + 1), so the radius is stretched by that length instead of normalizing the
    // plane. With width 800 and focal length 400, m is 1; a sphere of radius 10 at depth 100 is
    // outside on the left once a is below about -114.1. The epsilon keeps a zero focal length from
    // dividing by zero.
    const float m = static_cast<float>(viewport_width) / 2.0f / std::max(camera.focal_x, f32_epsilon);
    const float k = -std::sqrt(m * m + 1.0f) * r;
    if (a + depth * m < k || -a + depth * m < k) return true;
    const float n = static_cast<float>(viewport_height) / 2.0f / std::max(camera.focal_y, f32_epsilon);
    const float j = -std::sqrt(n * n + 1.0f) * r;
    return b + depth * n < j || -b + depth * n < j;
}

void place_model_segments(const assets::WorldModelInstance& instance, const zorv_assets::CanonicalWorld* world,
                          float height_scale, std::vector<WorldSegment>& segments) {
    const InstancePlacement place(instance, world, height_scale);
    segments.reserve(segments.size() + instance.mesh.mesh.segments.size());
    for (const assets::ColoredWireSegment& s : instance.mesh.mesh.segments)
        segments.push_back({place(s.start), place(s.end), model_colour_bytes(s.color)});
}

void build_world_instance_geometry(WorldInstanceGeometry& out, RenderStats& stats, const state::ClientState& client,
                                   const zorv_assets::CanonicalWorld* world, float height_scale,
                                   const assets::ClientRenderAssets& assets, const Camera& camera,
                                   const ViewportRect& viewport) {
    out.clear();
    // The session's fields and slots, looked up once for every instance.
    ServiceSlotLookup& slots = out.slots;
    // Must come before the filter and the slot states below, which both read this lookup.
    slots.build(assets.world_model_instances, client, assets);
    collect_layout_visible_instances(out.order, assets.world_model_instances, slots, world, height_scale, camera);
    // distance_sq[i] belongs to order[i], which holds because both lists start empty. A single
    // instance needs no sorting, so its distance is not computed.
    if (out.order.size() >= 2) {
        for (const auto* instance : out.order) {
            const Vec3 d = Vec3{instance->position_mm[0], instance->position_mm[1], instance->position_mm[2]} -
                           camera.position;
            out.distance_sq.push_back(d.x * d.x + d.y * d.y + d.z * d.z);
        }
        // Farthest first; equal distances keep asset order. Sorted by
        // insertion over the index pairs so that nothing is allocated.
        for (std::size_t i = 1; i < out.order.size(); ++i) {
            const auto* instance = out.order[i];
            const float key = out.distance_sq[i];
            std::size_t j = i;
            // The strict comparison is what keeps ties in asset order: for distances 4, 9, 9 the
            // first 9 moves ahead of the 4, and the second stops behind the first. Both lists
            // shift together so that the pairs stay matched.
            for (; j > 0 && out.distance_sq[j - 1] < key; --j) {
                out.order[j] = out.order[j - 1];
                out.distance_sq[j] = out.distance_sq[j - 1];
            }
            out.order[j] = instance;
            out.distance_sq[j] = key;
        }
    }
    stats.world_instances_considered =
        saturating_add(stats.world_instances_considered, saturating_u32(out.order.size()));

    const std::uint32_t width = camera.viewport_width, height = camera.viewport_height;
    for (const assets::WorldModelInstance* instance_ptr : out.order) {
        const assets::WorldModelInstance& instance = *instance_ptr;
        const bool hangar = is_airfield_structure(instance);
        const Vec3 centre = world_instance_visual_center(world, height_scale, instance);
        const float depth = camera.depth_of(centre);
        // Without session fields every slot counts as intact and the lookup is skipped.
        const SlotState slot = client.world.fields.empty() ? SlotState{} : service_slot_state(slots, instance);
        const bool disabled = slot.condition == ServiceSlotCondition::Disabled;

        // Shared by the near-plane case and the Mesh mode, so both cull and count alike. Model
        // lines are added for non-hangars only.
        auto draw_mesh_unless_outside = [&] {
            if (world_instance_bounds_outside_view(centre, camera, width, height, instance)) {
                count(stats.world_instances_culled);
                return;
            }
            count(stats.world_instances_mesh);
            push_mesh_triangles(out.triangles, stats, instance, world, height_scale, hangar, slot, camera, viewport);
            if (!hangar) place_model_segments(instance, world, height_scale, out.segments);
        };

        // Written as a negated comparison so that a NaN depth also lands here and never reaches
        // the division in projected_size. A hangar can surround the camera while its centre is
        // behind it, hence the sphere test instead of plain culling.
        if (!(depth > near_plane_mm)) {
            // At or behind the near plane only a hangar can still be seen.
            if (disabled || !hangar) {
                count(stats.world_instances_culled);
            } else {
                draw_mesh_unless_outside();
            }
            continue;
        }
        const float size = projected_size(camera, depth, instance);
        const WorldInstanceRenderMode mode = world_instance_render_mode(instance, size);
        // Tested before the disabled slot, so a culled mode wins over the outline.
        if (mode == WorldInstanceRenderMode::Culled) {
            count(stats.world_instances_culled);
            continue;
        }
        if (disabled) {
            // Counted even when the projection yields nothing and no item is added.
            count(stats.world_instances_impostor);
            if (auto p = airfield_hangar_impostor_projection(world, height_scale, camera, instance, size))
                out.items.push_back(DestroyedHangarOutlineItem{*p});
            continue;
        }
        switch (mode) {
            case WorldInstanceRenderMode::Impostor:
                count(stats.world_instances_impostor);
                if (auto p = airfield_hangar_impostor_projection(world, height_scale, camera, instance, size))
                    out.items.push_back(HangarImpostorItem{slot.condition, slot.damage, *p});
                break;
            case WorldInstanceRenderMode::Mesh:
                draw_mesh_unless_outside();
                break;
            case WorldInstanceRenderMode::Point: {
                count(stats.world_instances_point);
                // The visual centre is projected, and its camera depth goes with the point for the
                // depth test.
                const ScreenPoint2 at = camera.project_camera_space(camera.to_camera_space(centre));
                out.items.push_back(
                    InstancePointItem{screen_coordinate(at.x), screen_coordinate(at.y), depth, point_colour(instance)});
                break;
            }
            case WorldInstanceRenderMode::Culled:
                break;
        }
    }
}

DrawResult draw_world_instance_screen_items(SoftwarePresenter& presenter, canvas::Canvas& canvas,
                                            const ViewportRect& viewport, std::vector<WorldInstanceScreenItem>& items) {
    RenderContext& render = presenter.render;
    // Rasterizing and blitting share one callback because the layer and its depth values are
    // handed to it by the framebuffer pass.
    DrawResult result = run_framebuffer_pass(
        render, viewport.width, viewport.height, [&](SoftFramebuffer& layer, std::span<float> depth) {
            raster_world_instance_screen_items(layer, viewport, items, depth, render.line_width);
            return blit_to_canvas(layer, presenter, canvas, viewport);
        });
    // Emptied whether or not the pass succeeded, so a failed frame leaves no items behind for the
    // next.
    items.clear();
    return result;
}

DrawResult draw_asset_world_instances(SoftwarePresenter& presenter, EffectPassState& effects, canvas::Canvas& canvas,
                                      const state::ClientState& client, const zorv_assets::CanonicalWorld* world,
                                      const assets::ClientRenderAssets& assets, const Camera& camera,
                                      const ViewportRect& viewport) {
    if (world == nullptr) return {};
    RenderContext& render = presenter.render;
    const float height_scale = terrain_visual::terrain_visual_height_scale(render.environment);
    WorldInstanceGeometry& geometry = effects.structures;
    build_world_instance_geometry(geometry, render.stats, client, world, height_scale, assets, camera, viewport);

    DrawResult result;
    if (!geometry.triangles.empty()) result = draw_projected_triangles_depth_tested(presenter, canvas, viewport, geometry.triangles);
    if (result && !geometry.items.empty()) result = draw_world_instance_screen_items(presenter, canvas, viewport, geometry.items);
    if (result && !geometry.segments.empty())
        result = draw_depth_tested_screen_geometry(presenter, canvas, camera, viewport, geometry.segments);
    // Reached after a failed draw as well, so nothing collected for this frame carries over.
    geometry.clear();
    return result;
}

}  // namespace zorv_client::view3d
