// The limits of state_limits.hpp applied to the server's records as the
// session model takes them in: which members, scores, aircraft, leaderboard
// rows, parts of a world and structural contacts it keeps, and how much of
// their names (the rule of a queued remote event stands beside its type, in
// remote_presentation.hpp). Each rule is decided by the records in the
// order the server sent them, the same on every client. Two rules for texts:
// an id, which the state compares, is kept whole or not at all (a record or
// event naming a longer id is not kept); a text the client only shows (a
// name, the session id) is cut, between UTF-8 sequences, holding no more
// heap than what it keeps (cut_utf8, common/text_util.hpp).
#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/state/basics/id_maps.hpp"
#include "zorv_client/state/bounds/state_limits.hpp"
#include "zorv_protocol/aircraft.hpp"
#include "zorv_protocol/leaderboard.hpp"
#include "zorv_protocol/members.hpp"
#include "zorv_protocol/world_runtime.hpp"

namespace zorv_client::state {

// Whether the id is at most kMaxIdBytes long.
inline bool id_fits(std::string_view id) { return id.size() <= kMaxIdBytes; }
// Whether the id is none or fits.
inline bool optional_id_fits(const std::optional<std::string>& id) { return !id || id_fits(*id); }
// The id when it fits, else none: an id the state cannot hold names nothing
// it holds.
std::optional<std::string> kept_id(std::optional<std::string> id);
bool ids_fit(const zorv_protocol::SessionMemberSnapshot& member);
bool ids_fit(const zorv_protocol::AircraftSnapshot& record);

// Keeps the first `most` items that `fit`, in their order, in a list with
// room for at most `most`: a list read from a frame may have room for as
// many as the frame held, which erasing leaves it.
template <class Item, class Fits>
void keep_first(std::vector<Item>& items, std::size_t most, Fits fits) {
    std::erase_if(items, [&](const Item& item) { return !fits(item); });
    if (items.size() > most) items.erase(items.begin() + static_cast<std::ptrdiff_t>(most), items.end());
    if (items.capacity() > most)
        items = std::vector<Item>(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
}

// Whether a roster (members or scores, by player id) takes in a record of
// `player_id`: one it holds is always replaced; a new one joins while the
// roster has room below kMaxSessionMembers, one place being kept for the
// player's own record (`local_player_id`) until it joins.
template <class Value>
bool roster_takes(const IdMap<Value>& roster, std::string_view player_id,
                  const std::optional<std::string>& local_player_id) {
    if (roster.contains(player_id)) return true;
    const bool own = local_player_id && *local_player_id == player_id;
    const bool own_held = !own && local_player_id && roster.contains(*local_player_id);
    return roster.size() + (own || own_held ? 0 : 1) < kMaxSessionMembers;
}

// Puts the member into the roster, its callsign cut to kMaxNameBytes, when
// its ids fit and the roster takes it; whether it did.
bool keep_member(IdMap<zorv_protocol::SessionMemberSnapshot>& roster, zorv_protocol::SessionMemberSnapshot&& member,
                 const std::optional<std::string>& local_player_id);
// The same for a member the frame keeps: only the part of its callsign the
// roster keeps is copied.
bool keep_member(IdMap<zorv_protocol::SessionMemberSnapshot>& roster, const zorv_protocol::SessionMemberSnapshot& member,
                 const std::optional<std::string>& local_player_id);
// The same for a score.
bool keep_member_stats(IdMap<zorv_protocol::SessionMemberStatsSnapshot>& roster,
                       zorv_protocol::SessionMemberStatsSnapshot stats,
                       const std::optional<std::string>& local_player_id);

// Replaces the aircraft with the records whose ids fit, at most
// kMaxSessionAircraft of them, a record at a time: the first step empties
// the map and puts the player's own aircraft's last record in wherever it
// stands (moved out of `records`; the next steps pass it over); then each
// record in order, the own aircraft's passed over. A later record of an id
// replaces an earlier one, as the server's list means.
class AircraftInstall {
public:
    AircraftInstall(AircraftMap& aircraft, std::vector<zorv_protocol::AircraftSnapshot>& records,
                    std::optional<std::string> own_aircraft_id);
    // The record at `index` of the same records, into the same map.
    void put(AircraftMap& aircraft, std::vector<zorv_protocol::AircraftSnapshot>& records, std::size_t index) const;

private:
    std::optional<std::string> own_aircraft_id_;
    std::size_t own_record_ = 0;  // the records' size when none
};

// The world as kept: the first kMaxWorldSides sides and kMaxWorldFields
// airfields whose ids fit, of each airfield the first kMaxFieldSpawnSlots
// spawn and kMaxFieldServiceSlots service slots whose ids fit, the display
// names cut to kMaxNameBytes, the world id and the default airfield's id
// none when they do not fit (no bundle's world and no kept airfield has
// such an id). Each list holds no more room than its bound.
void bound_world(zorv_protocol::WorldRuntimeSnapshot& world);

// The most of a server's text a notice or feed line shows (its first
// kMaxShownTextBytes), and of a text a feed key keeps (kMaxFeedKeyBytes),
// between UTF-8 sequences: a line or key built of such parts is never
// copied longer than it is kept (a text as long as a frame would be copied
// whole a few times over).
std::string_view shown_part(std::string_view text);
std::string_view key_part(std::string_view text);

// The session id as kept in `kept`: cut to kMaxIdBytes. The client only
// shows it (window title, status rail) and compares it with nothing.
void keep_session_id(std::optional<std::string>& kept, std::string session_id);

// Replaces the kept leaderboard with the first kMaxLeaderboardRows rows, in
// the order sent, their callsigns cut to kMaxNameBytes.
void keep_leaderboard(std::vector<zorv_protocol::LeaderboardRow>& kept,
                      std::vector<zorv_protocol::LeaderboardRow> rows);

// Whether a structural contact under `key` is new: met neither earlier in
// this tick (`this_tick`) nor in the last one (`last_tick`). The key is
// remembered in `this_tick` for the next tick. A key longer than
// kMaxContactKeyBytes (one built from ids the state does not keep) is never
// new and not remembered, nor is a key met once `this_tick` holds
// kMaxStructuralContactKeys others: past the bound the tick's further
// contacts make no cue and queue nothing.
bool note_structural_contact(IdSet& this_tick, const IdSet& last_tick, std::string key);

}  // namespace zorv_client::state
