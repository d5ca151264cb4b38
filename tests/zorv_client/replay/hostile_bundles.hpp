// Replay bundles written to cost the player time rather than memory: small
// on disk and within every size limit, each built from a few counts so that a
// test can scale it.
// - events pile: a keyframe of many aircraft, then many events frames of
//   one tick; playing each copies every aircraft;
// - index pile: a keyframe index that names the last of many frames over
//   and over;
// - chunk spellings: one chunk file, a tiny gzip member followed by many
//   zeros, listed under many spellings of its path.
// The manifests declare no content bundle, so they load over any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "replay_fixture.hpp"
#include "support/sanitizers.hpp"
#include "zorv_assets/sha256.hpp"
#include "zorv_replay/bundle_writer.hpp"
#include "zorv_replay/gzip.hpp"
#include "zorv_replay/records.hpp"

namespace zorv_client::replay::testing {

// A manifest over no content bundle, with the fixture's ids and no chunks.
inline ReplayManifest bare_manifest() {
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

// One chunk file "c.json.gz" of `frames`, listed in the manifest.
inline fs::path write_one_chunk_bundle(const fs::path& folder, ReplayManifest m, std::vector<ReplayFrame> frames) {
    const PackedChunk packed = pack_chunk("c.json.gz", chunk_document(0, std::move(frames))).value();
    m.chunks.push_back(packed.record);
    write_bundle(folder, "replay.json", m, std::span(&packed, 1)).value();
    return folder / "replay.json";
}

inline ReplayFrame keyframe_of(std::uint32_t tick, std::size_t aircraft) {
    proto::SessionSnapshot s;
    s.session_id = kSessionId;
    s.tick = tick;
    for (std::size_t i = 0; i < aircraft; ++i) s.aircraft.push_back(testing::aircraft("a" + std::to_string(i)));
    return ReplayFrame{std::move(s)};
}

// A keyframe of `aircraft` aircraft at tick 1, then `events` empty events
// frames at tick 2. Returns the manifest's path.
inline fs::path write_events_pile(const fs::path& folder, std::size_t aircraft, std::size_t events) {
    std::vector<ReplayFrame> frames{keyframe_of(1, aircraft)};
    for (std::size_t i = 0; i < events; ++i) frames.push_back(testing::events(2, {}));
    return write_one_chunk_bundle(folder, bare_manifest(), std::move(frames));
}

// `frames` empty events frames at tick 1 and, last, a keyframe of one
// aircraft at tick 1, which the keyframe index names `entries` times, each
// entry in its shortest form. Returns the manifest's path.
inline fs::path write_index_pile(const fs::path& folder, std::size_t frames, std::size_t entries) {
    std::vector<ReplayFrame> list;
    for (std::size_t i = 0; i < frames; ++i) list.push_back(testing::events(1, {}));
    list.push_back(keyframe_of(1, 1));
    const fs::path path = write_one_chunk_bundle(folder, bare_manifest(), std::move(list));
    // The entries are written positionally, spliced into the manifest's
    // empty keyframe list.
    std::string text = zorv_client::testing::read_file(path);
    const std::string entry = "[1,\"c.json.gz\"," + std::to_string(frames) + "]";
    std::string index;
    index.reserve(entries * (entry.size() + 1));
    for (std::size_t i = 0; i < entries; ++i) (index += i == 0 ? "" : ",") += entry;
    const std::string empty = "\"keyframes\":[]";
    text.replace(text.find(empty), empty.size(), "\"keyframes\":[" + index + "]");
    zorv_client::testing::write_file(path, text);
    return path;
}

// The index pile the tests load: one scan of the frames per entry took over
// an hour for it, a lookup takes moments. Half of it under a sanitizer,
// whose scan would be slower still.
inline constexpr std::size_t index_pile_frames = zorv_client::testing::under_memory_sanitizer ? 100'000 : 200'000;
inline constexpr std::size_t index_pile_entries = zorv_client::testing::under_memory_sanitizer ? 350'000 : 700'000;

// The `index`th spelling of "d/d/.../d/c.json.gz" (`depth` folders): each
// bit of `index` doubles one separator.
inline std::string chunk_spelling(std::size_t index, int depth) {
    std::string path;
    for (int i = 0; i < depth; ++i) path += (index >> i & 1) != 0 ? "d//" : "d/";
    return path + "c.json.gz";
}

// A chunk file of one keyframe whose gzip member is followed by `padding`
// zero bytes, which the inflater never reads but the file's size and digest
// cover. Written sparse. Returns its record.
inline ReplayChunkRecord write_padded_chunk(const fs::path& file, std::size_t padding) {
    const std::string text = to_json(chunk_document(0, {keyframe_of(1, 1)})).value();
    const std::vector<std::uint8_t> member = gzip(text);
    std::vector<std::uint8_t> bytes = member;
    bytes.resize(member.size() + padding, 0);
    ReplayChunkRecord record;
    record.start_tick = record.end_tick = 1;
    record.byte_size = bytes.size();
    record.sha256 = zorv_assets::sha256_hex(bytes);
    fs::create_directories(file.parent_path());
    zorv_client::testing::write_file(file, std::string(member.begin(), member.end()));
    fs::resize_file(file, bytes.size());
    return record;
}

// The chunk spellings the tests load: a file of 16 MiB (sparse) under
// 65,536 spellings of its path, which read and hashed once per record took
// about a quarter of an hour.
inline constexpr std::size_t chunk_spellings_count = 65'536;
inline constexpr std::size_t chunk_spellings_padding = std::size_t{16} << 20;
inline constexpr int chunk_spellings_depth = 16;

// One padded chunk file, listed under `spellings` spellings of its path (at
// most 2^depth). Returns the manifest's path.
inline fs::path write_chunk_spellings(const fs::path& folder, std::size_t spellings = chunk_spellings_count,
                                      std::size_t padding = chunk_spellings_padding,
                                      int depth = chunk_spellings_depth) {
    const ReplayChunkRecord record = write_padded_chunk(folder / chunk_spelling(0, depth), padding);
    ReplayManifest m = bare_manifest();
    for (std::size_t i = 0; i < spellings; ++i) {
        m.chunks.push_back(record);
        m.chunks.back().path = chunk_spelling(i, depth);
    }
    write_bundle(folder, "replay.json", m, {}).value();
    return folder / "replay.json";
}

}  // namespace zorv_client::replay::testing
