// The most the session model keeps of what the server sends. A frame may be
// 16 MiB and the server may send one every tick, so any collection that
// grows with the frames, and any text as long as a frame, would make the
// loops that walk them every frame as long as the server likes. Each limit
// is far above what a real session holds (up to 64 pilots and some bots, a
// few hundred members at most, a world of a few airfields), so that below
// it nothing changes, and low enough that a walk of a full collection costs
// at most a few milliseconds and that the whole of what the model keeps
// stays a small part of the client's memory (see the end of this file).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "zorv_json/weigh.hpp"
#include "zorv_protocol/aircraft.hpp"
#include "zorv_protocol/leaderboard.hpp"
#include "zorv_protocol/list_bounds.hpp"
#include "zorv_protocol/members.hpp"
#include "zorv_protocol/world_runtime.hpp"

namespace zorv_client::state {

// The most aircraft a session keeps: a movement entry naming an aircraft the
// state does not know is skipped (and counted as dropped) once it holds this
// many, so that a server naming ever new aircraft cannot fill memory; a
// snapshot or tick update installs at most this many (AircraftInstall),
// and its list holds no more than that takes (zorv_protocol::KeepAircraft).
// This and the figures below that a frame's lists are read to (members,
// ids, leaderboard rows, the world's parts) are the protocol's, where the
// lists are described.
inline constexpr std::size_t kMaxSessionAircraft = zorv_protocol::most_kept_aircraft;

// Members and member scores kept: ten times the largest real roster, and as
// many as the aircraft kept (kMaxSessionAircraft), each of which a member
// may fly. Each frame rebuilds the aircraft sides from the roster, and each
// movement update the pilots of the aircraft; at this bound either walk
// takes one to two milliseconds. A new member past it is not kept (nor its
// score); changes to kept members still apply. One place is kept for the
// player's own member, so that the player's aircraft is always found.
inline constexpr std::size_t kMaxSessionMembers = zorv_protocol::most_kept_members;

// The longest id the state keeps: player, aircraft, side, field, slot and
// profile ids. The server's ids are a few dozen bytes (a prefixed UUID is
// 43); every look-up, sort and copy of a record compares or copies its ids,
// and ids alike up to their last bytes make each compare as long as they
// are. A record whose id is longer is not kept (a movement entry naming
// such an aircraft is skipped).
inline constexpr std::size_t kMaxIdBytes = zorv_protocol::most_kept_id_bytes;

// The longest callsign or display name kept, cut there (between two UTF-8
// sequences). 256 bytes are at least 64 characters, wider than any label,
// plate or roster row the client draws.
inline constexpr std::size_t kMaxNameBytes = 256;

// The longest notice or feed line kept, cut there (between two UTF-8
// sequences). A line of the widest screen (7,680 pixels, 6 pixels a
// character at the smallest scale) holds 1,280 characters, at most 5,120
// bytes: no screen shows more of a line. The window title takes 1 KiB.
inline constexpr std::size_t kMaxShownTextBytes = 8'192;

// Feed lines kept (MessageFeed::capacity): the feed shows the newest 5, or
// 12 expanded, and scrolls back through the rest; past it the oldest goes.
inline constexpr std::size_t kMaxFeedLines = 96;

// The longest feed key kept, cut there: the client's own keys are a prefix,
// a tick and an id (under 300 bytes), the server's a few dozen bytes. Every
// line pushed is compared with the keys of the lines held.
inline constexpr std::size_t kMaxFeedKeyBytes = 512;

// The most of each text the window title is built from: the window is given
// the first 1,024 bytes of the title only.
inline constexpr std::size_t kMaxTitleFieldBytes = 1'024;

// Leaderboard rows kept, the first ones in the server's order, each callsign
// cut to kMaxNameBytes. No part of the client draws the rows; a board a
// player asks for has a few dozen, and a server's whole board a few
// hundred. The notice still counts every row sent.
inline constexpr std::size_t kMaxLeaderboardRows = zorv_protocol::most_kept_leaderboard_rows;

// Structural contacts remembered from one tick to the next, so that a
// contact held over consecutive ticks sounds once. A tick of a real session
// has a few (each is two aircraft, or an aircraft and an object, touching);
// a tick full of strikes would otherwise keep as many keys as it names.
// A key names two ids and a prefix ("aircraft:<a>:<b>", "static:<a>:<b>"),
// so one built from ids that fit is at most kMaxContactKeyBytes long.
inline constexpr std::size_t kMaxStructuralContactKeys = 1'024;
inline constexpr std::size_t kMaxContactKeyBytes = 2 * kMaxIdBytes + 16;

// The sections a structural strike waiting for the remote presentation
// keeps. Firing it reads none of them; a strike names each of an
// aircraft's eight sections at most a few times, and a strike of a frame
// full of sections would otherwise hold them for as long as it waits.
inline constexpr std::size_t kMaxQueuedStrikeSections = 64;

// Crash plumes kept. A plume burns at least 600 updates (ten seconds); a
// session sees a few crashes a minute, and even every aircraft of a full
// session crashing at once makes a few hundred. Every update ages them all.
// Past the bound the oldest plume goes first.
inline constexpr std::size_t kMaxCrashPlumes = 1'024;

// Remote presentation events (smoke, crashes, verdicts, strikes) and remote
// projectile spawns waiting for the presentation delay (at most 116 ms,
// seven ticks). A server that holds its tick still would queue them without
// end, and all of them are released in one frame when the tick moves on.
// A real session (a hundred aircraft, all smoking and firing) queues under
// a thousand events; each released costs a sampled record or a puff, a few
// microseconds. Past the bound a new event is not queued: the oldest are
// the next the presentation fires, so that more events never leave it less
// to show.
inline constexpr std::size_t kMaxPendingRemoteEvents = 4'096;
// An update queues spawns of at most 4,096 shots (kMaxLocalProjectiles, the
// most one release keeps), each spawn one shot or more: the ticks not yet
// presented at the longest delay (seven) and the tick applied before the
// frame's release hold at most eight times that. A release samples the
// shooters of the newest spawns only, as many as make the shots the
// projectile list keeps. Past the bound a new spawn is not queued: the
// oldest are the next the presentation releases, so that more fire (or a
// longer delay) never leaves it less to show.
inline constexpr std::size_t kMaxPendingRemoteSpawns = 32'768;

// Combat feedback cues queued in one frame (the frame loop plays and clears
// them). The audio command ring holds 1,024 commands and drops the rest, so
// later cues past this bound are not queued either.
inline constexpr std::size_t kMaxCombatCuesPerFrame = 1'024;

// The world kept: sides, airfields, and spawn and service slots of each
// airfield, the first ones in the server's order. The world has two sides
// and four airfields of four spawn and eight service slots; the 3D view,
// the map and the ready room walk them every frame. Sixteen times the
// airfields and eight times the slots of each: a world of 256 airfields of
// 256 slots of each kind would hold 24 MB.
inline constexpr std::size_t kMaxWorldSides = zorv_protocol::most_kept_world_sides;
inline constexpr std::size_t kMaxWorldFields = zorv_protocol::most_kept_world_fields;
inline constexpr std::size_t kMaxFieldSpawnSlots = zorv_protocol::most_kept_field_spawn_slots;
inline constexpr std::size_t kMaxFieldServiceSlots = zorv_protocol::most_kept_field_service_slots;

// ------------------------------------------------------------ memory
//
// The heap the model holds at most for what the server sends, collection by
// collection: at most so many entries (the limits above and the capacities
// of the other state headers, which record_sizes.cpp checks against the
// figures here), each its record in the node or slot that holds it and its
// texts at their limits. A cut text holds no more than it keeps (cut_utf8);
// an id holds what the frame reader made of it, its length or a short
// text's 30 bytes. A text or list past its bound is never kept: a cut is a
// new string of the kept bytes, a list cut to its bound is moved into one
// with room for no more. Figures for a 64-bit build with glibc's allocator
// (8 bytes of header a block, blocks of 16 bytes, at least 32);
// record_sizes.cpp (model/) checks the record sizes they assume, and the
// figures the comments below give.

// One heap block of `bytes`.
using zorv_protocol::json::heap_block_bytes;
// A kept text of at most `limit` bytes, with its closing null.
constexpr std::size_t text_heap_bytes(std::size_t limit) { return heap_block_bytes(limit + 1); }
// An entry of a map or set keyed by text: the tree node's links, the key's
// string and the value, in one block; the key's bytes are counted apart.
constexpr std::size_t map_entry_bytes(std::size_t value_bytes) {
    return heap_block_bytes(zorv_protocol::json::map_node_link_bytes + sizeof(std::string) + value_bytes);
}
// One entry of a double-ended queue: its share of a 512-byte block.
constexpr std::size_t deque_entry_bytes(std::size_t entry_bytes) {
    const std::size_t per_block = std::max<std::size_t>(1, 512 / entry_bytes);
    return (heap_block_bytes(std::max<std::size_t>(512, entry_bytes)) + per_block - 1) / per_block;
}

inline constexpr std::size_t kIdHeapBytes = text_heap_bytes(kMaxIdBytes);
inline constexpr std::size_t kNameHeapBytes = text_heap_bytes(kMaxNameBytes);

// The record sizes assumed (at least sizeof of each on a 64-bit build).
inline constexpr std::size_t kMemberRecordBytes = 200;
inline constexpr std::size_t kMemberStatsRecordBytes = 40;
inline constexpr std::size_t kLeaderboardRowBytes = 64;
inline constexpr std::size_t kWorldSideRecordBytes = 80;
inline constexpr std::size_t kWorldFieldRecordBytes = 256;
inline constexpr std::size_t kWorldSlotRecordBytes = 48;
inline constexpr std::size_t kAircraftRecordBytes = 248;
inline constexpr std::size_t kHistoryRecordBytes = 192;
inline constexpr std::size_t kHistorySampleBytes = 128;
inline constexpr std::size_t kEarlierIdentityBytes = 80;
inline constexpr std::size_t kFeedEntryBytes = 72;
inline constexpr std::size_t kRemoteEventBytes = 184;
inline constexpr std::size_t kRemoteSpawnBytes = 48;
inline constexpr std::size_t kProjectileBytes = 136;
inline constexpr std::size_t kBombImpactBytes = 48;
inline constexpr std::size_t kCrashPlumeBytes = 64;
// The counts of other headers the figures use.
inline constexpr std::size_t kHeldHistorySamples = 32;     // kHistoryCapacity
inline constexpr std::size_t kHeldTrailPoints = 18;        // kTrailLength, and the presented trails'
inline constexpr std::size_t kHeldProjectiles = 4'096;     // kMaxLocalProjectiles
inline constexpr std::size_t kHeldBombImpacts = 1'024;     // kMaxUnconfirmedBombImpacts

// Members and scores: a member's record, its key, its four ids and its
// callsign; a score's record, its key and its player id. 6.8 MB.
inline constexpr std::size_t kRosterHeapBytes =
    kMaxSessionMembers * (map_entry_bytes(kMemberRecordBytes) + 5 * kIdHeapBytes + kNameHeapBytes) +
    kMaxSessionMembers * (map_entry_bytes(kMemberStatsRecordBytes) + 2 * kIdHeapBytes);

// The leaderboard: each row and its callsign. 0.3 MB.
inline constexpr std::size_t kLeaderboardHeapBytes =
    heap_block_bytes(kMaxLeaderboardRows * kLeaderboardRowBytes) + kMaxLeaderboardRows * kNameHeapBytes;

// The world: each side with its id and name, each airfield with its id, side
// id and name and its slots with their ids. 1.7 MB.
inline constexpr std::size_t kWorldHeapBytes =
    kMaxWorldSides * (kWorldSideRecordBytes + kIdHeapBytes + kNameHeapBytes) +
    kMaxWorldFields * (kWorldFieldRecordBytes + 2 * kIdHeapBytes + kNameHeapBytes +
                       (kMaxFieldSpawnSlots + kMaxFieldServiceSlots) * (kWorldSlotRecordBytes + kIdHeapBytes));

// The aircraft, each in the authoritative and the presented map with its key
// and three ids, and in four maps of small values (update ticks, ground
// contact, smoke emitters, fire counts) and two of trails (authoritative and
// presented, room for 32 points of 12 bytes) under its id. 16.3 MB.
inline constexpr std::size_t kAircraftHeapBytes =
    kMaxSessionAircraft * (2 * (map_entry_bytes(kAircraftRecordBytes) + 4 * kIdHeapBytes) +
                           4 * (map_entry_bytes(8) + kIdHeapBytes) +
                           2 * (map_entry_bytes(24) + kIdHeapBytes + heap_block_bytes(32 * 12)));

// The presentation histories, one an aircraft kept (the model drops the
// history of an aircraft the state no longer holds): the history with its
// key, its aircraft's id, pilot and profile ids, and its samples in one
// block. 20.3 MB.
inline constexpr std::size_t kHistoriesHeapBytes =
    kMaxSessionAircraft * (map_entry_bytes(kHistoryRecordBytes) + 4 * kIdHeapBytes +
                           heap_block_bytes(kHeldHistorySamples * kHistorySampleBytes));

// The identities that the older samples of a history were received with,
// kept while the pilot or profile of an aircraft changes from one sample to
// the next: at most one for every sample but the newest, in a list with
// room for as many as the samples, each with its pilot and profile ids. An
// aircraft keeps its identity, and this is nothing, but where a server
// renames every aircraft on every update. 47.1 MB.
inline constexpr std::size_t kHistoryRenamesHeapBytes =
    kMaxSessionAircraft * (heap_block_bytes(kHeldHistorySamples * kEarlierIdentityBytes) +
                           (kHeldHistorySamples - 1) * 2 * kIdHeapBytes);

// The feed: each line with its key and text; the notice; the identities
// kept one at a time (session, player, display name, world and default
// airfield, and the aircraft ids of the prompt, the cockpit power, the
// replay focus and the effects' sync). 0.9 MB.
inline constexpr std::size_t kFeedAndIdentityHeapBytes =
    kMaxFeedLines * (deque_entry_bytes(kFeedEntryBytes) + text_heap_bytes(kMaxFeedKeyBytes) +
                      text_heap_bytes(kMaxShownTextBytes)) +
    text_heap_bytes(kMaxShownTextBytes) + kNameHeapBytes + 8 * kIdHeapBytes;

// The structural contacts: the keys kept from the last tick and those of the
// tick being applied. 0.8 MB.
inline constexpr std::size_t kContactKeysHeapBytes =
    2 * kMaxStructuralContactKeys * (map_entry_bytes(0) + text_heap_bytes(kMaxContactKeyBytes));

// The remote presentation's queues: an event with its three ids (aircraft,
// other aircraft, object) and a strike's sections, 3.2 MB; a spawn with its
// id, 6.5 MB. 9.6 MB.
inline constexpr std::size_t kRemoteQueuesHeapBytes =
    kMaxPendingRemoteEvents * (deque_entry_bytes(kRemoteEventBytes) + 3 * kIdHeapBytes +
                               heap_block_bytes(kMaxQueuedStrikeSections)) +
    kMaxPendingRemoteSpawns * (deque_entry_bytes(kRemoteSpawnBytes) + kIdHeapBytes);

// Projectiles (a list with room for twice its bound), bombs waiting for
// their verdict (the same) and crash plumes, each with its owner's id.
// 2.2 MB.
inline constexpr std::size_t kProjectilesHeapBytes =
    kHeldProjectiles * (2 * kProjectileBytes + kIdHeapBytes) + kHeldBombImpacts * (2 * kBombImpactBytes + kIdHeapBytes) +
    kMaxCrashPlumes * (deque_entry_bytes(kCrashPlumeBytes) + kIdHeapBytes);

// Everything else the model holds is of fixed size or the client's own, a
// few hundred kilobytes in all: smoke puffs, scorch marks, cues, the inputs
// awaiting their acknowledgement, the player's own records, the projectile
// step's list of targets and its index.
inline constexpr std::size_t kFixedStateHeapBytes = 2 * 1024 * 1024;

// The most heap the session model holds, whatever the server sends: 108.0 MB
// (103.0 MiB).
inline constexpr std::size_t kMaxStateHeapBytes = kRosterHeapBytes + kLeaderboardHeapBytes + kWorldHeapBytes +
                                                  kAircraftHeapBytes + kHistoriesHeapBytes + kHistoryRenamesHeapBytes +
                                                  kFeedAndIdentityHeapBytes + kContactKeysHeapBytes +
                                                  kRemoteQueuesHeapBytes + kProjectilesHeapBytes +
                                                  kFixedStateHeapBytes;

}  // namespace zorv_client::state
