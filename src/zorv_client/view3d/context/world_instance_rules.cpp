/*
 * Decides which placed world models a camera shows, where a model's box and centre lie, and
 * whether it is drawn as a mesh, an impostor, a point or not at all. Constructs are judged by
 * their own distance to the camera, service-slot models by the distance to the field they name.
 * That field is found either by walking the session's lists for one instance or through a lookup
 * that resolves a whole span at once; both take the first match, so they agree. Build the lookup
 * before the tests that use it: until then a service-slot model resolves to an empty entry and
 * counts as hidden.
 */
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

using zorv_protocol::WorldRuntimeFieldSnapshot;
using zorv_protocol::WorldRuntimeServiceSlotSnapshot;

// Centre and half size are chosen separately. The rectangle's middle is used only when both its
// corner and its size are present, otherwise the field's own centre; the size alone still sets the
// half size. The radius takes the larger half side, so a 100,000 by 60,000 mm rectangle reaches
// 50,000 + 240,000 = 290,000 mm.
FieldReach field_reach(const WorldRuntimeFieldSnapshot& field, const assets::ClientRenderAssets& assets) {
    float cx = static_cast<float>(field.center_mm[0]);
    float cy = static_cast<float>(field.center_mm[1]);
    if (field.rectangle_min_mm && field.rectangle_size_mm) {
        cx = static_cast<float>((*field.rectangle_min_mm)[0]) + static_cast<float>((*field.rectangle_size_mm)[0]) / 2.0f;
        cy = static_cast<float>((*field.rectangle_min_mm)[1]) + static_cast<float>((*field.rectangle_size_mm)[1]) / 2.0f;
    }
    // These starting values act as a floor for the spawn-slot case only, since the other two
    // branches overwrite them. With no spawn slots the reach is 55,000 + 240,000 = 295,000 mm.
    float half_x = 55000.0f;
    float half_y = 35750.0f;
    if (field.rectangle_size_mm) {
        half_x = static_cast<float>((*field.rectangle_size_mm)[0]) / 2.0f;
        half_y = static_cast<float>((*field.rectangle_size_mm)[1]) / 2.0f;
    } else if (const auto* layout = assets.world_layout_for_field(field.field_id)) {
        half_x = static_cast<float>(layout->field_pad_size_mm[0]) / 2.0f;
        half_y = static_cast<float>(layout->field_pad_size_mm[1]) / 2.0f;
    } else {
        // A slot can only widen the area: its offset is taken without sign and given a 28,000 mm
        // margin. An x offset of -40,000 raises half_x from 55,000 to 68,000, while one of 20,000
        // gives 48,000 and changes nothing.
        for (const auto& slot : field.spawn_slots) {
            half_x = std::max(half_x, std::fabs(static_cast<float>(slot.offset_mm[0])) + 28000.0f);
            half_y = std::max(half_y, std::fabs(static_cast<float>(slot.offset_mm[1])) + 28000.0f);
        }
    }
    return FieldReach{cx, cy, std::max(half_x, half_y) + 240000.0f};
}

// The field's radius is measured from its centre on the drawn ground, so
// that a field on high ground shows while the camera is near it.
bool reach_contains(const FieldReach& reach, const zorv_assets::CanonicalWorld* world, float height_scale,
                    Vec3 camera) {
    const float cx = reach.centre_x;
    const float cy = reach.centre_y;
    const float ground = world ? terrain_visual::scaled_terrain_height_mm(*world, height_scale, cx, cy) : 0.0f;
    const float dx = camera.x - cx;
    const float dy = camera.y - cy;
    const float dz = camera.z - ground;
    // Comparing squares needs no square root. The edge counts as inside, and a NaN in any term
    // makes the comparison false, which hides the field.
    return reach.radius * reach.radius >= dz * dz + dx * dx + dy * dy;
}

// Orders instances (by their index into the lookup's list) against a name,
// by the name `name_of` gives each: for equal_range over names.
template <typename NameOf>
struct NameOrder {
    NameOf name_of;
    // Both argument orders are needed: lower_bound asks (element, name) and upper_bound asks
    // (name, element). Each must follow the order by_name_ was sorted in, or the searches miss
    // entries.
    bool operator()(std::uint32_t a, std::string_view b) const { return name_of(a) < b; }
    bool operator()(std::string_view a, std::uint32_t b) const { return a < name_of(b); }
};
template <typename NameOf>
NameOrder(NameOf) -> NameOrder<NameOf>;

// An instance's field and slot found by walking the lists.
ServiceSlotLookup::Entry walk_lists(const state::ClientState& client, const assets::ClientRenderAssets& assets,
                                    const assets::FieldServiceSlotOrigin& origin) {
    // The first field with the id ends the walk even when it lacks the slot, so a later field with
    // the same id cannot supply it. The entry then has a field and a reach but a null slot, just
    // as ServiceSlotLookup::build leaves it.
    ServiceSlotLookup::Entry entry;
    for (const auto& field : client.world.fields) {
        if (field.field_id != origin.field_id) continue;
        entry.field = &field;
        entry.reach = field_reach(field, assets);
        for (const auto& slot : field.service_slots) {
            if (slot.slot_id == origin.slot_id) {
                entry.slot = &slot;
                break;
            }
        }
        break;
    }
    return entry;
}

// A construct's visibility: by its category's radius around the camera.
bool construct_is_visible(const assets::ConstructChildOrigin& construct, const zorv_assets::CanonicalWorld* world,
                          float height_scale, const Camera& camera, const assets::WorldModelInstance& instance) {
    const auto category = static_cast<std::uint8_t>(construct.semantic_category);
    const auto confidence = static_cast<std::uint8_t>(construct.semantic_confidence);
    // Must come before the table lookup, since category is the index into it. A new category needs
    // its own radius there and a higher limit here.
    if (category > 2 || confidence > 1) return false;
    // In millimetres, indexed by category value: 3,050 m, 520 m and 360 m. A category 1 construct
    // 500 m away is shown, one 530 m away is not.
    constexpr float radius[] = {3050000.0f, 520000.0f, 360000.0f};
    const float dx = camera.position.x - instance.position_mm[0];
    const float dy = camera.position.y - instance.position_mm[1];
    // From the instance's base on the drawn ground.
    const float dz =
        camera.position.z - (instance.position_mm[2] + world_instance_terrain_offset(world, height_scale, instance));
    return dx * dx + dy * dy + dz * dz <= radius[category] * radius[category];
}

// A service slot's visibility: its field is listed, lists the slot (or no
// slots at all), and the camera is within the field's reach.
bool slot_is_visible(const ServiceSlotLookup::Entry& entry, const zorv_assets::CanonicalWorld* world,
                     float height_scale, const Camera& camera) {
    if (entry.field == nullptr) return false;
    // An empty slot list places no restriction, so the field's instances then show by distance
    // alone. Once the field lists at least one slot, an instance whose slot is not among them
    // stays hidden however near the camera is.
    if (!entry.field->service_slots.empty() && entry.slot == nullptr) return false;
    return reach_contains(entry.reach, world, height_scale, camera.position);
}

}  // namespace

std::optional<MeshLocalBounds> mesh_local_bounds(const assets::WorldModelInstance& instance) {
    const assets::ColoredWireMesh& mesh = instance.mesh.mesh;
    if (mesh.triangles.empty() && mesh.segments.empty()) return std::nullopt;
    const float s = instance.mesh.scale;
    // From the largest and smallest finite values; NaN coordinates are
    // passed over by the comparisons.
    constexpr float big = std::numeric_limits<float>::max();
    // The box starts inside out, so the first ordinary coordinate replaces both ends. An axis
    // whose coordinates are all NaN keeps its minimum above its maximum.
    MeshLocalBounds box{{big, big, big}, {-big, -big, -big}};
    auto add = [&](const assets::MeshPoint& p) {
        // Scaling happens before the comparison, so a negative scale, which swaps low and high,
        // still gives an ordered box.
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
    // std::get throws when the origin holds another alternative, so a new kind of origin needs its
    // own branch before this line.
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
    // A min_z of -2,000 at scale 1.5 raises the model by 3,000. A model whose lowest point is
    // already above its origin gets no lift and keeps its gap instead of being pulled down.
    return instance.mesh.scale * std::max(-instance.mesh.mesh.min_z, 0.0f);
}

Vec3 world_instance_visual_center(const zorv_assets::CanonicalWorld* world, float height_scale,
                                  const assets::WorldModelInstance& instance) {
    Vec3 centre{instance.position_mm[0], instance.position_mm[1],
                instance.position_mm[2] + world_instance_terrain_offset(world, height_scale, instance) +
                    world_instance_lift(instance)};
    // A model with neither triangles nor segments has no box, and its lifted base then serves as
    // the centre.
    if (auto box = mesh_local_bounds(instance)) {
        // The box is already scaled but does not include the lift, so both are added. With a
        // scaled box from -3,000 to 9,000 the lift is 3,000 and the middle 3,000, which puts the
        // centre 6,000 above the base.
        centre.z += (box->min.z + box->max.z) / 2.0f;
        const float bx = (box->min.x + box->max.x) / 2.0f;
        const float by = (box->min.y + box->max.y) / 2.0f;
        const float c = std::cos(instance.yaw_rad);
        const float s = std::sin(instance.yaw_rad);
        // The box centre is an offset in the model's own axes, so it has to be turned before it is
        // added to a world position. At a quarter turn an offset of (1,000, 0) becomes (0, 1,000).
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
    // Each test relies on the smaller sizes having returned already. At 4 px a hangar is an
    // impostor and at 8 px a mesh, while another slot asset is a point at both sizes and another
    // construct is culled at both.
    if (size < 6.0f) return hangar ? M::Impostor : (construct ? M::Culled : M::Point);
    if (size < 12.0f) return hangar ? M::Mesh : (construct ? M::Culled : M::Point);
    return M::Mesh;
}

void ServiceSlotLookup::build(std::span<const assets::WorldModelInstance> instances,
                              const state::ClientState& client, const assets::ClientRenderAssets& assets) {
    instances_ = instances;
    client_ = &client;
    assets_ = &assets;
    // Old entries point into the world of the previous build, so they are dropped before the early
    // return below can leave them in place. Clearing keeps the vectors' storage for the next
    // frame.
    slots_.clear();
    by_name_.clear();
    for (std::size_t i = 0; i < instances.size(); ++i)
        if (std::holds_alternative<assets::FieldServiceSlotOrigin>(instances[i].origin)) {
            // slots_ grows in ascending span index, which the binary search in find depends on.
            // Only by_name_, which starts as 0, 1, 2 and so on, may be reordered.
            by_name_.push_back(static_cast<std::uint32_t>(slots_.size()));
            slots_.push_back(Slot{i, {}});
        }
    if (slots_.empty()) return;
    const auto origin = [&](std::uint32_t s) -> const assets::FieldServiceSlotOrigin& {
        return std::get<assets::FieldServiceSlotOrigin>(instances[slots_[s].index].origin);
    };
    const auto field_of = [&](std::uint32_t s) { return std::string_view(origin(s).field_id); };
    const auto slot_of = [&](std::uint32_t s) { return std::string_view(origin(s).slot_id); };
    // Field id first makes the instances of one field a contiguous run; slot id second makes that
    // run searchable by slot. Instances naming (B,1), (A,2), (A,1) leave by_name_ as 2, 1, 0.
    std::sort(by_name_.begin(), by_name_.end(), [&](std::uint32_t a, std::uint32_t b) {
        const auto& oa = origin(a);
        const auto& ob = origin(b);
        if (const int c = oa.field_id.compare(ob.field_id); c != 0) return c < 0;
        return oa.slot_id < ob.slot_id;
    });

    // One walk of the fields: the first field of each named id takes the
    // instances naming it, and its slots are walked once for theirs.
    std::size_t unresolved_fields = 0;
    // Counts distinct field ids: in sorted order a new id starts wherever an entry differs from
    // the one before it, so A, A, B gives 2. The walk below can stop once that many are found.
    for (std::size_t i = 0; i < by_name_.size(); ++i)
        if (i == 0 || origin(by_name_[i]).field_id != origin(by_name_[i - 1]).field_id) ++unresolved_fields;
    for (const WorldRuntimeFieldSnapshot& field : client.world.fields) {
        if (unresolved_fields == 0) break;
        // Most fields are named by no instance: one search tells.
        const std::string_view id = field.field_id;
        const auto lo = std::lower_bound(by_name_.begin(), by_name_.end(), id, NameOrder{field_of});
        if (lo == by_name_.end() || field_of(*lo) != id) continue;
        if (slots_[*lo].entry.field != nullptr) continue;  // an earlier field of the id took them
        const auto hi = std::upper_bound(lo, by_name_.end(), id, NameOrder{field_of});
        --unresolved_fields;
        const FieldReach reach = field_reach(field, assets);
        // The whole run gets the field and its reach now, with a null slot. An instance whose slot
        // is never listed thus stays distinct from one whose field is missing, a difference
        // slot_is_visible depends on.
        for (auto it = lo; it != hi; ++it) slots_[*it].entry = Entry{&field, nullptr, reach};
        // Counts instances still without a slot, not slots: two instances naming the same slot
        // take 2 off when it turns up. At 0 the rest of the slot list cannot change anything.
        auto open = static_cast<std::size_t>(hi - lo);
        for (const WorldRuntimeServiceSlotSnapshot& slot : field.service_slots) {
            if (open == 0) break;
            const std::string_view slot_id = slot.slot_id;
            const auto slot_lo = std::lower_bound(lo, hi, slot_id, NameOrder{slot_of});
            for (auto it = slot_lo; it != hi && slot_of(*it) == slot_id; ++it) {
                Entry& entry = slots_[*it].entry;
                if (entry.slot != nullptr) break;  // an earlier slot of the id took them all
                entry.slot = &slot;
                --open;
            }
        }
    }
}

ServiceSlotLookup::Entry ServiceSlotLookup::find(const assets::WorldModelInstance& instance) const {
    const auto* origin = std::get_if<assets::FieldServiceSlotOrigin>(&instance.origin);
    if (origin == nullptr) return {};
    const auto* base = instances_.data();
    // Instances are recognised by address, not by content. A copy of a built instance lies outside
    // the span and goes to the list walk, which reads the client and assets given to the last
    // build.
    if (base != nullptr && &instance >= base && &instance < base + instances_.size()) {
        const auto index = static_cast<std::size_t>(&instance - base);
        const auto found = std::lower_bound(slots_.begin(), slots_.end(), index,
                                            [](const Slot& s, std::size_t i) { return s.index < i; });
        if (found != slots_.end() && found->index == index) return found->entry;
    }
    if (client_ == nullptr || assets_ == nullptr) return {};
    return walk_lists(*client_, *assets_, *origin);
}

bool world_instance_is_visible_in_current_layout(const state::ClientState& client,
                                                 const assets::ClientRenderAssets& assets,
                                                 const zorv_assets::CanonicalWorld* world, float height_scale,
                                                 const Camera& camera, const assets::WorldModelInstance& instance) {
    if (const auto* construct = std::get_if<assets::ConstructChildOrigin>(&instance.origin))
        return construct_is_visible(*construct, world, height_scale, camera, instance);
    return slot_is_visible(walk_lists(client, assets, std::get<assets::FieldServiceSlotOrigin>(instance.origin)),
                           world, height_scale, camera);
}

bool world_instance_is_visible_in_current_layout(const ServiceSlotLookup& slots,
                                                 const zorv_assets::CanonicalWorld* world, float height_scale,
                                                 const Camera& camera, const assets::WorldModelInstance& instance) {
    if (const auto* construct = std::get_if<assets::ConstructChildOrigin>(&instance.origin))
        return construct_is_visible(*construct, world, height_scale, camera, instance);
    return slot_is_visible(slots.find(instance), world, height_scale, camera);
}

void collect_structure_shadow_casters(std::vector<const assets::WorldModelInstance*>& out,
                                      std::span<const assets::WorldModelInstance> instances,
                                      const ServiceSlotLookup& slots, const zorv_assets::CanonicalWorld* world,
                                      float height_scale, const Camera& camera) {
    out.clear();
    for (const auto& instance : instances) {
        // Pass the span the lookup was built on. Other instances still resolve, but each
        // service-slot one then costs a walk of the session's lists.
        if (world_instance_is_visible_in_current_layout(slots, world, height_scale, camera, instance) &&
            is_airfield_structure(instance))
            out.push_back(&instance);
    }
}

}  // namespace zorv_client::view3d
