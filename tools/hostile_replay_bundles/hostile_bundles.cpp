/*
 * Writes replay bundles whose bulk sits in one chosen place, such as spawn slots, signals, index
 * entries, chunk paths or a whole fleet per delta, and returns the path of the manifest. Frames
 * are built as records, wrapped by chunk_document and packed, then write_bundle puts the chunks
 * beside a manifest started by bare_manifest. Where a list is to hold very many entries, the
 * record is serialised with that list empty and compact JSON is spliced into the text before
 * packing. The record therefore still supplies the ticks for the manifest entry while the text
 * supplies the content. Fleet builders only make aircraft lists, which write_fleet_replay turns
 * into a keyframe and a run of deltas.
 */
#include "tools/hostile_replay_bundles/hostile_bundles.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "tools/test_game_server/compact_tags.hpp"
#include "zorv_assets/sha256.hpp"
#include "zorv_replay/bundle_writer.hpp"
#include "zorv_replay/gzip.hpp"

namespace hostile_replay_bundles {

namespace proto = zorv_protocol;
using zorv_replay::PackedChunk;
using zorv_replay::ReplayChunk;
using zorv_replay::ReplayFrame;
using zorv_replay::ReplayManifest;

namespace {

// Shared by the manifest, the chunks and the frames, so the ids agree across a bundle.
// around_records spells the same id out inside its literals, so a change here must be made there
// too.
constexpr const char* kSessionId = "s1";
constexpr const char* kCaptureId = "cap1";
constexpr const char* kManifestName = "replay.json";
// The tick of the big keyframe's last frame.
constexpr std::uint32_t kLastTick = 122;

std::expected<std::string, std::string> read_text(const fs::path& path) {
    // Binary mode keeps the bytes as they are on disk, so text that is read, spliced and written
    // back changes only where it was spliced.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("cannot read " + path.string());
    std::string text{std::istreambuf_iterator<char>(in), {}};
    if (in.bad()) return std::unexpected("cannot read " + path.string());
    return text;
}

std::expected<void, std::string> write_text(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing before the test flushes the buffer, so a write that fails only at the flush is
    // reported as well.
    out.close();
    if (!out) return std::unexpected("cannot write " + path.string());
    return {};
}

// Replaces the first occurrence of `from` in `text`.
std::expected<void, std::string> splice(std::string& text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    // A missing pattern is an error rather than a no-op: if the record writer spelled the empty
    // list differently, the bundle would otherwise come out without its bulk.
    if (at == std::string::npos) return std::unexpected("no " + std::string(from) + " to replace");
    text.replace(at, from.size(), to);
    return {};
}

// A manifest over no content bundle, with no chunks.
ReplayManifest bare_manifest() {
    // The ids match those chunk_document writes. The chunk and keyframe lists stay empty here;
    // callers add chunk records, and write_index_pile relies on the empty keyframe list as its
    // place to splice.
    ReplayManifest m;
    m.format_version = 1;
    m.protocol_schema_version = 10;
    m.tick_rate_hz = 60;
    m.codec = "json-gzip";
    m.session_id = kSessionId;
    m.capture_id = kCaptureId;
    m.world.flight_tuning_mode = "standard";
    return m;
}

// The tick range comes from the first and last frame, so callers must pass the frames in tick
// order. An empty list gives the range 0 to 0. The ticks are read before the frames are moved into
// the chunk.
ReplayChunk chunk_document(std::vector<ReplayFrame> frames) {
    ReplayChunk c;
    c.format_version = 1;
    c.capture_id = kCaptureId;
    c.session_id = kSessionId;
    c.start_tick = frames.empty() ? 0 : frames.front().tick();
    c.end_tick = frames.empty() ? 0 : frames.back().tick();
    c.frames = std::move(frames);
    return c;
}

// One chunk file "c.json.gz" packed from `text`, listed in the manifest.
Written write_one_chunk_text(const fs::path& folder, const ReplayChunk& chunk, std::string_view text) {
    ReplayManifest m = bare_manifest();
    // The chunk gives the manifest record its ticks, while the packed content is the given text.
    // The two may differ in their lists, but the text must keep the ticks of the chunk's frames.
    const PackedChunk packed = zorv_replay::pack_chunk_text("c.json.gz", chunk, text);
    m.chunks.push_back(packed.record);
    if (auto written = zorv_replay::write_bundle(folder, kManifestName, m, std::span(&packed, 1)); !written)
        return std::unexpected(written.error());
    return folder / kManifestName;
}

// The plain route, for frames that need no splicing: the packed text is just what the record
// writer makes of the chunk.
Written write_one_chunk_bundle(const fs::path& folder, std::vector<ReplayFrame> frames) {
    const ReplayChunk chunk = chunk_document(std::move(frames));
    auto text = zorv_replay::to_json(chunk);
    if (!text) return std::unexpected(text.error());
    return write_one_chunk_text(folder, chunk, *text);
}

proto::AircraftSnapshot aircraft(std::string id) {
    proto::AircraftSnapshot a;
    a.aircraft_id = std::move(id);
    // Built from the stored id because `id` was moved from on the line before. full_fleet replaces
    // this pilot id with one that matches its member list.
    a.pilot_id = "pilot-" + a.aircraft_id;
    a.is_spawned = true;
    a.position = {0, 0, 1000};
    return a;
}

// The aircraft are a0, a1 and so on, all at the same point. No members are added, so their pilots
// have no entry in the keyframe.
ReplayFrame keyframe_of(std::uint32_t tick, std::size_t aircraft_count) {
    proto::SessionSnapshot s;
    s.session_id = kSessionId;
    s.tick = tick;
    for (std::size_t i = 0; i < aircraft_count; ++i) s.aircraft.push_back(aircraft("a" + std::to_string(i)));
    return ReplayFrame{std::move(s)};
}

// A frame that carries a session and a tick but no events, so a pile of them adds frames without
// adding content.
ReplayFrame empty_events(std::uint32_t tick) { return ReplayFrame{zorv_replay::ReplayEventFrame{kSessionId, tick, {}}}; }

// The big world's keyframe at tick 1, then the frames `after` it: the
// chunk's text with the airfield's `spawn_slots` slots spliced in, each
// written positionally (["s",[0,0,0],0]) where the record writer would
// spell out its keys.
Written write_big_world(const fs::path& folder, std::size_t spawn_slots, std::vector<ReplayFrame> after) {
    proto::SessionSnapshot s;
    s.session_id = kSessionId;
    s.tick = 1;
    s.world.world_id = "w";
    auto& field = s.world.fields.emplace_back();
    field.field_id = "f";
    // The capacity is set to the number of slots spliced in below, so the field's own count agrees
    // with its list even though the record's list is empty.
    field.spawn_slot_capacity = static_cast<std::uint32_t>(spawn_slots);
    std::vector<ReplayFrame> frames{ReplayFrame{std::move(s)}};
    for (auto& frame : after) frames.push_back(std::move(frame));
    const ReplayChunk chunk = chunk_document(std::move(frames));
    auto text = zorv_replay::to_json(chunk);
    if (!text) return std::unexpected(text.error());
    constexpr std::string_view kSlot = R"(["s",[0,0,0],0])";
    std::string slots = "\"spawn_slots\":[";
    // Room for each slot, its comma and the closing bracket. A slot is 15 characters, so 1,000
    // slots reserve 16,001 beyond the opening text and the string doesn't regrow while it is
    // filled.
    slots.reserve(slots.size() + spawn_slots * (kSlot.size() + 1) + 1);
    for (std::size_t i = 0; i < spawn_slots; ++i) (slots += i == 0 ? "" : ",") += kSlot;
    slots += ']';
    // The keyframe is the chunk's first frame and has a single airfield, so the first empty list
    // in the text is the right one.
    if (auto spliced = splice(*text, "\"spawn_slots\":[]", slots); !spliced) return std::unexpected(spliced.error());
    return write_one_chunk_text(folder, chunk, *text);
}

// Writes `count` records, each the text `record(i)`, into the first empty
// list `"<key>":[]` of the text from `from` on.
template <class Record>
std::expected<void, std::string> splice_list(std::string& text, std::size_t from, std::string_view key,
                                             std::size_t count, Record record) {
    // The search runs from `from` to the end of the text, not to the end of one frame, so the
    // frame at `from` must still hold this list empty. A count of 0 puts the same empty list back.
    const std::string empty = "\"" + std::string(key) + "\":[]";
    const std::size_t at = text.find(empty, from);
    if (at == std::string::npos) return std::unexpected("no " + empty + " to replace");
    std::string list = "\"" + std::string(key) + "\":[";
    // The inner assignment yields the string itself, so the comma and the record are appended in
    // turn. Three records r0, r1 and r2 give r0,r1,r2 with no comma at either end.
    for (std::size_t i = 0; i < count; ++i) (list += i == 0 ? "" : ",") += record(i);
    list += ']';
    text.replace(at, empty.size(), list);
    return {};
}

// The lists of the big keyframe and of the delta after it, each record
// written in its shortest form: the keyframe's positionally, the delta's
// signals without their empty optional fields.
struct BigLists {
    // Its aircraft go in as real records before serialising; its members and sides are spliced in
    // as text afterwards.
    BigKeyframe keyframe;
    // Number of member_joined signals in the identity list of each delta.
    std::size_t joins = 0;
    RosterChurn churn;
    // Number of projectile_resolved signals in each delta, placed after the kills in the same
    // combat list.
    std::size_t verdicts = 0;
    std::size_t deltas = 1;  // how many such deltas, all at tick 2
};

std::string n(std::size_t i) { return std::to_string(i); }

// Finds delta frames by the way the record writer opens them, with the type as the first key. A
// change to that key order would leave the search with no match.
constexpr std::string_view kDeltaStart = "{\"type\":\"delta\"";

// The lists of one delta of `lists`, spliced into the text of the delta
// that starts at `delta`.
std::expected<void, std::string> splice_delta(std::string& text, std::size_t delta, const BigLists& lists) {
    const RosterChurn& churn = lists.churn;
    // The joining players are j0, j1 and so on, ids that the keyframe's p0, p1 members don't use,
    // so each join in a delta names a new player.
    auto spliced = splice_list(text, delta, "identity", lists.joins, [](std::size_t i) {
        return R"({"type":"member_joined","payload":{"player_id":"j)" + n(i) + R"(","callsign":"","side_id":"x"}})";
    });
    if (spliced) {
        // One list holds the crashes first and then the despawns, with separate numbering. Two
        // crashes and one despawn give c0, c1, d0. Each later step runs only if the one before
        // succeeded, so the first error is the one returned.
        spliced = splice_list(text, delta, "lifecycle", churn.crashes + churn.despawns, [&](std::size_t i) {
            const bool crash = i < churn.crashes;
            return R"({"type":")" + std::string(crash ? "aircraft_crashed" : "aircraft_despawned") +
                   R"(","payload":{"aircraft_id":")" + (crash ? "c" + n(i) : "d" + n(i - churn.crashes)) +
                   R"(","reason":""}})";
        });
    }
    if (spliced) {
        // Kills come first and verdicts after them, numbered again from zero. With two kills and
        // one verdict the indexes 0, 1, 2 become c0 over c1, c1 over c2, and a verdict for v0.
        spliced = splice_list(text, delta, "combat", churn.kills + lists.verdicts, [&](std::size_t i) {
            if (i >= churn.kills) {
                return R"({"type":"projectile_resolved","payload":{"aircraft_id":"v)" + n(i - churn.kills) +
                       R"(","weapon":"secondary","outcome":"aircraft_impact","impact_point":[0,0,1000]}})";
            }
            // The kills form a chain, each victim being the next kill's attacker. The ids share
            // the letter c with the crashes, so kill 0 involves the aircraft of crashes 0 and 1
            // when there are that many.
            return R"({"type":"kill_confirmed","payload":{"attacker_aircraft_id":"c)" + n(i) +
                   R"(","victim_aircraft_id":"c)" + n(i + 1) + R"("}})";
        });
    }
    return spliced;
}

// The keyframe at tick 1 of the world "w", then the deltas at tick 2, with
// the lists of `lists` spliced into the chunk's text, then an empty events
// frame two seconds later, which the remote presentation reaches with the
// deltas' deferred events.
Written write_keyframe_and_delta(const fs::path& folder, const BigLists& lists) {
    proto::SessionSnapshot s;
    s.session_id = kSessionId;
    s.tick = 1;
    s.world.world_id = "w";
    for (std::size_t i = 0; i < lists.keyframe.aircraft; ++i) s.aircraft.push_back(aircraft("a" + std::to_string(i)));
    proto::SessionReplicatedUpdate u;
    u.session_id = kSessionId;
    u.tick = 2;
    std::vector<ReplayFrame> frames{ReplayFrame{std::move(s)}};
    // The deltas are copies of one empty update, so they serialise alike and each offers its own
    // set of empty lists to fill.
    for (std::size_t i = 0; i < lists.deltas; ++i) frames.push_back(ReplayFrame{u});
    frames.push_back(empty_events(kLastTick));
    const ReplayChunk chunk = chunk_document(std::move(frames));
    auto text = zorv_replay::to_json(chunk);
    if (!text) return std::unexpected(text.error());
    std::vector<std::size_t> deltas;
    // The starts are gathered before anything is spliced. Searching on from one past each hit
    // moves to the next delta, and with no deltas the list stays empty and the splicing loop is
    // skipped.
    for (std::size_t at = text->find(kDeltaStart); at != std::string::npos; at = text->find(kDeltaStart, at + 1))
        deltas.push_back(at);
    // The deltas' lists first, the last delta's first, while the text before
    // each is as it was.
    std::expected<void, std::string> spliced;
    for (auto at = deltas.rbegin(); at != deltas.rend() && spliced; ++at) spliced = splice_delta(*text, *at, lists);
    const BigKeyframe& keyframe = lists.keyframe;
    if (spliced) {
        // The keyframe is done after the deltas because growing it would shift their recorded
        // offsets. Searching from 0 reaches its lists first, as it is the first frame.
        spliced = splice_list(*text, 0, "members", keyframe.members,
                              [](std::size_t i) { return "[\"p" + n(i) + "\",null,\"m\",null]"; });
    }
    if (spliced) {
        spliced = splice_list(*text, 0, "sides", keyframe.sides,
                              [](std::size_t i) { return "[\"s" + n(i) + "\",\"S\"]"; });
    }
    if (!spliced) return std::unexpected(spliced.error());
    return write_one_chunk_text(folder, chunk, *text);
}

}  // namespace

// One delta, the default, carries all the joins, and the sides sit in the keyframe's world before
// it.
Written write_joins_over_big_world(const fs::path& folder, std::size_t sides, std::size_t joins) {
    BigLists lists;
    lists.keyframe.sides = sides;
    lists.joins = joins;
    return write_keyframe_and_delta(folder, lists);
}

// The members sit in the keyframe, while the crashes, despawns and kills all fall in the single
// delta at tick 2.
Written write_roster_churn(const fs::path& folder, std::size_t members, const RosterChurn& churn) {
    BigLists lists;
    lists.keyframe.members = members;
    lists.churn = churn;
    return write_keyframe_and_delta(folder, lists);
}

Written write_crowded_roster(const fs::path& folder, std::size_t aircraft, std::size_t members) {
    BigLists lists;
    lists.keyframe.aircraft = aircraft;
    lists.keyframe.members = members;
    lists.deltas = 0;  // a delta would replace the aircraft with its own
    return write_keyframe_and_delta(folder, lists);
}

// Each delta numbers its verdicts from zero, so the same ids come back. Three verdicts in two
// deltas make six signals that name v0, v1 and v2 twice.
Written write_projectile_verdicts(const fs::path& folder, std::size_t verdicts, std::size_t deltas) {
    BigLists lists;
    lists.verdicts = verdicts;
    lists.deltas = deltas;
    return write_keyframe_and_delta(folder, lists);
}

// The events frames all share tick 2, so the chunk spans ticks 1 to 2 however many there are: the
// frame count grows and the timeline does not.
Written write_events_pile(const fs::path& folder, std::size_t aircraft, std::size_t events) {
    std::vector<ReplayFrame> frames{keyframe_of(1, aircraft)};
    for (std::size_t i = 0; i < events; ++i) frames.push_back(empty_events(2));
    return write_one_chunk_bundle(folder, std::move(frames));
}

// The same pile at one tick as write_events_pile, but behind a keyframe whose weight is in spawn
// slots instead of aircraft.
Written write_big_world_events_pile(const fs::path& folder, std::size_t spawn_slots, std::size_t events) {
    std::vector<ReplayFrame> frames;
    for (std::size_t i = 0; i < events; ++i) frames.push_back(empty_events(2));
    return write_big_world(folder, spawn_slots, std::move(frames));
}

Written write_big_world_timeline(const fs::path& folder, std::size_t spawn_slots, std::size_t ticks) {
    std::vector<ReplayFrame> frames;
    // Here each frame has a tick of its own, so the timeline grows with the count: three ticks
    // give frames at 2, 3 and 4 after the keyframe at 1.
    for (std::size_t i = 0; i < ticks; ++i) frames.push_back(empty_events(static_cast<std::uint32_t>(2 + i)));
    return write_big_world(folder, spawn_slots, std::move(frames));
}

Written write_index_pile(const fs::path& folder, std::size_t frames, std::size_t entries) {
    std::vector<ReplayFrame> list;
    // The events frames go before the keyframe and share its tick, which puts the keyframe at
    // position `frames` in the chunk. With three of them the spliced entry is [1,"c.json.gz",3],
    // since positions count from zero.
    for (std::size_t i = 0; i < frames; ++i) list.push_back(empty_events(1));
    list.push_back(keyframe_of(1, 1));
    auto path = write_one_chunk_bundle(folder, std::move(list));
    if (!path) return path;
    // The manifest has already been written with an empty keyframe list, so it is read back and
    // changed as text. The chunk and the hash recorded for it are not touched.
    auto text = read_text(*path);
    if (!text) return std::unexpected(text.error());
    // The entries are written positionally, spliced into the manifest's
    // empty keyframe list.
    const std::string entry = "[1,\"c.json.gz\"," + std::to_string(frames) + "]";
    std::string index = "\"keyframes\":[";
    index.reserve(index.size() + entries * (entry.size() + 1) + 1);
    // The same entry is repeated, so the index grows while it still points at one keyframe.
    for (std::size_t i = 0; i < entries; ++i) (index += i == 0 ? "" : ",") += entry;
    index += ']';
    if (auto spliced = splice(*text, "\"keyframes\":[]", index); !spliced) return std::unexpected(spliced.error());
    if (auto written = write_text(*path, *text); !written) return std::unexpected(written.error());
    return path;
}

std::string chunk_spelling(std::size_t index, int depth) {
    std::string path;
    // Bit i of the index picks a single or a double slash after folder i, and repeated slashes
    // inside a path lead to the same place. Index 2 at depth 2 gives d/d//c.json.gz. The spellings
    // are distinct only for indexes below 2 to the power `depth`; beyond that they repeat.
    for (int i = 0; i < depth; ++i) path += (index >> i & 1) != 0 ? "d//" : "d/";
    return path + "c.json.gz";
}

Written write_chunk_spellings(const fs::path& folder, std::size_t spellings, std::size_t padding, int depth) {
    // Index 0 has no bit set, so this is the spelling with single slashes, and the one file on
    // disk is created under it.
    const fs::path file = folder / chunk_spelling(0, depth);
    auto text = zorv_replay::to_json(chunk_document({keyframe_of(1, 1)}));
    if (!text) return std::unexpected(text.error());
    const std::vector<std::uint8_t> member = zorv_replay::gzip(*text);
    std::vector<std::uint8_t> bytes = member;
    // The padded content is built in memory only to give the size and the hash for the record. It
    // has to equal the file byte for byte, the gzip member followed by zeros.
    bytes.resize(member.size() + padding, 0);
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) return std::unexpected("cannot create " + file.parent_path().string() + ": " + ec.message());
    const std::string_view gzipped(reinterpret_cast<const char*>(member.data()), member.size());
    if (auto written = write_text(file, gzipped); !written) return std::unexpected(written.error());
    // Growing the file fills the new part with zeros, which matches the padding that was hashed,
    // so the padding need not be written out.
    fs::resize_file(file, bytes.size(), ec);
    if (ec) return std::unexpected("cannot pad " + file.string() + ": " + ec.message());

    ReplayManifest m = bare_manifest();
    zorv_replay::ReplayChunkRecord record;
    // Start and end are both 1 because the chunk holds a single keyframe at tick 1.
    record.start_tick = record.end_tick = 1;
    record.byte_size = bytes.size();
    record.sha256 = zorv_assets::sha256_hex(bytes);
    for (std::size_t i = 0; i < spellings; ++i) {
        // The records share size, hash and ticks and differ only in the spelling of the path.
        m.chunks.push_back(record);
        m.chunks.back().path = chunk_spelling(i, depth);
    }
    // No packed chunks are passed, as the shared file is already in place and only the manifest is
    // left to write.
    if (auto written = zorv_replay::write_bundle(folder, kManifestName, m, {}); !written)
        return std::unexpected(written.error());
    return folder / kManifestName;
}

std::vector<proto::AircraftSnapshot> fire_storm_grid(const FireStorm& storm, std::uint32_t growths) {
    constexpr std::int32_t kSpacingMm = 250'000;
    constexpr std::int32_t kAltitudeMm = 2'000'000;
    // Rounding up makes the square large enough: 10 aircraft need a side of 4. With no aircraft
    // the side is 0, but the loop below doesn't run, so nothing is divided by it.
    const auto side = static_cast<std::int64_t>(std::ceil(std::sqrt(static_cast<double>(storm.aircraft))));
    // A grid cell's coordinate, the grid centred on the origin.
    const auto offset = [&](std::int64_t cell) { return static_cast<std::int32_t>((cell - side / 2) * kSpacingMm); };
    std::vector<proto::AircraftSnapshot> fleet;
    fleet.reserve(storm.aircraft);
    for (std::size_t i = 0; i < storm.aircraft; ++i) {
        proto::AircraftSnapshot& a = fleet.emplace_back(aircraft("f" + std::to_string(i)));
        const auto place = static_cast<std::int64_t>(i);
        // Rows fill along x first. With a side of 4, aircraft 5 is in column 1, row 1, at (1 - 2)
        // * 250,000 = -250,000 mm on both axes. The coordinates fit 32 bits while half the side
        // stays below about 8,590 cells.
        a.position = {offset(place % side), offset(place / side), kAltitudeMm};
        // The counters stand as they would after `growths` volleys of write_fleet_replay, which
        // adds the same step each time.
        a.primary_fire_count = growths * kFireGrowth;
        a.secondary_release_count = storm.guns_only ? 0 : growths * kFireGrowth;
    }
    return fleet;
}

Written write_fire_storm(const fs::path& folder, const FireStorm& storm) {
    std::vector<proto::AircraftSnapshot> grid = fire_storm_grid(storm, 0);
    // The whole fleet fires on each tick. The grid starts with zero growths because
    // write_fleet_replay raises the counters itself, one step per volley.
    return write_fleet_replay(folder, {std::move(grid), storm.aircraft, true, !storm.guns_only, storm.ticks, 1, 0, 0});
}

Written write_fleet_replay(const fs::path& folder, const FleetReplay& plan) {
    // Counts the keyframe as well, so a replay of 61 frames becomes c0 with 60 and c1 with one.
    // Only the first chunk holds a keyframe.
    constexpr std::size_t kFramesPerChunk = 60;
    ReplayManifest m = bare_manifest();
    std::vector<PackedChunk> chunks;
    std::vector<ReplayFrame> frames;
    const auto pack = [&]() -> std::expected<void, std::string> {
        // Makes the last call harmless when the frame count is an exact multiple of the chunk
        // size, where an empty chunk would otherwise be added.
        if (frames.empty()) return {};
        auto packed = zorv_replay::pack_chunk("c" + std::to_string(chunks.size()) + ".json.gz",
                                              chunk_document(std::exchange(frames, {})));
        if (!packed) return std::unexpected(packed.error());
        // The record is copied into the manifest before the chunk is moved away. The chunk's name
        // uses the list's size before it is appended, so names run from c0 in manifest order.
        m.chunks.push_back(packed->record);
        chunks.push_back(std::move(*packed));
        return {};
    };
    // A working copy, as the volleys raise its counters while the plan stays const.
    std::vector<proto::AircraftSnapshot> fleet = plan.fleet;
    const auto add = [&](ReplayFrame frame) -> std::expected<void, std::string> {
        frames.push_back(std::move(frame));
        if (frames.size() == kFramesPerChunk) return pack();
        return {};
    };
    proto::SessionSnapshot keyframe;
    keyframe.session_id = kSessionId;
    keyframe.tick = 1;
    // The keyframe holds the counters from before the first volley, so that volley already shows
    // as growth in the delta at tick 2.
    keyframe.aircraft = fleet;
    if (auto added = add(ReplayFrame{std::move(keyframe)}); !added) return std::unexpected(added.error());
    std::uint32_t tick = 1;
    // Takes the fleet by reference and copies it at each call, so a delta carries the counters as
    // they stand then. Positions are never advanced here.
    const auto delta = [&](std::uint32_t at) {
        proto::SessionReplicatedUpdate u;
        u.session_id = kSessionId;
        u.tick = at;
        u.aircraft = fleet;
        return ReplayFrame{std::move(u)};
    };
    for (std::size_t volley = 0; volley < plan.volleys; ++volley) {
        // The shooters are the first aircraft of the list, so a builder that wants certain
        // aircraft to fire must put them in front. A number above the fleet's size means the whole
        // fleet.
        for (std::size_t i = 0; i < plan.shooters && i < fleet.size(); ++i) {
            if (plan.guns) fleet[i].primary_fire_count += kFireGrowth;
            if (plan.bombs) fleet[i].secondary_release_count += kFireGrowth;
        }
        // The first volley is at tick 2 whatever the interval, and later ones follow by `every`.
        // With an interval of 12, three volleys fall at ticks 2, 14 and 26.
        tick += volley == 0 ? 1 : plan.every;
        if (auto added = add(delta(tick)); !added) return std::unexpected(added.error());
    }
    tick += plan.gap;
    for (std::size_t i = 0; i < plan.quiet; ++i) {
        // With a gap, the first quiet delta lands right at its end; without one, it follows by the
        // usual interval. After tick 26 with an interval of 12, a gap of 100 gives 126 and 138,
        // and no gap gives 38 and 50.
        tick += i == 0 && plan.gap > 0 ? 0 : plan.every;
        if (auto added = add(delta(tick)); !added) return std::unexpected(added.error());
    }
    // Packs the frames left over from the last full chunk.
    if (auto packed = pack(); !packed) return std::unexpected(packed.error());
    if (auto written = zorv_replay::write_bundle(folder, kManifestName, m, chunks); !written)
        return std::unexpected(written.error());
    return folder / kManifestName;
}

namespace {

// In millimetres, so 2 km, the same height fire_storm_grid uses.
constexpr std::int32_t kFleetAltitudeMm = 2'000'000;

proto::AircraftSnapshot fleet_member(std::size_t index, proto::FixedVec3 position) {
    proto::AircraftSnapshot a = aircraft("f" + std::to_string(index));
    a.position = position;
    return a;
}

}  // namespace

std::vector<proto::AircraftSnapshot> fleet_at_one_point(std::size_t count) {
    std::vector<proto::AircraftSnapshot> fleet;
    for (std::size_t i = 0; i < count; ++i) fleet.push_back(fleet_member(i, {0, 0, kFleetAltitudeMm}));
    return fleet;
}

std::vector<proto::AircraftSnapshot> far_shooters_and_crowd(std::size_t shooters, std::size_t crowd) {
    std::vector<proto::AircraftSnapshot> fleet;
    // The shooters come first so that write_fleet_replay picks them to fire. They stand 1,100 km
    // out along x, 1 km apart along y. That product is computed in 32 bits, so the index must not
    // pass 2,147.
    for (std::size_t i = 0; i < shooters; ++i)
        fleet.push_back(fleet_member(i, {1'100'000'000, static_cast<std::int32_t>(i) * 1'000'000, kFleetAltitudeMm}));
    const auto side = static_cast<std::int64_t>(std::ceil(std::sqrt(static_cast<double>(crowd))));
    for (std::size_t i = 0; i < crowd; ++i) {
        const auto place = static_cast<std::int64_t>(i);
        // The crowd's numbering goes on after the shooters, which keeps the ids unique. Its cells
        // are 100 m apart around the origin.
        fleet.push_back(fleet_member(shooters + i, {static_cast<std::int32_t>((place % side - side / 2) * 100'000),
                                                    static_cast<std::int32_t>((place / side - side / 2) * 100'000),
                                                    kFleetAltitudeMm}));
    }
    return fleet;
}

std::vector<proto::AircraftSnapshot> fast_grid(std::size_t count, std::int32_t speed_mm_s) {
    std::vector<proto::AircraftSnapshot> fleet = fire_storm_grid({count, 0, true}, 0);
    // The grid gets the velocity but write_fleet_replay doesn't move it, so successive deltas
    // repeat the same positions with this speed.
    for (proto::AircraftSnapshot& a : fleet) a.linear_velocity = {speed_mm_s, 0, 0};
    return fleet;
}

std::vector<proto::AircraftSnapshot> block_beside_the_first(std::size_t count) {
    std::vector<proto::AircraftSnapshot> fleet{fleet_member(0, {0, 0, kFleetAltitudeMm})};
    // Ten wide (along x) and ten high, as many rows deep (along -y, to the
    // right of an aircraft heading along x) as the count needs.
    for (std::size_t i = 1; i < count; ++i) {
        // Counts from the aircraft after the first. Place 111 is column 1, level 1, row 1, which
        // gives x = -32,000, y = -28,000 and a height 32,000 mm below the first. The first
        // aircraft is there even for a count of 0.
        const auto place = static_cast<std::int32_t>(i - 1);
        fleet.push_back(fleet_member(i, {(place % 10 - 5) * 8'000, -20'000 - (place / 100) * 8'000,
                                         kFleetAltitudeMm + (place / 10 % 10 - 5) * 8'000}));
    }
    return fleet;
}

Written write_firing_crowd(const fs::path& folder, const FiringCrowd& crowd) {
    // The grid is made with zero ticks and zero growths because only its positions matter; the
    // crowd's own shooter and tick counts go into the replay plan.
    return write_fleet_replay(folder, {fire_storm_grid({crowd.aircraft, 0, true}, 0), crowd.shooters, true, false,
                                       crowd.ticks, 1, 0, 0});
}

std::vector<proto::AircraftSnapshot> behind_the_first_and_one_ahead(const TailPlacement& placement) {
    std::vector<proto::AircraftSnapshot> fleet{fleet_member(0, {0, 0, kFleetAltitudeMm})};
    const auto behind = static_cast<std::int64_t>(placement.behind);
    for (std::int64_t k = 0; k < behind; ++k) {
        // Evenly from the nearest to the farthest; every other one to a
        // side, left (+y) and right (-y) in turn.
        const std::int64_t spread = std::int64_t{placement.farthest_mm} - placement.nearest_mm;
        // The step is worked out from k each time, so the last aircraft lands exactly on the
        // farthest distance: 100 to 400 with four aircraft gives 100, 200, 300, 400. A single one
        // takes the nearest distance, which also avoids dividing by zero.
        const std::int64_t back = placement.nearest_mm + (behind > 1 ? spread * k / (behind - 1) : 0);
        // For k from 0 to 3 the offsets are 0, +side, 0, -side, and then the pattern repeats.
        const std::int64_t side = k % 2 == 0 ? 0 : (k % 4 == 1 ? 1 : -1) * std::int64_t{placement.side_mm};
        fleet.push_back(fleet_member(static_cast<std::size_t>(k) + 1, {static_cast<std::int32_t>(-back),
                                                                       static_cast<std::int32_t>(side), kFleetAltitudeMm}));
    }
    // The one ahead takes the last id, so the fleet has `behind` + 2 aircraft.
    fleet.push_back(fleet_member(placement.behind + 1, {placement.ahead_mm, 0, kFleetAltitudeMm}));
    return fleet;
}

FleetReplay tail_replay(const TailPlacement& placement, std::size_t deltas) {
    // No one shoots, so the volleys serve only as evenly spaced deltas with unchanged counters, at
    // ticks 2, 14, 26 and so on.
    return {behind_the_first_and_one_ahead(placement), 0, false, false, deltas, 12, 0, 0};
}

Written write_nul_path_bundle(const fs::path& folder) {
    const ReplayChunk chunk = chunk_document({keyframe_of(1, 1)});
    auto packed = zorv_replay::pack_chunk("a/b.json.gz", chunk);
    if (!packed) return std::unexpected(packed.error());
    ReplayManifest m = bare_manifest();
    // Two records describe one packed chunk and differ only in path. Just that one chunk is handed
    // to write_bundle, so the second path gets no chunk of its own.
    m.chunks = {packed->record, packed->record};
    m.chunks.back().path = kNulChunkPath;
    if (auto written = zorv_replay::write_bundle(folder, kManifestName, m, std::span(&*packed, 1)); !written)
        return std::unexpected(written.error());
    return folder / kManifestName;
}

namespace {

// `text` repeated, then cut, to `bytes` bytes (ASCII, so any cut is whole).
std::string long_name(std::string_view text, std::size_t bytes) {
    std::string name;
    while (name.size() < bytes) name += text;
    // Cuts the overshoot of the last repeat: "SIDE 0 " stretched to 10 bytes becomes "SIDE 0 SID".
    // The text must not be empty when bytes are asked for, or the loop above would never end.
    name.resize(bytes);
    return name;
}

// The side of member or airfield `i`: side_a, side_b, then the others.
std::string side_name(std::size_t i, std::size_t sides) {
    // Indexes wrap around the number of sides, so with three sides 0 to 3 give side_a, side_b, s2
    // and side_a again. Zero sides gives side_a and avoids a remainder by zero.
    const std::size_t side = sides == 0 ? 0 : i % sides;
    return side == 0 ? "side_a" : side == 1 ? "side_b" : "s" + std::to_string(side);
}

// Cell `i` of a square grid of `count` cells `spacing` apart, centred on the
// origin.
proto::GroundPointMm grid_cell(std::size_t i, std::size_t count, std::int32_t spacing) {
    // A count of 0 is treated as 1, so the side is at least 1 and the divisions below are defined.
    const auto side = static_cast<std::int64_t>(std::ceil(std::sqrt(static_cast<double>(std::max<std::size_t>(count, 1)))));
    const auto at = static_cast<std::int64_t>(i);
    // Doubling the cell before halving centres even sides too. Four cells 100 apart have a side of
    // 2 and lie at -50 and +50, while nine lie at -100, 0 and +100. fire_storm_grid instead keeps
    // one cell on the origin.
    const auto offset = [&](std::int64_t cell) { return static_cast<std::int32_t>((2 * cell - (side - 1)) * spacing / 2); };
    return {offset(at % side), offset(at / side)};
}

// The full session's world: sides, then the airfields with their slots.
proto::WorldRuntimeSnapshot full_world(const FullSession& session) {
    proto::WorldRuntimeSnapshot world;
    world.world_id = session.world_id;
    world.terrain_enabled = true;
    for (std::size_t i = 0; i < session.sides; ++i) {
        auto& side = world.sides.emplace_back();
        // Uses the same naming as the members and airfields, so the side ids they carry are found
        // in this list.
        side.side_id = side_name(i, session.sides);
        side.display_name = long_name("SIDE " + std::to_string(i) + " ", session.name_bytes);
    }
    for (std::size_t i = 0; i < session.fields; ++i) {
        auto& field = world.fields.emplace_back();
        field.field_id = "f" + std::to_string(i);
        field.display_name = long_name("AIRFIELD " + std::to_string(i) + " ", session.name_bytes);
        // Held by side_a, side_b, no side, or closed, in turn.
        if (i % 4 < 2) field.side_id = side_name(i % 4, session.sides);
        field.is_operational = i % 4 != 3;
        field.center_mm = grid_cell(i, session.fields, session.field_spacing_mm);
        field.rectangle_min_mm = proto::GroundPointMm{field.center_mm[0] - 400'000, field.center_mm[1] - 100'000};
        field.rectangle_size_mm = i % 2 == 0 ? proto::GroundPointMm{800'000, 200'000} : proto::GroundPointMm{200'000, 800'000};
        // Both capacities equal the number of slots added below, which keeps the counts and the
        // lists in agreement.
        field.spawn_slot_capacity = static_cast<std::uint32_t>(session.slots);
        field.service_slot_capacity = static_cast<std::uint32_t>(session.slots);
        field.active_aircraft_count = static_cast<std::uint32_t>(i % 9);
        for (std::size_t k = 0; k < session.slots; ++k) {
            auto& spawn = field.spawn_slots.emplace_back();
            spawn.slot_id = "f" + std::to_string(i) + "s" + std::to_string(k);
            spawn.offset_mm = {static_cast<std::int32_t>(k) * 20'000, 0, 0};
            auto& service = field.service_slots.emplace_back();
            // The letter v sets service slots apart from spawn slots, which use s, so the two
            // lists of a field share no id.
            service.slot_id = "f" + std::to_string(i) + "v" + std::to_string(k);
            service.slot_index = static_cast<std::uint16_t>(k);
        }
    }
    return world;
}

// The full session's aircraft `ticks` ticks after the keyframe: flying east
// at 100 m/s from their grid cells.
std::vector<proto::AircraftSnapshot> full_fleet(const FullSession& session, std::uint32_t ticks) {
    constexpr std::int32_t kSpeedMmS = 100'000;
    constexpr std::int32_t kAltitudeMm = 2'000'000;
    std::vector<proto::AircraftSnapshot> fleet;
    fleet.reserve(session.aircraft);
    for (std::size_t i = 0; i < session.aircraft; ++i) {
        proto::AircraftSnapshot& a = fleet.emplace_back(aircraft("a" + std::to_string(i)));
        // Overrides the pilot id from `aircraft` so that it names the member write_full_session
        // puts in the keyframe.
        a.pilot_id = "p" + std::to_string(i);
        const auto cell = grid_cell(i, session.aircraft, session.aircraft_spacing_mm);
        // The distance is computed from the start, not added up, so rounding doesn't build up. At
        // 60 ticks a second, 12 ticks give 100,000 * 12 / 60 = 20,000 mm. The 64-bit product
        // matters from 21,475 ticks on, where 32 bits would overflow.
        a.position = {cell[0] + static_cast<std::int32_t>(std::int64_t{kSpeedMmS} * ticks / 60), cell[1], kAltitudeMm};
        a.linear_velocity = {kSpeedMmS, 0, 0};
        // The yaw differs from one aircraft to the next and doesn't follow the velocity, which is
        // the same for all.
        a.attitude.yaw = static_cast<std::int32_t>(i % 360) * 1000;
        a.status.smoke_present = true;
    }
    return fleet;
}

}  // namespace

Written write_full_session(const fs::path& folder, const FullSession& session) {
    ReplayManifest m = bare_manifest();
    std::vector<PackedChunk> chunks;
    const auto pack = [&](std::vector<ReplayFrame> frames) -> std::expected<void, std::string> {
        auto packed = zorv_replay::pack_chunk("c" + std::to_string(chunks.size()) + ".json.gz",
                                              chunk_document(std::move(frames)));
        if (!packed) return std::unexpected(packed.error());
        m.chunks.push_back(packed->record);
        chunks.push_back(std::move(*packed));
        return {};
    };
    proto::SessionSnapshot keyframe;
    keyframe.session_id = kSessionId;
    keyframe.tick = 1;
    // The fleet comes with the deltas: with it the keyframe would pass the
    // loader's 4 MiB a frame.
    keyframe.world = full_world(session);
    for (std::size_t i = 0; i < session.aircraft; ++i) {
        auto& member = keyframe.members.emplace_back();
        member.player_id = "p" + std::to_string(i);
        member.callsign = long_name("PILOT " + std::to_string(i) + " ", session.name_bytes);
        // Names an aircraft the keyframe doesn't hold yet; full_fleet uses the same numbering, so
        // the first delta supplies it.
        member.aircraft_id = "a" + std::to_string(i);
        member.side_id = side_name(i, session.sides);
    }
    // The keyframe gets a chunk to itself, c0, and the deltas start at c1.
    if (auto packed = pack({ReplayFrame{std::move(keyframe)}}); !packed) return std::unexpected(packed.error());
    // The deltas a few to a chunk: each carries the whole fleet.
    constexpr std::size_t kDeltasPerChunk = 4;
    std::vector<ReplayFrame> frames;
    for (std::size_t d = 1; d <= session.deltas; ++d) {
        // The first delta has a movement of zero and tick 2. With an interval of 6 the third has
        // 12 ticks of flight and is at tick 14, so position and tick stay in step.
        const auto ticks = static_cast<std::uint32_t>((d - 1) * session.every);
        proto::SessionReplicatedUpdate u;
        u.session_id = kSessionId;
        u.tick = 2 + ticks;
        u.aircraft = full_fleet(session, ticks);
        frames.push_back(ReplayFrame{std::move(u)});
        // The second condition packs a short last chunk: six deltas make chunks of four and two.
        if (frames.size() == kDeltasPerChunk || d == session.deltas) {
            if (auto packed = pack(std::exchange(frames, {})); !packed) return std::unexpected(packed.error());
        }
    }
    if (auto written = zorv_replay::write_bundle(folder, kManifestName, m, chunks); !written)
        return std::unexpected(written.error());
    return folder / kManifestName;
}

namespace {

using test_game_server::tag_of;

// A quoted id of a letter and four base-62 digits: more ids than a frame
// holds records.
std::string short_id(char letter, std::size_t number) {
    constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string id = "\"?0000\"";
    id[1] = letter;
    // Fills the digits from the right, between the quotes already in the template. Number 63 with
    // the letter c gives c0011. Four digits keep 14,776,336 numbers apart; larger ones would wrap
    // to ids already used. The fixed length keeps the records of one kind equally long.
    for (std::size_t i = 5; i > 1; --i, number /= kDigits.size()) id[i] = kDigits[number % kDigits.size()];
    return id;
}

// Record `number` of a full frame.
std::string full_frame_record(FullFrame load, std::size_t number) {
    switch (load) {
        case FullFrame::crashes:
            // Written as a tag followed by the fields as an array, without key names, so the order
            // of the values must follow the order of the event's fields.
            return "[" + tag_of<proto::AircraftCrashedEvent, proto::LifecycleSignal>() + ",[" + short_id('c', number) +
                   ",0,\"\"]]";
        case FullFrame::kills: {
            // Each aircraft shot itself down.
            const std::string id = short_id('k', number);
            return "[" + tag_of<proto::KillConfirmedEvent, proto::CombatSignal>() + ",[" + id + ",0," + id + "]]";
        }
        case FullFrame::resets:
            return "[" + tag_of<proto::SessionResetEvent, proto::AuthoritativeEvent>() + ",[\"\"," +
                   short_id('r', number) + "]]";
        // Members carry no tag, since their list holds a single type.
        case FullFrame::members: return "[" + short_id('p', number) + ",0,\"\",null]";
    }
    return {};
}

// A full frame's text around its records: the payload in array form
// (a delta's session, tick, aircraft, events, the default world and the
// signal block with its required lists; an events frame's session, tick and
// events; a keyframe's session, tick, members and aircraft), the tag after it.
std::pair<std::string_view, std::string_view> around_records(FullFrame load) {
    // The payload's session and tick are fixed here and must match the frame write_full_frame puts
    // in the same place. In the signal block the crashes go into the second list and the kills
    // into the third. The closing half shuts just the brackets the opening half left open.
    switch (load) {
        case FullFrame::crashes: return {R"({"payload":["s1",2,[],[],[],[[],[)", R"(],[]]],"type":"delta"})"};
        case FullFrame::kills: return {R"({"payload":["s1",2,[],[],[],[[],[],[)", R"(]]],"type":"delta"})"};
        case FullFrame::resets: return {R"({"payload":["s1",2,[)", R"(]],"type":"events"})"};
        case FullFrame::members: return {R"({"payload":["s1",2,[)", R"(],[]],"type":"keyframe"})"};
    }
    return {};
}

// Where the frames of a chunk's text lie: between the brackets of its
// "frames" list, its last field.
std::expected<std::pair<std::size_t, std::size_t>, std::string> frames_in(const std::string& text) {
    constexpr std::string_view kFrames = "\"frames\":[";
    // Searches from the end because the list is the last field, and the final two characters close
    // the list and the document. For {"frames":[X]} the result is 11 and 12, the range that holds
    // X.
    const std::size_t at = text.rfind(kFrames);
    if (at == std::string::npos || !text.ends_with("]}")) return std::unexpected("no frames list in a chunk's text");
    return std::pair{at + kFrames.size(), text.size() - 2};
}

// The text of `frame` as a chunk's frames list holds it.
std::expected<std::string, std::string> frame_json(const ReplayFrame& frame) {
    // Wraps the frame in a chunk of its own and cuts it out again, so its text is exactly what the
    // record writer puts into a list.
    auto text = zorv_replay::to_json(chunk_document({frame}));
    if (!text) return text;
    const auto frames = frames_in(*text);
    if (!frames) return std::unexpected(frames.error());
    return text->substr(frames->first, frames->second - frames->first);
}

}  // namespace

FullFrameText full_frame_text(FullFrame load, std::size_t text_bytes) {
    const auto [before, after] = around_records(load);
    FullFrameText frame{std::string(before)};
    frame.text.reserve(text_bytes);
    for (;; ++frame.records) {
        // The running count doubles as the record's number, so ids don't repeat until short_id
        // runs out of digits.
        const std::string record = full_frame_record(load, frame.records);
        const std::size_t comma = frame.records > 0 ? 1 : 0;
        // Counts the closing text before adding a record, so the finished frame stays within the
        // limit. At 70 bytes with a closing of 20, a record of 10 and its comma would make 101 and
        // is left out under a limit of 100. A limit below the fixed text gives no records and just
        // that text.
        if (frame.text.size() + comma + record.size() + after.size() > text_bytes) break;
        if (comma != 0) frame.text += ',';
        frame.text += record;
    }
    frame.text += after;
    return frame;
}

// Names in words what full_frame_text counts in `records`. The cases must stay in step with
// full_frame_record.
std::string_view full_frame_records(FullFrame load) {
    switch (load) {
        case FullFrame::crashes: return "aircraft_crashed signals";
        case FullFrame::kills: return "kill_confirmed signals";
        case FullFrame::resets: return "session_reset events";
        case FullFrame::members: return "members of a keyframe";
    }
    return {};
}

Written write_full_frame(const fs::path& folder, FullFrame load, std::size_t text_bytes) {
    // The chunk's frames as written, the full one empty in its place: they
    // give the chunk's record its ticks and counts.
    std::vector<ReplayFrame> frames{keyframe_of(1, 64)};
    if (load == FullFrame::members) {
        frames.push_back(keyframe_of(2, 0));
    } else if (load == FullFrame::resets) {
        frames.push_back(empty_events(2));
    } else {
        proto::SessionReplicatedUpdate u;
        u.session_id = kSessionId;
        u.tick = 2;
        frames.push_back(ReplayFrame{std::move(u)});
    }
    frames.push_back(empty_events(kLastTick));
    // The outer frames are turned into text here because the list is moved into the chunk further
    // down.
    const auto first = frame_json(frames.front());
    if (!first) return std::unexpected(first.error());
    const auto last = frame_json(frames.back());
    if (!last) return std::unexpected(last.error());
    const std::string list = *first + "," + full_frame_text(load, text_bytes).text + "," + *last;
    const ReplayChunk chunk = chunk_document(std::move(frames));
    auto text = zorv_replay::to_json(chunk);
    if (!text) return std::unexpected(text.error());
    const auto in = frames_in(*text);
    if (!in) return std::unexpected(in.error());
    text->replace(in->first, in->second - in->first, list);
    return write_one_chunk_text(folder, chunk, *text);
}

}  // namespace hostile_replay_bundles
