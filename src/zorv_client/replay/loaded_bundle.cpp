#include "zorv_client/replay/loaded_bundle.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "zorv_assets/manifest.hpp"
#include "zorv_assets/release_provenance.hpp"
#include "zorv_assets/sha256.hpp"
#include "zorv_assets/utf8_text.hpp"
#include "zorv_client/common/file_read.hpp"
#include "zorv_protocol/lanes.hpp"
#include "zorv_replay/chunk_reader.hpp"
#include "zorv_replay/gzip.hpp"
#include "zorv_replay/held_bytes.hpp"

namespace zorv_client::replay {

namespace fs = std::filesystem;
using zorv_replay::ReplayChunkRecord;
using zorv_replay::ReplayFrame;
using zorv_replay::ReplayManifest;

namespace {

constexpr std::uint16_t kFormatVersion = 1;
constexpr std::string_view kCodec = "json-gzip";

template <class T>
using Loaded = std::expected<T, ReplayLoadError>;

// The folder that holds the manifest: empty for a bare file name; none for
// an empty path or a file-system root.
std::optional<fs::path> manifest_folder(const fs::path& manifest_path) {
    if (manifest_path.empty() || !manifest_path.has_relative_path()) return std::nullopt;
    return manifest_path.parent_path();
}

Loaded<ReplayManifest> read_manifest(const fs::path& manifest_path, const ReplayLoadLimits& limits) {
    auto text = read_regular_file(manifest_path, limits.max_manifest_bytes);
    if (!text) return std::unexpected(ReplayLoadError::manifest_read(manifest_path, text.error().message()));
    if (zorv_assets::utf8_error(*text))
        return std::unexpected(ReplayLoadError::manifest_read(manifest_path, "stream did not contain valid UTF-8"));
    auto manifest = ReplayManifest::from_json(*text);
    if (!manifest) return std::unexpected(ReplayLoadError::manifest_parse(manifest_path, manifest.error().message()));
    return std::move(*manifest);
}

// The manifest's own fields.
Loaded<void> check_manifest(const ReplayManifest& manifest) {
    if (manifest.format_version != kFormatVersion)
        return std::unexpected(ReplayLoadError::unsupported_format_version(manifest.format_version));
    if (manifest.codec != kCodec) return std::unexpected(ReplayLoadError::unsupported_codec(manifest.codec));
    if (!zorv_protocol::is_supported_protocol_version(manifest.protocol_schema_version))
        return std::unexpected(ReplayLoadError::unsupported_protocol_version(manifest.protocol_schema_version));
    return {};
}

// The content bundle the manifest names, against the loaded one; the
// warnings for what it leaves undeclared.
Loaded<std::vector<std::string>> check_content_bundle(const ReplayManifest& manifest,
                                                      const zorv_assets::AssetBundleLocator& bundle) {
    auto loaded = zorv_assets::load_manifest(bundle);
    if (!loaded) return std::unexpected(ReplayLoadError::content_bundle_manifest(loaded.error().message()));
    std::vector<std::string> warnings;
    const auto& world = manifest.world;
    if (!world.content_bundle_id) {
        warnings.emplace_back(kMissingContentBundleIdWarning);
    } else if (*world.content_bundle_id != loaded->bundle_id) {
        return std::unexpected(ReplayLoadError::content_bundle_id_mismatch(*world.content_bundle_id, loaded->bundle_id));
    }
    if (!world.content_bundle_hash) {
        warnings.emplace_back(kMissingContentBundleHashWarning);
    } else {
        auto computed = zorv_assets::compute_bundle_payload_sha256_hex(bundle);
        if (!computed) return std::unexpected(ReplayLoadError::content_bundle_hash(computed.error().message()));
        if (*computed != *world.content_bundle_hash)
            return std::unexpected(ReplayLoadError::content_bundle_hash_mismatch(*world.content_bundle_hash, *computed));
    }
    return warnings;
}

// Where the chunk file is, links followed, when that is inside the replay
// folder (itself resolved: `root`).
Loaded<fs::path> resolve_chunk(std::string_view path, const fs::path& full_path, const fs::path& root) {
    std::error_code ec;
    fs::path resolved = fs::canonical(full_path, ec);
    if (ec) return std::unexpected(ReplayLoadError::chunk_read(full_path, ec.message()));
    const fs::path inside = resolved.lexically_relative(root);
    if (inside.empty() || *inside.begin() == ".." || inside == ".")
        return std::unexpected(ReplayLoadError::chunk_outside_folder(path));
    return resolved;
}

// What the chunks may still use: bytes read from their files, bytes of
// inflated content.
struct BundleBudget {
    std::size_t stored_left;
    std::size_t inflated_left;
};

// The memory that what the load keeps takes: the manifest, the frame list's
// block and every heap block of the frames in it, within a limit.
class LoadedMemory {
public:
    explicit LoadedMemory(std::size_t limit) : limit_(limit) {}

    // Counts a kept value's heap blocks; false, counting nothing, when they
    // would take the total beyond the limit.
    bool add(std::size_t held) {
        if (held > limit_ - std::min(limit_, used())) return false;
        held_ += held;
        return true;
    }

    // Room in `frames` for one more frame: the list grows by half when it
    // is full, if its old and its new block fit together (both are held
    // while the frames move).
    bool make_room(std::vector<LoadedReplayFrame>& frames) {
        if (frames.size() < frames.capacity()) return true;
        constexpr std::size_t kFrameSize = sizeof(LoadedReplayFrame);
        const std::size_t capacity = frames.capacity();
        const std::size_t grown = std::max<std::size_t>(capacity + capacity / 2, 1024);
        const std::size_t free = limit_ - std::min(limit_, held_);
        if (capacity + grown > free / kFrameSize) return false;
        const std::size_t block = zorv_replay::heap_block_bytes(grown * kFrameSize);
        if (zorv_replay::heap_block_bytes(capacity * kFrameSize) + block > free) return false;
        frames.reserve(grown);
        list_block_ = block;
        return true;
    }

private:
    std::size_t used() const { return held_ + list_block_; }

    std::size_t limit_;
    std::size_t held_ = 0;
    std::size_t list_block_ = 0;
};

// Reads, verifies, inflates and parses one chunk file, appending its frames
// to `frames` as they are read while `memory` allows.
Loaded<void> load_chunk(const ReplayManifest& manifest, const ReplayChunkRecord& record, const fs::path& full_path,
                        const fs::path& root, const ReplayLoadLimits& limits, BundleBudget& budget,
                        std::vector<LoadedReplayFrame>& frames, LoadedMemory& memory) {
    const std::string_view path = record.path;
    if (record.start_tick > record.end_tick)
        return std::unexpected(ReplayLoadError::chunk_tick_range(path, record.start_tick, record.end_tick));
    auto resolved = resolve_chunk(path, full_path, root);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    // Nothing beyond the declared size, nor beyond the limit, is read; nor
    // a file whose declared size the bundle's budget has no room for.
    const std::size_t file_limit =
        static_cast<std::size_t>(std::min<std::uint64_t>(record.byte_size, limits.max_inflated_chunk_bytes));
    if (file_limit > budget.stored_left)
        return std::unexpected(ReplayLoadError::bundle_files_too_large(full_path, limits.max_stored_bundle_bytes));
    auto bytes = read_regular_file(*resolved, file_limit);
    if (!bytes) {
        const auto* too_large = std::get_if<FileReadError::TooLarge>(&bytes.error().value);
        if (too_large == nullptr) return std::unexpected(ReplayLoadError::chunk_read(full_path, bytes.error().message()));
        if (too_large->found != record.byte_size)
            return std::unexpected(ReplayLoadError::chunk_byte_size(path, too_large->found, record.byte_size));
        return std::unexpected(ReplayLoadError::chunk_file_too_large(full_path, limits.max_inflated_chunk_bytes));
    }
    if (bytes->size() != record.byte_size)
        return std::unexpected(ReplayLoadError::chunk_byte_size(path, bytes->size(), record.byte_size));
    budget.stored_left -= bytes->size();
    const std::string digest = zorv_assets::sha256_hex(std::string_view(*bytes));
    if (digest != record.sha256) return std::unexpected(ReplayLoadError::chunk_sha256(path, digest, record.sha256));

    const bool bundle_bound = budget.inflated_left < limits.max_inflated_chunk_bytes;
    const std::size_t inflate_limit = bundle_bound ? budget.inflated_left : limits.max_inflated_chunk_bytes;
    auto content =
        zorv_replay::gunzip(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()), inflate_limit);
    if (!content) {
        if (std::holds_alternative<zorv_replay::GunzipError::TooLarge>(content.error().value)) {
            if (bundle_bound)
                return std::unexpected(ReplayLoadError::bundle_too_large(full_path, limits.max_inflated_bundle_bytes));
            return std::unexpected(ReplayLoadError::chunk_too_large(full_path, limits.max_inflated_chunk_bytes));
        }
        return std::unexpected(ReplayLoadError::chunk_gunzip(full_path, content.error().message()));
    }
    budget.inflated_left -= content->size();
    std::string().swap(*bytes);

    // Each frame is weighed as it is read, so the frames of a chunk never
    // take more than the limit allows, however small their text.
    const std::size_t first = frames.size();
    std::size_t keyframes = 0;
    const auto take = [&](ReplayFrame&& frame, std::size_t index) {
        if (!memory.make_room(frames)) return false;
        LoadedReplayFrame loaded{record.path, static_cast<std::uint32_t>(index), std::move(frame)};
        if (!memory.add(zorv_replay::held_bytes(loaded.chunk_path) + zorv_replay::held_bytes(loaded.frame)))
            return false;
        keyframes += loaded.frame.is_keyframe() ? 1 : 0;
        frames.push_back(std::move(loaded));
        return true;
    };
    auto chunk = zorv_replay::read_chunk_frames(*content, limits.max_frame_text_bytes, take);
    if (!chunk) {
        using E = zorv_replay::ChunkReadError;
        if (const auto* large = std::get_if<E::FrameTooLarge>(&chunk.error().value))
            return std::unexpected(ReplayLoadError::frame_too_large(full_path, large->index, large->limit));
        if (std::holds_alternative<E::Stopped>(chunk.error().value))
            return std::unexpected(ReplayLoadError::loaded_too_large(full_path, limits.max_loaded_bytes));
        return std::unexpected(ReplayLoadError::chunk_parse(full_path, chunk.error().message()));
    }
    const std::size_t count = frames.size() - first;

    if (chunk->format_version != kFormatVersion)
        return std::unexpected(ReplayLoadError::chunk_format_version(path, chunk->format_version));
    if (chunk->capture_id != manifest.capture_id || chunk->session_id != manifest.session_id)
        return std::unexpected(ReplayLoadError::chunk_identity(path));
    if (record.frame_count != 0 && count != record.frame_count)
        return std::unexpected(ReplayLoadError::chunk_frame_count(path, count, record.frame_count));
    if (record.keyframe_count != 0 && keyframes != record.keyframe_count)
        return std::unexpected(ReplayLoadError::chunk_keyframe_count(path, keyframes, record.keyframe_count));
    if (chunk->start_tick > chunk->end_tick)
        return std::unexpected(ReplayLoadError::chunk_tick_range(path, chunk->start_tick, chunk->end_tick));
    return {};
}

Loaded<std::vector<LoadedReplayFrame>> load_frames(const ReplayManifest& manifest, const fs::path& folder,
                                                   const ReplayLoadLimits& limits, LoadedMemory& memory) {
    std::vector<LoadedReplayFrame> frames;
    // The chunk paths so far, normalised: a recorder writes each chunk once,
    // so a second spelling of one file is a duplicate like a second copy of
    // its text.
    std::set<std::string, std::less<>> seen;
    // The folder as the chunks' resolved paths start, links followed.
    std::error_code ec;
    const fs::path root = fs::canonical(folder.empty() ? fs::path(".") : folder, ec);
    BundleBudget budget{limits.max_stored_bundle_bytes, limits.max_inflated_bundle_bytes};
    for (const ReplayChunkRecord& record : manifest.chunks) {
        const auto pieces = normalized_chunk_path(record.path);
        if (!pieces) return std::unexpected(ReplayLoadError::unsafe_chunk_path(record.path));
        fs::path full_path = folder;
        std::string normalised;
        for (std::string_view piece : *pieces) {
            full_path /= piece;
            (normalised += piece) += '/';
        }
        if (!seen.insert(std::move(normalised)).second)
            return std::unexpected(ReplayLoadError::duplicate_chunk(record.path));

        auto chunk = load_chunk(manifest, record, full_path, root, limits, budget, frames, memory);
        if (!chunk) return std::unexpected(std::move(chunk.error()));
    }
    return frames;
}

std::uint32_t tick_of(const LoadedReplayFrame& f) { return f.frame.tick(); }

}  // namespace

std::optional<std::vector<std::string_view>> normalized_chunk_path(std::string_view path) {
    // The file system reads a name only up to a NUL byte: a path with one
    // would name the file of a shorter path, which the duplicate check,
    // comparing whole texts, would not see.
    if (path.starts_with('/') || path.find('\0') != std::string_view::npos) return std::nullopt;
    std::vector<std::string_view> pieces;
    bool first = true;
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view piece = path.substr(start, end - start);
        if (piece == "..") return std::nullopt;
        if (piece == ".") {
            if (first) return std::nullopt;
        } else if (!piece.empty()) {
            pieces.push_back(piece);
        }
        first = false;
        if (end == path.size()) break;
        start = end + 1;
    }
    if (pieces.empty()) return std::nullopt;
    return pieces;
}

std::expected<void, ReplayLoadError> validate_keyframe_index(
    std::span<const zorv_replay::ReplayKeyframeIndexEntry> entries, std::span<const LoadedReplayFrame> frames) {
    if (entries.empty()) return {};
    // The places the entries name, sorted, each once.
    struct Place {
        std::string_view chunk_path;
        std::uint32_t frame_index = 0;
        auto operator<=>(const Place&) const = default;
    };
    std::vector<Place> places;
    places.reserve(entries.size());
    for (const auto& entry : entries) places.push_back({entry.chunk_path, entry.frame_index});
    std::ranges::sort(places);
    places.erase(std::ranges::unique(places).begin(), places.end());

    // The first frame at each place, in one walk over the frames. A chunk's
    // frames come in a run of one path, whose places are looked up once.
    std::vector<const LoadedReplayFrame*> first(places.size(), nullptr);
    for (std::size_t start = 0, end = 0; start < frames.size(); start = end) {
        const std::string_view path = frames[start].chunk_path;
        for (end = start + 1; end < frames.size() && frames[end].chunk_path == path; ++end) {
        }
        const auto named = std::ranges::equal_range(places, path, {}, &Place::chunk_path);
        if (named.empty()) continue;
        for (const LoadedReplayFrame& frame : frames.subspan(start, end - start)) {
            const auto at = std::ranges::lower_bound(named, frame.frame_index, {}, &Place::frame_index);
            if (at == named.end() || at->frame_index != frame.frame_index) continue;
            const LoadedReplayFrame*& found = first[static_cast<std::size_t>(at - places.begin())];
            if (found == nullptr) found = &frame;
        }
    }

    for (const auto& entry : entries) {
        const auto at = std::ranges::lower_bound(places, Place{entry.chunk_path, entry.frame_index});
        const LoadedReplayFrame* found = first[static_cast<std::size_t>(at - places.begin())];
        if (found == nullptr)
            return std::unexpected(
                ReplayLoadError::keyframe_index_missing_frame(entry.chunk_path, entry.frame_index, entry.tick));
        if (!found->frame.is_keyframe())
            return std::unexpected(ReplayLoadError::keyframe_index_non_keyframe(entry.chunk_path, entry.frame_index));
        if (found->frame.tick() != entry.tick)
            return std::unexpected(
                ReplayLoadError::keyframe_index_missing_frame(entry.chunk_path, entry.frame_index, entry.tick));
    }
    return {};
}

std::vector<std::string> replay_focus_aircraft_ids(std::span<const zorv_replay::ReplayParticipant> participants,
                                                   std::span<const LoadedReplayFrame> frames) {
    std::vector<std::string> ids;
    // Ordered, as the client's id maps are: the ids come from the bundle,
    // and no choice of them makes a lookup slow.
    std::set<std::string_view> seen;
    auto offer = [&](const std::string& id) {
        if (seen.insert(id).second) ids.push_back(id);
    };
    for (const auto& participant : participants)
        if (participant.aircraft_id) offer(*participant.aircraft_id);
    for (const auto& loaded : frames) {
        std::visit(
            [&](const auto& payload) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(payload)>, zorv_replay::ReplayEventFrame>)
                    for (const auto& aircraft : payload.aircraft) offer(aircraft.aircraft_id);
            },
            loaded.frame.value);
    }
    return ids;
}

std::expected<LoadedReplayBundle, ReplayLoadError> LoadedReplayBundle::load(const fs::path& manifest_path,
                                                                            const zorv_assets::AssetBundleLocator& bundle,
                                                                            const ReplayLoadLimits& limits) {
    auto manifest = read_manifest(manifest_path, limits);
    if (!manifest) return std::unexpected(std::move(manifest.error()));
    if (auto checked = check_manifest(*manifest); !checked) return std::unexpected(std::move(checked.error()));
    const auto folder = manifest_folder(manifest_path);
    if (!folder) return std::unexpected(ReplayLoadError::manifest_path_has_no_parent(manifest_path));
    auto warnings = check_content_bundle(*manifest, bundle);
    if (!warnings) return std::unexpected(std::move(warnings.error()));

    LoadedMemory memory(limits.max_loaded_bytes);
    if (!memory.add(zorv_replay::held_bytes(*manifest)))
        return std::unexpected(ReplayLoadError::loaded_too_large(manifest_path, limits.max_loaded_bytes));
    auto frames = load_frames(*manifest, *folder, limits, memory);
    if (!frames) return std::unexpected(std::move(frames.error()));
    if (frames->empty()) return std::unexpected(ReplayLoadError::no_frames());
    if (auto index = validate_keyframe_index(manifest->keyframes, *frames); !index)
        return std::unexpected(std::move(index.error()));

    // Recordings are written in tick order; only a bundle whose chunks are
    // listed out of order needs the sort.
    const auto by_tick = [](const LoadedReplayFrame& a, const LoadedReplayFrame& b) { return tick_of(a) < tick_of(b); };
    if (!std::ranges::is_sorted(*frames, by_tick)) std::ranges::stable_sort(*frames, by_tick);

    const std::uint32_t start = manifest->start_tick.value_or(tick_of(frames->front()));
    const std::uint32_t end = manifest->end_tick.value_or(tick_of(frames->back()));
    if (start > end) return std::unexpected(ReplayLoadError::playable_range(start, end));

    LoadedReplayBundle loaded;
    loaded.focus_aircraft_ids = replay_focus_aircraft_ids(manifest->participants, *frames);
    loaded.manifest = std::move(*manifest);
    loaded.frames = std::move(*frames);
    loaded.warnings = std::move(*warnings);
    return loaded;
}

}  // namespace zorv_client::replay
