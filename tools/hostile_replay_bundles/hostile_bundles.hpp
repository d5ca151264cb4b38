// Replay bundles written to cost the player time rather than memory: small
// on disk and within every load limit, each built from a few counts so that a
// test can scale it. The manifests declare no content bundle, so they load
// over any.
// - events pile: a keyframe of many aircraft, then many events frames of
//   one tick; playing each copies every aircraft;
// - big-world events pile: a keyframe whose world holds one airfield of
//   many spawn slots, then many events frames of one tick; each frame
//   carries the world on to the next;
// - big-world timeline: the same keyframe, then one events frame per tick,
//   for seeks over a long stretch from one keyframe;
// - big delta: a keyframe, one delta (or a few) that walks the state's
//   whole world, roster or projectiles for each of its records unless the
//   state looks them up, and an empty events frame two seconds later;
// - index pile: a keyframe index that names the last of many frames over
//   and over;
// - chunk spellings: one chunk file, a tiny gzip member followed by many
//   zeros, listed under many spellings of its path;
// - NUL path: one chunk file listed again under its path with a NUL byte
//   and more after it, which the file system reads as the same name;
// - fire storm: a keyframe of many aircraft, then a delta at every tick in
//   which each fires as much as one delta can make the client spawn;
// - fleets: a keyframe of aircraft placed where the client's hit tests or
//   drawing are dearest (all at one point, shooters far from a crowd, fast
//   rounds, a block beside the camera, aircraft behind the camera and one
//   ahead of it), firing in volleys, with or without a long gap after them;
// - firing crowd: a crowd of which thousands fire their guns at every tick;
// - full session: as many aircraft, members, sides and airfields (with
//   their slots) as the state keeps, names at their longest, every aircraft
//   smoking and moving, so that each has a trail: what the tactical map and
//   the roster draw at their dearest;
// - full frames: one frame whose text is as long as the loader takes, of as
//   many records of one kind as fit in it, each in its shortest form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_client/state/weapons/remote_fire.hpp"
#include "zorv_replay/records.hpp"

namespace hostile_replay_bundles {

namespace fs = std::filesystem;

// The manifests are written as "replay.json" in the folder given; each
// writer returns its path, or what it could not write.
using Written = std::expected<fs::path, std::string>;

// A keyframe of `aircraft` aircraft at tick 1, then `events` empty events
// frames at tick 2.
Written write_events_pile(const fs::path& folder, std::size_t aircraft, std::size_t events);

// The most spawn slots the big world's airfield holds: its keyframe's text
// then just fits the loader's limit of 4 MiB a frame, with each slot
// written positionally in 16 bytes.
inline constexpr std::size_t kBigWorldSpawnSlots = 261'875;

// A keyframe at tick 1 of no aircraft and a world of one airfield with
// `spawn_slots` spawn slots, then `events` empty events frames at tick 2.
Written write_big_world_events_pile(const fs::path& folder, std::size_t spawn_slots, std::size_t events);

// The same keyframe, then one empty events frame at each of the `ticks`
// ticks after it: the keyframe is the only one to seek from.
Written write_big_world_timeline(const fs::path& folder, std::size_t spawn_slots, std::size_t ticks);

// The big deltas follow a keyframe at tick 1 whose lists are written
// positionally: `sides` sides "s<i>" in its world and `members` members
// "p<i>" flying nothing. An empty events frame at tick 122 ends them, for the
// remote presentation to reach the deltas' deferred events.
struct BigKeyframe {
    std::size_t sides = 0;
    std::size_t members = 0;
    std::size_t aircraft = 0;  // "a<i>", all in one place, which no member flies
};

// A keyframe of a world of `sides` sides, then one delta at tick 2 in which
// `joins` members join on a side that the world does not have: each join's
// feed line looks for the side's name.
Written write_joins_over_big_world(const fs::path& folder, std::size_t sides, std::size_t joins);
// Within the loader's limit of 4 MiB a frame.
inline constexpr std::size_t kBigWorldSides = 200'000;
inline constexpr std::size_t kBigWorldJoins = 48'000;

// What one delta at tick 2 does to aircraft that no member flies: its
// lifecycle signals crash aircraft "c<i>" and then despawn aircraft
// "d<i>", and its combat signals confirm kills of "c<i+1>" by "c<i>". Each
// crash and kill line names the aircraft by its pilot's callsign, and each
// crash and despawn takes the aircraft out of the state with its pilots'
// bindings and queued remote events.
struct RosterChurn {
    std::size_t crashes = 0;
    std::size_t despawns = 0;
    std::size_t kills = 0;
};
Written write_roster_churn(const fs::path& folder, std::size_t members, const RosterChurn& churn);
// Within the loader's limit of 4 MiB a frame.
inline constexpr std::size_t kChurnMembers = 150'000;
inline constexpr std::size_t kChurnSignals = 15'000;

// A keyframe of `aircraft` aircraft and `members` members flying none of
// them, and no delta: every drawn frame asks each aircraft's side of the
// roster, in the 3D view and on the map.
Written write_crowded_roster(const fs::path& folder, std::size_t aircraft, std::size_t members);
// Within the loader's limit of 4 MiB a frame.
inline constexpr std::size_t kCrowdedAircraft = 500;
inline constexpr std::size_t kCrowdedMembers = 100'000;

// A keyframe, then `deltas` deltas at tick 2 whose combat signals are
// `verdicts` hits of a bomb of aircraft "v<i>" on an aircraft, each at a
// point: the client moves a bomb it shows falling there, or makes one there,
// which stays until the client's projectiles next take a step.
Written write_projectile_verdicts(const fs::path& folder, std::size_t verdicts, std::size_t deltas = 1);
// Within the loader's limit of 4 MiB a frame.
inline constexpr std::size_t kVerdicts = 29'000;

// `frames` empty events frames at tick 1 and, last, a keyframe of one
// aircraft at tick 1, which the keyframe index names `entries` times, each
// entry in its shortest form.
Written write_index_pile(const fs::path& folder, std::size_t frames, std::size_t entries);
inline constexpr std::size_t kIndexPileFrames = 200'000;
inline constexpr std::size_t kIndexPileEntries = 700'000;

// The `index`th spelling of "d/d/.../d/c.json.gz" (`depth` folders): each
// bit of `index` doubles one separator.
std::string chunk_spelling(std::size_t index, int depth);

// A file of 16 MiB (sparse) under 65,536 spellings of its path.
inline constexpr std::size_t kChunkSpellingsCount = 65'536;
inline constexpr std::size_t kChunkSpellingsPadding = std::size_t{16} << 20;
inline constexpr int kChunkSpellingsDepth = 16;

// One chunk file of a keyframe whose gzip member is followed by `padding`
// zero bytes (written sparse), which the inflater never reads but the
// file's size and digest cover, listed under `spellings` spellings of its
// path (at most 2^depth).
Written write_chunk_spellings(const fs::path& folder, std::size_t spellings = kChunkSpellingsCount,
                               std::size_t padding = kChunkSpellingsPadding, int depth = kChunkSpellingsDepth);

// The second record's path of the NUL path bundle: the first's, a NUL byte
// and "x".
inline constexpr std::string_view kNulChunkPath{"a/b.json.gz\0x", 13};

// One chunk file "a/b.json.gz" of a keyframe, listed first under its path
// and then as `kNulChunkPath`.
Written write_nul_path_bundle(const fs::path& folder);

// The growth of a firing aircraft's counts from one delta to the next: the
// most the client spawns for one growth.
inline constexpr std::uint32_t kFireGrowth = zorv_client::state::kMaxRemoteShotsPerGrowth;

// A keyframe at tick 1 of `aircraft` aircraft "f<i>", spawned and at rest
// 2 km up on a square grid 250 m apart (the replay's fire-storm grid), then
// a delta at each of the `ticks` ticks after it in which every aircraft's
// primary fire count (and, unless `guns_only`, its secondary release count)
// has grown by `kFireGrowth`. The frames are packed 60 ticks to a chunk.
struct FireStorm {
    std::size_t aircraft = 1000;
    std::size_t ticks = 600;
    bool guns_only = false;
};
Written write_fire_storm(const fs::path& folder, const FireStorm& storm);
// The storm's aircraft once their counts have grown `growths` times.
std::vector<zorv_protocol::AircraftSnapshot> fire_storm_grid(const FireStorm& storm, std::uint32_t growths);

// A fleet placed to make the client's projectile step or its drawing dear,
// and how it fires: a keyframe at tick 1 of `fleet` (their counts 0), then
// `volleys` deltas, one every `every` ticks from tick 2, in which each of
// the first `shooters` aircraft has fired `kFireGrowth` more rounds (with
// `guns`) and bombs (with `bombs`); then no frame for `gap` ticks; then
// `quiet` deltas, one every `every` ticks, in which nothing more is fired.
// Every delta carries the whole fleet, which a delta replaces. Packed 60
// frames to a chunk.
struct FleetReplay {
    std::vector<zorv_protocol::AircraftSnapshot> fleet;
    std::size_t shooters = 0;
    bool guns = true;
    bool bombs = false;
    std::size_t volleys = 0;
    std::uint32_t every = 1;
    std::uint32_t gap = 0;
    std::size_t quiet = 0;
};
Written write_fleet_replay(const fs::path& folder, const FleetReplay& plan);

// The placements (aircraft "f<i>", their ids in the order given, spawned,
// level, heading along x, 2 km up unless said):
// - `count` aircraft at one point, the origin 2 km up: every tracer among
//   them is near every aircraft;
std::vector<zorv_protocol::AircraftSnapshot> fleet_at_one_point(std::size_t count);
// - `shooters` aircraft 1,100 km out along x, 1 km apart, then `crowd`
//   aircraft 100 m apart around the origin;
std::vector<zorv_protocol::AircraftSnapshot> far_shooters_and_crowd(std::size_t shooters, std::size_t crowd);
// - `count` aircraft on the fire-storm grid, each flying `speed_mm_s`
//   along x, so that their tracers step farther than the index's cells;
std::vector<zorv_protocol::AircraftSnapshot> fast_grid(std::size_t count, std::int32_t speed_mm_s);
// - `count` aircraft in a block 8 m apart beside the first (which the
//   replay follows), the block's near side 20 m to its right.
std::vector<zorv_protocol::AircraftSnapshot> block_beside_the_first(std::size_t count);

// A crowd on the fire-storm grid of which the first `shooters` fire their
// guns at every tick: a keyframe at tick 1 of `aircraft` aircraft, then a
// delta at each of the `ticks` ticks after it in which each shooter has
// fired `kFireGrowth` more rounds. Many shooters queue more spawns over the
// remote presentation's delay than a queue that drops its oldest keeps.
struct FiringCrowd {
    std::size_t aircraft = 4096;
    std::size_t shooters = 3500;
    std::size_t ticks = 300;
};
Written write_firing_crowd(const fs::path& folder, const FiringCrowd& crowd);

// Aircraft behind the first (which the replay follows) and one ahead of it,
// where only the one ahead can be seen from its cockpit: `behind` aircraft
// from `nearest_mm` to `farthest_mm` behind it, every other one `side_mm`
// to its left or right in turn (the first on its tail), then one `ahead_mm`
// ahead of it, the last of the fleet.
struct TailPlacement {
    std::size_t behind = 7;
    std::int32_t nearest_mm = 0;
    std::int32_t farthest_mm = 0;
    std::int32_t side_mm = 0;
    std::int32_t ahead_mm = 0;
};
std::vector<zorv_protocol::AircraftSnapshot> behind_the_first_and_one_ahead(const TailPlacement& placement);
// A flight line or a formation: seven 22-36 m behind, 12 m apart to the
// sides, one 40 m ahead.
inline constexpr TailPlacement kFormationOnTheTail{7, 22'000, 36'000, 12'000, 40'000};
// A dogfight's distances: seven 100-250 m behind and 60 m to the sides, one
// 300 m ahead.
inline constexpr TailPlacement kDogfightOnTheTail{7, 100'000, 250'000, 60'000, 300'000};
// The placement at rest and firing nothing: a keyframe, then `deltas`
// deltas 12 ticks apart (20 s of play for 100).
FleetReplay tail_replay(const TailPlacement& placement, std::size_t deltas);

// A session at the state's bounds: a keyframe at tick 1 of `aircraft`
// members "p<i>", each on one of `sides` sides ("side_a", "side_b", then
// "s<i>") and flying aircraft "a<i>", and a world `world_id` of `fields`
// airfields in a square grid `field_spacing_mm` apart, each with
// `slots` spawn and `slots` service slots and held by side_a, side_b, no
// side or closed in turn. Callsigns and names are `name_bytes` long. The
// aircraft fly east in a square grid `aircraft_spacing_mm` apart (both grids
// centred on the origin), smoking, turned a little further each: `deltas`
// deltas from tick 2, one every `every` ticks, bring them and move them on,
// so that each aircraft leaves a trail of as many points.
struct FullSession {
    std::size_t aircraft = 4096;
    std::size_t sides = 64;
    std::size_t fields = 64;
    std::size_t slots = 64;
    std::size_t name_bytes = 256;
    std::size_t deltas = 24;
    std::uint32_t every = 6;
    std::int32_t field_spacing_mm = 6'000'000;
    std::int32_t aircraft_spacing_mm = 600'000;
    std::string world_id = "skarnveil_dev_world";
};
Written write_full_session(const fs::path& folder, const FullSession& session);

// The longest text of one frame the replay loader reads.
inline constexpr std::size_t kMaxFrameTextBytes = std::size_t{4} << 20;

// What a full frame holds, as many as its text fits: a delta of
// aircraft_crashed lifecycle signals or of kill_confirmed combat signals, an
// events frame of session_reset events, or a keyframe of members flying
// nothing. Each record has an id of its own (aircraft, reset reason, member)
// and is written in array form, its union's tag by index, in a payload that
// comes before the frame's tag (as the reader takes it).
enum class FullFrame : std::uint8_t { crashes, kills, resets, members };

// The frame's text, of at most `text_bytes` bytes, at tick 2, and the
// records it holds.
struct FullFrameText {
    std::string text;
    std::size_t records = 0;
};
FullFrameText full_frame_text(FullFrame load, std::size_t text_bytes = kMaxFrameTextBytes);
// What the frame's records are, for a line that names them: "aircraft_crashed
// signals", "kill_confirmed signals", "session_reset events", "members of a
// keyframe".
std::string_view full_frame_records(FullFrame load);

// The full frame in a bundle of one chunk, after a keyframe at tick 1 of 64
// aircraft "a<i>" (which no record names), and before an empty events frame
// at tick 122, for the remote presentation to reach the events it defers.
Written write_full_frame(const fs::path& folder, FullFrame load, std::size_t text_bytes = kMaxFrameTextBytes);

}  // namespace hostile_replay_bundles
