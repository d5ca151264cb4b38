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
// - index pile: a keyframe index that names the last of many frames over
//   and over;
// - chunk spellings: one chunk file, a tiny gzip member followed by many
//   zeros, listed under many spellings of its path;
// - NUL path: one chunk file listed again under its path with a NUL byte
//   and more after it, which the file system reads as the same name.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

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

}  // namespace hostile_replay_bundles
