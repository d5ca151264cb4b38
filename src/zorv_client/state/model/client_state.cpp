/*
 * Answers questions about the session as it stands: which member and aircraft are the player's,
 * which form of an aircraft to show, and what the labels, prompts and title say. The look-ups
 * chain from the local player id to the roster entry, to its aircraft id and on to the aircraft
 * record, and a break at any step gives null. The presentation look-ups prefer a presented copy
 * over the record. Pointer answers borrow from the state, so they must not be kept across changes
 * to it. The last functions write the notice, the feed and the cue queue.
 */
#include "zorv_client/state/model/client_state.hpp"

#include "zorv_client/common/text_util.hpp"
#include "zorv_client/state/basics/text_join.hpp"

namespace zorv_client::state {

using zorv_protocol::AircraftSnapshot;
using zorv_protocol::SessionMemberSnapshot;

ClientState::ClientState(std::string callsign_, std::string bundle_source_, std::filesystem::path bundle_root_,
                         StateDiagnostics diagnostics_)
    : callsign(std::move(callsign_)),
      bundle_source(std::move(bundle_source_)),
      bundle_root(std::move(bundle_root_)),
      diagnostics(std::move(diagnostics_)) {}

// ------------------------------------------------------------ local member

const SessionMemberSnapshot* ClientState::local_member() const {
    if (!local_player_id) return nullptr;
    // The id can be set while the roster has no entry under it, which also gives null.
    const auto it = members.find(*local_player_id);
    return it == members.end() ? nullptr : &it->second;
}

SessionMemberSnapshot* ClientState::local_member() {
    // The const overload does the search; the cast only gives back the write access this non-const
    // object already allows.
    return const_cast<SessionMemberSnapshot*>(std::as_const(*this).local_member());
}

const AircraftSnapshot* ClientState::aircraft_record(std::string_view aircraft_id) const {
    const auto it = aircraft.find(aircraft_id);
    return it == aircraft.end() ? nullptr : &it->second;
}

// The pointer leads into the member's binding, so clearing that binding or removing the member
// leaves it dangling.
const std::string* ClientState::my_aircraft_id() const {
    const SessionMemberSnapshot* member = local_member();
    if (member == nullptr || !member->aircraft_id) return nullptr;
    return &*member->aircraft_id;
}

// For callers that need the id after the binding may have changed.
std::optional<std::string> ClientState::my_aircraft_id_copy() const {
    const std::string* id = my_aircraft_id();
    return id ? std::optional<std::string>(*id) : std::nullopt;
}

const AircraftSnapshot* ClientState::my_aircraft() const {
    const std::string* id = my_aircraft_id();
    return id ? aircraft_record(*id) : nullptr;
}

// Stands in for the player's aircraft during a gap in its authoritative records. Without a gap
// start there is nothing to bridge, and the last allowed tick is the one exactly
// kAuthorityGapTicks after the start.
const AircraftSnapshot* ClientState::kept_local_aircraft() const {
    if (!local_authority_gap_started_tick) return nullptr;
    if (tick_age(tick, *local_authority_gap_started_tick) > kAuthorityGapTicks) return nullptr;
    return last_authoritative_local_aircraft ? &*last_authoritative_local_aircraft : nullptr;
}

const AircraftSnapshot* ClientState::local_aircraft_for_presence() const {
    // A current record wins over the kept one, even while the gap's start tick is still set.
    if (const AircraftSnapshot* record = my_aircraft()) return record;
    return kept_local_aircraft();
}

bool ClientState::has_local_aircraft_for_presence() const { return local_aircraft_for_presence() != nullptr; }

const AircraftSnapshot* ClientState::presented_my_aircraft() const {
    if (presented_ownship) return &*presented_ownship;
    return local_aircraft_for_presence();
}

// Returns either a presented copy or the very record passed in, so the caller's record must
// outlive the reference; a temporary would dangle.
const AircraftSnapshot& ClientState::presented_aircraft(const AircraftSnapshot& record) const {
    const std::string* local_id = my_aircraft_id();
    if (local_id != nullptr && *local_id == record.aircraft_id) {
        // The player's own aircraft is never taken from the remote map.
        return presented_ownship ? *presented_ownship : record;
    }
    const auto it = remote_presented_aircraft.find(record.aircraft_id);
    // An aircraft with no presented copy is shown as its record has it, so it does not vanish from
    // the views.
    return it == remote_presented_aircraft.end() ? record : it->second;
}

const AircraftSnapshot* ClientState::presented_replay_focus_aircraft() const {
    if (!replay_focus_aircraft_id) return nullptr;
    const AircraftSnapshot* record = aircraft_record(*replay_focus_aircraft_id);
    // The focus may name an aircraft that has no record, and then there is nothing to present.
    return record ? &presented_aircraft(*record) : nullptr;
}

namespace {

// Lists every aircraft but the excluded one, in id order, each in its presented form. A null
// exclusion keeps them all. The pointers borrow from the state's maps.
std::vector<const AircraftSnapshot*> presented_except(const ClientState& state, const std::string* excluded) {
    std::vector<const AircraftSnapshot*> out;
    out.reserve(state.aircraft.size());
    for (const auto& [id, record] : state.aircraft) {
        if (excluded != nullptr && id == *excluded) continue;
        out.push_back(&state.presented_aircraft(record));
    }
    return out;
}

std::string_view text_or(const std::optional<std::string>& text, std::string_view fallback) {
    return text ? std::string_view(*text) : fallback;
}

// A text of the title as far as the title can show it.
std::string_view title_part(std::string_view text) { return utf8_prefix(text, kMaxTitleFieldBytes); }

}  // namespace

std::vector<const AircraftSnapshot*> ClientState::presented_remote_aircraft_for_audio() const {
    return presented_except(*this, my_aircraft_id());
}

std::vector<const AircraftSnapshot*> ClientState::presented_replay_remote_aircraft_for_audio() const {
    // A replay leaves out the aircraft in focus instead of the player's own.
    return presented_except(*this, replay_focus_aircraft_id ? &*replay_focus_aircraft_id : nullptr);
}

std::string_view ClientState::player_state_label() const {
    if (!local_player_id) return "joining";
    // Uses the current record alone, so during an authority gap the label reads "ready" although a
    // kept aircraft may still be presented.
    const AircraftSnapshot* record = my_aircraft();
    if (record == nullptr) return "ready";
    // Crashed is tested first, so a record with both flags set reads "crashed".
    if (record->status.crashed) return "crashed";
    if (record->status.fatal) return "fatal";
    return "spawned";
}

bool ClientState::respawn_prompt_visible() const {
    // The crash tick alone is not enough: the record must still say crashed, so a stale tick
    // brings up no prompt once the aircraft is whole or gone.
    const AircraftSnapshot* record = my_aircraft();
    return record != nullptr && record->status.crashed && local_crash_tick &&
           tick_age(tick, *local_crash_tick) >= kRespawnPromptTicks;
}

bool ClientState::ignition_prompt_visible() const {
    if (!ignition_prompt_aircraft_id) return false;
    const std::string* local_id = my_aircraft_id();
    // A prompt meant for another aircraft is hidden, but a player with no binding yet does not
    // hide it.
    if (local_id != nullptr && *local_id != *ignition_prompt_aircraft_id) return false;
    const AircraftSnapshot* record = aircraft_record(*ignition_prompt_aircraft_id);
    return record != nullptr && ready_for_ignition(*record);
}

PressureStats ClientState::pressure_stats() const {
    const auto count = [](std::size_t n) { return static_cast<std::uint32_t>(n); };
    PressureStats stats;
    stats.aircraft = count(aircraft.size());
    // The two counts are independent: an aircraft that is crashed and smoking adds one to each.
    for (const auto& [id, record] : aircraft) {
        if (record.status.smoke_present) ++stats.smoke_aircraft;
        if (record.status.crashed) ++stats.crashed_aircraft;
    }
    stats.smoke_puffs = count(smoke_puffs.size());
    stats.crash_plumes = count(crash_plumes.size());
    stats.projectiles = count(local_projectiles.size());
    stats.bomb_decals = count(bomb_impact_decals.size());
    return stats;
}

std::string ClientState::status_title() const {
    const std::string* local_id = my_aircraft_id();
    // The player's own aircraft comes first, then the replay focus, then the word "ready".
    const std::string_view aircraft_word =
        local_id ? std::string_view(*local_id) : text_or(replay_focus_aircraft_id, "ready");
    // Each text cut to what the window shows of the whole title: the start
    // of the title is the same as with the texts whole, and building it
    // costs the same whatever the server sent.
    return cat("zorv_client | callsign=", title_part(callsign),
               " player=", title_part(text_or(local_player_id, "pending")), " aircraft=", title_part(aircraft_word),
               " state=", player_state_label(), " session=", title_part(text_or(session_id, "pending")),
               " tick=", tick, " resets=", session_reset_count,
               " world=", title_part(text_or(world.world_id, "flat_default")),
               " terrain=", world.terrain_enabled ? "true" : "false", " | ", title_part(notice),
               " | bundle=", title_part(bundle_source), ":", title_part(bundle_root.string()));
}

void ClientState::set_notice(std::string_view text) {
    // The cut text becomes a new string before it is assigned, so the argument may even be a view
    // of the current notice.
    notice = std::string(utf8_prefix(text, kMaxShownTextBytes));
    notice_tick = tick;
}

// ------------------------------------------------------------ shared helpers

void ClientState::clear_damage_feedback() {
    // The three are cleared together, so no feedback tick outlives the readouts.
    incoming_damage_feedback.reset();
    outgoing_damage_feedback.reset();
    damage_feedback_tick.reset();
}

void ClientState::push_numbered_feed_line(std::string_view prefix, std::uint8_t kind, std::uint8_t channel,
                                          std::string text) {
    // The key is built from the prefix and the current tick, so the line belongs to the tick at
    // which it is pushed.
    push_message_feed_entry(feed.unique_key(prefix, tick), kind, channel, std::move(text));
}

// A cue that arrives while quiet_ is set is dropped, not held back for later.
void ClientState::queue_cue(CombatFeedbackCueKind kind, std::uint32_t value) {
    // Past the bound the frame's later cues are dropped, as the audio
    // command ring would drop them.
    if (quiet_ || combat_feedback_cues.size() >= kMaxCombatCuesPerFrame) return;
    combat_feedback_cues.push_back({kind, value});
}

}  // namespace zorv_client::state
