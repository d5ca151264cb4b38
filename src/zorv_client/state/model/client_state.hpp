// The client's whole model of the session: one plain value that the frame
// loop creates once, owns for the whole run and changes only on the main
// thread. The network drain and the replay player apply server frames to it;
// the per-frame prediction, presentation and effects keep their own fields in
// it; the HUD, the map, the 3D view, the audio and the replay read its fields
// and call its queries, and keep no reference to it after the frame.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/assets/render_assets.hpp"
#include "zorv_client/state/basics/diagnostics.hpp"
#include "zorv_client/state/basics/id_maps.hpp"
#include "zorv_client/state/basics/slices.hpp"
#include "zorv_client/state/basics/session_time.hpp"
#include "zorv_client/state/bounds/state_limits.hpp"
#include "zorv_client/state/model/message_feed.hpp"
#include "zorv_client/state/model/static_identity.hpp"
#include "zorv_client/state/presentation/correction.hpp"
#include "zorv_client/state/presentation/local_visual_smoother.hpp"
#include "zorv_client/state/presentation/ownship_smoothing.hpp"
#include "zorv_client/state/presentation/ownship_status.hpp"
#include "zorv_client/state/presentation/prediction.hpp"
#include "zorv_client/state/presentation/presentation_model.hpp"
#include "zorv_client/state/presentation/presentation_report.hpp"
#include "zorv_client/state/presentation/presentation_settings.hpp"
#include "zorv_client/state/presentation/remote_presentation.hpp"
#include "zorv_client/state/weapons/combat_feedback.hpp"
#include "zorv_client/state/weapons/hit_candidates.hpp"
#include "zorv_client/state/weapons/projectiles.hpp"
#include "zorv_client/state/weapons/remote_fire.hpp"
#include "zorv_client/state/weapons/smoke_effects.hpp"
#include "zorv_client/state/weapons/weapons.hpp"
#include "zorv_protocol/leaderboard.hpp"
#include "zorv_protocol/members.hpp"
#include "zorv_protocol/reliable_downlink.hpp"
#include "zorv_protocol/update_frames.hpp"
#include "zorv_protocol/world_runtime.hpp"

namespace zorv_client::state {

using presentation::PresentationUpdateReport;
struct TickWorking;
class FrameLookups;
class UpdateApplication;
struct UpdateSteps;
struct MovementApplication;

// Sizes the client health probe logs, under these names and in this order.
struct PressureStats {
    std::uint32_t aircraft = 0;
    std::uint32_t smoke_aircraft = 0;
    std::uint32_t crashed_aircraft = 0;
    std::uint32_t smoke_puffs = 0;
    std::uint32_t crash_plumes = 0;
    std::uint32_t projectiles = 0;
    std::uint32_t bomb_decals = 0;
    friend bool operator==(const PressureStats&, const PressureStats&) = default;
};

// The once-per-update flags and the contact keys of one applied update.
struct TickCueFlags {
    bool own_damage_cue_queued = false;
    bool hit_cue_queued = false;
};

// The walks over the aircraft of the remote fire and of the smoke, a slice
// at a time (basics/slices.hpp), with what they gather for their ends: the
// fire's growths, dispatched once every aircraft is seen; the smoke's
// puffs, spawned then, after the puffs and plumes are aged first.
struct RemoteFireWalk {
    IdWalk aircraft;
    std::vector<RemoteFireGrowth> growths;
};
struct SmokeWalk {
    bool aged = false;
    IdWalk aircraft;
    std::vector<SmokeEmission> emissions;
};
// A walk over the listed aircraft only (ids of `aircraft`): where it stands.
struct ListedWalk {
    std::size_t at = 0;
};

class ClientState {
public:
    ClientState(std::string callsign, std::string bundle_source, std::filesystem::path bundle_root,
                StateDiagnostics diagnostics = {});

    // ------------------------------------------------------------------
    // Session identity, roster and world.
    std::string callsign;
    std::string bundle_source;
    std::filesystem::path bundle_root;
    std::optional<std::string> session_id;
    std::optional<std::string> local_player_id;
    std::optional<std::string> server_display_name;
    // At most kMaxWorldSides sides and kMaxWorldFields airfields (see
    // bound_world, session_bounds.hpp).
    zorv_protocol::WorldRuntimeSnapshot world;
    // At most kMaxSessionMembers each (see keep_member).
    IdMap<zorv_protocol::SessionMemberSnapshot> members;
    IdMap<zorv_protocol::SessionMemberStatsSnapshot> member_stats;
    std::vector<zorv_protocol::LeaderboardRow> leaderboard;
    std::uint32_t tick = 0;
    std::uint32_t session_reset_count = 0;
    std::optional<std::string> replay_focus_aircraft_id;
    std::optional<std::uint32_t> spawn_retry_tick;

    // Aircraft: at most kMaxSessionAircraft.
    AircraftMap aircraft;
    IdMap<std::uint32_t> aircraft_update_ticks;
    // Whether the per-aircraft effect memories (trails, ground-contact sound,
    // remote fire counts, smoke emitters) have seen every record of
    // `aircraft` as it now is, walked with `own_id` as the player's
    // aircraft: a movement update then only looks at the aircraft it
    // carries. Anything that changes records in another way clears it.
    struct EffectsSync {
        bool current = false;
        std::optional<std::string> own_id;
    };
    EffectsSync effects_sync;
    std::optional<zorv_protocol::AircraftSnapshot> last_authoritative_local_aircraft;
    std::optional<std::uint32_t> local_authority_gap_started_tick;
    std::optional<std::uint32_t> local_crash_tick;

    // Notice and message feed: the notice at most kMaxShownTextBytes long.
    std::string notice = "connecting";
    std::uint32_t notice_tick = 0;
    MessageFeed feed;

    // Combat feedback, ground-contact audio, ignition prompt, cockpit power.
    // At most kMaxCombatCuesPerFrame cues, played and cleared every frame.
    std::vector<CombatFeedbackCue> combat_feedback_cues;
    std::optional<std::uint32_t> damage_feedback_tick;
    std::optional<DamageFeedback> incoming_damage_feedback;
    std::optional<DamageFeedback> outgoing_damage_feedback;
    std::uint32_t damage_flash_ticks = 0;
    IdMap<GroundContactAudioState> ground_contact_audio;
    IdSet structural_contact_keys;
    std::optional<std::string> ignition_prompt_aircraft_id;
    std::optional<std::string> cockpit_power_aircraft_id;
    std::optional<std::uint32_t> cockpit_power_on_tick;
    std::optional<std::uint32_t> cockpit_power_off_tick;

    // Local prediction and ownship presentation.
    std::deque<PendingLocalInput> pending_local_inputs;
    std::optional<std::uint32_t> last_sent_input_seq;
    std::optional<std::uint32_t> last_acked_input_seq;
    std::optional<std::uint32_t> last_ack_tick;
    std::uint32_t inputs_trimmed_by_last_ack = 0;
    std::uint32_t pending_inputs_dropped = 0;
    std::optional<zorv_protocol::AircraftSnapshot> presented_ownship;
    std::optional<zorv_protocol::AircraftSnapshot> last_correction_target;
    Duration last_correction_target_at{0};
    std::optional<std::uint32_t> last_correction_ack;
    std::optional<CorrectionBlend> correction_blend;
    LocalCorrectionStats correction_stats;
    LocalOwnshipSubTickSmoother ownship_subtick_smoother;
    presentation::LocalAircraftVisualSmoother local_visual_smoother;
    LocalOwnshipPresentationStatus ownship_status;

    // Remote presentation.
    presentation::PresentationModel presentation;
    std::optional<RemoteAircraftPresentationConfig> remote_presentation_config;
    AircraftMap remote_presented_aircraft;
    IdMap<std::vector<zorv_protocol::FixedVec3>> presented_trails;
    // At most kMaxPendingRemoteEvents (see queue_remote_event).
    std::deque<PendingRemotePresentationEvent> pending_remote_presentation_events;

    // Weapons, projectiles and effects.
    std::vector<LocalProjectile> local_projectiles;
    std::vector<BombImpactDecal> bomb_impact_decals;
    Duration local_projectile_step_accumulator{0};
    std::vector<UnconfirmedBombImpact> unconfirmed_bomb_impacts;
    Duration primary_fire_accumulator{83'333'333};
    bool primary_trigger_was_held = false;
    std::uint32_t next_client_shot_id = 1;
    std::optional<std::uint32_t> last_secondary_release_tick;
    std::optional<PrimaryAmmoPrediction> primary_ammo_prediction;
    IdMap<RemoteFireCounts> remote_fire_counts;
    // At most kMaxPendingRemoteSpawns (see queue_remote_spawn).
    std::deque<PendingRemoteProjectileSpawn> pending_remote_projectile_spawns;
    // Oldest first, at most kSmokePuffCapacity: a new puff past it takes the
    // place of the oldest at once.
    std::deque<SmokePuff> smoke_puffs;
    IdMap<std::uint32_t> smoke_emitters;
    // Oldest first, at most kMaxCrashPlumes.
    std::deque<CrashPlume> crash_plumes;
    IdMap<std::vector<zorv_protocol::FixedVec3>> aircraft_trails;

    // Where trace lines go and where trace switches are read.
    StateDiagnostics diagnostics;

    // ------------------------------------------------------------------
    // Queries.

    // `notice` := text, stamped with `tick`.
    void set_notice(std::string_view text);
    // The local member's aircraft id.
    const std::string* my_aircraft_id() const;
    // The authoritative record of the local aircraft, no fallback.
    const zorv_protocol::AircraftSnapshot* my_aircraft() const;
    // The authoritative record, else the copy kept for up to 30 ticks after
    // it dropped out of `aircraft`.
    const zorv_protocol::AircraftSnapshot* local_aircraft_for_presence() const;
    bool has_local_aircraft_for_presence() const;
    const zorv_protocol::AircraftSnapshot* presented_my_aircraft() const;
    // The record to draw for an authoritative record.
    const zorv_protocol::AircraftSnapshot& presented_aircraft(const zorv_protocol::AircraftSnapshot& record) const;
    const zorv_protocol::AircraftSnapshot* presented_replay_focus_aircraft() const;
    std::vector<const zorv_protocol::AircraftSnapshot*> presented_remote_aircraft_for_audio() const;
    std::vector<const zorv_protocol::AircraftSnapshot*> presented_replay_remote_aircraft_for_audio() const;
    // "joining", "ready", "crashed", "fatal" or "spawned".
    std::string_view player_state_label() const;
    bool respawn_prompt_visible() const;
    bool ignition_prompt_visible() const;
    PressureStats pressure_stats() const;
    // The window title line.
    std::string status_title() const;

    // ------------------------------------------------------------------
    // Reliable frames and the message feed.
    void apply_reliable_frame(zorv_protocol::ServerReliableMessage message);
    // Whether applying `message` changes only what the player reads (the
    // notice, the message feed, the combat cues, the leaderboard), nothing an
    // update frame's application reads or writes besides: such a message may
    // be applied between the slices of an update under way, as anything else
    // the frame loop does between passes. Chat, notices, acknowledgements and
    // rejections that name no spawn; not what sets the spawn, the player's
    // identity, the session or the fields.
    static bool speaks_only_to_the_player(const zorv_protocol::ServerReliableMessage& message);
    void push_message_feed_entry(std::string key, std::uint8_t kind, std::uint8_t channel, std::string text);
    void push_server_feed_message(zorv_protocol::FeedMessage message);
    void push_local_warning(std::string_view text);
    // channel: 0 global, 1 team.
    void push_local_chat_submission(std::uint8_t channel, std::string_view text);
    static void refresh_field_spawn_availability_from_rejection(
        zorv_protocol::WorldFieldList& fields, const zorv_protocol::SpawnRejection& rejection);

    // ------------------------------------------------------------------
    // Update frames, each applied whole (UpdateApplication applies one a
    // slice at a time).
    PresentationUpdateReport apply_update_frame_with_terrain(zorv_protocol::UpdateDownlinkFrame frame);
    PresentationUpdateReport apply_snapshot(zorv_protocol::SessionSnapshot snapshot);
    PresentationUpdateReport apply_movement_update(zorv_protocol::SessionMovementUpdate update, bool live_effects);
    PresentationUpdateReport apply_tick(zorv_protocol::SessionReplicatedUpdate update, bool live_effects);
    void refresh_local_aircraft_authority_gap(const zorv_protocol::AircraftSnapshot* previous, bool explicitly_removed);
    // The pilot, type and profile the roster gives each aircraft of `map`
    // (the state's own, or one a frame installs), a unit of `budget` an
    // aircraft, from where `walk` stands; whether every aircraft is done.
    // `identities` are the roster's (FrameLookups::static_identities).
    bool walk_reconciling_static_identity(AircraftMap& map, const IdMap<StaticIdentity>& identities, IdWalk& walk,
                                          SliceBudget& budget);
    // The number of presentation histories cleared.
    std::uint32_t clear_session_aircraft_state_for_reset();

    // ------------------------------------------------------------------
    // Combat feedback.
    void apply_damage_applied_feedback(const zorv_protocol::DamageAppliedEvent& event,
                                       const std::optional<std::string>& local_aircraft_id, TickCueFlags& flags,
                                       std::string_view phase);
    void process_local_ground_contact_audio();
    // The same a slice at a time: a unit of `budget` an aircraft; whether
    // every aircraft is done.
    bool walk_ground_contact_audio(IdWalk& walk, SliceBudget& budget);
    // The same for the listed aircraft only (ids in `aircraft`).
    void process_local_ground_contact_audio(std::span<const std::string_view> ids);
    bool walk_ground_contact_audio(std::span<const std::string_view> ids, ListedWalk& walk, SliceBudget& budget);
    std::optional<std::uint32_t> audio_distance_from_local_aircraft_to_aircraft(std::string_view aircraft_id) const;

    // ------------------------------------------------------------------
    // Ignition prompt and cockpit power.
    void arm_ignition_prompt_for_aircraft(std::string_view aircraft_id);
    void sync_ignition_prompt_aircraft();
    void refresh_cockpit_power_state();

    // ------------------------------------------------------------------
    // Local prediction.
    void record_local_control_sent(std::uint32_t sequence, std::string aircraft_id,
                                   const zorv_protocol::FlightControlInput& control);
    void record_local_input_ack(std::string_view aircraft_id, std::optional<std::uint32_t> sequence);
    void retain_pending_local_inputs_for_current_aircraft();
    void update_local_predicted_aircraft_for_render();
    void reset_local_prediction();
    void update_free_running_ownship_presentation_tail(Duration lead, const zorv_protocol::FlightControlInput& controls,
                                                       Duration max_lead);
    void update_local_predicted_aircraft_for_render_with_correction(Duration now,
                                                                    const LocalPredictionCorrectionConfig& config);

    // ------------------------------------------------------------------
    // Ownship presentation status and the local visual smoother.
    void refresh_local_ownship_presentation_status(LocalOwnshipPresentationSource source, bool free_running,
                                                   Duration tail_lead, std::uint32_t tail_steps, bool tail_capped);
    void update_local_visual_aircraft_for_render(Duration now, Duration max_extrapolation);
    void clear_local_visual_aircraft_for_render();

    // ------------------------------------------------------------------
    // Remote presentation.
    std::optional<presentation::RemotePresentationTraceReport> update_remote_visual_aircraft_for_render(
        Duration frame_time, const RemoteAircraftPresentationConfig& settings);
    void clear_remote_visual_aircraft_for_render();
    void set_remote_aircraft_presentation_config(std::optional<RemoteAircraftPresentationConfig> config);
    void set_presentation_trace_target(presentation::PresentationTraceTarget target);
    std::optional<zorv_protocol::FixedVec3> aircraft_position_for_presentation_event(std::string_view aircraft_id,
                                                                                     std::uint32_t tick) const;

    // ------------------------------------------------------------------
    // Primary fire, ammunition prediction and shot reports.
    PrimaryFireOutcome advance_primary_fire_for_frame(Duration frame_time, bool fire_primary);
    std::optional<zorv_protocol::ShotReport> try_emit_secondary_shot_report();
    void spawn_local_projectile(const zorv_protocol::ShotReport& report, zorv_protocol::CombatWeaponKind weapon);
    void refresh_newborn_local_projectile_visual_origins();
    void sync_primary_ammo_prediction();
    std::optional<std::uint16_t> effective_primary_ammo_remaining() const;

    // ------------------------------------------------------------------
    // Local projectiles and bombs.
    // The frame's steps (at most six) share one hit-test budget.
    void advance_local_projectiles_for_frame(Duration frame_time, const assets::ClientRenderAssets& assets);
    // The ticks' steps, each with a hit-test budget of its own; returns
    // their work: each projectile stepped, scorch mark aged, aircraft listed
    // as a target, cell looked up and aircraft a tracer looked at counts
    // one, an exact hit test kExactHitTestWork.
    std::size_t advance_local_projectiles_for_replay_ticks(std::uint32_t ticks, const assets::ClientRenderAssets& assets);
    // The same, asking `admit` before each step, with the work done so far,
    // whether it may be taken: the steps stop at the first it refuses.
    // Steps past the last projectile's removal only age the scorch marks
    // and the waiting bomb impacts, which are aged for all of them at once.
    struct ReplaySteps {
        std::uint32_t steps = 0;  // the ticks stepped, all of them unless refused
        std::size_t work = 0;
    };
    ReplaySteps advance_local_projectiles_for_replay_ticks(std::uint32_t ticks, const assets::ClientRenderAssets& assets,
                                                           const std::function<bool(std::size_t work)>& admit);
    void spawn_bomb_impact_decal(const zorv_protocol::FixedVec3& point);

    // ------------------------------------------------------------------
    // Remote fire and projectile resolution.
    void process_remote_fire_deltas();
    // The same a slice at a time; whether every aircraft is done (and the
    // orders dispatched).
    bool walk_remote_fire(RemoteFireWalk& walk, SliceBudget& budget);
    // The same for the listed aircraft only (ids in `aircraft`, in id order).
    void process_remote_fire_deltas(std::span<const std::string_view> ids);
    bool walk_remote_fire(std::span<const std::string_view> ids, ListedWalk& walk, std::vector<RemoteFireGrowth>& growths,
                          SliceBudget& budget);
    void rebaseline_remote_fire_counts();
    bool walk_rebaselining_remote_fire(IdWalk& walk, SliceBudget& budget);
    void spawn_remote_projectile_orders(std::vector<RemoteProjectileSpawnOrder> orders);
    void reconcile_projectile_resolution(const zorv_protocol::ProjectileResolvedSignal& signal);

    // ------------------------------------------------------------------
    // Smoke, trails and crash plumes.
    void spawn_smoke_puff(const zorv_protocol::FixedVec3& position, SmokePuffKind kind,
                          std::int32_t height_above_ground_mm);
    void step_smoke_effects();
    // The same a slice at a time; whether every aircraft is done (and the
    // puffs spawned).
    bool walk_smoke(SmokeWalk& walk, SliceBudget& budget);
    // The same when only the listed aircraft (ids in `aircraft`) changed
    // since the last step.
    void step_smoke_effects(std::span<const std::string_view> changed_ids);
    bool walk_smoke(std::span<const std::string_view> changed_ids, SmokeWalk& walk, ListedWalk& listed,
                    SliceBudget& budget);
    void spawn_crash_plume_at(std::string_view aircraft_id, const zorv_protocol::FixedVec3& position);
    void refresh_trails_from_aircraft();
    // The same a slice at a time; whether every aircraft is done.
    bool walk_trails(IdWalk& walk, SliceBudget& budget);
    // The same for the listed aircraft only (ids in `aircraft`).
    void refresh_trails_from_aircraft(std::span<const std::string_view> ids);
    bool walk_trails(std::span<const std::string_view> ids, ListedWalk& walk, SliceBudget& budget);
    const std::vector<zorv_protocol::FixedVec3>* trail_for_aircraft(std::string_view aircraft_id) const;
    void rebaseline_replay_transient_effects();

private:
    friend class UpdateApplication;
    friend struct UpdateSteps;

    // One entry of a movement update merged over its record (or passed
    // over as stale or not kept).
    void movement_entry(const zorv_protocol::AircraftMovementSnapshot& entry, std::uint32_t update_tick,
                        MovementApplication& application, FrameLookups& lookups);
    // One authoritative event of a tick or movement update, with the
    // player's aircraft as it stood when the events began, the update's cue
    // flags and look-ups, the phase its damage feedback is traced under and
    // whether a reset pushes a feed line.
    struct UpdateEventContext {
        const std::optional<std::string>& local_aircraft_id;
        PresentationUpdateReport& report;
        TickCueFlags& flags;
        FrameLookups& lookups;
        std::string_view damage_phase;
        bool reset_feed_line;
    };
    void apply_update_event(const zorv_protocol::AuthoritativeEvent& event, const UpdateEventContext& context);
    // The steps that end a tick or movement update: what the look-ups put
    // off, the local crash tick, the ignition prompt, and an explicit
    // removal of the player's aircraft.
    void end_update(FrameLookups& lookups, bool explicitly_removed);

    const zorv_protocol::SessionMemberSnapshot* local_member() const;
    zorv_protocol::SessionMemberSnapshot* local_member();
    const zorv_protocol::AircraftSnapshot* aircraft_record(std::string_view aircraft_id) const;
    // The kept copy of the local aircraft while its gap is at most 30 ticks old.
    const zorv_protocol::AircraftSnapshot* kept_local_aircraft() const;
    std::optional<std::string> my_aircraft_id_copy() const;
    void clear_damage_feedback();
    // Pushes a line whose key is "<prefix>:<tick>:<serial>", unique even
    // for several lines of one tick.
    void push_numbered_feed_line(std::string_view prefix, std::uint8_t kind, std::uint8_t channel, std::string text);
    void queue_cue(CombatFeedbackCueKind kind, std::uint32_t value = 0);
    void apply_reject(const zorv_protocol::ServerReject& reject);
    void apply_chat(const zorv_protocol::ServerChatMessage& chat);

    // Local prediction: `last_acked_input_seq` raised to `sequence` (stamping
    // `last_ack_tick`); the queue trimmed by a record's applied input; the
    // correction state emptied.
    void raise_last_acked_input_seq(std::uint32_t sequence);
    void trim_pending_local_inputs_by_record(const zorv_protocol::AircraftSnapshot& record);
    void clear_local_correction_state();

    // The aircraft the tracers of the coming steps may strike, listed and
    // indexed once for them: the aircraft do not change between the steps
    // of one advance. Empty while no tracer is in flight.
    void list_projectile_targets();
    // One fixed step of every local projectile and scorch mark over the
    // listed targets; its work as above. The tracers' hit tests draw on
    // `hit_budget`: once it is spent, the rest of the step's tracers fly on
    // untested.
    std::size_t step_local_projectiles(const ProjectileGround& ground, std::size_t& hit_budget);
    // `steps` steps of the scorch marks and waiting bomb impacts alone, as
    // steps without projectiles make them.
    void age_bomb_marks(std::uint32_t steps);

    // Steps shared by the update applications.
    std::optional<zorv_protocol::AircraftSnapshot> previous_local_aircraft() const;
    void refresh_local_crash_tick();
    void clear_damage_feedback_when_damage_ends(const std::optional<zorv_protocol::AircraftSnapshot>& previous);
    void seed_ground_contact_audio();
    bool walk_seeding_ground_contact_audio(IdWalk& walk, SliceBudget& budget);
    void ground_contact_step(std::string_view id, const zorv_protocol::AircraftSnapshot& record,
                             GroundContactAudioState& memory, const std::string* local_id);
    // One aircraft's fire counts against its baseline: the spawn orders of
    // its new shots.
    void collect_remote_fire(std::string_view id, const zorv_protocol::AircraftSnapshot& record,
                             std::vector<RemoteFireGrowth>& growths);
    // Spawns the orders now, or defers them to the remote presentation.
    void dispatch_remote_fire_orders(const std::vector<RemoteFireGrowth>& growths);
    // Queue an entry for the remote presentation; past the queue's bound
    // the oldest event goes, and a new spawn is not queued.
    void queue_remote_event(PendingRemotePresentationEvent event);
    void queue_remote_spawn(PendingRemoteProjectileSpawn spawn);
    // One smoking aircraft's emitter: counts the update and puffs when due.
    void smoke_emitter_step(std::string_view id, const zorv_protocol::AircraftSnapshot& record, std::uint32_t& since,
                            const std::string* own_id, std::vector<SmokeEmission>& emissions);
    void age_smoke_and_plumes();
    void push_trail_point(std::string_view id, const zorv_protocol::FixedVec3& position);
    void push_trail_point(std::vector<zorv_protocol::FixedVec3>& trail, const zorv_protocol::FixedVec3& position);
    // Takes the aircraft out of the state with its pilots' bindings, its
    // effect memories and its queued remote spawns and events (which go when
    // the application's look-ups finish). Whether the presentation model
    // held a history for it.
    bool remove_aircraft_for_lifecycle(std::string_view aircraft_id, FrameLookups& lookups);
    void apply_despawn(std::string_view aircraft_id, const std::optional<std::string>& local_aircraft_id,
                       PresentationUpdateReport& report, FrameLookups& lookups);
    void apply_session_reset_event(const zorv_protocol::SessionResetEvent& reset, PresentationUpdateReport& report,
                                   bool feed_line, FrameLookups& lookups);
    void apply_identity_signal(const zorv_protocol::IdentitySignal& signal, bool server_feed,
                               FrameLookups& lookups);
    void apply_lifecycle_signal(const zorv_protocol::LifecycleSignal& signal, TickWorking& working,
                                FrameLookups& lookups, PresentationUpdateReport& report);
    void apply_combat_signal(const zorv_protocol::CombatSignal& signal, TickWorking& working, FrameLookups& lookups);
    void extend_damage_feedback_for_kill();

    // Remote presentation: one due event fired; a remote projectile moved to
    // its impact, created there, or removed.
    void fire_remote_presentation_event(const PendingRemotePresentationEvent& event, FrameLookups& lookups);
    void resolve_remote_projectile(const zorv_protocol::ProjectileResolvedSignal& signal, FrameLookups& lookups);
    // The same as the public form within one application: removed
    // projectiles go when its look-ups finish.
    void reconcile_projectile_resolution(const zorv_protocol::ProjectileResolvedSignal& signal,
                                         FrameLookups& lookups);
    // The server's verdict on a bomb (one without a shot id), on either path:
    // a bomb that already landed in the client's own simulation is moved to
    // the reported point without exploding again; else the owner's first
    // bomb in flight is moved there, or one is made there, and it explodes.
    // A verdict without an impact answers the owner's oldest waiting bomb.
    void apply_bomb_verdict(const zorv_protocol::ProjectileResolvedSignal& signal, FrameLookups& lookups);
    // The distance from the local aircraft's record to the point, rounded,
    // or 0 without a local aircraft.
    std::uint32_t distance_from_local_aircraft(const zorv_protocol::FixedVec3& point) const;

    // While an update is applied quietly (a replay seek) no cue is queued and
    // no feed line pushed.
    bool quiet_ = false;
    // The storage a projectile step lists its targets in, kept between steps.
    struct ProjectileStepStorage {
        std::vector<HitCandidate> candidates;
        HitCandidateIndex index;
    };
    ProjectileStepStorage projectile_step_storage_;
};

// The fixed texts of the session model.
inline constexpr std::string_view kUpdateRequiredText = "UPDATE REQUIRED: restart to open the upgrade page";
inline constexpr std::string_view kArenaFullText = "Arena full - human capacity reached; retry when a pilot leaves.";
inline constexpr std::string_view kMakingRoomText = "Making room... bots are leaving; spawn will retry automatically.";
inline constexpr std::uint32_t kSpawnRetryTicks = 30;
inline constexpr std::uint32_t kAuthorityGapTicks = 30;
inline constexpr std::uint32_t kRespawnPromptTicks = 240;

// Whether an event removes the player's own aircraft: its despawn or crash,
// the local player's fatality, or any session reset; a lifecycle signal as
// the event of its kind; a roster signal when the local player leaves. An
// update removes it when one of its events or signals does.
bool removes_local_aircraft(const std::optional<std::string>& local_aircraft_id,
                            const std::optional<std::string>& local_player_id,
                            const zorv_protocol::AuthoritativeEvent& event);
bool removes_local_aircraft(const std::optional<std::string>& local_aircraft_id,
                            const std::optional<std::string>& local_player_id,
                            const zorv_protocol::LifecycleSignal& signal);
bool removes_local_aircraft(const std::optional<std::string>& local_player_id,
                            const zorv_protocol::IdentitySignal& signal);
// Spawned, neither fatal nor crashed, ignition off and fuel left.
bool ready_for_ignition(const zorv_protocol::AircraftSnapshot& record);

}  // namespace zorv_client::state
