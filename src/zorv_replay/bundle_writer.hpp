// Writing replay bundles, for the tools that record them and for test
// fixtures: a chunk document packed into its gzip file with the record that
// describes it, and a whole bundle written to a folder.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_replay/records.hpp"

namespace zorv_replay {

struct PackedChunk {
    ReplayChunkRecord record;
    std::vector<std::uint8_t> bytes;  // the chunk file as stored
};

// The chunk's compact JSON compressed, and its record: the path, the
// chunk's ticks, the file's size and SHA-256, the frame and keyframe counts.
std::expected<PackedChunk, std::string> pack_chunk(std::string path, const ReplayChunk& chunk);

// The chunk file packed from `text`, the JSON of `chunk` as written or
// changed afterwards (a test's or a tool's crafted chunk), listed with
// `chunk`'s ticks and counts.
PackedChunk pack_chunk_text(std::string path, const ReplayChunk& chunk, std::string_view text);

// Writes every chunk file under `folder` (creating the folders their paths
// name) and the manifest as `manifest_name`, compact JSON and a line feed.
// The manifest is written as given: its chunk records are the caller's.
std::expected<void, std::string> write_bundle(const std::filesystem::path& folder, const std::string& manifest_name,
                                              const ReplayManifest& manifest, std::span<const PackedChunk> chunks);

}  // namespace zorv_replay
