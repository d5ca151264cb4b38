/*
 * Loads the canonical world from an asset bundle and converts it into the two forms used
 * elsewhere: terrain for the core and a runtime snapshot for the protocol. load_world comes first,
 * since it rejects terrain outside 32-bit millimetres and populates the flattening plans that
 * core_terrain turns into pads. The converters only read the world they are given. Terrain extents
 * are worked out in 64 bits, for both the check and the snapshot's bounds.
 */
#include "tools/session_world/session_world.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "zorv_assets/world_scale_contract.hpp"

namespace session_world {

namespace proto = zorv_protocol;

namespace {

// The world millimetres of a terrain axis: from -bias to (samples - 1) *
// cell - bias, in 64 bits (a bias of -2^31 has no 32-bit negation).
struct AxisExtent {
    std::int64_t min = 0;
    std::int64_t max = 0;
    // Both ends are tested against both limits, because the bias can push the minimum over the
    // top: a bias of -2^31 gives a minimum of 2^31, one more than the largest 32-bit value.
    bool fits() const {
        constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
        return min >= lo && min <= hi && max >= lo && max <= hi;
    }
};

// N samples span N - 1 cells: 1'025 samples of 1'000 mm with a bias of 512'000 run from -512'000
// to 512'000. Zero samples are treated like one, which keeps the unsigned subtraction from
// wrapping and gives an extent of no length.
AxisExtent axis_extent(std::uint32_t samples, std::int32_t cell_size_mm, std::int32_t bias_mm) {
    const std::int64_t far = std::int64_t{samples > 0 ? samples - 1 : 0} * cell_size_mm;
    return {-std::int64_t{bias_mm}, far - bias_mm};
}

// Saturates at the 32-bit limits instead of wrapping. Extents that load_world accepted pass
// through unchanged; this matters for a world that did not come through it.
std::int32_t clamped(std::int64_t mm) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(mm, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

zorv_core::WorldTerrain core_terrain(const zorv_assets::CanonicalWorld& world) {
    const auto& t = world.definition.terrain;
    zorv_core::WorldTerrain terrain;
    terrain.height_samples = world.height_samples;
    terrain.diagonal_selector = world.diagonal_selector;
    terrain.width = t.width;
    terrain.height = t.height;
    terrain.cell_size_mm = t.cell_size_mm;
    terrain.world_x_bias_mm = t.world_x_bias_mm;
    terrain.world_y_bias_mm = t.world_y_bias_mm;
    // The pad values are given by position, so their order has to match the pad's fields:
    // reference, centre, half extents, falloff. Without plans the terrain gets no pads.
    for (const auto& plan : world.field_flattening_plans)
        terrain.flattening_pads.push_back({plan.reference_x_mm, plan.reference_y_mm, plan.center_x_mm, plan.center_y_mm,
                                           plan.half_extent_x_mm, plan.half_extent_y_mm, plan.falloff_mm});
    return terrain;
}

// Returns the first field with the id, or null. The pointer leads into the world's own list, so
// the world must outlive it and its fields must not be changed meanwhile.
const zorv_assets::WorldFieldDefinition* find_field(const zorv_assets::CanonicalWorld& world, std::string_view field_id) {
    for (const auto& field : world.definition.fields)
        if (field.field_id == field_id) return &field;
    return nullptr;
}

proto::WorldRuntimeSnapshot runtime_world(const zorv_assets::CanonicalWorld& world) {
    const auto& d = world.definition;
    const auto& t = d.terrain;
    proto::WorldRuntimeSnapshot w;
    w.world_id = d.world_id;
    w.terrain_enabled = true;
    w.terrain_cell_size_mm = t.cell_size_mm;
    // minmax needs at least one element; without samples the snapshot's height limits keep their
    // initial values.
    if (!world.height_samples.empty()) {
        const auto [low, high] = std::ranges::minmax(world.height_samples);
        w.terrain_min_height_mm = low;
        w.terrain_max_height_mm = high;
    }
    const AxisExtent x = axis_extent(t.width, t.cell_size_mm, t.world_x_bias_mm);
    const AxisExtent y = axis_extent(t.height, t.cell_size_mm, t.world_y_bias_mm);
    w.terrain_bounds_min_mm = {clamped(x.min), clamped(y.min)};
    w.terrain_bounds_max_mm = {clamped(x.max), clamped(y.max)};
    w.default_spawn_field_id = d.default_spawn_field_id;
    for (const auto& side : d.sides) w.sides.push_back({.side_id = side.side_id, .display_name = side.display_name});
    for (const auto& field : d.fields) {
        proto::WorldRuntimeFieldSnapshot f;
        f.field_id = field.field_id;
        f.display_name = field.display_name;
        f.side_id = field.side_id;
        f.center_mm = field.center_mm;
        f.rectangle_min_mm = field.rectangle_min_mm;
        f.rectangle_size_mm = field.rectangle_size_mm;
        // The snapshot describes a world nobody occupies yet, so the available counts start equal
        // to the capacities.
        f.spawn_slot_capacity = f.available_spawn_slot_count = static_cast<std::uint32_t>(field.spawn_slots.size());
        f.service_slot_capacity = f.available_service_slot_count = static_cast<std::uint32_t>(field.service_slots.size());
        for (const auto& slot : field.service_slots) f.service_slots.push_back({.slot_id = slot.slot_id, .slot_index = slot.slot_index});
        for (const auto& slot : field.spawn_slots)
            f.spawn_slots.push_back({.slot_id = slot.slot_id, .offset_mm = slot.offset_mm, .yaw_degrees = slot.yaw_degrees});
        w.fields.push_back(std::move(f));
    }
    return w;
}

std::expected<zorv_assets::CanonicalWorld, std::string> load_world(const std::filesystem::path& root) {
    const zorv_assets::AssetBundleLocator locator(root);
    auto contract = zorv_assets::load_world_scale_contract(locator);
    if (!contract) return std::unexpected(contract.error().message());
    auto world = zorv_assets::load_canonical_world(locator);
    if (!world) return std::unexpected(world.error().message());
    // Loading can succeed and still yield no world, which is an error here. A missing scale
    // contract is not: the plans are then populated with a null definition.
    if (!*world) return std::unexpected("the asset bundle at " + root.string() + " has no world");
    const auto& t = (*world)->definition.terrain;
    const AxisExtent x = axis_extent(t.width, t.cell_size_mm, t.world_x_bias_mm);
    const AxisExtent y = axis_extent(t.height, t.cell_size_mm, t.world_y_bias_mm);
    // Refused here with the exact 64-bit extents in the message, since runtime_world would
    // otherwise clamp the bounds without a word.
    if (!x.fits() || !y.fits())
        return std::unexpected("the world's terrain (x from " + std::to_string(x.min) + " to " + std::to_string(x.max) +
                               " mm, y from " + std::to_string(y.min) + " to " + std::to_string(y.max) +
                               " mm) lies beyond the 32-bit millimetres of a session's coordinates");
    (*world)->populate_field_flattening_plans(*contract ? &(*contract)->definition : nullptr);
    return std::move(**world);
}

}  // namespace session_world
