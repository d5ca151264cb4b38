#include "world.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <type_traits>

#include "tools/session_world/pilot.hpp"
#include "tools/session_world/session_world.hpp"
#include "zorv_client/state/basics/core_bridge.hpp"
#include "zorv_core/fixed_math.hpp"

namespace test_game_server {

namespace proto = zorv_protocol;
namespace bridge = zorv_client::state::core_bridge;
using zorv_core::CoreAircraftState;
using zorv_core::CoreCommand;
using zorv_core::CoreEvent;

namespace {

// The simulation's ids: pilot and aircraft 2 for the bot, 1 for the pilot of
// seat 0 and n + 2 for the pilot of seat n after it.
constexpr std::uint64_t bot_core_id = 2;

constexpr std::uint64_t core_id_of(World::Seat seat) { return seat == 0 ? 1 : std::uint64_t{seat} + 2; }
std::optional<World::Seat> seat_of(std::uint64_t core_id) {
    if (core_id == 1) return 0;
    if (core_id < 3 || core_id - 2 > UINT32_MAX) return std::nullopt;
    return static_cast<World::Seat>(core_id - 2);
}

constexpr std::uint32_t ticks_per_second = 60;
// A pilot is placed this high over the centre of its home field, the pilots
// of one side this far apart along the east.
constexpr std::int32_t circuit_height_mm = 700'000;
constexpr std::int32_t slot_spacing_mm = 300'000;
// Placed head on, the sides start this far from the middle between the
// fields, and this far to the right of the line that joins them.
constexpr double head_on_ahead_mm = 800'000;
constexpr double head_on_aside_mm = 40'000;
constexpr std::int32_t cruise_speed_mm_s = 30'000;
// The bot starts 1.5 km east of side_a's field and 100 m higher, heading
// north, and circles left at 3 degrees a second.
constexpr std::int32_t bot_start_heading_mdeg = 90'000;
constexpr std::int32_t bot_turn_mdeg_per_tick = 50;
// A shot-down bot falls until it crashes, so that its crash credits the
// pilot who shot it down; it flies again 5 s after the crash, or a minute
// after it was shot down should it never reach the ground.
constexpr std::uint64_t bot_respawn_ticks = 5 * ticks_per_second;
constexpr std::uint64_t bot_fall_limit_ticks = 60 * ticks_per_second;
constexpr std::uint8_t bombs_aboard = 4;
// A gun shot scores when an aircraft lies this close to the shot's line.
constexpr std::int64_t gun_range_mm = 500'000;
constexpr std::int32_t gun_cone_mdeg = 2'500;

// The ids on the wire of a simulation aircraft, its pilot and its account;
// the bot has none.
std::string wire_aircraft_id(std::uint64_t core_id) { return "ac-" + std::to_string(core_id); }
std::string wire_player_id(std::uint64_t core_pilot_id) {
    const auto seat = seat_of(core_pilot_id);
    return seat ? pilot_names(*seat).player_id : bot_player_id;
}
// Pilot and aircraft share their number, so either names the account.
std::optional<std::uint64_t> account_of(std::uint64_t core_id) {
    const auto seat = seat_of(core_id);
    return seat ? std::optional(pilot_names(*seat).account_id) : std::nullopt;
}

std::uint8_t packed_status(const CoreAircraftState& a) {
    return static_cast<std::uint8_t>((a.fatal ? 1u : 0u) | (a.crashed ? 2u : 0u) | (a.smoke_milli != 0 ? 4u : 0u) |
                                     (a.fire_primary ? 8u : 0u) | (a.damage != 0 ? 16u : 0u));
}

proto::CompactVec3 compact(const zorv_core::Vec3& v) { return {v.x, v.y, v.z}; }

proto::AircraftMovementSnapshot movement_of(const CoreAircraftState& a, std::optional<std::uint32_t> applied_seq) {
    proto::AircraftMovementSnapshot m;
    m.aircraft_id = wire_aircraft_id(a.aircraft_id);
    m.position = compact(a.position);
    m.orientation = std::array{compact(a.basis.right), compact(a.basis.forward), compact(a.basis.up)};
    m.attitude = {a.attitude.pitch, a.attitude.roll, a.attitude.yaw};
    m.linear_velocity = compact(a.velocity);
    m.angular_velocity = {a.angular_velocity.pitch, a.angular_velocity.roll, a.angular_velocity.yaw};
    static_cast<proto::AircraftControlState&>(m.controls) = bridge::to_wire(a.controls);
    m.height_above_ground_mm = a.height_above_ground_mm;
    m.ground_contact_probe_mask = a.ground_contact_probe_mask;
    m.status = packed_status(a);
    m.primary_fire_count = a.primary_fire_count;
    m.primary_ammo_remaining = a.primary_ammo_remaining;
    m.secondary_release_count = a.secondary_release_count;
    m.fuel_remaining_milli = a.fuel_remaining;
    m.bombs_remaining = a.bombs_remaining;
    m.ignition_on = a.ignition_on;
    m.engine_spool_power_milli = a.engine_power;
    m.applied_input_seq = applied_seq;
    return m;
}

// The wire's sections are the simulation's damage sections, in their order.
proto::StructuralSection section_of(zorv_core::DamageSection section) {
    return static_cast<proto::StructuralSection>(static_cast<std::uint8_t>(section));
}

// Whether the target lies within the gun's range and cone of the reported
// shot. The report is the client's word: any numbers are safe here.
bool scores(const proto::ShotReport& shot, const zorv_core::Vec3& target) {
    const std::int64_t dx = std::int64_t{target.x} - shot.origin.x;
    const std::int64_t dy = std::int64_t{target.y} - shot.origin.y;
    const std::int64_t dz = std::int64_t{target.z} - shot.origin.z;
    if (std::max({std::abs(dx), std::abs(dy), std::abs(dz)}) >= gun_range_mm) return false;
    const auto root = [](std::int64_t square) {
        return static_cast<std::int64_t>(zorv_core::isqrt_u64(static_cast<std::uint64_t>(square)));
    };
    const auto across = static_cast<std::int32_t>(root(dx * dx + dy * dy));
    if (root(std::int64_t{across} * across + dz * dz) >= gun_range_mm) return false;
    const std::int32_t bearing = zorv_core::atan2_mdeg(static_cast<std::int32_t>(dy), static_cast<std::int32_t>(dx));
    const std::int32_t elevation = zorv_core::atan2_mdeg(static_cast<std::int32_t>(dz), across);
    const auto off = [](std::int32_t a, std::int32_t b) {
        return std::abs(zorv_core::normalize_mdeg(zorv_core::wrap_sub(a, b)));
    };
    return off(bearing, shot.yaw_mdeg) < gun_cone_mdeg && off(elevation, shot.pitch_mdeg) < gun_cone_mdeg;
}

}  // namespace

struct World::Tick {
    std::vector<proto::AuthoritativeEvent> events;
    proto::SessionSignalUpdate signals;
    // Whether the tick has news beyond the applied inputs.
    bool news = false;
    // The bomb reports of the applied inputs by aircraft, answered by the
    // bombs they release.
    std::map<std::uint64_t, std::vector<proto::ShotReport>> bomb_reports;
};

PilotNames pilot_names(std::uint32_t seat) {
    const std::uint64_t account = player_account_id + seat;
    return {account, "player-" + std::to_string(account), wire_aircraft_id(core_id_of(seat))};
}

std::expected<std::reference_wrapper<const zorv_assets::CanonicalWorld>, std::string> development_world() {
    static const auto loaded = session_world::load_world(ZORV_DEVELOPMENT_BUNDLE_DIR);
    if (!loaded) return std::unexpected(loaded.error());
    return std::cref(*loaded);
}

namespace {

const zorv_assets::CanonicalWorld& development_world_or_exit() {
    const auto world = development_world();
    if (!world) {
        std::fprintf(stderr, "test_game_server: %s\n", world.error().c_str());
        std::exit(2);
    }
    return *world;
}

// The centre of an airfield on the ground, `height` above it.
zorv_core::Vec3 over_field(const zorv_core::WorldTerrain& terrain, const zorv_assets::CanonicalWorld& world,
                           std::string_view field_id, std::int32_t height) {
    const auto* field = session_world::find_field(world, field_id);
    const std::int32_t x = field ? field->center_mm[0] : 0, y = field ? field->center_mm[1] : 0;
    return {x, y, terrain.height_mm_at(x, y) + height};
}

}  // namespace

World::World(std::string session_id, Placement placement)
    : World(std::move(session_id), development_world_or_exit(), placement) {}

World::World(std::string session_id, std::string callsign) : World(std::move(session_id)) {
    join(0, std::move(callsign));
}

World::World(std::string session_id, const zorv_assets::CanonicalWorld& world, Placement placement)
    : session_id_(std::move(session_id)), world_(session_world::runtime_world(world)), core_(20'240'101) {
    core_.terrain = session_world::core_terrain(world);
    homes_ = {{player_side_id, player_field_id}, {bot_side_id, bot_field_id}};
    const auto add_place = [&](const std::string& field) {
        places_.push_back({field, over_field(core_.terrain, world, field, circuit_height_mm), 0, {slot_spacing_mm, 0, 0}});
    };
    // The home fields first, so that a world without them still has their
    // places.
    for (const char* field : {player_field_id, bot_field_id}) add_place(field);
    for (const auto& field : world.definition.fields)
        if (field.field_id != player_field_id && field.field_id != bot_field_id) add_place(field.field_id);
    const zorv_core::Vec3 west = places_.front().over;
    if (placement == Placement::head_on) place_head_on();
    bot_start_ = {west.x + 1'500'000, west.y, west.z + 100'000};
    // The bot is in the air from the start, its engine running.
    const std::vector<CoreCommand> opening{
        CoreCommand::SpawnAtWithType{1, session_world::level_flight(bot_start_, bot_start_heading_mdeg, cruise_speed_mm_s),
                                     bot_core_id, bot_core_id},
        CoreCommand::ToggleIgnition{bot_core_id},
    };
    core_.apply_commands(opening);
}

// Moves the first places of the sides' home fields from above the fields to
// either side of the middle between them, each heading at the other's field.
void World::place_head_on() {
    Place& a = places_[0];
    Place& b = places_[1];
    const double dx = double(b.over.x) - a.over.x, dy = double(b.over.y) - a.over.y;
    const double length = std::hypot(dx, dy);
    if (length == 0) return;
    const double ux = dx / length, uy = dy / length;
    const double mid_x = (double(a.over.x) + b.over.x) / 2, mid_y = (double(a.over.y) + b.over.y) / 2;
    const std::int32_t z = core_.terrain.height_mm_at(static_cast<std::int32_t>(mid_x), static_cast<std::int32_t>(mid_y)) +
                           circuit_height_mm;
    const auto mm = [](double v) { return static_cast<std::int32_t>(std::lround(v)); };
    const std::int32_t heading = static_cast<std::int32_t>(std::lround(std::atan2(uy, ux) * 180'000 / std::numbers::pi));
    // Side a flies along (ux, uy), its right hand (uy, -ux); side b the other way.
    for (const auto& [home, sign] : {std::pair{&a, 1.0}, std::pair{&b, -1.0}}) {
        const double fx = sign * ux, fy = sign * uy, rx = fy, ry = -fx;
        home->over = {mm(mid_x - fx * head_on_ahead_mm + rx * head_on_aside_mm),
                      mm(mid_y - fy * head_on_ahead_mm + ry * head_on_aside_mm), z};
        home->heading_mdeg = static_cast<std::int32_t>(zorv_core::normalize_mdeg(sign > 0 ? heading : heading + 180'000));
        home->abreast = {mm(rx * slot_spacing_mm), mm(ry * slot_spacing_mm), 0};
    }
}

// --------------------------------------------------------------- pilots

World::Pilot* World::pilot(Seat seat) {
    const auto it = std::ranges::find(pilots_, seat, &Pilot::seat);
    return it == pilots_.end() ? nullptr : &*it;
}

const World::Pilot* World::pilot(Seat seat) const {
    const auto it = std::ranges::find(pilots_, seat, &Pilot::seat);
    return it == pilots_.end() ? nullptr : &*it;
}

World::Pilot* World::pilot_flying(std::uint64_t core_id) {
    const auto seat = seat_of(core_id);
    return seat ? pilot(*seat) : nullptr;
}

const World::Pilot* World::pilot_flying(std::uint64_t core_id) const {
    const auto seat = seat_of(core_id);
    return seat ? pilot(*seat) : nullptr;
}

const World::Home& World::home_of(std::string_view side_id) const {
    const auto it = std::ranges::find(homes_, side_id, &Home::side_id);
    return it == homes_.end() ? homes_.front() : *it;
}

const World::Place& World::place_of(std::string_view field_id) const {
    const auto it = std::ranges::find(places_, field_id, &Place::field_id);
    return it == places_.end() ? places_.front() : *it;
}

void World::choose_field(Pilot& p, std::string field_id) {
    p.field_id = std::move(field_id);
    p.slot = 0;
    while (std::ranges::any_of(pilots_, [&](const Pilot& o) {
        return &o != &p && o.field_id == p.field_id && o.slot == p.slot;
    }))
        ++p.slot;
}

const std::string& World::join(Seat seat, std::string callsign, const std::optional<std::string>& side) {
    if (const Pilot* joined = pilot(seat)) return joined->side_id;
    const bool asked = side && std::ranges::find(homes_, *side, &Home::side_id) != homes_.end();
    const Home& home = asked ? home_of(*side) : homes_[joins_ % homes_.size()];
    ++joins_;
    Pilot p;
    p.seat = seat;
    p.core_id = core_id_of(seat);
    p.names = pilot_names(seat);
    p.callsign = std::move(callsign);
    p.side_id = home.side_id;
    choose_field(p, home.field_id);
    world_changed_ = true;
    if (!pilots_.empty()) {
        proto::IdentitySignal joined;
        joined.value.emplace<0>(member_of(p));  // member_joined
        identity_news_.push_back(std::move(joined));
    }
    pilots_.push_back(std::move(p));
    return pilots_.back().side_id;
}

void World::leave(Seat seat) {
    const auto it = std::ranges::find(pilots_, seat, &Pilot::seat);
    if (it == pilots_.end()) return;
    const std::vector<CoreCommand> despawn{CoreCommand::Despawn{it->core_id}};
    for (auto& event : core_.apply_commands(despawn)) pending_events_.push_back(std::move(event));
    proto::IdentitySignal left;
    left.value.emplace<2>(member_of(*it));  // member_left
    identity_news_.push_back(std::move(left));
    pilots_.erase(it);
    world_changed_ = true;
}

bool World::joined(Seat seat) const { return pilot(seat) != nullptr; }

std::optional<std::string> World::side_of(Seat seat) const {
    const Pilot* p = pilot(seat);
    return p ? std::optional(p->side_id) : std::nullopt;
}

std::optional<std::uint32_t> World::last_applied_input_seq(Seat seat) const {
    const Pilot* p = pilot(seat);
    return p ? p->last_applied_seq : std::nullopt;
}

std::size_t World::queued_inputs(Seat seat) const {
    const Pilot* p = pilot(seat);
    return p ? p->inputs.size() : 0;
}

// --------------------------------------------------------------- records

std::vector<std::uint64_t> World::aircraft_ids() const {
    std::vector<std::uint64_t> ids;
    for (const CoreAircraftState& a : core_.aircraft)
        if (a.alive) ids.push_back(a.aircraft_id);
    std::ranges::sort(ids);
    return ids;
}

std::optional<proto::AircraftSnapshot> World::aircraft_record(std::uint64_t core_id) const {
    const CoreAircraftState* a = core_.find_aircraft(core_id);
    if (a == nullptr || !a->alive) return std::nullopt;
    const Pilot* flown_by = pilot_flying(core_id);
    proto::AircraftSnapshot s;
    s.aircraft_id = wire_aircraft_id(a->aircraft_id);
    s.pilot_id = wire_player_id(a->pilot_id);
    s.aircraft_type = static_cast<proto::AircraftType>(a->aircraft_type);
    s.aircraft_profile_id = core_id == bot_core_id ? "aircraft/type_b" : "aircraft/type_a";
    s.is_spawned = true;
    s.position = bridge::to_wire(a->position);
    s.orientation = bridge::to_wire(a->basis);
    s.attitude = bridge::attitude_to_wire(a->attitude);
    s.linear_velocity = bridge::to_wire(a->velocity);
    s.angular_velocity = bridge::angular_velocity_to_wire(a->angular_velocity);
    s.controls = bridge::to_wire(a->controls);
    s.height_above_ground_mm = a->height_above_ground_mm;
    s.ground_contact_probe_mask = a->ground_contact_probe_mask;
    s.status = proto::unpack_status_bits(packed_status(*a));
    s.primary_fire_count = a->primary_fire_count;
    s.primary_ammo_remaining = a->primary_ammo_remaining;
    s.secondary_release_count = a->secondary_release_count;
    s.fuel_remaining_milli = a->fuel_remaining;
    s.bombs_remaining = a->bombs_remaining;
    s.ignition_on = a->ignition_on;
    s.engine_spool_power_milli = a->engine_power;
    if (flown_by != nullptr) s.applied_input_seq = flown_by->last_applied_seq;
    return s;
}

std::vector<proto::AircraftSnapshot> World::aircraft_records() const {
    std::vector<proto::AircraftSnapshot> records;
    for (const std::uint64_t id : aircraft_ids())
        if (auto record = aircraft_record(id)) records.push_back(std::move(*record));
    return records;
}

proto::SessionMemberSnapshot World::member_of(const Pilot& p) const {
    proto::SessionMemberSnapshot m;
    m.player_id = p.names.player_id;
    m.account_id = p.names.account_id;
    m.callsign = p.callsign;
    if (p.spawned) m.aircraft_id = p.names.aircraft_id;
    m.side_id = p.side_id;
    m.selected_spawn_field_id = p.field_id;
    return m;
}

std::vector<proto::SessionMemberSnapshot> World::members() const {
    std::vector<proto::SessionMemberSnapshot> all;
    for (const Pilot& p : pilots_) all.push_back(member_of(p));
    proto::SessionMemberSnapshot bot;
    bot.player_id = bot_player_id;
    bot.callsign = "Kestrel";
    bot.aircraft_id = bot_aircraft_id;
    bot.side_id = bot_side_id;
    bot.selected_spawn_field_id = bot_field_id;
    all.push_back(std::move(bot));
    return all;
}

std::vector<proto::SessionMemberStatsSnapshot> World::member_stats() const {
    std::vector<proto::SessionMemberStatsSnapshot> all;
    for (const Pilot& p : pilots_) all.push_back({p.names.player_id, p.kills, p.deaths});
    all.push_back({bot_player_id, bot_kills_, bot_deaths_});
    return all;
}

proto::SessionSnapshot World::snapshot() const {
    proto::SessionSnapshot s;
    s.session_id = session_id_;
    s.tick = tick();
    s.members = members();
    for (const std::uint64_t id : aircraft_ids()) {
        const auto record = aircraft_record(id);
        if (!record) continue;
        s.signaling.lifecycle.push_back(
            {record->aircraft_id, record->pilot_id, true, record->status.fatal, record->status.crashed});
        s.signaling.combat.push_back({record->aircraft_id, record->pilot_id, record->primary_fire_count,
                                      record->secondary_release_count, record->status.trigger_active});
        s.aircraft.push_back(*record);
    }
    s.signaling.identity = s.members.kept();
    s.signaling.member_stats = member_stats();
    s.world = current_world();
    return s;
}

// Each side has its members connected and ready (the bot on side_b) and its
// kills; a pilot's place on its field is taken once it has spawned.
proto::WorldRuntimeSnapshot World::current_world() const {
    proto::WorldRuntimeSnapshot w = world_;
    for (auto& side : w.sides) {
        const auto on_side = [&](const Pilot& p) { return p.side_id == side.side_id; };
        const bool bot = side.side_id == bot_side_id;
        side.connected_member_count = side.ready_member_count =
            static_cast<std::uint32_t>(std::ranges::count_if(pilots_, on_side) + (bot ? 1 : 0));
        side.spawned_aircraft_count = static_cast<std::uint32_t>(
            std::ranges::count_if(pilots_, [&](const Pilot& p) { return on_side(p) && p.spawned; }) + (bot ? 1 : 0));
        if (const auto kills = side_kills_.find(side.side_id); kills != side_kills_.end())
            side.session_kill_count = kills->second;
    }
    for (auto& field : w.fields) {
        const auto taken = static_cast<std::uint32_t>(std::ranges::count_if(
            pilots_, [&](const Pilot& p) { return p.spawned && p.field_id == field.field_id; }));
        const std::uint32_t placed = std::min(taken, field.available_spawn_slot_count);
        field.available_spawn_slot_count -= placed;
        field.occupied_spawn_slot_count = placed;
    }
    return w;
}

// ------------------------------------------------------------- requests

proto::SpawnAssignment World::spawn(Seat seat) {
    Pilot* p = pilot(seat);
    if (p == nullptr) return {};
    const Place& place = place_of(p->field_id);
    const auto slot = static_cast<std::int32_t>(p->slot);
    const zorv_core::Vec3 at{place.over.x + slot * place.abreast.x, place.over.y + slot * place.abreast.y, place.over.z};
    const std::vector<CoreCommand> commands{
        CoreCommand::SpawnAtWithType{0, session_world::level_flight(at, place.heading_mdeg, cruise_speed_mm_s), p->core_id,
                                     p->core_id},
        CoreCommand::ToggleIgnition{p->core_id},
    };
    auto events = core_.apply_commands(commands);
    pending_events_.insert(pending_events_.end(), events.begin(), events.end());
    if (CoreAircraftState* a = core_.find_aircraft(p->core_id)) a->bombs_remaining = bombs_aboard;
    // Controls queued for the aircraft before it was placed again are void.
    p->inputs.clear();
    p->spawned = true;
    p->lost_since.reset();
    p->crashed_since.reset();
    p->member_changed = true;
    world_changed_ = true;
    return {p->names.aircraft_id, p->field_id, p->field_id + "_spawn_" + std::to_string(p->slot), p->side_id};
}

std::expected<void, Refusal> World::return_to_ready_room(Seat seat) {
    Pilot* p = pilot(seat);
    if (p == nullptr) return std::unexpected(Refusal{Refusal::Kind::not_joined, {}});
    const CoreAircraftState* a = core_.find_aircraft(p->core_id);
    if (!p->spawned || a == nullptr || !a->alive) return std::unexpected(Refusal{Refusal::Kind::not_in_flight, {}});
    take_out_aircraft(*p);
    return {};
}

void World::take_out_aircraft(Pilot& p) {
    const std::vector<CoreCommand> despawn{CoreCommand::Despawn{p.core_id}};
    for (auto& event : core_.apply_commands(despawn)) pending_events_.push_back(std::move(event));
    p.inputs.clear();
    p.release_due = false;
    p.spawned = false;
    p.lost_since.reset();
    p.crashed_since.reset();
    p.member_changed = true;
    world_changed_ = true;
}

void World::take_out_lost_aircraft() {
    for (Pilot& p : pilots_) {
        const CoreAircraftState* a = p.spawned ? core_.find_aircraft(p.core_id) : nullptr;
        if (a == nullptr || !a->alive) continue;
        if (a->crashed && !p.crashed_since) p.crashed_since = core_.tick;
        if (!a->usable() && !p.lost_since) p.lost_since = core_.tick;
        const bool due = (p.crashed_since && core_.tick - *p.crashed_since >= crashed_aircraft_ticks) ||
                         (p.lost_since && core_.tick - *p.lost_since >= lost_aircraft_ticks);
        if (due) take_out_aircraft(p);
    }
}

std::expected<World::Pilot*, Refusal> World::in_ready_room(Seat seat) {
    Pilot* p = pilot(seat);
    if (p == nullptr) return std::unexpected(Refusal{Refusal::Kind::not_joined, {}});
    if (p->spawned) return std::unexpected(Refusal{Refusal::Kind::in_flight, {}});
    return p;
}

std::expected<void, Refusal> World::select_side(Seat seat, std::string_view side_id) {
    auto p = in_ready_room(seat);
    if (!p) return std::unexpected(p.error());
    if (std::ranges::find(homes_, side_id, &Home::side_id) == homes_.end())
        return std::unexpected(Refusal{Refusal::Kind::unknown_side, std::string(side_id)});
    Pilot& pilot = **p;
    if (pilot.side_id == side_id) return {};
    pilot.side_id = std::string(side_id);
    choose_field(pilot, home_of(side_id).field_id);
    pilot.member_changed = true;
    world_changed_ = true;
    return {};
}

std::expected<void, Refusal> World::select_spawn_field(Seat seat, std::string_view field_id) {
    auto p = in_ready_room(seat);
    if (!p) return std::unexpected(p.error());
    Pilot& pilot = **p;
    const auto field = std::ranges::find(world_.fields, field_id, &proto::WorldRuntimeFieldSnapshot::field_id);
    if (field == world_.fields.end()) return std::unexpected(Refusal{Refusal::Kind::unknown_field, std::string(field_id)});
    if (field->side_id && *field->side_id != pilot.side_id)
        return std::unexpected(Refusal{Refusal::Kind::field_of_other_side, std::string(field_id)});
    if (!field->is_operational || field->spawn_slots.empty())
        return std::unexpected(Refusal{Refusal::Kind::field_closed, std::string(field_id)});
    if (pilot.field_id == field_id) return {};
    choose_field(pilot, std::string(field_id));
    pilot.member_changed = true;
    world_changed_ = true;
    return {};
}

namespace {

// A text command's first word and what follows it, each without the spaces
// around it.
struct CommandWords {
    std::string_view word;
    std::string_view rest;
};

CommandWords command_words(std::string_view text) {
    const auto trimmed = [](std::string_view t) {
        const std::size_t first = t.find_first_not_of(' ');
        if (first == std::string_view::npos) return std::string_view();
        return t.substr(first, t.find_last_not_of(' ') - first + 1);
    };
    text = trimmed(text);
    const std::size_t space = std::min(text.find(' '), text.size());
    return {text.substr(0, space), trimmed(text.substr(space))};
}

}  // namespace

std::expected<std::string, Refusal> World::text_command(Seat seat, std::string_view text) {
    const auto [word, rest] = command_words(text);
    if (word != load_bomb_command) return std::unexpected(Refusal{Refusal::Kind::unknown_command, std::string(word)});
    // Each command loads one bomb: a count, or anything else after the
    // word, is not a variant of it.
    if (!rest.empty()) return std::unexpected(Refusal{Refusal::Kind::command_argument, std::string(rest)});
    Pilot* p = pilot(seat);
    if (p == nullptr) return std::unexpected(Refusal{Refusal::Kind::not_joined, {}});
    CoreAircraftState* a = core_.find_aircraft(p->core_id);
    if (!p->spawned || a == nullptr || !a->alive || !a->usable())
        return std::unexpected(Refusal{Refusal::Kind::not_in_flight, {}});
    if (a->bombs_remaining >= bombs_aboard) return std::unexpected(Refusal{Refusal::Kind::bombs_full, {}});
    // The simulation loads a bomb into an aircraft on the ground at rest,
    // and into no other.
    const std::uint8_t before = a->bombs_remaining;
    const std::vector<CoreCommand> load{CoreCommand::LoadBomb{p->core_id}};
    core_.apply_commands(load);
    a = core_.find_aircraft(p->core_id);
    if (a->bombs_remaining == before) return std::unexpected(Refusal{Refusal::Kind::bombs_airborne, {}});
    return "bomb loaded (" + std::to_string(a->bombs_remaining) + " aboard)";
}

proto::LeaderboardSnapshot World::leaderboard(std::optional<std::uint32_t> limit) const {
    std::vector<const Pilot*> ranked;
    for (const Pilot& p : pilots_) ranked.push_back(&p);
    std::ranges::stable_sort(ranked, [](const Pilot* a, const Pilot* b) {
        return a->kills != b->kills ? a->kills > b->kills : a->deaths < b->deaths;
    });
    if (limit && ranked.size() > *limit) ranked.resize(*limit);
    proto::LeaderboardSnapshot board;
    for (const Pilot* p : ranked)
        board.rows.push_back({static_cast<std::uint32_t>(board.rows.size() + 1), p->names.account_id, p->callsign,
                              p->kills, p->deaths});
    return board;
}

std::string_view Refusal::code() const {
    switch (kind) {
        case Kind::not_joined: return "join_denied";
        case Kind::in_flight: return "in_flight";
        case Kind::not_in_flight: return "not_in_flight";
        case Kind::unknown_side: return "side_unknown";
        case Kind::unknown_field: return "field_unknown";
        case Kind::field_of_other_side:
        case Kind::field_closed: return "field_unavailable";
        case Kind::bombs_full:
        case Kind::bombs_airborne: return "bomb_load_refused";
        case Kind::unknown_command: return "command_unknown";
        case Kind::command_argument: return "command_invalid";
    }
    return "join_denied";
}

namespace {

// A name the client sent, as a message repeats it: at most 64 bytes, cut
// before a character that would not fit whole.
std::string named(std::string_view text) {
    constexpr std::size_t most = 64;
    if (text.size() <= most) return std::string(text);
    std::size_t end = most;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
    return std::string(text.substr(0, end)) + "...";
}

}  // namespace

std::string Refusal::message() const {
    switch (kind) {
        case Kind::not_joined: return "join the session first";
        case Kind::in_flight: return "return to the ready room first";
        case Kind::not_in_flight: return "no aircraft in the world: spawn first";
        case Kind::unknown_side: return "no side '" + named(subject) + "' in this session";
        case Kind::unknown_field: return "no airfield '" + named(subject) + "' in this session";
        case Kind::field_of_other_side: return "airfield '" + named(subject) + "' belongs to another side";
        case Kind::field_closed: return "airfield '" + named(subject) + "' takes no spawns";
        case Kind::bombs_full: return "bomb loadout full";
        case Kind::bombs_airborne: return "bombs are loaded on the ground, at rest";
        case Kind::unknown_command:
            return "unknown command '" + named(subject) + "'; this server serves " + load_bomb_command;
        case Kind::command_argument:
            return std::string(load_bomb_command) + " takes no argument, not '" + named(subject) +
                   "': each one loads one bomb";
    }
    return {};
}

bool World::queue_control(const proto::ControlInputCommand& control, Seat seat) {
    Pilot* p = pilot(seat);
    if (p == nullptr || !p->spawned || control.aircraft_id != p->names.aircraft_id) return false;
    if (p->last_queued_seq && control.tick <= *p->last_queued_seq) return false;
    p->last_queued_seq = control.tick;
    if (p->inputs.size() >= max_queued_inputs) p->inputs.pop_front();
    QueuedInput input{control.tick, control.controls, {}, {}};
    if (control.primary_report) input.primary_reports.push_back(*control.primary_report);
    if (control.secondary_report) input.secondary_reports.push_back(*control.secondary_report);
    p->inputs.push_back(std::move(input));
    return true;
}

bool World::release_bomb(Seat seat) {
    Pilot* p = pilot(seat);
    const CoreAircraftState* a = p ? core_.find_aircraft(p->core_id) : nullptr;
    if (a == nullptr || !a->alive) return false;
    p->release_due = true;
    return true;
}

proto::ServerChatMessage World::chat(const proto::ClientChatMessage& message, Seat seat) {
    const Pilot* p = pilot(seat);
    proto::ServerChatMessage echo;
    echo.message_id = "chat-" + std::to_string(++chat_count_);
    echo.session_id = session_id_;
    echo.account_id = pilot_names(seat).account_id;
    if (p != nullptr) echo.callsign = p->callsign;
    echo.channel = message.channel;
    if (message.channel == proto::ChatChannel::team && p != nullptr) echo.audience_side_id = p->side_id;
    echo.text = message.text;
    echo.created_at = "2024-01-01T00:00:00Z";
    return echo;
}

// ----------------------------------------------------------------- ticks

namespace {

// The next input of the queue, with the one after it merged in while too
// many wait.
std::optional<QueuedInput> take_input(std::deque<QueuedInput>& inputs) {
    if (inputs.empty()) return std::nullopt;
    QueuedInput input = std::move(inputs.front());
    inputs.pop_front();
    if (inputs.size() > World::max_backlog) {
        QueuedInput& next = inputs.front();
        next.controls.fire_primary = next.controls.fire_primary || input.controls.fire_primary;
        next.controls.fire_secondary = next.controls.fire_secondary || input.controls.fire_secondary;
        next.controls.toggle_ignition = next.controls.toggle_ignition != input.controls.toggle_ignition;
        next.primary_reports.insert(next.primary_reports.begin(), input.primary_reports.begin(),
                                    input.primary_reports.end());
        next.secondary_reports.insert(next.secondary_reports.begin(), input.secondary_reports.begin(),
                                      input.secondary_reports.end());
        input = std::move(next);
        inputs.pop_front();
    }
    return input;
}

}  // namespace

// The shot scores on the first aircraft (by number) other than the
// shooter's that flies on its line.
void World::resolve_primary_report(const Pilot& shooter, const proto::ShotReport& report, Tick& news,
                                   std::vector<CoreCommand>& commands) {
    proto::ProjectileResolvedSignal resolved;
    resolved.aircraft_id = shooter.names.aircraft_id;
    resolved.weapon = proto::CombatWeaponKind::primary;
    resolved.client_shot_id = report.client_shot_id;
    resolved.outcome = proto::ProjectileOutcomeKind::expired;
    for (const std::uint64_t id : aircraft_ids()) {
        const CoreAircraftState& target = *core_.find_aircraft(id);
        if (id == shooter.core_id || target.crashed || !scores(report, target.position)) continue;
        resolved.outcome = proto::ProjectileOutcomeKind::aircraft_impact;
        resolved.impact_point = bridge::to_wire(target.position);
        commands.push_back(CoreCommand::QueueHit{shooter.core_id, id, 2, false});
        break;
    }
    news.signals.combat.push_back({resolved});
    news.news = true;
}

void World::pilot_commands(Pilot& p, Tick& news, std::vector<CoreCommand>& commands) {
    if (std::exchange(p.release_due, false)) commands.push_back(CoreCommand::ReleaseBomb{p.core_id});
    std::optional<QueuedInput> input = take_input(p.inputs);
    if (!input) return;
    p.last_applied_seq = input->seq;
    // The same commands as the client's own prediction gives the simulation.
    const auto& c = input->controls;
    commands.push_back(CoreCommand::Control{p.core_id, c.pitch, c.roll, c.yaw, c.throttle, c.fire_primary,
                                            c.fire_secondary, c.toggle_ignition});
    if (c.toggle_ignition) commands.push_back(CoreCommand::ToggleIgnition{p.core_id});
    if (c.fire_primary) commands.push_back(CoreCommand::FirePrimary{p.core_id});
    if (c.fire_secondary) commands.push_back(CoreCommand::ReleaseBomb{p.core_id});
    for (const auto& report : input->primary_reports) resolve_primary_report(p, report, news, commands);
    if (!input->secondary_reports.empty()) news.bomb_reports[p.core_id] = std::move(input->secondary_reports);
}

std::vector<CoreCommand> World::bot_commands() {
    const CoreAircraftState* bot = core_.find_aircraft(bot_core_id);
    if (bot == nullptr) return {};
    if (!bot->alive || bot->crashed || bot->fatal) {
        if (!bot_down_since_) bot_down_since_ = core_.tick;
        if ((!bot->alive || bot->crashed) && !bot_crashed_since_) bot_crashed_since_ = core_.tick;
        const bool back = (bot_crashed_since_ && core_.tick - *bot_crashed_since_ >= bot_respawn_ticks) ||
                          core_.tick - *bot_down_since_ >= bot_fall_limit_ticks;
        if (!back) return {};
        bot_down_since_.reset();
        bot_crashed_since_.reset();
        return {CoreCommand::SpawnAtWithType{1, session_world::level_flight(bot_start_, bot_start_heading_mdeg, cruise_speed_mm_s),
                                             bot_core_id, bot_core_id},
                CoreCommand::ToggleIgnition{bot_core_id}};
    }
    const auto turned = static_cast<std::int32_t>((core_.tick * bot_turn_mdeg_per_tick) % 360'000);
    return {session_world::hold_course(*bot, zorv_core::normalize_mdeg(bot_start_heading_mdeg + turned), bot_start_.z, 255)};
}

// The bombs released this tick answer their aircraft's bomb reports in
// order; a report without a bomb is denied, a bomb without a report (the
// bot's or a scripted release) has no shot id.
void World::answer_bomb_reports(std::uint64_t bombs_before, const std::vector<CoreEvent>& events, Tick& news) {
    // A bomb is still falling, or struck within the tick that released it.
    const auto owner_of = [&](std::uint64_t id) -> std::uint64_t {
        for (const zorv_core::CoreBomb& bomb : core_.bombs)
            if (bomb.id == id) return bomb.owner;
        for (const CoreEvent& event : events)
            if (const auto* impact = std::get_if<CoreEvent::BombImpact>(&event.value); impact && impact->bomb_id == id)
                return impact->owner_aircraft_id;
        return 0;
    };
    std::map<std::uint64_t, std::size_t> answered;
    for (std::uint64_t id = bombs_before + 1; id <= core_.next_bomb_id && id > bombs_before; ++id) {
        const std::uint64_t owner = owner_of(id);
        std::optional<std::uint32_t> shot_id;
        const auto reports = news.bomb_reports.find(owner);
        std::size_t& used = answered[owner];
        if (reports != news.bomb_reports.end() && used < reports->second.size())
            shot_id = reports->second[used++].client_shot_id;
        falling_bombs_.emplace(id, shot_id);
    }
    for (const auto& [owner, reports] : news.bomb_reports) {
        for (std::size_t i = answered[owner]; i < reports.size(); ++i) {
            proto::ProjectileResolvedSignal denied;
            denied.aircraft_id = wire_aircraft_id(owner);
            denied.weapon = proto::CombatWeaponKind::secondary;
            denied.client_shot_id = reports[i].client_shot_id;
            denied.outcome = proto::ProjectileOutcomeKind::denied;
            news.signals.combat.push_back({denied});
            news.news = true;
        }
    }
}

void World::report_core_events(const std::vector<CoreEvent>& events, Tick& news) {
    for (const CoreEvent& event : events) {
        std::visit(
            [&](const auto& e) {
                using T = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<T, CoreEvent::AircraftSpawned>) {
                    proto::AircraftSpawnedEvent spawned{wire_aircraft_id(e.aircraft_id), wire_player_id(e.pilot_id),
                                                        account_of(e.pilot_id)};
                    news.events.push_back({spawned});
                    news.signals.lifecycle.push_back({spawned});
                } else if constexpr (std::is_same_v<T, CoreEvent::AircraftDespawned>) {
                    proto::AircraftDespawnedEvent gone{wire_aircraft_id(e.aircraft_id), account_of(e.pilot_id), "despawned"};
                    news.events.push_back({gone});
                    news.signals.lifecycle.push_back({gone});
                } else if constexpr (std::is_same_v<T, CoreEvent::AircraftCrashed>) {
                    count_death(e.aircraft_id);
                    proto::AircraftCrashedEvent crashed{wire_aircraft_id(e.aircraft_id), account_of(e.aircraft_id),
                                                        "crashed"};
                    news.events.push_back({crashed});
                    news.signals.lifecycle.push_back({crashed});
                } else if constexpr (std::is_same_v<T, CoreEvent::WeaponFired>) {
                    news.signals.combat.push_back({proto::WeaponFiredSignal{
                        wire_aircraft_id(e.aircraft_id),
                        e.weapon == 0 ? proto::CombatWeaponKind::primary : proto::CombatWeaponKind::secondary}});
                } else if constexpr (std::is_same_v<T, CoreEvent::DamageApplied>) {
                    proto::DamageAppliedEvent damage;
                    if (e.source_aircraft_id == 0) {
                        damage.source = {proto::DamageSource::World{}};
                    } else {
                        damage.source = {proto::DamageSource::Aircraft{wire_aircraft_id(e.source_aircraft_id)}};
                        damage.source_account_id = account_of(e.source_aircraft_id);
                    }
                    damage.target_aircraft_id = wire_aircraft_id(e.target_aircraft_id);
                    damage.target_account_id = account_of(e.target_aircraft_id);
                    damage.amount = static_cast<std::uint32_t>(std::max(e.amount, 0));
                    news.events.push_back({damage});
                    news.signals.combat.push_back({damage});
                } else if constexpr (std::is_same_v<T, CoreEvent::KillConfirmed>) {
                    if (!e.killer_aircraft_id) return;
                    count_kill(*e.killer_aircraft_id);
                    proto::KillConfirmedEvent kill{wire_aircraft_id(*e.killer_aircraft_id),
                                                   account_of(*e.killer_aircraft_id),
                                                   wire_aircraft_id(e.victim_aircraft_id), account_of(e.victim_aircraft_id)};
                    news.events.push_back({kill});
                    news.signals.combat.push_back({kill});
                } else if constexpr (std::is_same_v<T, CoreEvent::StructuralStrike>) {
                    proto::StructuralStrikeEvent strike;
                    strike.aircraft_id = wire_aircraft_id(e.aircraft_id);
                    strike.kind = proto::StructuralStrikeKind::terrain;
                    for (const auto section : e.sections) strike.sections.push_back(section_of(section));
                    strike.fatal = e.fatal;
                    if (e.impact_point) strike.impact_point = bridge::to_wire(*e.impact_point);
                    news.signals.combat.push_back({strike});
                } else if constexpr (std::is_same_v<T, CoreEvent::BombImpact>) {
                    proto::ProjectileResolvedSignal resolved;
                    resolved.aircraft_id = wire_aircraft_id(e.owner_aircraft_id);
                    resolved.weapon = proto::CombatWeaponKind::secondary;
                    if (const auto it = falling_bombs_.find(e.bomb_id); it != falling_bombs_.end()) {
                        resolved.client_shot_id = it->second;
                        falling_bombs_.erase(it);
                    }
                    using K = zorv_core::BombImpactKind;
                    resolved.outcome = e.kind == K::Aircraft    ? proto::ProjectileOutcomeKind::aircraft_impact
                                       : e.kind == K::Structure ? proto::ProjectileOutcomeKind::static_impact
                                                                : proto::ProjectileOutcomeKind::terrain_impact;
                    resolved.impact_point = bridge::to_wire(e.point);
                    news.signals.combat.push_back({resolved});
                } else {
                    return;  // assists and crash telemetry stay inside the server
                }
                news.news = true;
            },
            event.value);
    }
}

void World::count_kill(std::uint64_t killer_core_id) {
    world_changed_ = true;
    if (killer_core_id == bot_core_id) {
        ++bot_kills_;
        bot_stats_changed_ = true;
        ++side_kills_[bot_side_id];
        return;
    }
    Pilot* p = pilot_flying(killer_core_id);
    if (p == nullptr) return;
    ++p->kills;
    p->stats_changed = true;
    ++side_kills_[p->side_id];
}

void World::count_death(std::uint64_t victim_core_id) {
    if (victim_core_id == bot_core_id) {
        ++bot_deaths_;
        bot_stats_changed_ = true;
        return;
    }
    Pilot* p = pilot_flying(victim_core_id);
    if (p == nullptr) return;
    ++p->deaths;
    p->stats_changed = true;
}

proto::UpdateDownlinkFrame World::step() {
    take_out_lost_aircraft();
    Tick news;
    std::vector<CoreCommand> commands;
    for (Pilot& p : pilots_) pilot_commands(p, news, commands);
    for (auto& command : bot_commands()) commands.push_back(std::move(command));
    report_core_events(pending_events_, news);
    pending_events_.clear();
    news.signals.identity = std::move(identity_news_);
    identity_news_.clear();
    for (Pilot& p : pilots_) {
        if (!std::exchange(p.member_changed, false)) continue;
        proto::IdentitySignal updated;
        updated.value.emplace<1>(member_of(p));  // member_updated
        news.signals.identity.push_back(std::move(updated));
    }
    if (!news.signals.identity.empty()) news.news = true;

    const std::uint64_t bombs_before = core_.next_bomb_id;
    const zorv_core::CoreTickReport report = core_.advance_tick(commands);
    answer_bomb_reports(bombs_before, report.events, news);
    report_core_events(report.events, news);

    // Scores that changed, and the world's counts when any did.
    for (Pilot& p : pilots_)
        if (std::exchange(p.stats_changed, false))
            news.signals.member_stats.push_back({p.names.player_id, p.kills, p.deaths});
    if (std::exchange(bot_stats_changed_, false))
        news.signals.member_stats.push_back({bot_player_id, bot_kills_, bot_deaths_});
    if (!news.signals.member_stats.empty()) news.news = true;
    std::optional<proto::WorldRuntimeSnapshot> world;
    if (std::exchange(world_changed_, false)) {
        world = current_world();
        news.news = true;
    }

    for (const Pilot& p : pilots_)
        if (p.last_applied_seq && p.spawned)
            news.events.push_back({proto::ControlInputAppliedEvent{p.names.player_id, p.names.account_id,
                                                                   p.names.aircraft_id, p.last_applied_seq}});

    if (news.news || tick() % ticks_per_second == 0) {
        proto::SessionReplicatedUpdate update;
        update.session_id = session_id_;
        update.tick = tick();
        update.aircraft = aircraft_records();
        update.events = std::move(news.events);
        update.signaling = std::move(news.signals);
        if (world) update.world = std::move(*world);
        return {std::move(update)};
    }
    proto::SessionMovementUpdate movement;
    movement.session_id = session_id_;
    movement.tick = tick();
    for (const std::uint64_t id : aircraft_ids()) {
        const Pilot* flown_by = pilot_flying(id);
        movement.aircraft.push_back(
            movement_of(*core_.find_aircraft(id), flown_by ? flown_by->last_applied_seq : std::nullopt));
    }
    movement.events = std::move(news.events);
    return {std::move(movement)};
}

}  // namespace test_game_server
