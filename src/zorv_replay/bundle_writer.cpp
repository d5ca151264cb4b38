/*
 * Turns replay chunks into compressed files with matching records, then puts them on disk with a
 * manifest. Packing happens in memory and touches no file; writing takes the packed bytes as they
 * are and places them at their record's path. Errors come back as text, and the first one ends the
 * work.
 */
#include "zorv_replay/bundle_writer.hpp"

#include <fstream>

#include "zorv_assets/sha256.hpp"
#include "zorv_replay/gzip.hpp"

namespace zorv_replay {

namespace fs = std::filesystem;

std::expected<PackedChunk, std::string> pack_chunk(std::string path, const ReplayChunk& chunk) {
    auto text = to_json(chunk);
    if (!text) return std::unexpected(text.error());
    return pack_chunk_text(std::move(path), chunk, *text);
}

PackedChunk pack_chunk_text(std::string path, const ReplayChunk& chunk, std::string_view text) {
    PackedChunk packed;
    packed.bytes = gzip(text);
    packed.record.path = std::move(path);
    packed.record.start_tick = chunk.start_tick;
    packed.record.end_tick = chunk.end_tick;
    // Size and hash cover the compressed bytes, not the JSON, so they must be taken after gzip has
    // filled the buffer.
    packed.record.byte_size = packed.bytes.size();
    packed.record.sha256 = zorv_assets::sha256_hex(packed.bytes);
    packed.record.frame_count = static_cast<std::uint32_t>(chunk.frames.size());
    packed.record.keyframe_count = static_cast<std::uint32_t>(chunk.keyframe_count());
    return packed;
}

namespace {

std::expected<void, std::string> write_file(const fs::path& path, const char* data, std::size_t size) {
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected("cannot create " + path.parent_path().string() + ": " + ec.message());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
    // Closing flushes what is still buffered, so the one check after it catches a failed open,
    // write or flush.
    out.close();
    if (!out) return std::unexpected("cannot write " + path.string());
    return {};
}

}  // namespace

std::expected<void, std::string> write_bundle(const fs::path& folder, const std::string& manifest_name,
                                              const ReplayManifest& manifest, std::span<const PackedChunk> chunks) {
    // The manifest goes last: a chunk that fails returns before it is touched, though chunk files
    // already written stay.
    for (const PackedChunk& chunk : chunks) {
        auto written = write_file(folder / chunk.record.path, reinterpret_cast<const char*>(chunk.bytes.data()),
                                  chunk.bytes.size());
        if (!written) return written;
    }
    auto text = to_json(manifest);
    if (!text) return std::unexpected(text.error());
    text->push_back('\n');
    return write_file(folder / manifest_name, text->data(), text->size());
}

}  // namespace zorv_replay
