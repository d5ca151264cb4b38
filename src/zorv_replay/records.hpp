// The records of a replay bundle: the manifest with its nested records, and
// the chunk document with its frames. A bundle is written by the game server
// and only read here. Every record reads from a JSON object (unknown keys are
// skipped) or from a positional array in declaration order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zorv_json/describe.hpp"
#include "zorv_json/error.hpp"
#include "zorv_protocol/events.hpp"
#include "zorv_protocol/update_frames.hpp"

namespace zorv_replay {

namespace json = zorv_protocol::json;
using json::DecodeError;
template <class T>
using Result = json::Result<T>;

struct ReplayParticipant {
    std::string player_id;
    std::optional<std::uint64_t> account_id;
    std::string callsign;
    std::optional<std::string> aircraft_id;
    std::optional<std::string> side_id;

    static Result<ReplayParticipant> from_json(std::string_view text);
    friend bool operator==(const ReplayParticipant&, const ReplayParticipant&) = default;
};
constexpr auto describe(json::Type<ReplayParticipant>) {
    using P = ReplayParticipant;
    return json::record("ReplayParticipant", json::field("player_id", &P::player_id),
                        json::field("account_id", &P::account_id, json::defaulted), json::field("callsign", &P::callsign),
                        json::field("aircraft_id", &P::aircraft_id, json::defaulted), json::field("side_id", &P::side_id, json::defaulted));
}

// The world the recording ran in and the content bundle it needs.
struct ReplayWorldMetadata {
    std::optional<std::string> world_id;
    std::string flight_tuning_mode;
    std::optional<std::string> content_bundle_id;
    std::optional<std::string> content_bundle_hash;
    bool terrain_enabled = false;

    static Result<ReplayWorldMetadata> from_json(std::string_view text);
    friend bool operator==(const ReplayWorldMetadata&, const ReplayWorldMetadata&) = default;
};
constexpr auto describe(json::Type<ReplayWorldMetadata>) {
    using W = ReplayWorldMetadata;
    return json::record("ReplayWorldMetadata", json::field("world_id", &W::world_id, json::defaulted),
                        json::field("flight_tuning_mode", &W::flight_tuning_mode),
                        json::field("content_bundle_id", &W::content_bundle_id, json::defaulted),
                        json::field("content_bundle_hash", &W::content_bundle_hash, json::defaulted),
                        json::field("terrain_enabled", &W::terrain_enabled, json::defaulted));
}

// One chunk file beside the manifest: `byte_size` and `sha256` (64
// lower-case hexadecimal digits) describe the file as stored, compressed.
// A count of 0 is not declared.
struct ReplayChunkRecord {
    std::string path;
    std::uint32_t start_tick = 0;
    std::uint32_t end_tick = 0;
    std::uint64_t byte_size = 0;
    std::string sha256;
    std::uint32_t frame_count = 0;
    std::uint32_t keyframe_count = 0;
    bool degraded = false;

    static Result<ReplayChunkRecord> from_json(std::string_view text);
    friend bool operator==(const ReplayChunkRecord&, const ReplayChunkRecord&) = default;
};
constexpr auto describe(json::Type<ReplayChunkRecord>) {
    using C = ReplayChunkRecord;
    return json::record("ReplayChunkRecord", json::field("path", &C::path), json::field("start_tick", &C::start_tick),
                        json::field("end_tick", &C::end_tick), json::field("byte_size", &C::byte_size),
                        json::field("sha256", &C::sha256), json::field("frame_count", &C::frame_count, json::defaulted),
                        json::field("keyframe_count", &C::keyframe_count, json::defaulted),
                        json::field("degraded", &C::degraded, json::defaulted));
}

// Claims that frame `frame_index` of the chunk `chunk_path` is a keyframe
// of `tick`.
struct ReplayKeyframeIndexEntry {
    std::uint32_t tick = 0;
    std::string chunk_path;
    std::uint32_t frame_index = 0;
    std::uint64_t byte_offset = 0;

    static Result<ReplayKeyframeIndexEntry> from_json(std::string_view text);
    friend bool operator==(const ReplayKeyframeIndexEntry&, const ReplayKeyframeIndexEntry&) = default;
};
constexpr auto describe(json::Type<ReplayKeyframeIndexEntry>) {
    using K = ReplayKeyframeIndexEntry;
    return json::record("ReplayKeyframeIndexEntry", json::field("tick", &K::tick),
                        json::field("chunk_path", &K::chunk_path), json::field("frame_index", &K::frame_index),
                        json::field("byte_offset", &K::byte_offset, json::defaulted));
}

// A stretch of ticks the recorder lost.
struct ReplayGapMarker {
    std::uint32_t start_tick = 0;
    std::uint32_t end_tick = 0;
    std::string reason;
    std::uint64_t dropped_frames = 0;

    static Result<ReplayGapMarker> from_json(std::string_view text);
    friend bool operator==(const ReplayGapMarker&, const ReplayGapMarker&) = default;
};
constexpr auto describe(json::Type<ReplayGapMarker>) {
    using G = ReplayGapMarker;
    return json::record("ReplayGapMarker", json::field("start_tick", &G::start_tick),
                        json::field("end_tick", &G::end_tick), json::field("reason", &G::reason),
                        json::field("dropped_frames", &G::dropped_frames, json::defaulted));
}

// The manifest file.
struct ReplayManifest {
    std::uint16_t format_version = 0;
    std::uint16_t protocol_schema_version = 0;
    std::uint16_t tick_rate_hz = 0;
    std::string codec;
    std::int64_t created_at_unix_ms = 0;
    std::string session_id;
    std::string capture_id;
    std::optional<std::string> label;
    std::optional<std::uint32_t> start_tick;
    std::optional<std::uint32_t> end_tick;
    std::optional<std::int64_t> start_unix_ms;
    std::optional<std::int64_t> end_unix_ms;
    std::vector<ReplayParticipant> participants;
    ReplayWorldMetadata world;
    std::vector<ReplayChunkRecord> chunks;
    std::vector<ReplayKeyframeIndexEntry> keyframes;
    std::vector<ReplayGapMarker> gaps;
    bool degraded = false;

    // Exactly one JSON value, whitespace around it.
    static Result<ReplayManifest> from_json(std::string_view text);
    friend bool operator==(const ReplayManifest&, const ReplayManifest&) = default;
};
constexpr auto describe(json::Type<ReplayManifest>) {
    using M = ReplayManifest;
    using json::defaulted;
    using json::field;
    return json::record(
        "ReplayManifest", field("format_version", &M::format_version),
        field("protocol_schema_version", &M::protocol_schema_version), field("tick_rate_hz", &M::tick_rate_hz),
        field("codec", &M::codec), field("created_at_unix_ms", &M::created_at_unix_ms),
        field("session_id", &M::session_id), field("capture_id", &M::capture_id), field("label", &M::label, defaulted),
        field("start_tick", &M::start_tick, defaulted), field("end_tick", &M::end_tick, defaulted),
        field("start_unix_ms", &M::start_unix_ms, defaulted), field("end_unix_ms", &M::end_unix_ms, defaulted),
        field("participants", &M::participants, defaulted), field("world", &M::world, defaulted),
        field("chunks", &M::chunks, defaulted), field("keyframes", &M::keyframes, defaulted),
        field("gaps", &M::gaps, defaulted), field("degraded", &M::degraded, defaulted));
}

// The authoritative events of one tick.
struct ReplayEventFrame {
    std::string session_id;
    std::uint32_t tick = 0;
    std::vector<zorv_protocol::AuthoritativeEvent> events;

    static Result<ReplayEventFrame> from_json(std::string_view text);
    friend bool operator==(const ReplayEventFrame&, const ReplayEventFrame&) = default;
};
constexpr auto describe(json::Type<ReplayEventFrame>) {
    using E = ReplayEventFrame;
    return json::record("ReplayEventFrame", json::field("session_id", &E::session_id), json::field("tick", &E::tick),
                        json::field("events", &E::events));
}

// One recorded frame: a full snapshot (keyframe), one replicated tick
// (delta), or the events of one tick. Written {"type": ..., "payload": ...}
// with the keys in either order, or as ["type", payload].
struct ReplayFrame {
    enum class Kind : std::uint8_t { keyframe, delta, events };
    std::variant<zorv_protocol::SessionSnapshot, zorv_protocol::SessionReplicatedUpdate, ReplayEventFrame> value;

    Kind kind() const { return static_cast<Kind>(value.index()); }
    bool is_keyframe() const { return value.index() == 0; }
    // The snapshot's, the update's or the event frame's tick.
    std::uint32_t tick() const;

    static Result<ReplayFrame> from_json(std::string_view text);
    friend bool operator==(const ReplayFrame&, const ReplayFrame&) = default;
};
constexpr auto describe(json::Type<ReplayFrame>) {
    return json::tagged_union("ReplayFrame", &ReplayFrame::value,
                              json::word<zorv_protocol::SessionSnapshot>("keyframe"),
                              json::word<zorv_protocol::SessionReplicatedUpdate>("delta"),
                              json::word<ReplayEventFrame>("events"));
}

// The document inside one chunk file.
struct ReplayChunk {
    std::uint16_t format_version = 0;
    std::string capture_id;
    std::string session_id;
    std::uint32_t chunk_index = 0;
    std::uint32_t start_tick = 0;
    std::uint32_t end_tick = 0;
    std::vector<ReplayFrame> frames;

    // The decompressed bytes of a chunk file; exactly one JSON value.
    static Result<ReplayChunk> from_json(std::string_view text);
    // The number of keyframes among the frames.
    std::size_t keyframe_count() const;
    friend bool operator==(const ReplayChunk&, const ReplayChunk&) = default;
};
constexpr auto describe(json::Type<ReplayChunk>) {
    using C = ReplayChunk;
    return json::record("ReplayChunk", json::field("format_version", &C::format_version),
                        json::field("capture_id", &C::capture_id), json::field("session_id", &C::session_id),
                        json::field("chunk_index", &C::chunk_index), json::field("start_tick", &C::start_tick),
                        json::field("end_tick", &C::end_tick), json::field("frames", &C::frames));
}

// Readers of arrays of the nested records: element by element, stopping at
// the first failing one.
Result<std::vector<ReplayParticipant>> participants_from_json(std::string_view text);
Result<std::vector<ReplayChunkRecord>> chunk_records_from_json(std::string_view text);
Result<std::vector<ReplayKeyframeIndexEntry>> keyframe_entries_from_json(std::string_view text);
Result<std::vector<ReplayGapMarker>> gap_markers_from_json(std::string_view text);
Result<std::vector<ReplayFrame>> frames_from_json(std::string_view text);

// Compact JSON of a manifest and of a chunk document, fields in declaration
// order, for the tools that record bundles; fails on text that is not UTF-8.
std::expected<std::string, std::string> to_json(const ReplayManifest& manifest);
std::expected<std::string, std::string> to_json(const ReplayChunk& chunk);

}  // namespace zorv_replay
