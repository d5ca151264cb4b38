// Loading a replay bundle: the manifest, checked against the running client
// and its asset bundle, then every chunk file read, verified, inflated and
// parsed, its frames assembled in tick order, the keyframe index verified
// and the list of aircraft a viewer can follow derived. Nothing is written
// and a failed load leaves nothing behind. Every file is measured before it
// is read, the bytes read are bounded per chunk and in total, the inflated
// content likewise, every frame's text before it is read, and the memory
// the manifest and the kept frames take as they are read: a bundle that
// would take more is refused with a load error before it does. No work of
// the load grows with one count times another (chunk records times file
// size, index entries times frames), so a bundle within these bounds loads
// in seconds.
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
// The most that all chunk files together may hold as stored, each counted
// every time a record names it: thirty minutes of a two-aircraft session
// store 8 MB and the demo sortie 0.6 MB, and the inflated limit above is
// reached at any compression better than 4 to 1 within it. Reading and
// hashing this much takes about a second. The check uses each record's
// declared size, so a file beyond it is never opened.
inline constexpr std::size_t kMaxStoredBundleBytes = std::size_t{256} << 20;
// The largest manifest read.
inline constexpr std::size_t kMaxManifestBytes = std::size_t{16} << 20;
// The longest text of one frame read: a keyframe of a busy session takes
// tens of kilobytes. Reading a frame takes at most a few dozen times its
// text, once, while it is read.
inline constexpr std::size_t kMaxFrameTextBytes = std::size_t{4} << 20;
// The most memory the loaded manifest and frames may take: their lists and
// every heap block they hold. Recorded frames take under half their text
// once loaded, so a bundle within the inflated limit stays well below it;
// small frames written to take far more than their text (a 66-byte events
// frame takes over 400 bytes) reach it first. While the bundle loads, one
// chunk's content and the one frame in reading come on top, so a load
// stays within about 1.3 GiB.
inline constexpr std::size_t kMaxLoadedReplayBytes = std::size_t{768} << 20;

struct ReplayLoadLimits {
    std::size_t max_inflated_chunk_bytes = kMaxInflatedChunkBytes;
    std::size_t max_inflated_bundle_bytes = kMaxInflatedBundleBytes;
    std::size_t max_manifest_bytes = kMaxManifestBytes;
    std::size_t max_frame_text_bytes = kMaxFrameTextBytes;
    std::size_t max_loaded_bytes = kMaxLoadedReplayBytes;
    std::size_t max_stored_bundle_bytes = kMaxStoredBundleBytes;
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
// ".", any ".." piece, a NUL byte (where the file system would end the
// name), or nothing left. (A path whose links lead out of the
// folder is refused when the chunk is read.) Two records whose paths give
// the same pieces name one file: the second is refused as a duplicate.
std::optional<std::vector<std::string_view>> normalized_chunk_path(std::string_view path);

// Every entry must name, by chunk path text and position, a keyframe of its
// tick among the frames in load order; of several frames that match, the
// first counts. Each entry is found through a lookup built once, not by a
// scan of the frames.
std::expected<void, ReplayLoadError> validate_keyframe_index(std::span<const zorv_replay::ReplayKeyframeIndexEntry> entries,
                                                             std::span<const LoadedReplayFrame> frames);

// The participants' aircraft in manifest order, then the aircraft of every
// keyframe and delta in frame order, each id once.
std::vector<std::string> replay_focus_aircraft_ids(std::span<const zorv_replay::ReplayParticipant> participants,
                                                   std::span<const LoadedReplayFrame> frames);

}  // namespace zorv_client::replay
