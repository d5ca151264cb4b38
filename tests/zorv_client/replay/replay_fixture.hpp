// Replay bundles for tests: frames built from a few facts, and a standard
// recording of two chunk files that tests change (records, bytes, manifest)
// before it is written, to make each fault.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "zorv_assets/bundle_locator.hpp"
#include "support/temp_dir.hpp"
#include "zorv_assets/release_provenance.hpp"
#include "zorv_assets/sha256.hpp"
#include "zorv_replay/bundle_writer.hpp"
#include "zorv_replay/gzip.hpp"
#include "zorv_replay/records.hpp"

namespace zorv_client::replay::testing {

namespace fs = std::filesystem;
using namespace zorv_replay;
namespace proto = zorv_protocol;

inline const char* const kSessionId = "s1";
inline const char* const kCaptureId = "cap1";

inline const char* const kContentBundleId = "replay_test_content";

// A small asset bundle standing in for the running client's: one asset of
// one file, written once per test process.
inline const zorv_assets::AssetBundleLocator& content_bundle() {
    static const zorv_client::testing::TempDir dir;
    static const zorv_assets::AssetBundleLocator locator = [] {
        const std::string blob = "replay test content";
        fs::create_directories(dir / "assets");
        zorv_client::testing::write_file(dir / "assets/blob.bin", blob);
        zorv_client::testing::write_file(
            dir / "manifest.json",
            std::string(R"({"schema_version":"1","bundle_id":")") + kContentBundleId +
                R"(","bundle_version":"1.0.0","generated_at_utc":"2024-01-01T00:00:00Z","asset_root":"assets",)"
                R"("notes":[],"assets":[{"asset_id":"blob","category":"mesh","kind":"obj","status":"resolved",)"
                R"("files":[{"role":"blob","path":"assets/blob.bin","format":"bin","sha256":")" +
                zorv_assets::sha256_hex(blob) + R"("}]}],"profiles":{}})");
        return zorv_assets::AssetBundleLocator(dir.path());
    }();
    return locator;
}

inline const std::string& content_bundle_hash() {
    static const std::string hash = zorv_assets::compute_bundle_payload_sha256_hex(content_bundle()).value();
    return hash;
}

inline proto::AircraftSnapshot aircraft(std::string id, std::int32_t x = 0) {
    proto::AircraftSnapshot a;
    a.aircraft_id = std::move(id);
    a.pilot_id = "pilot-" + a.aircraft_id;
    a.is_spawned = true;
    a.position = {x, 0, 1000};
    return a;
}

inline std::vector<proto::AircraftSnapshot> fleet(std::initializer_list<const char*> ids, std::int32_t x = 0) {
    std::vector<proto::AircraftSnapshot> out;
    for (const char* id : ids) out.push_back(aircraft(id, x));
    return out;
}

inline ReplayFrame keyframe(std::uint32_t tick, std::initializer_list<const char*> ids) {
    proto::SessionSnapshot s;
    s.session_id = kSessionId;
    s.tick = tick;
    s.aircraft = fleet(ids, static_cast<std::int32_t>(tick));
    return ReplayFrame{std::move(s)};
}

inline proto::CombatSignal weapon_fired(const char* id, proto::CombatWeaponKind weapon) {
    return proto::CombatSignal{proto::WeaponFiredSignal{id, weapon}};
}

inline proto::AuthoritativeEvent spawned(const char* id) {
    return proto::AuthoritativeEvent{proto::AircraftSpawnedEvent{id, std::string("pilot-") + id, std::nullopt}};
}

// A delta with the aircraft at x = tick and, when asked, a lifecycle
// signal, a feed line, an identity signal and a member stats row.
inline proto::SessionReplicatedUpdate update(std::uint32_t tick, std::initializer_list<const char*> ids,
                                             std::vector<proto::CombatSignal> combat = {}, bool busy = false) {
    proto::SessionReplicatedUpdate u;
    u.session_id = kSessionId;
    u.tick = tick;
    u.aircraft = fleet(ids, static_cast<std::int32_t>(tick));
    u.signaling.combat = std::move(combat);
    if (busy) {
        u.events.push_back(spawned("a3"));
        u.signaling.lifecycle.push_back(proto::LifecycleSignal{proto::AircraftSpawnedEvent{"a3", "pilot-a3", {}}});
        proto::FeedMessage line;
        line.feed_id = "f" + std::to_string(tick);
        line.text = "a3 joined";
        u.signaling.feed.push_back(line);
        proto::SessionMemberSnapshot member;
        member.player_id = "p3";
        u.signaling.identity.push_back(
            proto::IdentitySignal{decltype(proto::IdentitySignal::value){std::in_place_index<0>, member}});
        proto::SessionMemberStatsSnapshot stats;
        stats.player_id = "p3";
        u.signaling.member_stats.push_back(stats);
    }
    return u;
}

inline ReplayFrame delta(std::uint32_t tick, std::initializer_list<const char*> ids,
                         std::vector<proto::CombatSignal> combat = {}, bool busy = false) {
    return ReplayFrame{update(tick, ids, std::move(combat), busy)};
}

inline ReplayFrame events(std::uint32_t tick, std::vector<proto::AuthoritativeEvent> list) {
    return ReplayFrame{ReplayEventFrame{kSessionId, tick, std::move(list)}};
}

struct FixtureChunk {
    std::string path;
    ReplayChunk document;
};

inline ReplayChunk chunk_document(std::uint32_t index, std::vector<ReplayFrame> frames) {
    ReplayChunk c;
    c.format_version = 1;
    c.capture_id = kCaptureId;
    c.session_id = kSessionId;
    c.chunk_index = index;
    c.start_tick = frames.empty() ? 0 : frames.front().tick();
    c.end_tick = frames.empty() ? 0 : frames.back().tick();
    c.frames = std::move(frames);
    return c;
}

class ReplayFixture {
public:
    ReplayManifest manifest;
    std::vector<FixtureChunk> chunks;
    std::string manifest_name = "replay.json";

    // Two chunk files, c0.json.gz (ticks 100 to 104) and sub/c1.json.gz
    // (105 to 108), each opening with a keyframe that the index lists.
    // The participants name a2, nobody and a9; the frames hold a1 to a3.
    // The manifest declares the test content bundle's id and hash.
    static ReplayFixture standard() {
        using K = proto::CombatWeaponKind;
        ReplayFixture f;
        ReplayManifest& m = f.manifest;
        m.format_version = 1;
        m.protocol_schema_version = 10;
        m.tick_rate_hz = 60;
        m.codec = "json-gzip";
        m.created_at_unix_ms = 1'700'000'000'000;
        m.session_id = kSessionId;
        m.capture_id = kCaptureId;
        m.label = "Dusk patrol";
        m.participants = {{"p1", 11, "Wren", "a2", "side_a"},
                          {"p2", std::nullopt, "Kite", std::nullopt, std::nullopt},
                          {"p3", 13, "Owl", "a9", "side_b"}};
        m.world.world_id = "skarnveil_dev_world";
        m.world.flight_tuning_mode = "standard";
        m.world.content_bundle_id = kContentBundleId;
        m.world.content_bundle_hash = content_bundle_hash();
        m.keyframes = {{100, "c0.json.gz", 0, 0}, {105, "sub/c1.json.gz", 0, 0}};
        f.chunks.push_back({"c0.json.gz", chunk_document(0, {keyframe(100, {"a2", "a1"}), delta(101, {"a1", "a2"}),
                                                             delta(102, {"a1", "a2", "a3"},
                                                                   {weapon_fired("a1", K::primary)}, true),
                                                             events(102, {spawned("a3")}),
                                                             delta(103, {"a1", "a2", "a3"},
                                                                   {weapon_fired("a2", K::secondary),
                                                                    weapon_fired("a1", K::primary)}),
                                                             delta(104, {"a1", "a2", "a3"})})});
        f.chunks.push_back({"sub/c1.json.gz",
                            chunk_document(1, {keyframe(105, {"a1", "a2", "a3"}), delta(106, {"a1", "a2", "a3"}),
                                               events(106, {}), delta(107, {"a1", "a2", "a3"}),
                                               delta(108, {"a1", "a2", "a3"})})});
        return f;
    }

    // Packs every chunk, lists the records in the manifest, lets `edit`
    // change the manifest and the packed files, and writes the bundle into
    // `folder`. Returns the manifest's path.
    fs::path write(const fs::path& folder,
                   const std::function<void(ReplayManifest&, std::vector<PackedChunk>&)>& edit = {}) const {
        ReplayManifest m = manifest;
        std::vector<PackedChunk> packed;
        m.chunks.clear();
        for (const auto& chunk : chunks) {
            packed.push_back(pack_chunk(chunk.path, chunk.document).value());
            m.chunks.push_back(packed.back().record);
        }
        if (edit) edit(m, packed);
        write_bundle(folder, manifest_name, m, packed).value();
        return folder / manifest_name;
    }
};

// A bundle of `chunks` chunk files holding one document each of about
// `inflated_bytes` bytes of the smallest events frames, written as the
// standard fixture's: small on disk and within every size limit, yet each
// frame takes several times its text once read. Returns the manifest's path.
inline fs::path write_swelling_bundle(const fs::path& folder, std::size_t chunks, std::size_t inflated_bytes) {
    std::vector<std::uint8_t> bytes;
    {
        const std::string frame = R"({"type":"events","payload":{"session_id":"s1","tick":100,"events":[]}})";
        std::string text = R"({"format_version":1,"capture_id":"cap1","session_id":"s1","chunk_index":0,)"
                           R"("start_tick":100,"end_tick":100,"frames":[)" + frame;
        text.reserve(inflated_bytes);
        while (text.size() + frame.size() + 3 <= inflated_bytes) (text += ',') += frame;
        text += "]}";
        bytes = gzip(text, 1);
    }
    ReplayManifest m = ReplayFixture::standard().manifest;
    m.keyframes.clear();
    std::vector<PackedChunk> packed(chunks);
    for (std::size_t i = 0; i < chunks; ++i) {
        PackedChunk& chunk = packed[i];
        chunk.bytes = bytes;
        chunk.record.path = "c" + std::to_string(i) + ".json.gz";
        chunk.record.start_tick = chunk.record.end_tick = 100;
        chunk.record.byte_size = bytes.size();
        chunk.record.sha256 = zorv_assets::sha256_hex(bytes);
        m.chunks.push_back(chunk.record);
    }
    write_bundle(folder, "replay.json", m, packed).value();
    return folder / "replay.json";
}

}  // namespace zorv_client::replay::testing
