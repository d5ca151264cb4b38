/*
 * Builds the failures of loading a replay, each factory pairing a Kind with a finished one-line
 * message. Except for the fixed text of no_frames, the factories pass their pieces through cat,
 * which turns numbers and paths into text, joins everything in argument order and escapes the
 * result. The factories check nothing themselves: the caller decides that a failure happened and
 * passes the values to quote. Since equality compares kind and message, two errors of the same
 * kind with different details are unequal.
 */
#include "zorv_client/replay/load_error.hpp"

#include "zorv_assets/bundle_locator.hpp"
#include "zorv_client/common/escaping.hpp"

namespace zorv_client::replay {

namespace {

// Joins the pieces' text representations, control bytes escaped as in a
// server's close reason: chunk paths, ids and details come from the bundle
// and the file system, and the message must stay one line.
template <class... Pieces>
std::string cat(const Pieces&... pieces) {
    std::string out;
    auto add = [&](const auto& piece) {
        using T = std::decay_t<decltype(piece)>;
        // Integers need their own branch, because += on a string would take one as a single
        // character: 10 would add a line feed instead of "10". A char or bool passed here counts
        // as an integer too and is written as a number.
        if constexpr (std::is_integral_v<T>) out += std::to_string(piece);
        else if constexpr (std::is_same_v<T, std::filesystem::path>) out += zorv_assets::display_text(piece);
        else out += piece;
    };
    (add(pieces), ...);
    // Escaping once at the end covers every quoted piece, so a line feed inside a path or detail
    // cannot split the message.
    return escape_controls(out);
}

using K = ReplayLoadError::Kind;

}  // namespace

ReplayLoadError ReplayLoadError::manifest_read(const Path& manifest_path, std::string_view detail) {
    return {K::ManifestRead, cat("failed to read replay manifest ", manifest_path, ": ", detail)};
}
ReplayLoadError ReplayLoadError::manifest_parse(const Path& manifest_path, std::string_view detail) {
    return {K::ManifestParse, cat("failed to parse replay manifest ", manifest_path, ": ", detail)};
}
ReplayLoadError ReplayLoadError::manifest_path_has_no_parent(const Path& manifest_path) {
    return {K::ManifestPathHasNoParent, cat("replay manifest path has no parent: ", manifest_path)};
}
// The expected version is fixed in the text, so it has to change along with the version the loader
// accepts; the same goes for chunk_format_version below.
ReplayLoadError ReplayLoadError::unsupported_format_version(std::uint16_t found) {
    return {K::UnsupportedFormatVersion, cat("unsupported replay format version ", found, "; expected 1")};
}
ReplayLoadError ReplayLoadError::unsupported_codec(std::string_view found) {
    return {K::UnsupportedCodec, cat("unsupported replay codec ", found, "; expected json-gzip")};
}
// The range includes both ends: 9 and 10 are supported, and 11 would be reported as "version 11;
// supported range is 9..=10".
ReplayLoadError ReplayLoadError::unsupported_protocol_version(std::uint16_t found) {
    return {K::UnsupportedProtocolVersion,
            cat("unsupported replay protocol version ", found, "; supported range is 9..=10")};
}
// No path is added here or in content_bundle_hash, so the detail has to name the file if the
// reader needs it.
ReplayLoadError ReplayLoadError::content_bundle_manifest(std::string_view detail) {
    return {K::ContentBundleManifest, cat("failed to load content bundle manifest: ", detail)};
}
ReplayLoadError ReplayLoadError::content_bundle_hash(std::string_view detail) {
    return {K::ContentBundleHash, cat("failed to compute content bundle hash: ", detail)};
}
// The declared value comes first. Both arguments have the same type, so swapping them compiles and
// gives a misleading message.
ReplayLoadError ReplayLoadError::content_bundle_id_mismatch(std::string_view declared, std::string_view loaded) {
    return {K::ContentBundleIdMismatch, cat("replay requires content bundle id ", declared, ", but loaded ", loaded)};
}
ReplayLoadError ReplayLoadError::content_bundle_hash_mismatch(std::string_view declared, std::string_view computed) {
    return {K::ContentBundleHashMismatch,
            cat("replay requires content bundle hash ", declared, ", but loaded ", computed)};
}
// The path is text rather than a Path, so cat quotes it without going through display_text.
ReplayLoadError ReplayLoadError::unsafe_chunk_path(std::string_view path) {
    return {K::UnsafeChunkPath, cat("unsafe replay chunk path ", path)};
}
ReplayLoadError ReplayLoadError::duplicate_chunk(std::string_view path) {
    return {K::DuplicateChunk, cat("duplicate replay chunk record ", path)};
}
ReplayLoadError ReplayLoadError::chunk_read(const Path& full_path, std::string_view detail) {
    return {K::ChunkRead, cat("failed to read replay chunk ", full_path, ": ", detail)};
}
// Here the actual value comes before the declared one, the reverse of the content bundle
// mismatches above; chunk_sha256 and the two count errors follow this order too.
ReplayLoadError ReplayLoadError::chunk_byte_size(std::string_view path, std::uint64_t actual, std::uint64_t declared) {
    return {K::ChunkByteSize, cat("replay chunk ", path, " has ", actual, " bytes but manifest expected ", declared)};
}
ReplayLoadError ReplayLoadError::chunk_sha256(std::string_view path, std::string_view computed,
                                              std::string_view declared) {
    return {K::ChunkSha256, cat("replay chunk ", path, " sha256 ", computed, " did not match manifest ", declared)};
}
ReplayLoadError ReplayLoadError::chunk_gunzip(const Path& full_path, std::string_view detail) {
    return {K::ChunkGunzip, cat("failed to gunzip replay chunk ", full_path, ": ", detail)};
}
ReplayLoadError ReplayLoadError::chunk_parse(const Path& full_path, std::string_view detail) {
    return {K::ChunkParse, cat("failed to parse replay chunk ", full_path, ": ", detail)};
}
ReplayLoadError ReplayLoadError::chunk_format_version(std::string_view path, std::uint16_t found) {
    return {K::ChunkFormatVersion, cat("replay chunk ", path, " format ", found, " did not match manifest format 1")};
}
// Only the chunk is named; neither the session and capture found nor those expected appear in the
// message.
ReplayLoadError ReplayLoadError::chunk_identity(std::string_view path) {
    return {K::ChunkIdentity, cat("replay chunk ", path, " does not match manifest session/capture")};
}
// The two counts differ in width but convert silently, so the compiler does not catch them being
// swapped.
ReplayLoadError ReplayLoadError::chunk_frame_count(std::string_view path, std::size_t actual, std::uint32_t declared) {
    return {K::ChunkFrameCount, cat("replay chunk ", path, " has ", actual, " frames but manifest expected ", declared)};
}
ReplayLoadError ReplayLoadError::chunk_keyframe_count(std::string_view path, std::size_t actual,
                                                      std::uint32_t declared) {
    return {K::ChunkKeyframeCount,
            cat("replay chunk ", path, " has ", actual, " keyframes but manifest expected ", declared)};
}
ReplayLoadError ReplayLoadError::no_frames() { return {K::NoFrames, "replay bundle contains no frames"}; }
// Chunk, frame and tick are joined as a position: "a.gz", 4 and 120 end the message with "a.gz:4
// at tick 120".
ReplayLoadError ReplayLoadError::keyframe_index_missing_frame(std::string_view chunk_path, std::uint32_t frame_index,
                                                              std::uint32_t tick) {
    return {K::KeyframeIndexMissingFrame,
            cat("replay keyframe index references missing frame ", chunk_path, ":", frame_index, " at tick ", tick)};
}
ReplayLoadError ReplayLoadError::keyframe_index_non_keyframe(std::string_view chunk_path, std::uint32_t frame_index) {
    return {K::KeyframeIndexNonKeyframe,
            cat("replay keyframe index references non-keyframe ", chunk_path, ":", frame_index)};
}
ReplayLoadError ReplayLoadError::chunk_too_large(const Path& full_path, std::size_t limit) {
    return {K::ChunkTooLarge, cat("replay chunk ", full_path, " inflates to more than ", limit, " bytes")};
}
// The wording fits only a start above the end, such as start 50 and end 40; equal ticks would make
// the message false.
ReplayLoadError ReplayLoadError::chunk_tick_range(std::string_view path, std::uint32_t start, std::uint32_t end) {
    return {K::ChunkTickRange, cat("replay chunk ", path, " starts at tick ", start, " after its end tick ", end)};
}
ReplayLoadError ReplayLoadError::playable_range(std::uint32_t start, std::uint32_t end) {
    return {K::PlayableRange, cat("replay start tick ", start, " is after its end tick ", end)};
}
// This concerns the size of the file itself, while chunk_too_large concerns its content once
// inflated.
ReplayLoadError ReplayLoadError::chunk_file_too_large(const Path& full_path, std::size_t limit) {
    return {K::ChunkFileTooLarge, cat("replay chunk ", full_path, " is larger than the limit of ", limit, " bytes")};
}
// The limit applies to the sum over the chunks. The path tells where the total went over it, so
// that chunk need not be large itself.
ReplayLoadError ReplayLoadError::bundle_too_large(const Path& full_path, std::size_t limit) {
    return {K::BundleTooLarge,
            cat("replay chunks inflate to more than ", limit, " bytes in total, reached at ", full_path)};
}
ReplayLoadError ReplayLoadError::chunk_outside_folder(std::string_view path) {
    return {K::ChunkOutsideFolder, cat("replay chunk ", path, " resolves outside the replay folder")};
}
// The index is printed as passed, with no shift to counting from one.
ReplayLoadError ReplayLoadError::frame_too_large(const Path& full_path, std::size_t index, std::size_t limit) {
    return {K::FrameTooLarge,
            cat("replay chunk ", full_path, " frame ", index, " is longer than the limit of ", limit, " bytes")};
}
ReplayLoadError ReplayLoadError::loaded_too_large(const Path& full_path, std::size_t limit) {
    return {K::LoadedTooLarge,
            cat("loaded replay takes more than ", limit, " bytes of memory, reached at ", full_path)};
}
// This total counts the chunk files' own bytes, as against the inflated bytes of bundle_too_large
// and the memory of loaded_too_large.
ReplayLoadError ReplayLoadError::bundle_files_too_large(const Path& full_path, std::size_t limit) {
    return {K::BundleFilesTooLarge,
            cat("replay chunk files hold more than ", limit, " bytes in total, reached at ", full_path)};
}

}  // namespace zorv_client::replay
