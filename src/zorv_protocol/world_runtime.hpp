// The live state of the session's world: flight tuning, terrain extent,
// sides and airfields with their slots. Every key of the world record has a
// default, so `{}` and `[]` read as the default world.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zorv_json/codec.hpp"
#include "zorv_json/describe.hpp"
#include "zorv_json/kept_list.hpp"
#include "zorv_protocol/list_bounds.hpp"

namespace zorv_protocol {

enum class FlightTuningMode : std::uint8_t { standard, zorv_tuned_v1 };
// The second word has hyphens where the enumerator has underscores, so the C++ name cannot stand
// in for it when searching or building JSON. Changing a word changes the format; reordering the
// enumerators does not.
constexpr auto describe(json::Type<FlightTuningMode>) {
    return json::words("FlightTuningMode", json::word<FlightTuningMode::standard>("standard"),
                       json::word<FlightTuningMode::zorv_tuned_v1>("zorv-tuned-v1"));
}

// x and y on the ground plane, millimetres.
using GroundPointMm = std::array<std::int32_t, 2>;

// The most of a world the client keeps, the first ones in the server's
// order whose ids fit (kMaxWorldSides and the others): sides, airfields,
// and spawn and service slots of each airfield.
inline constexpr std::size_t most_kept_world_sides = 64;
// The limits multiply: 64 airfields with up to 64 spawn slots each give at most 4,096 kept spawn
// slots in a world, and the same number of service slots.
inline constexpr std::size_t most_kept_world_fields = 64;
inline constexpr std::size_t most_kept_field_spawn_slots = 64;
inline constexpr std::size_t most_kept_field_service_slots = 64;

struct WorldRuntimeSideSnapshot {
    std::string side_id;
    std::string display_name;
    std::uint32_t connected_member_count = 0;
    std::uint32_t ready_member_count = 0;
    std::uint32_t spawned_aircraft_count = 0;
    std::uint32_t session_kill_count = 0;
    friend bool operator==(const WorldRuntimeSideSnapshot&, const WorldRuntimeSideSnapshot&) = default;
};
// Only the id and the name are required. A side sent with just those two reads with four counts of
// 0, so a 0 can mean either none or not sent.
constexpr auto describe(json::Type<WorldRuntimeSideSnapshot>) {
    using S = WorldRuntimeSideSnapshot;
    using json::defaulted;
    using json::field;
    return json::record("WorldRuntimeSideSnapshot", field("side_id", &S::side_id),
                        field("display_name", &S::display_name),
                        field("connected_member_count", &S::connected_member_count, defaulted),
                        field("ready_member_count", &S::ready_member_count, defaulted),
                        field("spawned_aircraft_count", &S::spawned_aircraft_count, defaulted),
                        field("session_kill_count", &S::session_kill_count, defaulted));
}

// The kept list takes its limit from most and its test from fits. A side that fails the test uses
// up no place: if 3 of the first 67 sides fail, the other 64 are kept and the 68th is left out.
// The display name plays no part in the test.
struct KeepWorldSides {
    static constexpr std::size_t most = most_kept_world_sides;
    static bool fits(const WorldRuntimeSideSnapshot& side) { return id_fits(side.side_id); }
};
using WorldSideList = json::KeptList<WorldRuntimeSideSnapshot, KeepWorldSides>;

struct WorldRuntimeServiceSlotSnapshot {
    std::string slot_id;
    // Unset is different from index 0. The position in the list is no substitute, because a slot
    // left out shifts those after it: if the second slot sent does not fit, the third ends up at
    // list position 1.
    std::optional<std::uint16_t> slot_index;
    std::uint16_t current = 0;  // damage: 0 while intact
    // Held apart from the damage value: nothing here derives one from the other, so test this flag
    // itself to learn whether the slot is disabled.
    bool disabled = false;
    friend bool operator==(const WorldRuntimeServiceSlotSnapshot&, const WorldRuntimeServiceSlotSnapshot&) = default;
};
constexpr auto describe(json::Type<WorldRuntimeServiceSlotSnapshot>) {
    using S = WorldRuntimeServiceSlotSnapshot;
    return json::record("WorldRuntimeServiceSlotSnapshot", json::field("slot_id", &S::slot_id),
                        json::field("slot_index", &S::slot_index, json::defaulted),
                        json::field("current", &S::current, json::defaulted),
                        json::field("disabled", &S::disabled, json::defaulted));
}

struct KeepServiceSlots {
    static constexpr std::size_t most = most_kept_field_service_slots;
    static bool fits(const WorldRuntimeServiceSlotSnapshot& slot) { return id_fits(slot.slot_id); }
};
using ServiceSlotList = json::KeptList<WorldRuntimeServiceSlotSnapshot, KeepServiceSlots>;

struct WorldRuntimeSpawnSlotSnapshot {
    std::string slot_id;
    // The braces zero the three numbers. Without them, a slot declared as a plain local variable
    // would hold indeterminate values, since std::array does not initialise its integers by
    // itself.
    std::array<std::int32_t, 3> offset_mm{};
    // Whole degrees by its name, where AttitudeMdeg counts in thousandths: 90 here corresponds to
    // a yaw of 90,000 there. Convert before mixing the two.
    std::int32_t yaw_degrees = 0;
    friend bool operator==(const WorldRuntimeSpawnSlotSnapshot&, const WorldRuntimeSpawnSlotSnapshot&) = default;
};
// None of the three keys has a default, so a spawn slot must come with its offset and yaw, whereas
// a service slot can be sent with its id alone.
constexpr auto describe(json::Type<WorldRuntimeSpawnSlotSnapshot>) {
    using S = WorldRuntimeSpawnSlotSnapshot;
    return json::record("WorldRuntimeSpawnSlotSnapshot", json::field("slot_id", &S::slot_id),
                        json::field("offset_mm", &S::offset_mm), json::field("yaw_degrees", &S::yaw_degrees));
}

struct KeepSpawnSlots {
    static constexpr std::size_t most = most_kept_field_spawn_slots;
    static bool fits(const WorldRuntimeSpawnSlotSnapshot& slot) { return id_fits(slot.slot_id); }
};
using SpawnSlotList = json::KeptList<WorldRuntimeSpawnSlotSnapshot, KeepSpawnSlots>;

// One airfield. `is_operational` defaults to true: an airfield object
// without it is in service.
struct WorldRuntimeFieldSnapshot {
    std::string field_id;
    std::string display_name;
    std::optional<std::string> side_id;
    bool is_operational = true;
    GroundPointMm center_mm{};
    // The corner and the size are optional separately, so check both before using the rectangle. A
    // minimum of {1000, 2000} with a size of {500, 300} puts the far corner at {1500, 2300}; add
    // in 64 bits, as the sum of two large values can overflow.
    std::optional<GroundPointMm> rectangle_min_mm;
    std::optional<GroundPointMm> rectangle_size_mm;
    // These counts are read as sent and are not recomputed from the slot lists below, which are
    // cut to their limits. With a capacity of 100 and 100 fitting spawn slots sent, spawn_slots
    // keeps 64 while the capacity stays 100, so take totals from here and not from the list size.
    std::uint32_t spawn_slot_capacity = 0;
    std::uint32_t available_spawn_slot_count = 0;
    std::uint32_t reserved_spawn_slot_count = 0;
    std::uint32_t occupied_spawn_slot_count = 0;
    std::uint32_t active_aircraft_count = 0;
    std::uint32_t service_slot_capacity = 0;
    std::uint32_t available_service_slot_count = 0;
    std::uint32_t damaged_service_slot_count = 0;
    std::uint32_t disabled_service_slot_count = 0;
    ServiceSlotList service_slots;
    SpawnSlotList spawn_slots;
    friend bool operator==(const WorldRuntimeFieldSnapshot&, const WorldRuntimeFieldSnapshot&) = default;
};
// The id, the name and the centre are required; the remaining keys fall back to the member
// initialisers above.
constexpr auto describe(json::Type<WorldRuntimeFieldSnapshot>) {
    using F = WorldRuntimeFieldSnapshot;
    using json::defaulted;
    using json::field;
    return json::record(
        "WorldRuntimeFieldSnapshot", field("field_id", &F::field_id), field("display_name", &F::display_name),
        field("side_id", &F::side_id, defaulted),
        field("is_operational", &F::is_operational, defaulted),
        field("center_mm", &F::center_mm), field("rectangle_min_mm", &F::rectangle_min_mm, defaulted),
        field("rectangle_size_mm", &F::rectangle_size_mm, defaulted),
        field("spawn_slot_capacity", &F::spawn_slot_capacity, defaulted),
        field("available_spawn_slot_count", &F::available_spawn_slot_count, defaulted),
        field("reserved_spawn_slot_count", &F::reserved_spawn_slot_count, defaulted),
        field("occupied_spawn_slot_count", &F::occupied_spawn_slot_count, defaulted),
        field("active_aircraft_count", &F::active_aircraft_count, defaulted),
        field("service_slot_capacity", &F::service_slot_capacity, defaulted),
        field("available_service_slot_count", &F::available_service_slot_count, defaulted),
        field("damaged_service_slot_count", &F::damaged_service_slot_count, defaulted),
        field("disabled_service_slot_count", &F::disabled_service_slot_count, defaulted),
        field("service_slots", &F::service_slots, defaulted), field("spawn_slots", &F::spawn_slots, defaulted));
}

// An airfield is kept when its id and its side's fit.
struct KeepWorldFields {
    static constexpr std::size_t most = most_kept_world_fields;
    // An airfield whose own id fits is still left out when its side's id does not, and its slots
    // go with it. The test sees one airfield alone and does not look for the side in the world's
    // list, so a lookup of side_id there must allow for a miss.
    static bool fits(const WorldRuntimeFieldSnapshot& field) {
        return id_fits(field.field_id) && optional_id_fits(field.side_id);
    }
};
using WorldFieldList = json::KeptList<WorldRuntimeFieldSnapshot, KeepWorldFields>;

// The world state of a snapshot or tick update. A value-initialised record
// is the default world.
struct WorldRuntimeSnapshot {
    FlightTuningMode flight_tuning_mode = FlightTuningMode::standard;
    std::optional<std::string> world_id;
    bool terrain_enabled = false;
    // Zero is the default for the cell size, the heights and the bounds, so these values alone do
    // not show that terrain exists. Check terrain_enabled first, and check the cell size before
    // dividing by it.
    std::int32_t terrain_cell_size_mm = 0;
    std::int32_t terrain_min_height_mm = 0;
    std::int32_t terrain_max_height_mm = 0;
    GroundPointMm terrain_bounds_min_mm{};
    GroundPointMm terrain_bounds_max_mm{};
    // This id is not matched against the airfields below. The one it names may have been left out
    // of the kept list, so handle a failed lookup as well as an unset id.
    std::optional<std::string> default_spawn_field_id;
    WorldSideList sides;
    WorldFieldList fields;
    friend bool operator==(const WorldRuntimeSnapshot&, const WorldRuntimeSnapshot&) = default;
};
// Each key has to be defaulted, or a world sent as an empty object would no longer read. The cost
// is that a reader cannot tell a missing key from one sent with its default value: an absent
// terrain_enabled and an explicit false give equal records.
constexpr auto describe(json::Type<WorldRuntimeSnapshot>) {
    using W = WorldRuntimeSnapshot;
    using json::defaulted;
    using json::field;
    return json::record("WorldRuntimeSnapshot", field("flight_tuning_mode", &W::flight_tuning_mode, defaulted),
                        field("world_id", &W::world_id, defaulted),
                        field("terrain_enabled", &W::terrain_enabled, defaulted),
                        field("terrain_cell_size_mm", &W::terrain_cell_size_mm, defaulted),
                        field("terrain_min_height_mm", &W::terrain_min_height_mm, defaulted),
                        field("terrain_max_height_mm", &W::terrain_max_height_mm, defaulted),
                        field("terrain_bounds_min_mm", &W::terrain_bounds_min_mm, defaulted),
                        field("terrain_bounds_max_mm", &W::terrain_bounds_max_mm, defaulted),
                        field("default_spawn_field_id", &W::default_spawn_field_id, defaulted),
                        field("sides", &W::sides, defaulted), field("fields", &W::fields, defaulted));
}

}  // namespace zorv_protocol

// Read and written in many places: compiled once, in world_runtime_json.cpp.
ZORV_JSON_EXTERN(zorv_protocol::WorldRuntimeSnapshot)
