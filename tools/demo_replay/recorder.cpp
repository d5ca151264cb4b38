#include "tools/demo_replay/recorder.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "tools/session_world/pilot.hpp"
#include "tools/session_world/session_world.hpp"
#include "zorv_assets/manifest.hpp"
#include "zorv_assets/release_provenance.hpp"
#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/state/basics/core_bridge.hpp"
#include "zorv_client/state/weapons/projectiles.hpp"
#include "zorv_core/fixed_math.hpp"
#include "zorv_core/state.hpp"

namespace demo_replay {

namespace proto = zorv_protocol;
namespace bridge = zorv_client::state::core_bridge;
using zorv_core::CoreCommand;
using zorv_core::CoreEvent;
using namespace zorv_replay;

namespace {

constexpr std::uint16_t kTickRate = 60;
constexpr std::uint32_t kTicks = 80 * kTickRate;
constexpr std::uint32_t kKeyframeEvery = 10 * kTickRate;
constexpr std::uint32_t kChunkTicks = 15 * kTickRate;
constexpr const char* kSessionId = "demo-session";
constexpr const char* kCaptureId = "demo-sortie";
// A fixed moment, so that every run writes the same manifest.
constexpr std::int64_t kRecordedAtMs = 1'767'225'600'000;

// ------------------------------------------------------------- the sortie

// Whole millimetres, rounded down.
std::int64_t horizontal_distance(const zorv_core::Vec3& a, const zorv_core::Vec3& b) {
    const std::int64_t dx = std::int64_t{a.x} - b.x, dy = std::int64_t{a.y} - b.y;
    return static_cast<std::int64_t>(zorv_core::isqrt_u64(static_cast<std::uint64_t>(dx * dx + dy * dy)));
}

std::int32_t bearing_mdeg(const zorv_core::Vec3& from, const zorv_core::Vec3& to) {
    return zorv_core::atan2_mdeg(to.y - from.y, to.x - from.x);
}

CoreCommand::Control sticks(std::uint64_t id, int pitch, int roll, int throttle) {
    CoreCommand::Control c;
    c.aircraft_id = id;
    c.pitch = static_cast<std::int16_t>(pitch);
    c.roll = static_cast<std::int16_t>(roll);
    c.throttle = static_cast<std::uint16_t>(throttle);
    return c;
}

// The sortie, tick by tick. Wren (side_a, aircraft 1) takes off from
// Westmere Field eastwards under Kite (side_b, aircraft 2), which crosses
// the field low and heads north-east towards the mountains. Wren climbs
// after it, closes for gun runs that the server scores as hits, and Kite,
// badly hit, rolls into the ground. Wren then flies a bomb run north-east
// over the plain and bombs a point on its way some 900 m from Kite's wreck
// (the bomb goes when the impact the client's bomb sight predicts comes
// abeam of the point), flies on straight while the bomb falls and turns
// for home. The burst lies in the view of the focus camera following
// Kite, which looks from the wreck towards Wren, and within the 1 km from
// that camera inside which the client draws Wren's bombs; it comes just
// after the keyframe of 1:10, so that its scorch mark lasts its two
// seconds (a keyframe applied while the replay plays clears the effects).
struct Sortie {
    zorv_core::Vec3 field;        // Westmere Field's centre on the ground
    zorv_core::Vec3 route[2];     // Kite's turning points, on the ground
    zorv_core::Vec3 bomb_run_end;  // where Wren heads on its bomb run, on the ground
    zorv_core::Vec3 bomb_target;   // on the ground, on the way there
    std::int32_t route_height_mm;  // Kite's height above the field

    // The bomb run's height above its target; the bomb goes when the impact
    // it would make comes abeam of the target (no longer short of it along
    // the track), as long as that is this near.
    static constexpr std::int32_t kBombingHeightMm = 90'000;
    static constexpr std::int64_t kReleaseWithinMm = 60'000;
    // Straight on after the release, then home.
    static constexpr std::uint32_t kTicksStraightAfterRelease = 6 * kTickRate;

    // Whether the server scores a burst as a hit: close and lined up.
    static bool scores_hit(const zorv_core::CoreAircraftState& shooter, const zorv_core::CoreAircraftState& target) {
        const std::int64_t error =
            zorv_core::normalize_mdeg(bearing_mdeg(shooter.position, target.position) - shooter.attitude.yaw);
        return horizontal_distance(shooter.position, target.position) < 160'000 && std::abs(error) < 6'000 &&
               std::abs(shooter.position.z - target.position.z) < 40'000;
    }

    CoreCommand::Control kite(const zorv_core::CoreAircraftState& a, bool doomed) const {
        if (doomed) return sticks(a.aircraft_id, -25, 18, 255);  // rolling into a dive
        const zorv_core::Vec3& next = horizontal_distance(a.position, route[0]) > 300'000 &&
                                              a.position.x < route[0].x ? route[0] : route[1];
        return session_world::hold_course(a, bearing_mdeg(a.position, next), field.z + route_height_mm, 130);
    }

    // Wren's sticks; `released` is the bomb's release, once it has gone:
    // its tick and Wren's heading then.
    CoreCommand::Control wren(const zorv_core::CoreAircraftState& a, const zorv_core::CoreAircraftState& kite,
                              std::uint32_t tick, bool kite_down,
                              const std::optional<std::pair<std::uint32_t, std::int32_t>>& released) const {
        if (tick < 90) return sticks(a.aircraft_id, 0, 0, 0);  // the engine starting
        if (tick < 690) return sticks(a.aircraft_id, 0, 0, 255);  // the take-off roll
        if (tick < 800) return session_world::hold_course(a, 0, field.z + 60'000, 255);  // climbing out
        if (!kite_down) {
            // Pursuit: at the target from a little below, holding about 80 m
            // behind it.
            // Far off, it leads the target by up to four seconds of its flight.
            const std::int64_t distance = horizontal_distance(a.position, kite.position);
            const std::int64_t lead_ms = std::clamp<std::int64_t>((distance - 150'000) * 4'000 / 400'000, 0, 4'000);
            const zorv_core::Vec3 aim{static_cast<std::int32_t>(kite.position.x + kite.velocity.x * lead_ms / 1'000),
                                      static_cast<std::int32_t>(kite.position.y + kite.velocity.y * lead_ms / 1'000),
                                      kite.position.z};
            const int throttle = static_cast<int>(std::clamp<std::int64_t>(170 + (distance - 80'000) / 1'000, 110, 255));
            // Asking for twice the heading error banks it harder into the turn.
            const std::int32_t bearing = bearing_mdeg(a.position, aim);
            const std::int32_t heading = zorv_core::normalize_mdeg(bearing + zorv_core::normalize_mdeg(bearing - a.attitude.yaw));
            return session_world::hold_course(a, heading, kite.position.z - 5'000, static_cast<std::uint16_t>(throttle));
        }
        const std::int32_t height = bomb_run_end.z + kBombingHeightMm;
        if (!released) return session_world::hold_course(a, bearing_mdeg(a.position, bomb_run_end), height, 255);
        if (tick < released->first + kTicksStraightAfterRelease)
            return session_world::hold_course(a, released->second, height, 255);
        return session_world::hold_course(a, bearing_mdeg(a.position, field), height, 255);
    }

    // Whether the bomb goes now: Wren near its bombing height and the
    // impact the bomb sight predicts for it (`impact`) abeam of the target.
    bool releases_bomb(const zorv_core::CoreAircraftState& a, const std::optional<proto::FixedVec3>& impact) const {
        if (a.bombs_remaining == 0 || a.position.z < bomb_target.z + kBombingHeightMm * 4 / 5 || !impact) return false;
        const zorv_core::Vec3 at{impact->x, impact->y, impact->z};
        const std::int64_t ahead = (std::int64_t{bomb_target.x} - at.x) * a.velocity.x +
                                   (std::int64_t{bomb_target.y} - at.y) * a.velocity.y;
        return ahead <= 0 && horizontal_distance(at, bomb_target) < kReleaseWithinMm;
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
    return {{"p1", 101, "Wren", "a1", "side_a", "west_main"}, {"p2", 102, "Kite", "a2", "side_b", "east_main"}};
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
    // `terrain_world` is the bundle's world, which the bomb sight reads.
    Flight(zorv_core::CoreState core, Sortie sortie, proto::WorldRuntimeSnapshot world,
           const zorv_assets::CanonicalWorld& terrain_world)
        : core_(std::move(core)), sortie_(sortie), world_(std::move(world)), terrain_world_(&terrain_world) {}

    // The commands of the next tick: the spawns, the engines, bombs loaded
    // on the ground, then both pilots' sticks, their shots and bombs, and
    // the hits the server scores for Wren's bursts.
    std::vector<CoreCommand> commands(std::uint32_t step, const std::vector<CoreCommand>& opening) {
        if (step == 0) return opening;
        if (step == 1) return {CoreCommand::ToggleIgnition{1}, CoreCommand::ToggleIgnition{2}};
        std::vector<CoreCommand> out;
        if (step < 6) out.push_back(CoreCommand::LoadBomb{1});
        const auto* wren = core_.find_aircraft(1);
        const auto* kite = core_.find_aircraft(2);
        const bool kite_down = kite == nullptr || !kite->alive || kite->crashed;
        if (wren == nullptr || !wren->alive || wren->crashed) return out;
        CoreCommand::Control w = sortie_.wren(*wren, kite_down ? *wren : *kite, step, kite_down, released_);
        if (!kite_down && step > 1'200) {
            const std::int64_t error = zorv_core::normalize_mdeg(bearing_mdeg(wren->position, kite->position) - wren->attitude.yaw);
            w.fire_primary = step % 4 == 0 && horizontal_distance(wren->position, kite->position) < 350'000 && std::abs(error) < 9'000;
        }
        w.fire_secondary =
            kite_down && !released_ &&
            sortie_.releases_bomb(*wren, zorv_client::state::predicted_bomb_impact_point(snapshot_of(*wren), terrain_world_));
        if (w.fire_secondary) released_ = std::pair{step, wren->attitude.yaw};
        out.push_back(w);
        if (w.fire_primary) out.push_back(CoreCommand::FirePrimary{1});
        if (w.fire_primary && hits_ < kHits && step >= next_hit_ && Sortie::scores_hit(*wren, *kite)) {
            out.push_back(CoreCommand::QueueHit{1, 2, static_cast<std::uint8_t>(2 + hits_++ % 2), false});
            next_hit_ = step + kTicksBetweenHits;
        }
        if (w.fire_secondary) out.push_back(CoreCommand::ReleaseBomb{1});
        if (!kite_down) out.push_back(sortie_.kite(*kite, hits_ >= kHits && step >= next_hit_));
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
        for (const CoreEvent& e : last_events_) {
            if (e.get_if<CoreEvent::WeaponFired>()) continue;
            std::string line = "t=" + std::to_string(tick) + " event=" + names[e.value.index()];
            if (const auto* impact = e.get_if<CoreEvent::BombImpact>())
                line += " at=" + std::to_string(impact->point.x) + "," + std::to_string(impact->point.y) + "," +
                        std::to_string(impact->point.z);
            sink(line);
        }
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
    // Kite takes this many hits, on alternating wings, apart.
    static constexpr int kHits = 5;
    static constexpr std::uint32_t kTicksBetweenHits = 75;

    zorv_core::CoreState core_;
    Sortie sortie_;
    proto::WorldRuntimeSnapshot world_;
    const zorv_assets::CanonicalWorld* terrain_world_;
    int hits_ = 0;
    std::uint32_t next_hit_ = 0;
    std::optional<std::pair<std::uint32_t, std::int32_t>> released_;
    std::vector<ReplayChunk> chunks_;
    std::vector<CoreEvent> last_events_;
};

void describe_recording(ReplayManifest& m, const std::string& bundle_id, const std::string& bundle_hash,
                        const std::string& world_id) {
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
    // The bundle it was flown over, by its id and its payload hash: a
    // regenerated bundle needs the replay recorded again.
    m.world.content_bundle_id = bundle_id;
    m.world.content_bundle_hash = bundle_hash;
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
    const auto* field = session_world::find_field(world, "west_main");
    if (field == nullptr || field->spawn_slots.empty())
        return std::unexpected(std::string("the world has no airfield west_main with spawn slots"));
    auto payload_hash = zorv_assets::compute_bundle_payload_sha256_hex(bundle);
    if (!payload_hash) return std::unexpected(payload_hash.error().message());

    zorv_core::CoreState core(20'260'101);
    core.terrain = session_world::core_terrain(world);
    const auto ground = [&](std::int32_t x, std::int32_t y) { return zorv_core::Vec3{x, y, core.terrain.height_mm_at(x, y)}; };
    const auto& slot = field->spawn_slots.front();
    const zorv_core::Vec3 start = ground(field->center_mm[0] + slot.offset_mm[0], field->center_mm[1] + slot.offset_mm[1]);
    const std::int32_t cx = field->center_mm[0], cy = field->center_mm[1];
    const Sortie sortie{ground(cx, cy),
                        {ground(cx + 1'400'000, cy + 400'000), ground(cx + 4'000'000, cy + 4'000'000)},
                        ground(cx + 1'300'000, cy + 850'000),
                        ground(cx + 1'232'000, cy + 765'000),
                        50'000};
    // Wren on the runway's threshold, on its wheels; Kite crossing the field,
    // flying east at 32 m/s.
    const zorv_core::Vec3 patrol_entry{cx - 770'000, cy + 100'000, sortie.field.z + 55'000};
    const std::vector<CoreCommand> opening{
        CoreCommand::SpawnAtWithType{0, {{start.x, start.y, start.z + 1'300}, {0, 0, slot.yaw_degrees * 1'000}, {}}, 1, 1},
        CoreCommand::SpawnAtWithType{1, session_world::level_flight(patrol_entry, 0, 32'000), 2, 2},
    };

    DemoRecording recording;
    ReplayManifest& m = recording.manifest;
    Flight flight(std::move(core), sortie, session_world::runtime_world(world), world);
    for (std::uint32_t step = 0; step < kTicks; ++step) {
        const std::uint32_t tick = flight.advance(flight.commands(step, opening), m);
        if (trace) flight.trace(tick, trace);
    }

    describe_recording(m, content->bundle_id, *payload_hash, world.definition.world_id);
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
