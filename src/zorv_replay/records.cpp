/*
 * Turns JSON text into the records of a replay bundle, and a manifest or chunk document back into
 * JSON. The record and array readers hand the whole text to the codec, which works from the
 * describe() overload of the type, so keys and defaults are changed there and not here. A chunk
 * document instead goes through read_chunk_frames, which passes its frames to a callback one at a
 * time. Failures travel back in the error side of the result.
 */
#include "zorv_replay/records.hpp"

#include <algorithm>
#include <limits>

#include "zorv_json/codec.hpp"
#include "zorv_replay/chunk_reader.hpp"

namespace zorv_replay {

Result<ReplayParticipant> ReplayParticipant::from_json(std::string_view text) {
    return json::read_text<ReplayParticipant>(text);
}

Result<ReplayWorldMetadata> ReplayWorldMetadata::from_json(std::string_view text) {
    return json::read_text<ReplayWorldMetadata>(text);
}

Result<ReplayChunkRecord> ReplayChunkRecord::from_json(std::string_view text) {
    return json::read_text<ReplayChunkRecord>(text);
}

Result<ReplayKeyframeIndexEntry> ReplayKeyframeIndexEntry::from_json(std::string_view text) {
    return json::read_text<ReplayKeyframeIndexEntry>(text);
}

Result<ReplayGapMarker> ReplayGapMarker::from_json(std::string_view text) {
    return json::read_text<ReplayGapMarker>(text);
}

Result<ReplayManifest> ReplayManifest::from_json(std::string_view text) {
    return json::read_text<ReplayManifest>(text);
}

Result<ReplayEventFrame> ReplayEventFrame::from_json(std::string_view text) {
    return json::read_text<ReplayEventFrame>(text);
}

std::uint32_t ReplayFrame::tick() const {
    // One generic lambda serves the three alternatives because each has a member named tick; an
    // alternative without one would not compile here.
    return std::visit([](const auto& payload) { return payload.tick; }, value);
}

Result<ReplayFrame> ReplayFrame::from_json(std::string_view text) { return json::read_text<ReplayFrame>(text); }

// Read as the loader reads it, frame by frame, every frame kept.
Result<ReplayChunk> ReplayChunk::from_json(std::string_view text) {
    std::vector<ReplayFrame> frames;
    auto chunk = read_chunk_frames(text, std::numeric_limits<std::size_t>::max(), [&](ReplayFrame&& frame, std::size_t) {
        frames.push_back(std::move(frame));
        return true;
    });
    // std::get throws std::bad_variant_access for an alternative other than Json, so this line
    // relies on a read with this limit and callback failing in no other way.
    if (!chunk) return std::unexpected(std::get<ChunkReadError::Json>(std::move(chunk.error().value)).error);
    // The frames are gathered outside the chunk because it exists only once the read has returned.
    chunk->frames = std::move(frames);
    return std::move(*chunk);
}

std::size_t ReplayChunk::keyframe_count() const {
    // Walks all the frames on each call; count_if gives a signed count, hence the cast.
    return static_cast<std::size_t>(std::ranges::count_if(frames, [](const ReplayFrame& f) { return f.is_keyframe(); }));
}

Result<std::vector<ReplayParticipant>> participants_from_json(std::string_view text) {
    return json::read_text<std::vector<ReplayParticipant>>(text);
}

Result<std::vector<ReplayChunkRecord>> chunk_records_from_json(std::string_view text) {
    return json::read_text<std::vector<ReplayChunkRecord>>(text);
}

Result<std::vector<ReplayKeyframeIndexEntry>> keyframe_entries_from_json(std::string_view text) {
    return json::read_text<std::vector<ReplayKeyframeIndexEntry>>(text);
}

Result<std::vector<ReplayGapMarker>> gap_markers_from_json(std::string_view text) {
    return json::read_text<std::vector<ReplayGapMarker>>(text);
}

Result<std::vector<ReplayFrame>> frames_from_json(std::string_view text) {
    return json::read_text<std::vector<ReplayFrame>>(text);
}

namespace {

// Shared by both to_json overloads: on failure the text gathered so far is dropped and only the
// error is returned.
template <class T>
std::expected<std::string, std::string> written(const T& value) {
    std::string out;
    if (auto r = json::write(value, out); !r) return std::unexpected(r.error());
    return out;
}

}  // namespace

std::expected<std::string, std::string> to_json(const ReplayManifest& manifest) { return written(manifest); }
std::expected<std::string, std::string> to_json(const ReplayChunk& chunk) { return written(chunk); }

}  // namespace zorv_replay
