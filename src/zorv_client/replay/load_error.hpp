// The failure of loading a replay bundle: a closed set of kinds, each with
// its message. The frame loop shows the message after "replay load error: ".
// A message is one line: the control characters of the texts it quotes
// (paths, ids, details) are escaped as a server's close reason is
// (`escape_controls`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zorv_client::replay {

class ReplayLoadError {
public:
    enum class Kind : std::uint8_t {
        ManifestRead,
        ManifestParse,
        ManifestPathHasNoParent,
        UnsupportedFormatVersion,
        UnsupportedCodec,
        UnsupportedProtocolVersion,
        ContentBundleManifest,
        ContentBundleHash,
        ContentBundleIdMismatch,
        ContentBundleHashMismatch,
        UnsafeChunkPath,
        DuplicateChunk,
        ChunkRead,
        ChunkByteSize,
        ChunkSha256,
        ChunkGunzip,
        ChunkParse,
        ChunkFormatVersion,
        ChunkIdentity,
        ChunkFrameCount,
        ChunkKeyframeCount,
        NoFrames,
        KeyframeIndexMissingFrame,
        KeyframeIndexNonKeyframe,
        // A chunk's content inflates beyond the loader's limit.
        ChunkTooLarge,
        // A chunk record or chunk document whose start tick is above its
        // end tick.
        ChunkTickRange,
        // The playable range starts after it ends.
        PlayableRange,
        // A chunk file larger than the loader reads.
        ChunkFileTooLarge,
        // The chunks together inflate beyond the loader's limit.
        BundleTooLarge,
        // A chunk path that leads out of the replay folder through a link.
        ChunkOutsideFolder,
        // A frame whose text is longer than the loader reads.
        FrameTooLarge,
        // The manifest and the frames would take more memory than the
        // loader allows.
        LoadedTooLarge,
        // The chunk files together hold more bytes than the loader reads.
        BundleFilesTooLarge,
    };

    using Path = std::filesystem::path;

    // "failed to read replay manifest {path}: {detail}"
    static ReplayLoadError manifest_read(const Path& manifest_path, std::string_view detail);
    // "failed to parse replay manifest {path}: {detail}"
    static ReplayLoadError manifest_parse(const Path& manifest_path, std::string_view detail);
    // "replay manifest path has no parent: {path}"
    static ReplayLoadError manifest_path_has_no_parent(const Path& manifest_path);
    // "unsupported replay format version {found}; expected 1"
    static ReplayLoadError unsupported_format_version(std::uint16_t found);
    // "unsupported replay codec {found}; expected json-gzip"
    static ReplayLoadError unsupported_codec(std::string_view found);
    // "unsupported replay protocol version {found}; supported range is 9..=10"
    static ReplayLoadError unsupported_protocol_version(std::uint16_t found);
    // "failed to load content bundle manifest: {detail}"
    static ReplayLoadError content_bundle_manifest(std::string_view detail);
    // "failed to compute content bundle hash: {detail}"
    static ReplayLoadError content_bundle_hash(std::string_view detail);
    // "replay requires content bundle id {declared}, but loaded {loaded}"
    static ReplayLoadError content_bundle_id_mismatch(std::string_view declared, std::string_view loaded);
    // "replay requires content bundle hash {declared}, but loaded {computed}"
    static ReplayLoadError content_bundle_hash_mismatch(std::string_view declared, std::string_view computed);
    // "unsafe replay chunk path {path}"
    static ReplayLoadError unsafe_chunk_path(std::string_view path);
    // "duplicate replay chunk record {path}"
    static ReplayLoadError duplicate_chunk(std::string_view path);
    // "failed to read replay chunk {full path}: {detail}"
    static ReplayLoadError chunk_read(const Path& full_path, std::string_view detail);
    // "replay chunk {path} has {actual} bytes but manifest expected {declared}"
    static ReplayLoadError chunk_byte_size(std::string_view path, std::uint64_t actual, std::uint64_t declared);
    // "replay chunk {path} sha256 {computed} did not match manifest {declared}"
    static ReplayLoadError chunk_sha256(std::string_view path, std::string_view computed, std::string_view declared);
    // "failed to gunzip replay chunk {full path}: {detail}"
    static ReplayLoadError chunk_gunzip(const Path& full_path, std::string_view detail);
    // "failed to parse replay chunk {full path}: {detail}"
    static ReplayLoadError chunk_parse(const Path& full_path, std::string_view detail);
    // "replay chunk {path} format {found} did not match manifest format 1"
    static ReplayLoadError chunk_format_version(std::string_view path, std::uint16_t found);
    // "replay chunk {path} does not match manifest session/capture"
    static ReplayLoadError chunk_identity(std::string_view path);
    // "replay chunk {path} has {actual} frames but manifest expected {declared}"
    static ReplayLoadError chunk_frame_count(std::string_view path, std::size_t actual, std::uint32_t declared);
    // "replay chunk {path} has {actual} keyframes but manifest expected {declared}"
    static ReplayLoadError chunk_keyframe_count(std::string_view path, std::size_t actual, std::uint32_t declared);
    // "replay bundle contains no frames"
    static ReplayLoadError no_frames();
    // "replay keyframe index references missing frame {chunk path}:{index} at tick {tick}"
    static ReplayLoadError keyframe_index_missing_frame(std::string_view chunk_path, std::uint32_t frame_index,
                                                        std::uint32_t tick);
    // "replay keyframe index references non-keyframe {chunk path}:{index}"
    static ReplayLoadError keyframe_index_non_keyframe(std::string_view chunk_path, std::uint32_t frame_index);
    // "replay chunk {full path} inflates to more than {limit} bytes"
    static ReplayLoadError chunk_too_large(const Path& full_path, std::size_t limit);
    // "replay chunk {path} starts at tick {start} after its end tick {end}"
    static ReplayLoadError chunk_tick_range(std::string_view path, std::uint32_t start, std::uint32_t end);
    // "replay start tick {start} is after its end tick {end}"
    static ReplayLoadError playable_range(std::uint32_t start, std::uint32_t end);
    // "replay chunk {full path} is larger than the limit of {limit} bytes"
    static ReplayLoadError chunk_file_too_large(const Path& full_path, std::size_t limit);
    // "replay chunks inflate to more than {limit} bytes in total, reached at {full path}"
    static ReplayLoadError bundle_too_large(const Path& full_path, std::size_t limit);
    // "replay chunk {path} resolves outside the replay folder"
    static ReplayLoadError chunk_outside_folder(std::string_view path);
    // "replay chunk {full path} frame {index} is longer than the limit of {limit} bytes"
    static ReplayLoadError frame_too_large(const Path& full_path, std::size_t index, std::size_t limit);
    // "loaded replay takes more than {limit} bytes of memory, reached at {full path}"
    // (the manifest's path when the manifest alone takes that much)
    static ReplayLoadError loaded_too_large(const Path& full_path, std::size_t limit);
    // "replay chunk files hold more than {limit} bytes in total, reached at {full path}"
    static ReplayLoadError bundle_files_too_large(const Path& full_path, std::size_t limit);

    Kind kind() const { return kind_; }
    const std::string& message() const { return message_; }

    friend bool operator==(const ReplayLoadError&, const ReplayLoadError&) = default;

private:
    ReplayLoadError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

    Kind kind_;
    std::string message_;
};

}  // namespace zorv_client::replay
