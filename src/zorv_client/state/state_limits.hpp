// The most the session model keeps of what the server sends. A frame may be
// 16 MiB and the server may send one every tick, so any collection that
// grows with the frames, and any text as long as a frame, would make the
// loops that walk them every frame as long as the server likes. Each limit
// is far above what a real session holds (up to 64 pilots and some bots, a
// few hundred members at most, a world of a few airfields), so that below
// it nothing changes, and low enough that a walk of a full collection costs
// at most a few milliseconds.
#pragma once

#include <cstddef>

namespace zorv_client::state {

// Members and member scores kept: ten times the largest real roster, and as
// many as the aircraft kept (kMaxSessionAircraft), each of which a member
// may fly. Each frame rebuilds the aircraft sides from the roster, and each
// movement update the pilots of the aircraft; at this bound either walk
// takes one to two milliseconds. A new member past it is not kept (nor its
// score); changes to kept members still apply. One place is kept for the
// player's own member, so that the player's aircraft is always found.
inline constexpr std::size_t kMaxSessionMembers = 4'096;

// The longest id the state keeps: player, aircraft, side, field, slot and
// profile ids. The server's ids are a few dozen bytes (a prefixed UUID is
// 43); every look-up, sort and copy of a record compares or copies its ids,
// and ids alike up to their last bytes make each compare as long as they
// are. A record whose id is longer is not kept (a movement entry naming
// such an aircraft is skipped).
inline constexpr std::size_t kMaxIdBytes = 128;

// The longest callsign or display name kept, cut there (between two UTF-8
// sequences). 256 bytes are at least 64 characters, wider than any label,
// plate or roster row the client draws.
inline constexpr std::size_t kMaxNameBytes = 256;

// The longest notice or feed line kept, cut there (between two UTF-8
// sequences). A line of the widest screen (7,680 pixels, 6 pixels a
// character at the smallest scale) holds 1,280 characters, at most 5,120
// bytes: no screen shows more of a line. The window title takes 1 KiB.
inline constexpr std::size_t kMaxShownTextBytes = 8'192;

// The longest feed key kept, cut there: the client's own keys are a prefix,
// a tick and an id (under 300 bytes), the server's a few dozen bytes. Every
// line pushed is compared with the keys of the lines held.
inline constexpr std::size_t kMaxFeedKeyBytes = 512;

// The most of each text the window title is built from: the window is given
// the first 1,024 bytes of the title only.
inline constexpr std::size_t kMaxTitleFieldBytes = 1'024;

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
// the map and the ready room walk them every frame.
inline constexpr std::size_t kMaxWorldSides = 64;
inline constexpr std::size_t kMaxWorldFields = 256;
inline constexpr std::size_t kMaxFieldSpawnSlots = 256;
inline constexpr std::size_t kMaxFieldServiceSlots = 256;

}  // namespace zorv_client::state
