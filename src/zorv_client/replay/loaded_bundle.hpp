// Loading a replay bundle: the manifest, checked against the running client
// and its asset bundle, then every chunk file read, verified, inflated and
// parsed, its frames assembled in tick order, the keyframe index verified
// and the list of aircraft a viewer can follow derived. Nothing is written
// and a failed load leaves nothing behind. Every file is measured before it
// is read, and the inflated content is bounded per chunk and in total.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorv_assets/bundle_locator.hpp"
#include "zorv_client/replay/load_error.hpp"
#include "zorv_replay/records.hpp"

namespace zorv_client::replay {

// The largest content one chunk file may inflate to, and the largest chunk
// file read. Real chunks hold a few megabytes; the limit only stops a
// damaged or hostile file from taking all memory.
inline constexpr std::size_t kMaxInflatedChunkBytes = std::size_t{256} << 20;
// The most that all chunks together may inflate to: an hour and more of a
// busy session, whichever way the chunks are listed (one file named many
// times included).
inline constexpr std::size_t kMaxInflatedBundleBytes = std::size_t{1} << 30;
// The largest manifest read.
inline constexpr std::size_t kMaxManifestBytes = std::size_t{16} << 20;

struct ReplayLoadLimits {
    std::size_t max_inflated_chunk_bytes = kMaxInflatedChunkBytes;
    std::size_t max_inflated_bundle_bytes = kMaxInflatedBundleBytes;
    std::size_t max_manifest_bytes = kMaxManifestBytes;
};

// One recorded frame and where it came from.
struct LoadedReplayFrame {
    std::string chunk_path;  // the chunk record's path as written in the manifest
    std::uint32_t frame_index = 0;  // position in the chunk's frames, from 0
    zorv_replay::ReplayFrame frame;
};

struct LoadedReplayBundle {
    zorv_replay::ReplayManifest manifest;
    std::vector<LoadedReplayFrame> frames;    // ascending ticks; equal ticks in load order
    std::vector<std::string> focus_aircraft_ids;  // offer order, each id once
    std::vector<std::string> warnings;            // in the order raised

    static std::expected<LoadedReplayBundle, ReplayLoadError> load(const std::filesystem::path& manifest_path,
                                                                   const zorv_assets::AssetBundleLocator& bundle,
                                                                   const ReplayLoadLimits& limits = {});
};

inline constexpr std::string_view kMissingContentBundleIdWarning = "replay manifest did not declare content_bundle_id";
inline constexpr std::string_view kMissingContentBundleHashWarning =
    "replay manifest did not declare content_bundle_hash";

// The chunk path as pieces below the manifest folder: "." pieces after the
// first and empty pieces dropped. None for an absolute path, a first piece
// ".", any ".." piece, or nothing left. (A path whose links lead out of the
// folder is refused when the chunk is read.)
std::optional<std::vector<std::string_view>> normalized_chunk_path(std::string_view path);

// Every entry must name, by chunk path text and position, a keyframe of its
// tick among the frames in load order.
std::expected<void, ReplayLoadError> validate_keyframe_index(std::span<const zorv_replay::ReplayKeyframeIndexEntry> entries,
                                                             std::span<const LoadedReplayFrame> frames);

// The participants' aircraft in manifest order, then the aircraft of every
// keyframe and delta in frame order, each id once.
std::vector<std::string> replay_focus_aircraft_ids(std::span<const zorv_replay::ReplayParticipant> participants,
                                                   std::span<const LoadedReplayFrame> frames);

}  // namespace zorv_client::replay
