#include "zorv_client/view3d/context/world_instance_rules.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <variant>

#include "zorv_assets/canonical_world.hpp"
#include "zorv_client/assets/terrain_visual.hpp"

namespace zorv_client::view3d {

namespace {

const zorv_protocol::WorldRuntimeFieldSnapshot* find_field(const state::ClientState& client, std::string_view id) {
    for (const auto& field : client.world.fields)
        if (field.field_id == id) return &field;
    return nullptr;
}

// The field's radius is measured from its centre on the drawn ground, so
// that a field on high ground shows while the camera is near it.
bool field_radius_contains(const zorv_protocol::WorldRuntimeFieldSnapshot& field,
                           const assets::ClientRenderAssets& assets, const zorv_assets::CanonicalWorld* world,
                           float height_scale, Vec3 camera) {
    float cx = static_cast<float>(field.center_mm[0]);
    float cy = static_cast<float>(field.center_mm[1]);
    if (field.rectangle_min_mm && field.rectangle_size_mm) {
        cx = static_cast<float>((*field.rectangle_min_mm)[0]) + static_cast<float>((*field.rectangle_size_mm)[0]) / 2.0f;
        cy = static_cast<float>((*field.rectangle_min_mm)[1]) + static_cast<float>((*field.rectangle_size_mm)[1]) / 2.0f;
    }
    float half_x = 55000.0f;
    float half_y = 35750.0f;
    if (field.rectangle_size_mm) {
        half_x = static_cast<float>((*field.rectangle_size_mm)[0]) / 2.0f;
        half_y = static_cast<float>((*field.rectangle_size_mm)[1]) / 2.0f;
    } else if (const auto* layout = assets.world_layout_for_field(field.field_id)) {
        half_x = static_cast<float>(layout->field_pad_size_mm[0]) / 2.0f;
        half_y = static_cast<float>(layout->field_pad_size_mm[1]) / 2.0f;
    } else {
        for (const auto& slot : field.spawn_slots) {
            half_x = std::max(half_x, std::fabs(static_cast<float>(slot.offset_mm[0])) + 28000.0f);
            half_y = std::max(half_y, std::fabs(static_cast<float>(slot.offset_mm[1])) + 28000.0f);
        }
    }
    const float radius = std::max(half_x, half_y) + 240000.0f;
    const float ground = world ? terrain_visual::scaled_terrain_height_mm(*world, height_scale, cx, cy) : 0.0f;
    const float dx = camera.x - cx;
    const float dy = camera.y - cy;
    const float dz = camera.z - ground;
    return radius * radius >= dz * dz + dx * dx + dy * dy;
}

}  // namespace

std::optional<MeshLocalBounds> mesh_local_bounds(const assets::WorldModelInstance& instance) {
    const assets::ColoredWireMesh& mesh = instance.mesh.mesh;
    if (mesh.triangles.empty() && mesh.segments.empty()) return std::nullopt;
    const float s = instance.mesh.scale;
    // From the largest and smallest finite values; NaN coordinates are
    // passed over by the comparisons.
    constexpr float big = std::numeric_limits<float>::max();
    MeshLocalBounds box{{big, big, big}, {-big, -big, -big}};
    auto add = [&](const assets::MeshPoint& p) {
        const Vec3 v{p[0] * s, p[1] * s, p[2] * s};
        box.min = {std::min(box.min.x, v.x), std::min(box.min.y, v.y), std::min(box.min.z, v.z)};
        box.max = {std::max(box.max.x, v.x), std::max(box.max.y, v.y), std::max(box.max.z, v.z)};
    };
    for (const auto& t : mesh.triangles) {
        add(t.a);
        add(t.b);
        add(t.c);
    }
    for (const auto& segment : mesh.segments) {
        add(segment.start);
        add(segment.end);
    }
    return box;
}

bool is_airfield_structure(const assets::WorldModelInstance& instance) {
    if (const auto* construct = std::get_if<assets::ConstructChildOrigin>(&instance.origin))
        return construct->semantic_category == assets::WorldSemanticCategory::AirfieldHangar;
    const std::string& asset = std::get<assets::FieldServiceSlotOrigin>(instance.origin).asset_id;
    return asset == "world/airfield_structure_a" || asset == "world/airfield_structure_b" ||
           asset == "world/airfield_structure_c";
}

float world_instance_terrain_offset(const zorv_assets::CanonicalWorld* world, float height_scale,
                                    const assets::WorldModelInstance& instance) {
    if (world == nullptr) return 0.0f;
    return terrain_visual::scaled_terrain_height_mm(*world, height_scale, instance.position_mm[0],
                                                    instance.position_mm[1]);
}

float world_instance_lift(const assets::WorldModelInstance& instance) {
    return instance.mesh.scale * std::max(-instance.mesh.mesh.min_z, 0.0f);
}

Vec3 world_instance_visual_center(const zorv_assets::CanonicalWorld* world, float height_scale,
                                  const assets::WorldModelInstance& instance) {
    Vec3 centre{instance.position_mm[0], instance.position_mm[1],
                instance.position_mm[2] + world_instance_terrain_offset(world, height_scale, instance) +
                    world_instance_lift(instance)};
    if (auto box = mesh_local_bounds(instance)) {
        centre.z += (box->min.z + box->max.z) / 2.0f;
        const float bx = (box->min.x + box->max.x) / 2.0f;
        const float by = (box->min.y + box->max.y) / 2.0f;
        const float c = std::cos(instance.yaw_rad);
        const float s = std::sin(instance.yaw_rad);
        centre.x += bx * c - by * s;
        centre.y += bx * s + by * c;
    }
    return centre;
}

WorldInstanceRenderMode world_instance_render_mode(const assets::WorldModelInstance& instance, float size) {
    using M = WorldInstanceRenderMode;
    if (size < 1.0f) return M::Culled;
    const bool hangar = is_airfield_structure(instance);
    const bool construct = std::holds_alternative<assets::ConstructChildOrigin>(instance.origin);
    if (size < 6.0f) return hangar ? M::Impostor : (construct ? M::Culled : M::Point);
    if (size < 12.0f) return hangar ? M::Mesh : (construct ? M::Culled : M::Point);
    return M::Mesh;
}

bool world_instance_is_visible_in_current_layout(const state::ClientState& client,
                                                 const assets::ClientRenderAssets& assets,
                                                 const zorv_assets::CanonicalWorld* world, float height_scale,
                                                 const Camera& camera, const assets::WorldModelInstance& instance) {
    if (const auto* construct = std::get_if<assets::ConstructChildOrigin>(&instance.origin)) {
        const auto category = static_cast<std::uint8_t>(construct->semantic_category);
        const auto confidence = static_cast<std::uint8_t>(construct->semantic_confidence);
        if (category > 2 || confidence > 1) return false;
        constexpr float radius[] = {3050000.0f, 520000.0f, 360000.0f};
        const float dx = camera.position.x - instance.position_mm[0];
        const float dy = camera.position.y - instance.position_mm[1];
        // From the instance's base on the drawn ground.
        const float dz = camera.position.z -
                         (instance.position_mm[2] + world_instance_terrain_offset(world, height_scale, instance));
        return dx * dx + dy * dy + dz * dz <= radius[category] * radius[category];
    }
    const auto& slot_origin = std::get<assets::FieldServiceSlotOrigin>(instance.origin);
    const zorv_protocol::WorldRuntimeFieldSnapshot* field = find_field(client, slot_origin.field_id);
    if (field == nullptr) return false;
    if (!field->service_slots.empty() &&
        std::none_of(field->service_slots.begin(), field->service_slots.end(),
                     [&](const auto& slot) { return slot.slot_id == slot_origin.slot_id; }))
        return false;
    return field_radius_contains(*field, assets, world, height_scale, camera.position);
}

void collect_structure_shadow_casters(std::vector<const assets::WorldModelInstance*>& out,
                                      std::span<const assets::WorldModelInstance> instances,
                                      const state::ClientState& client, const assets::ClientRenderAssets& assets,
                                      const zorv_assets::CanonicalWorld* world, float height_scale,
                                      const Camera& camera) {
    out.clear();
    for (const auto& instance : instances) {
        if (world_instance_is_visible_in_current_layout(client, assets, world, height_scale, camera, instance) &&
            is_airfield_structure(instance))
            out.push_back(&instance);
    }
}

}  // namespace zorv_client::view3d
