#include "tools/demo_replay/recorder.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "zorv_assets/manifest.hpp"
#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/state/core_bridge.hpp"
#include "zorv_core/state.hpp"

namespace demo_replay {

namespace proto = zorv_protocol;
namespace bridge = zorv_client::state::core_bridge;
using zorv_core::CoreCommand;
using zorv_core::CoreEvent;
using namespace zorv_replay;

namespace {

constexpr std::uint16_t kTickRate = 60;
constexpr std::uint32_t kTicks = 75 * kTickRate;
constexpr std::uint32_t kKeyframeEvery = 10 * kTickRate;
constexpr std::uint32_t kChunkTicks = 15 * kTickRate;
constexpr const char* kSessionId = "demo-session";
constexpr const char* kCaptureId = "demo-sortie";
// A fixed moment, so that every run writes the same manifest.
constexpr std::int64_t kRecordedAtMs = 1'767'225'600'000;

// --------------------------------------------------------------- the world

// The simulation's ground from the bundle's world: the height field, its
// cell split and the airfields' flattening pads.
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
    for (const auto& plan : world.field_flattening_plans)
        terrain.flattening_pads.push_back({plan.reference_x_mm, plan.reference_y_mm, plan.center_x_mm, plan.center_y_mm,
                                           plan.half_extent_x_mm, plan.half_extent_y_mm, plan.falloff_mm});
    return terrain;
}

const zorv_assets::WorldFieldDefinition* find_field(const zorv_assets::CanonicalWorld& world, std::string_view id) {
    for (const auto& field : world.definition.fields)
        if (field.field_id == id) return &field;
    return nullptr;
}

// The session's world as the server reports it in every snapshot: the
// bundle's world by its id, with terrain, its extent and heights, its sides
// and its airfields with their slots, all in service.
proto::WorldRuntimeSnapshot session_world(const zorv_assets::CanonicalWorld& world) {
    const auto& d = world.definition;
    const auto& t = d.terrain;
    proto::WorldRuntimeSnapshot w;
    w.world_id = d.world_id;
    w.terrain_enabled = true;
    w.terrain_cell_size_mm = t.cell_size_mm;
    if (!world.height_samples.empty()) {
        const auto [low, high] = std::ranges::minmax(world.height_samples);
        w.terrain_min_height_mm = low;
        w.terrain_max_height_mm = high;
    }
    const auto far_edge = [&](std::uint32_t samples, std::int32_t bias) {
        return static_cast<std::int32_t>(std::int64_t{samples > 0 ? samples - 1 : 0} * t.cell_size_mm - bias);
    };
    w.terrain_bounds_min_mm = {-t.world_x_bias_mm, -t.world_y_bias_mm};
    w.terrain_bounds_max_mm = {far_edge(t.width, t.world_x_bias_mm), far_edge(t.height, t.world_y_bias_mm)};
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
        f.spawn_slot_capacity = f.available_spawn_slot_count = static_cast<std::uint32_t>(field.spawn_slots.size());
        f.service_slot_capacity = f.available_service_slot_count = static_cast<std::uint32_t>(field.service_slots.size());
        for (const auto& slot : field.service_slots) f.service_slots.push_back({.slot_id = slot.slot_id, .slot_index = slot.slot_index});
        for (const auto& slot : field.spawn_slots)
            f.spawn_slots.push_back({.slot_id = slot.slot_id, .offset_mm = slot.offset_mm, .yaw_degrees = slot.yaw_degrees});
        w.fields.push_back(std::move(f));
    }
    return w;
}

// ------------------------------------------------------------- the sortie

struct Stick {
    int pitch = 0;
    int roll = 0;
    int throttle = 255;
    bool fire = false;
    bool bomb = false;
};

std::int64_t clamp64(std::int64_t v, std::int64_t lo, std::int64_t hi) { return std::clamp(v, lo, hi); }

// Flies towards a heading and an altitude: the heading error sets a bank,
// the altitude error a climb rate and from it a pitch; the sticks follow
// the attitude errors, damped by the body rates. Integers throughout.
Stick autopilot(const zorv_core::CoreAircraftState& a, std::int32_t heading_mdeg, std::int32_t altitude_mm,
                int throttle) {
    const std::int64_t heading_error = zorv_core::normalize_mdeg(heading_mdeg - a.attitude.yaw);
    // A right bank (positive roll) turns towards lower headings.
    const std::int64_t bank = clamp64(-heading_error / 3, -30'000, 30'000);
    const std::int64_t climb = clamp64((altitude_mm - a.position.z) / 3, -4'000, 4'000);
    const std::int64_t pitch = clamp64(4'000 + (climb - a.velocity.z) * 3, -10'000, 20'000);
    Stick s;
    s.roll = static_cast<int>(clamp64((bank - a.attitude.roll) / 1'200 - a.angular_velocity.roll / 1'500, -25, 25));
    s.pitch = static_cast<int>(clamp64((pitch - a.attitude.pitch) / 800 - a.angular_velocity.pitch / 2'000, -25, 25));
    s.throttle = throttle;
    return s;
}

std::int32_t bearing_mdeg(const zorv_core::Vec3& from, const zorv_core::Vec3& to) {
    return zorv_core::atan2_mdeg(to.y - from.y, to.x - from.x);
}

// Whole millimetres, rounded down.
std::int64_t horizontal_distance(const zorv_core::Vec3& a, const zorv_core::Vec3& b) {
    const std::int64_t dx = std::int64_t{a.x} - b.x, dy = std::int64_t{a.y} - b.y;
    const std::int64_t square = dx * dx + dy * dy;
    auto d = static_cast<std::int64_t>(std::sqrt(static_cast<double>(square)));
    while (d * d > square) --d;
    while ((d + 1) * (d + 1) <= square) ++d;
    return d;
}

// The sortie, second by second. The wingman (2) takes off first and flies
// a slow climbing circuit; the leader (1) follows, closes on it for a gun
// run with hits the server scores, breaks away and bombs a point east of
// the field, then turns for home.
struct Sortie {
    std::int32_t field_height_mm = 0;
    zorv_core::Vec3 bomb_target;

    // Whether the server scores a burst as a hit: close and lined up.
    static bool scores_hit(const zorv_core::CoreAircraftState& shooter, const zorv_core::CoreAircraftState& target) {
        const std::int64_t error =
            zorv_core::normalize_mdeg(bearing_mdeg(shooter.position, target.position) - shooter.attitude.yaw);
        return horizontal_distance(shooter.position, target.position) < 250'000 && std::abs(error) < 3'000 &&
               std::abs(shooter.position.z - target.position.z) < 25'000;
    }

    Stick wingman(const zorv_core::CoreAircraftState& a, std::uint32_t tick) const {
        if (tick < 660) return {};  // the take-off roll
        const std::int32_t heading = tick < 2100 ? 0 : tick < 3300 ? 70'000 : 160'000;
        return autopilot(a, heading, field_height_mm + 60'000, tick < 900 ? 255 : 160);
    }

    Stick leader(const zorv_core::CoreAircraftState& a, const zorv_core::CoreAircraftState& wingman,
                 std::uint32_t tick) const {
        if (tick < 120) return {.throttle = 0};  // waiting for the wingman to roll
        if (tick < 780) return {};
        if (tick < 2700) {
            // Pursuit: aim at the wingman from a little below, hold about
            // 150 m behind it, fire when lined up.
            const std::int32_t bearing = bearing_mdeg(a.position, wingman.position);
            const std::int64_t distance = horizontal_distance(a.position, wingman.position);
            const bool low = a.position.z < wingman.position.z - 10'000;
            const int throttle = low ? 255 : static_cast<int>(clamp64(160 + (distance - 150'000) / 1'000, 120, 255));
            Stick s = autopilot(a, bearing, wingman.position.z - 5'000, throttle);
            const std::int64_t error = zorv_core::normalize_mdeg(bearing - a.attitude.yaw);
            s.fire = tick > 1200 && tick % 4 == 0 && distance < 300'000 && std::abs(error) < 4'000;
            return s;
        }
        if (tick < 4000) {
            Stick s = autopilot(a, bearing_mdeg(a.position, bomb_target), field_height_mm + 100'000, 255);
            s.bomb = tick % 45 == 0 && horizontal_distance(a.position, bomb_target) < 160'000;
            return s;
        }
        return autopilot(a, 180'000, field_height_mm + 120'000, 230);
    }
};

// ---------------------------------------------------------- the records

std::string aircraft_id(std::uint64_t id) { return "a" + std::to_string(id); }
std::string pilot_id(std::uint64_t id) { return "p" + std::to_string(id); }

proto::AircraftSnapshot snapshot_of(const zorv_core::CoreAircraftState& a) {
    proto::AircraftSnapshot s;
    s.aircraft_id = aircraft_id(a.aircraft_id);
    s.pilot_id = pilot_id(a.pilot_id);
    s.aircraft_type = static_cast<proto::AircraftType>(a.aircraft_type);
    s.aircraft_profile_id = a.aircraft_id == 1 ? "aircraft/type_a" : "aircraft/type_b";
    s.is_spawned = a.alive;
    s.position = bridge::to_wire(a.position);
    s.orientation = bridge::to_wire(a.basis);
    s.attitude = bridge::attitude_to_wire(a.attitude);
    s.linear_velocity = bridge::to_wire(a.velocity);
    s.angular_velocity = bridge::angular_velocity_to_wire(a.angular_velocity);
    s.controls = bridge::to_wire(a.controls);
    s.height_above_ground_mm = a.height_above_ground_mm;
    s.ground_contact_probe_mask = a.ground_contact_probe_mask;
    s.status = {a.fatal, a.crashed, a.smoke_milli != 0, a.fire_primary, a.damage != 0};
    s.primary_fire_count = a.primary_fire_count;
    s.primary_ammo_remaining = a.primary_ammo_remaining;
    s.secondary_release_count = a.secondary_release_count;
    s.fuel_remaining_milli = a.fuel_remaining;
    s.bombs_remaining = a.bombs_remaining;
    s.ignition_on = a.ignition_on;
    s.engine_spool_power_milli = a.engine_power;
    return s;
}

std::vector<proto::AircraftSnapshot> aircraft_of(const zorv_core::CoreState& core) {
    std::vector<proto::AircraftSnapshot> out;
    for (const auto& a : core.aircraft)
        if (a.alive) out.push_back(snapshot_of(a));
    return out;
}

std::vector<proto::SessionMemberSnapshot> members() {
    return {{"p1", 101, "Wren", "a1", "side_a", "north_main"}, {"p2", 102, "Kite", "a2", "side_b", "north_main"}};
}

// What the server tells about one tick, from the simulation's events.
struct TickNews {
    std::vector<proto::AuthoritativeEvent> events;
    proto::SessionSignalUpdate signals;
};

TickNews news_of(const std::vector<CoreEvent>& core_events) {
    TickNews news;
    for (const CoreEvent& e : core_events) {
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, CoreEvent::AircraftSpawned>) {
                    proto::AircraftSpawnedEvent spawned{aircraft_id(v.aircraft_id), pilot_id(v.pilot_id), std::nullopt};
                    news.events.push_back({spawned});
                    news.signals.lifecycle.push_back({spawned});
                } else if constexpr (std::is_same_v<T, CoreEvent::WeaponFired>) {
                    const auto weapon = v.weapon == 0 ? proto::CombatWeaponKind::primary : proto::CombatWeaponKind::secondary;
                    news.signals.combat.push_back({proto::WeaponFiredSignal{aircraft_id(v.aircraft_id), weapon}});
                } else if constexpr (std::is_same_v<T, CoreEvent::DamageApplied>) {
                    proto::DamageAppliedEvent damage;
                    damage.source = v.source_aircraft_id == 0
                                        ? proto::DamageSource{proto::DamageSource::World{}}
                                        : proto::DamageSource{proto::DamageSource::Aircraft{aircraft_id(v.source_aircraft_id)}};
                    damage.target_aircraft_id = aircraft_id(v.target_aircraft_id);
                    damage.amount = static_cast<std::uint32_t>(std::max(v.amount, 0));
                    news.events.push_back({damage});
                    news.signals.combat.push_back({damage});
                } else if constexpr (std::is_same_v<T, CoreEvent::BombImpact>) {
                    proto::ProjectileResolvedSignal resolved;
                    resolved.aircraft_id = aircraft_id(v.owner_aircraft_id);
                    resolved.weapon = proto::CombatWeaponKind::secondary;
                    resolved.outcome = v.kind == zorv_core::BombImpactKind::Aircraft    ? proto::ProjectileOutcomeKind::aircraft_impact
                                       : v.kind == zorv_core::BombImpactKind::Structure ? proto::ProjectileOutcomeKind::static_impact
                                                                                         : proto::ProjectileOutcomeKind::terrain_impact;
                    resolved.impact_point = bridge::to_wire(v.point);
                    news.signals.combat.push_back({resolved});
                } else if constexpr (std::is_same_v<T, CoreEvent::AircraftCrashed>) {
                    proto::AircraftCrashedEvent crashed{aircraft_id(v.aircraft_id), std::nullopt, "crashed"};
                    news.events.push_back({crashed});
                    news.signals.lifecycle.push_back({crashed});
                } else if constexpr (std::is_same_v<T, CoreEvent::KillConfirmed>) {
                    if (v.killer_aircraft_id) {
                        proto::KillConfirmedEvent kill{aircraft_id(*v.killer_aircraft_id), std::nullopt,
                                                       aircraft_id(v.victim_aircraft_id), std::nullopt};
                        news.events.push_back({kill});
                        news.signals.combat.push_back({kill});
                    }
                }
            },
            e.value);
    }
    return news;
}

ReplayChunk empty_chunk(std::uint32_t index) {
    ReplayChunk chunk;
    chunk.format_version = 1;
    chunk.capture_id = kCaptureId;
    chunk.session_id = kSessionId;
    chunk.chunk_index = index;
    return chunk;
}

// Flies the sortie tick by tick and keeps the frames it records.
class Flight {
public:
    Flight(zorv_core::CoreState core, Sortie sortie, proto::WorldRuntimeSnapshot world)
        : core_(std::move(core)), sortie_(sortie), world_(std::move(world)) {}

    // The commands of the next tick: spawns and engines first, bombs loaded
    // on the ground, then both pilots' sticks, their shots and bombs, and the
    // hits the server scores for the leader's bursts.
    std::vector<CoreCommand> commands(std::uint32_t step, const std::vector<CoreCommand>& opening) {
        std::vector<CoreCommand> out;
        if (step == 0) return opening;
        if (step == 1) return {CoreCommand::ToggleIgnition{1}, CoreCommand::ToggleIgnition{2}};
        if (step < 6) out.push_back(CoreCommand::LoadBomb{1});
        const auto& leader = *core_.find_aircraft(1);
        const auto& wingman = *core_.find_aircraft(2);
        const std::pair<std::uint64_t, Stick> sticks[] = {{1, sortie_.leader(leader, wingman, step)},
                                                         {2, sortie_.wingman(wingman, step)}};
        for (const auto& [id, s] : sticks) {
            out.push_back(CoreCommand::Control{id, static_cast<std::int16_t>(s.pitch), static_cast<std::int16_t>(s.roll),
                                               0, static_cast<std::uint16_t>(s.throttle), s.fire, s.bomb, false});
            if (s.fire) out.push_back(CoreCommand::FirePrimary{id});
            if (s.fire && id == 1 && hits_ < kHits && step >= next_hit_ && Sortie::scores_hit(leader, wingman)) {
                out.push_back(CoreCommand::QueueHit{1, 2, static_cast<std::uint8_t>(2 + hits_++ % 2), false});
                next_hit_ = step + kTicksBetweenHits;
            }
            if (s.bomb) out.push_back(CoreCommand::ReleaseBomb{id});
        }
        return out;
    }

    // Advances the simulation and records the tick: a keyframe every ten
    // seconds, a delta for every other tick and for a keyframe's tick with
    // signals, and an events frame when the tick has authoritative events.
    std::uint32_t advance(const std::vector<CoreCommand>& commands, ReplayManifest& manifest) {
        const zorv_core::CoreTickReport report = core_.advance_tick(commands);
        const auto tick = static_cast<std::uint32_t>(report.tick);
        const std::uint32_t chunk_index = (tick - 1) / kChunkTicks;
        if (chunk_index == chunks_.size()) chunks_.push_back(empty_chunk(chunk_index));
        ReplayChunk& chunk = chunks_.back();
        TickNews news = news_of(report.events);
        const bool keyframe = (tick - 1) % kKeyframeEvery == 0;
        if (keyframe) {
            proto::SessionSnapshot snapshot;
            snapshot.session_id = kSessionId;
            snapshot.tick = tick;
            snapshot.members = members();
            snapshot.aircraft = aircraft_of(core_);
            snapshot.world = world_;
            manifest.keyframes.push_back({tick, "", static_cast<std::uint32_t>(chunk.frames.size()), 0});
            chunk.frames.push_back(ReplayFrame{std::move(snapshot)});
        }
        // A keyframe holds no signals: a tick that has some gets its delta
        // as well.
        if (!keyframe || news.signals != proto::SessionSignalUpdate{}) {
            proto::SessionReplicatedUpdate update;
            update.session_id = kSessionId;
            update.tick = tick;
            update.aircraft = aircraft_of(core_);
            update.signaling = std::move(news.signals);
            chunk.frames.push_back(ReplayFrame{std::move(update)});
        }
        if (!news.events.empty())
            chunk.frames.push_back(ReplayFrame{ReplayEventFrame{kSessionId, tick, std::move(news.events)}});
        last_events_ = report.events;
        return tick;
    }

    // One line per aircraft, and one per event other than shots.
    void trace(std::uint32_t tick, const std::function<void(const std::string&)>& sink) const {
        static constexpr const char* names[] = {"spawned", "despawned", "damage", "bomb_impact", "structural_strike",
                                                "kill", "assist", "crash_telemetry", "crashed", "weapon_fired"};
        for (const CoreEvent& e : last_events_)
            if (!e.get_if<CoreEvent::WeaponFired>()) sink("t=" + std::to_string(tick) + " event=" + names[e.value.index()]);
        if (tick % kTickRate != 0) return;
        for (const auto& a : core_.aircraft) {
            char line[256];
            std::snprintf(line, sizeof line, "t=%u id=%llu pos=%d,%d,%d agl=%d vel=%d,%d,%d att=%d,%d,%d gnd=%u", tick,
                          static_cast<unsigned long long>(a.aircraft_id), a.position.x, a.position.y, a.position.z,
                          a.height_above_ground_mm, a.velocity.x, a.velocity.y, a.velocity.z, a.attitude.pitch,
                          a.attitude.roll, a.attitude.yaw, a.ground_state);
            sink(line);
        }
    }

    std::vector<ReplayChunk>& chunks() { return chunks_; }

private:
    // The wingman takes this many hits, on alternating wings, apart.
    static constexpr int kHits = 5;
    static constexpr std::uint32_t kTicksBetweenHits = 40;

    zorv_core::CoreState core_;
    Sortie sortie_;
    proto::WorldRuntimeSnapshot world_;
    int hits_ = 0;
    std::uint32_t next_hit_ = 0;
    std::vector<ReplayChunk> chunks_;
    std::vector<CoreEvent> last_events_;
};

void describe_recording(ReplayManifest& m, const std::string& bundle_id, const std::string& world_id) {
    m.format_version = 1;
    m.protocol_schema_version = 10;
    m.tick_rate_hz = kTickRate;
    m.codec = "json-gzip";
    m.created_at_unix_ms = kRecordedAtMs;
    m.session_id = kSessionId;
    m.capture_id = kCaptureId;
    m.label = "Skarnveil demo sortie";
    m.participants = {{"p1", 101, "Wren", "a1", "side_a"}, {"p2", 102, "Kite", "a2", "side_b"}};
    m.world.world_id = world_id;
    m.world.flight_tuning_mode = "standard";
    // The bundle is named by its id only: its payload hash changes whenever
    // the development bundle is regenerated.
    m.world.content_bundle_id = bundle_id;
    m.world.terrain_enabled = true;
}

}  // namespace

std::expected<DemoRecording, std::string> record_demo(const zorv_assets::AssetBundleLocator& bundle,
                                                      const std::function<void(const std::string&)>& trace) {
    auto content = zorv_assets::load_manifest(bundle);
    if (!content) return std::unexpected(content.error().message());
    std::string diagnostics;
    auto assets = zorv_client::assets::load_render_assets(bundle, &diagnostics);
    if (!assets) return std::unexpected(assets.error().message());
    if (!assets->world) return std::unexpected(std::string("the asset bundle has no world"));
    const auto& world = assets->world->world;
    const auto* field = find_field(world, "north_main");
    if (field == nullptr) return std::unexpected(std::string("the world has no airfield north_main"));

    zorv_core::CoreState core(20'260'101);
    core.terrain = core_terrain(world);
    const auto pad = [&](std::int32_t dx, std::int32_t dy) {
        const std::int32_t x = field->center_mm[0] + dx;
        const std::int32_t y = field->center_mm[1] + dy;
        return zorv_core::Vec3{x, y, core.terrain.height_mm_at(x, y)};
    };
    // Both on the runway's line, the wingman 120 m ahead; bombs on a point
    // east of the field.
    const std::vector<CoreCommand> opening{
        CoreCommand::SpawnAtWithType{0, {pad(-300'000, -200'000), {}, {}}, 1, 1},
        CoreCommand::SpawnAtWithType{0, {pad(-180'000, -200'000), {}, {}}, 2, 2},
    };
    const Sortie sortie{pad(0, 0).z, pad(1'000'000, -350'000)};

    DemoRecording recording;
    ReplayManifest& m = recording.manifest;
    Flight flight(std::move(core), sortie, session_world(world));
    for (std::uint32_t step = 0; step < kTicks; ++step) {
        const std::uint32_t tick = flight.advance(flight.commands(step, opening), m);
        if (trace) flight.trace(tick, trace);
    }

    describe_recording(m, content->bundle_id, world.definition.world_id);
    std::size_t keyframe = 0;
    for (ReplayChunk& chunk : flight.chunks()) {
        chunk.start_tick = chunk.frames.front().tick();
        chunk.end_tick = chunk.frames.back().tick();
        char name[32];
        std::snprintf(name, sizeof name, "chunks/%03u.json.gz", chunk.chunk_index);
        auto packed = pack_chunk(name, chunk);
        if (!packed) return std::unexpected(packed.error());
        for (; keyframe < m.keyframes.size() && m.keyframes[keyframe].tick <= chunk.end_tick; ++keyframe)
            m.keyframes[keyframe].chunk_path = name;
        m.chunks.push_back(packed->record);
        recording.chunks.push_back(std::move(*packed));
    }
    m.start_tick = m.chunks.front().start_tick;
    m.end_tick = m.chunks.back().end_tick;
    return recording;
}

}  // namespace demo_replay
