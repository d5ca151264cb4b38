#include "world.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "tools/session_world/pilot.hpp"
#include "tools/session_world/session_world.hpp"
#include "zorv_client/state/core_bridge.hpp"
#include "zorv_core/fixed_math.hpp"

namespace test_game_server {

namespace proto = zorv_protocol;
namespace bridge = zorv_client::state::core_bridge;
using zorv_core::CoreAircraftState;
using zorv_core::CoreCommand;
using zorv_core::CoreEvent;

namespace {

// The simulation's ids: pilot and aircraft 1 for the player, 2 for the bot.
constexpr std::uint64_t player_core_id = 1;
constexpr std::uint64_t bot_core_id = 2;

constexpr std::uint32_t ticks_per_second = 60;
// The player is placed this high over the centre of its home field.
constexpr std::int32_t circuit_height_mm = 700'000;
constexpr std::int32_t cruise_speed_mm_s = 30'000;
// The bot starts 1.5 km east of the player's field and 100 m higher,
// heading north, and circles left at 3 degrees a second.
constexpr std::int32_t bot_start_heading_mdeg = 90'000;
constexpr std::int32_t bot_turn_mdeg_per_tick = 50;
constexpr std::uint64_t bot_respawn_ticks = 5 * ticks_per_second;
constexpr std::uint8_t bombs_aboard = 4;
// A gun shot scores when the bot lies this close to the shot's line.
constexpr std::int64_t gun_range_mm = 500'000;
constexpr std::int32_t gun_cone_mdeg = 2'500;

std::string wire_aircraft_id(std::uint64_t core_id) {
    return core_id == player_core_id ? player_aircraft_id : bot_aircraft_id;
}
std::string wire_player_id(std::uint64_t core_pilot_id) {
    return core_pilot_id == player_core_id ? player_id : bot_player_id;
}
// Pilot and aircraft share their number, so either names the account.
std::optional<std::uint64_t> account_of(std::uint64_t core_id) {
    return core_id == player_core_id ? std::optional(player_account_id) : std::nullopt;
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
    // Whether the tick has news beyond the applied input.
    bool news = false;
    // The bomb reports of the applied input, answered by the bombs it releases.
    std::vector<proto::ShotReport> bomb_reports;
};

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

World::World(std::string session_id, std::string callsign)
    : World(std::move(session_id), std::move(callsign), development_world_or_exit()) {}

World::World(std::string session_id, std::string callsign, const zorv_assets::CanonicalWorld& world)
    : session_id_(std::move(session_id)),
      callsign_(std::move(callsign)),
      world_(session_world::runtime_world(world)),
      core_(20'240'101) {
    core_.terrain = session_world::core_terrain(world);
    home_ = over_field(core_.terrain, world, player_field_id, circuit_height_mm);
    bot_start_ = {home_.x + 1'500'000, home_.y, home_.z + 100'000};
    // The bot is in the air from the start, its engine running.
    const std::vector<CoreCommand> opening{
        CoreCommand::SpawnAtWithType{1, session_world::level_flight(bot_start_, bot_start_heading_mdeg, cruise_speed_mm_s),
                                     bot_core_id, bot_core_id},
        CoreCommand::ToggleIgnition{bot_core_id},
    };
    core_.apply_commands(opening);
}

// --------------------------------------------------------------- records

std::optional<proto::AircraftSnapshot> World::aircraft_record(std::uint64_t core_id) const {
    const CoreAircraftState* a = core_.find_aircraft(core_id);
    if (a == nullptr || !a->alive) return std::nullopt;
    proto::AircraftSnapshot s;
    s.aircraft_id = wire_aircraft_id(a->aircraft_id);
    s.pilot_id = wire_player_id(a->pilot_id);
    s.aircraft_type = static_cast<proto::AircraftType>(a->aircraft_type);
    s.aircraft_profile_id = core_id == player_core_id ? "aircraft/type_a" : "aircraft/type_b";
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
    if (core_id == player_core_id) s.applied_input_seq = last_applied_seq_;
    return s;
}

proto::SessionMemberSnapshot World::player_member() const {
    proto::SessionMemberSnapshot m;
    m.player_id = player_id;
    m.account_id = player_account_id;
    m.callsign = callsign_;
    if (player_spawned_) m.aircraft_id = player_aircraft_id;
    m.side_id = player_side_id;
    m.selected_spawn_field_id = player_field_id;
    return m;
}

std::vector<proto::SessionMemberSnapshot> World::members() const {
    proto::SessionMemberSnapshot bot;
    bot.player_id = bot_player_id;
    bot.callsign = "Kestrel";
    bot.aircraft_id = bot_aircraft_id;
    bot.side_id = bot_side_id;
    bot.selected_spawn_field_id = bot_field_id;
    return {player_member(), bot};
}

proto::SessionSnapshot World::snapshot() const {
    proto::SessionSnapshot s;
    s.session_id = session_id_;
    s.tick = tick();
    s.members = members();
    for (const std::uint64_t id : {player_core_id, bot_core_id}) {
        const auto record = aircraft_record(id);
        if (!record) continue;
        s.signaling.lifecycle.push_back(
            {record->aircraft_id, record->pilot_id, true, record->status.fatal, record->status.crashed});
        s.signaling.combat.push_back({record->aircraft_id, record->pilot_id, record->primary_fire_count,
                                      record->secondary_release_count, record->status.trigger_active});
        s.aircraft.push_back(*record);
    }
    s.signaling.identity = s.members;

    // Both sides have their member connected and ready; the player's place
    // on its field is taken once it has spawned.
    s.world = world_;
    for (auto& side : s.world.sides) {
        side.connected_member_count = side.ready_member_count = 1;
        side.spawned_aircraft_count = side.side_id == bot_side_id || player_spawned_ ? 1 : 0;
    }
    for (auto& field : s.world.fields) {
        if (field.field_id != player_field_id || !player_spawned_ || field.available_spawn_slot_count == 0) continue;
        --field.available_spawn_slot_count;
        field.occupied_spawn_slot_count = 1;
    }
    return s;
}

// ------------------------------------------------------------- requests

proto::SpawnAssignment World::spawn() {
    const std::vector<CoreCommand> commands{
        CoreCommand::SpawnAtWithType{0, session_world::level_flight(home_, 0, cruise_speed_mm_s), player_core_id,
                                     player_core_id},
        CoreCommand::ToggleIgnition{player_core_id},
    };
    auto events = core_.apply_commands(commands);
    spawn_events_.insert(spawn_events_.end(), events.begin(), events.end());
    if (CoreAircraftState* a = core_.find_aircraft(player_core_id)) a->bombs_remaining = bombs_aboard;
    // Controls queued for the aircraft before it was placed again are void.
    inputs_.clear();
    player_spawned_ = true;
    member_changed_ = true;
    return {player_aircraft_id, player_field_id, std::string(player_field_id) + "_spawn_0", std::string(player_side_id)};
}

bool World::queue_control(const proto::ControlInputCommand& control) {
    if (!player_spawned_ || control.aircraft_id != player_aircraft_id) return false;
    if (last_queued_seq_ && control.tick <= *last_queued_seq_) return false;
    last_queued_seq_ = control.tick;
    QueuedInput input{control.tick, control.controls, {}, {}};
    if (control.primary_report) input.primary_reports.push_back(*control.primary_report);
    if (control.secondary_report) input.secondary_reports.push_back(*control.secondary_report);
    inputs_.push_back(std::move(input));
    return true;
}

proto::ServerChatMessage World::chat(const proto::ClientChatMessage& message) {
    proto::ServerChatMessage echo;
    echo.message_id = "chat-" + std::to_string(++chat_count_);
    echo.session_id = session_id_;
    echo.account_id = player_account_id;
    echo.callsign = callsign_;
    echo.channel = message.channel;
    if (message.channel == proto::ChatChannel::team) echo.audience_side_id = player_side_id;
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

void World::resolve_primary_report(const proto::ShotReport& report, Tick& news, std::vector<CoreCommand>& commands) {
    proto::ProjectileResolvedSignal resolved;
    resolved.aircraft_id = player_aircraft_id;
    resolved.weapon = proto::CombatWeaponKind::primary;
    resolved.client_shot_id = report.client_shot_id;
    resolved.outcome = proto::ProjectileOutcomeKind::expired;
    const CoreAircraftState* bot = core_.find_aircraft(bot_core_id);
    if (bot != nullptr && bot->alive && !bot->crashed && scores(report, bot->position)) {
        resolved.outcome = proto::ProjectileOutcomeKind::aircraft_impact;
        resolved.impact_point = bridge::to_wire(bot->position);
        commands.push_back(CoreCommand::QueueHit{player_core_id, bot_core_id, 2, false});
    }
    news.signals.combat.push_back({resolved});
    news.news = true;
}

std::vector<CoreCommand> World::player_commands(Tick& news) {
    std::vector<CoreCommand> commands;
    std::optional<QueuedInput> input = take_input(inputs_);
    if (!input) return commands;
    last_applied_seq_ = input->seq;
    // The same commands as the client's own prediction gives the simulation.
    const auto& c = input->controls;
    commands.push_back(CoreCommand::Control{player_core_id, c.pitch, c.roll, c.yaw, c.throttle, c.fire_primary,
                                            c.fire_secondary, c.toggle_ignition});
    if (c.toggle_ignition) commands.push_back(CoreCommand::ToggleIgnition{player_core_id});
    if (c.fire_primary) commands.push_back(CoreCommand::FirePrimary{player_core_id});
    if (c.fire_secondary) commands.push_back(CoreCommand::ReleaseBomb{player_core_id});
    for (const auto& report : input->primary_reports) resolve_primary_report(report, news, commands);
    news.bomb_reports = std::move(input->secondary_reports);
    return commands;
}

std::vector<CoreCommand> World::bot_commands() {
    const CoreAircraftState* bot = core_.find_aircraft(bot_core_id);
    if (bot == nullptr) return {};
    if (!bot->alive || bot->crashed || bot->fatal) {
        if (!bot_down_since_) bot_down_since_ = core_.tick;
        if (core_.tick - *bot_down_since_ < bot_respawn_ticks) return {};
        bot_down_since_.reset();
        return {CoreCommand::SpawnAtWithType{1, session_world::level_flight(bot_start_, bot_start_heading_mdeg, cruise_speed_mm_s),
                                             bot_core_id, bot_core_id},
                CoreCommand::ToggleIgnition{bot_core_id}};
    }
    const auto turned = static_cast<std::int32_t>((core_.tick * bot_turn_mdeg_per_tick) % 360'000);
    return {session_world::hold_course(*bot, zorv_core::normalize_mdeg(bot_start_heading_mdeg + turned), bot_start_.z, 255)};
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

proto::UpdateDownlinkFrame World::step() {
    Tick news;
    std::vector<CoreCommand> commands = player_commands(news);
    for (auto& command : bot_commands()) commands.push_back(std::move(command));
    report_core_events(spawn_events_, news);
    spawn_events_.clear();
    if (member_changed_) {
        proto::IdentitySignal updated;
        updated.value.emplace<1>(player_member());  // member_updated
        news.signals.identity.push_back(std::move(updated));
        member_changed_ = false;
        news.news = true;
    }

    const std::uint64_t bombs_before = core_.next_bomb_id;
    const zorv_core::CoreTickReport report = core_.advance_tick(commands);
    // Only the player carries bombs: the bombs released this tick answer the
    // input's bomb reports in order; a report without a bomb is denied.
    std::size_t answered = 0;
    for (std::uint64_t id = bombs_before; id != core_.next_bomb_id; ++id, ++answered) {
        std::optional<std::uint32_t> shot_id;
        if (answered < news.bomb_reports.size()) shot_id = news.bomb_reports[answered].client_shot_id;
        falling_bombs_.emplace(id + 1, shot_id);
    }
    for (; answered < news.bomb_reports.size(); ++answered) {
        proto::ProjectileResolvedSignal denied;
        denied.aircraft_id = player_aircraft_id;
        denied.weapon = proto::CombatWeaponKind::secondary;
        denied.client_shot_id = news.bomb_reports[answered].client_shot_id;
        denied.outcome = proto::ProjectileOutcomeKind::denied;
        news.signals.combat.push_back({denied});
        news.news = true;
    }
    report_core_events(report.events, news);

    if (last_applied_seq_ && player_spawned_)
        news.events.push_back({proto::ControlInputAppliedEvent{player_id, player_account_id, player_aircraft_id,
                                                               last_applied_seq_}});

    if (news.news || tick() % ticks_per_second == 0) {
        proto::SessionReplicatedUpdate update;
        update.session_id = session_id_;
        update.tick = tick();
        for (const std::uint64_t id : {player_core_id, bot_core_id})
            if (auto record = aircraft_record(id)) update.aircraft.push_back(std::move(*record));
        update.events = std::move(news.events);
        update.signaling = std::move(news.signals);
        return {std::move(update)};
    }
    proto::SessionMovementUpdate movement;
    movement.session_id = session_id_;
    movement.tick = tick();
    for (const std::uint64_t id : {player_core_id, bot_core_id}) {
        const CoreAircraftState* a = core_.find_aircraft(id);
        if (a != nullptr && a->alive)
            movement.aircraft.push_back(movement_of(*a, id == player_core_id ? last_applied_seq_ : std::nullopt));
    }
    movement.events = std::move(news.events);
    return {std::move(movement)};
}

}  // namespace test_game_server
