/*
 * Checks the JSON readers of replay manifests, chunk records, frames, chunks and bare arrays of
 * records, and that written manifests and chunks read back equal. Texts go through a from_json
 * reader; a good read is compared by its fields, a failed one by its full message, column
 * included. Faulty manifests run as a parameterized suite, one test a case. Many of the expected
 * columns depend on the exact length of the shared texts, so rewording those shifts them.
 */
#include "zorv_replay/records.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace zorv_replay {
namespace {

// The two payloads carry different ticks, 7 here and 8 below, so a frame's tick shows which of
// them was read.
const std::string kSnapshot = R"({"session_id":"s1","tick":7,"members":[],"aircraft":[]})";
const std::string kUpdate = R"({"session_id":"s1","tick":8,"aircraft":[],"events":[]})";

// `extra` goes in before the closing brace and has to start with a comma. The text before it is
// 147 bytes, so an extra begins at column 148; a longer or shorter value here moves the columns
// expected further down.
std::string manifest_text(const std::string& extra = "") {
    return R"({"format_version":1,"protocol_schema_version":10,"tick_rate_hz":60,"codec":"json-gzip",)"
           R"("created_at_unix_ms":-5,"session_id":"s1","capture_id":"cap")" +
           extra + "}";
}

// A good read gives "(read)", which equals no expected message, so a text that should fail but
// reads shows up as a plain mismatch instead of a call to error() on a value.
template <class T>
std::string error_of(const Result<T>& r) {
    return r ? std::string("(read)") : r.error().message();
}

TEST(ReplayManifestRead, RequiredFieldsAloneGiveEveryDefault) {
    auto m = ReplayManifest::from_json(manifest_text());
    ASSERT_TRUE(m) << m.error().message();
    EXPECT_EQ(m->format_version, 1);
    EXPECT_EQ(m->protocol_schema_version, 10);
    EXPECT_EQ(m->tick_rate_hz, 60);
    EXPECT_EQ(m->codec, "json-gzip");
    // A negative time has to survive, so the field must be read as signed.
    EXPECT_EQ(m->created_at_unix_ms, -5);
    EXPECT_EQ(m->capture_id, "cap");
    EXPECT_EQ(m->label, std::nullopt);
    EXPECT_EQ(m->start_tick, std::nullopt);
    EXPECT_TRUE(m->participants.empty());
    EXPECT_EQ(m->world, ReplayWorldMetadata{});
    EXPECT_FALSE(m->world.content_bundle_id);
    EXPECT_FALSE(m->world.content_bundle_hash);
    EXPECT_TRUE(m->chunks.empty());
    EXPECT_TRUE(m->keyframes.empty());
    EXPECT_TRUE(m->gaps.empty());
    EXPECT_FALSE(m->degraded);
}

TEST(ReplayManifestRead, NullAndMissingOptionalsAreNone) {
    auto with_null = ReplayManifest::from_json(manifest_text(R"(,"label":null,"end_tick":null)"));
    auto without = ReplayManifest::from_json(manifest_text());
    ASSERT_TRUE(with_null && without);
    // Compares the whole records: an explicit null must leave the same state as a key left out.
    EXPECT_EQ(*with_null, *without);
}

TEST(ReplayManifestRead, PositionalFormWithTheRequiredFields) {
    // Seven elements fill the required fields in order. The struct has 18, and the eleven left off
    // the end take their defaults, just as missing keys do in the object form.
    auto m = ReplayManifest::from_json(R"([1, 9, 30, "json-gzip", 12, "s", "c"])");
    ASSERT_TRUE(m) << m.error().message();
    EXPECT_EQ(m->protocol_schema_version, 9);
    EXPECT_EQ(m->tick_rate_hz, 30);
    EXPECT_EQ(m->capture_id, "c");
    EXPECT_FALSE(m->label);
    EXPECT_TRUE(m->chunks.empty());
}

TEST(ReplayManifestRead, FullManifestWithNestedRecords) {
    // Mixes what a real document may hold: the largest unsigned 64-bit account id, which a signed
    // or floating-point path would spoil; a participant in array form that ends after its
    // callsign; and unknown keys with nested values, "later" and "unknown", which must be skipped
    // whole.
    auto m = ReplayManifest::from_json(manifest_text(
        R"(,"label":"Dusk","start_tick":3,"end_tick":90,"start_unix_ms":1,"end_unix_ms":2,)"
        R"("participants":[{"player_id":"p1","account_id":18446744073709551615,"callsign":"Wren","aircraft_id":"a1"},)"
        R"(["p2",null,"Kite"]],)"
        R"("world":{"world_id":"w","flight_tuning_mode":"arcade","content_bundle_id":"b","terrain_enabled":true},)"
        R"("chunks":[{"path":"c0.json.gz","start_tick":3,"end_tick":40,"byte_size":100,"sha256":"ab",)"
        R"("frame_count":0,"keyframe_count":2,"degraded":true,"later":[1,{"x":2}]}],)"
        R"("keyframes":[{"tick":3,"chunk_path":"c0.json.gz","frame_index":0}],)"
        R"("gaps":[{"start_tick":10,"end_tick":12,"reason":"lag"}],"degraded":true,"unknown":{"deep":[null]})"));
    ASSERT_TRUE(m) << m.error().message();
    EXPECT_EQ(m->label, "Dusk");
    ASSERT_EQ(m->participants.size(), 2u);
    EXPECT_EQ(m->participants[0].account_id, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(m->participants[0].aircraft_id, "a1");
    EXPECT_EQ(m->participants[1].callsign, "Kite");
    EXPECT_FALSE(m->participants[1].aircraft_id);
    EXPECT_EQ(m->world.flight_tuning_mode, "arcade");
    EXPECT_EQ(m->world.content_bundle_id, "b");
    EXPECT_FALSE(m->world.content_bundle_hash);
    EXPECT_TRUE(m->world.terrain_enabled);
    ASSERT_EQ(m->chunks.size(), 1u);
    EXPECT_EQ(m->chunks[0].frame_count, 0u);
    EXPECT_EQ(m->chunks[0].keyframe_count, 2u);
    // The entry names no byte offset and the gap no dropped frames, so both read as 0.
    EXPECT_EQ(m->keyframes[0].byte_offset, 0u);
    EXPECT_EQ(m->gaps[0].dropped_frames, 0u);
}

TEST(ReplayChunkRecordRead, ZeroFrameCountReadsAsUndeclared) {
    // An explicit 0 and a missing key must give equal records, so a reader of the record cannot
    // tell them apart.
    auto zero = ReplayChunkRecord::from_json(
        R"({"path":"a","start_tick":1,"end_tick":2,"byte_size":3,"sha256":"x","frame_count":0})");
    auto absent = ReplayChunkRecord::from_json(R"({"path":"a","start_tick":1,"end_tick":2,"byte_size":3,"sha256":"x"})");
    ASSERT_TRUE(zero && absent);
    EXPECT_EQ(*zero, *absent);
}

// `name` becomes the end of the test's name, so it has to be unique and made of letters, digits
// and underscores, as GoogleTest requires.
struct BadRecordCase {
    const char* name;
    std::string text;
    std::string message;
};

// A case is named by its name alone, not by its bytes.
void PrintTo(const BadRecordCase& c, std::ostream* out) { *out << c.name; }

class ReplayRecordFailures : public ::testing::TestWithParam<BadRecordCase> {};

TEST_P(ReplayRecordFailures, NameTheFault) {
    EXPECT_EQ(error_of(ReplayManifest::from_json(GetParam().text)), GetParam().message);
}

// Columns count from 1 and point at the byte where the fault shows. For the repeated codec the
// comma is at 148, the key at 149 to 155, and the error at the colon, 156. For the nested world
// the 7 itself is at 157. For trailing text the manifest ends at 148, the space is skipped and the
// brace at 150 is reported.
INSTANTIATE_TEST_SUITE_P(
    Manifest, ReplayRecordFailures,
    ::testing::Values(
        BadRecordCase{"missing", R"({"format_version":1})", "missing field `protocol_schema_version` at line 1 column 20"},
        BadRecordCase{"repeated", manifest_text(R"(,"codec":"x")"), "duplicate field `codec` at line 1 column 156"},
        BadRecordCase{"u16_above", R"([1, 65536, 30, "json-gzip", 12, "s", "c"])",
                      "invalid value: integer `65536`, expected u16 at line 1 column 9"},
        BadRecordCase{"u16_negative", R"([1, 9, -1, "json-gzip", 12, "s", "c"])",
                      "invalid value: integer `-1`, expected u16 at line 1 column 9"},
        BadRecordCase{"fraction", R"([1.5, 9, 1, "json-gzip", 12, "s", "c"])",
                      "invalid type: floating point `1.5`, expected u16 at line 1 column 4"},
        BadRecordCase{"short_array", R"([1, 9, 30])",
                      "invalid length 3, expected struct ReplayManifest with 18 elements at line 1 column 10"},
        BadRecordCase{"not_a_record", R"("manifest")",
                      "invalid type: string \"manifest\", expected struct ReplayManifest at line 1 column 10"},
        BadRecordCase{"nested_world", manifest_text(R"(,"world":7)"),
                      "invalid type: integer `7`, expected struct ReplayWorldMetadata at line 1 column 157"},
        BadRecordCase{"nested_participant", manifest_text(R"(,"participants":[{"player_id":"p"}])"),
                      "missing field `callsign` at line 1 column 181"},
        BadRecordCase{"trailing", manifest_text() + " {}", "trailing characters at line 1 column 150"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplayFrameRead, KindsAndTheirTicks) {
    struct Case {
        std::string text;
        ReplayFrame::Kind kind;
        std::uint32_t tick;
    };
    // Covers each kind with its type first, then the array form, then the payload ahead of the
    // type with an unknown key between them.
    const Case cases[] = {
        {R"({"type":"keyframe","payload":)" + kSnapshot + "}", ReplayFrame::Kind::keyframe, 7},
        {R"({"type":"delta","payload":)" + kUpdate + "}", ReplayFrame::Kind::delta, 8},
        {R"({"type":"events","payload":{"session_id":"s1","tick":9,"events":[]}})", ReplayFrame::Kind::events, 9},
        {R"(["delta",)" + kUpdate + "]", ReplayFrame::Kind::delta, 8},
        {R"({"payload":)" + kSnapshot + R"(,"extra":1,"type":"keyframe"})", ReplayFrame::Kind::keyframe, 7},
    };
    for (const auto& c : cases) {
        auto frame = ReplayFrame::from_json(c.text);
        ASSERT_TRUE(frame) << c.text << ": " << frame.error().message();
        EXPECT_EQ(frame->kind(), c.kind) << c.text;
        EXPECT_EQ(frame->tick(), c.tick) << c.text;
    }
}

TEST(ReplayFrameRead, PayloadFirstReadsLikeTypeFirst) {
    // With the payload first, the reader meets it before it knows which kind to read it as; the
    // result must not depend on that order.
    auto type_first = ReplayFrame::from_json(R"({"type":"delta","payload":)" + kUpdate + "}");
    auto payload_first = ReplayFrame::from_json(R"({"payload":)" + kUpdate + R"(,"type":"delta"})");
    ASSERT_TRUE(type_first && payload_first);
    EXPECT_EQ(*type_first, *payload_first);
}

TEST(ReplayFrameRead, Failures) {
    struct Case {
        std::string text;
        std::string message;
    };
    // A repeated type fails even with the same value, at column 23, the colon after the second
    // key. A payload lacking its events is reported at column 68, its own closing brace, and not
    // at the frame's brace one further on.
    const Case cases[] = {
        {R"({"type":"movement","payload":{}})",
         "unknown variant `movement`, expected one of `keyframe`, `delta`, `events` at line 1 column 18"},
        {R"([5,{}])", "invalid type: integer `5`, expected variant identifier at line 1 column 2"},
        {R"({"payload":{}})", "missing field `type` at line 1 column 14"},
        {R"({"type":"delta"})", "missing field `payload` at line 1 column 16"},
        {R"({"type":"delta","type":"delta","payload":{}})", "duplicate field `type` at line 1 column 23"},
        {R"(7)", "invalid type: integer `7`, expected adjacently tagged enum ReplayFrame at line 1 column 1"},
        {R"({"type":"delta","payload":{"session_id":"s1","tick":8,"aircraft":[]}})",
         "missing field `events` at line 1 column 68"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(ReplayFrame::from_json(c.text)), c.message) << c.text;
}

TEST(ReplayChunkRead, FramesAndKeyframeCount) {
    const std::string head =
        R"({"format_version":1,"capture_id":"cap","session_id":"s1","chunk_index":0,"start_tick":7,"end_tick":8)";
    auto empty = ReplayChunk::from_json(head + R"(,"frames":[]})");
    ASSERT_TRUE(empty) << empty.error().message();
    EXPECT_EQ(empty->keyframe_count(), 0u);

    // Two keyframes, one in each form, stand around a delta, so the count has to go by kind and
    // not by form or position.
    auto chunk = ReplayChunk::from_json(head + R"(,"frames":[{"type":"keyframe","payload":)" + kSnapshot +
                                        R"(},{"type":"delta","payload":)" + kUpdate + R"(},["keyframe",)" + kSnapshot +
                                        "]]}");
    ASSERT_TRUE(chunk) << chunk.error().message();
    EXPECT_EQ(chunk->frames.size(), 3u);
    EXPECT_EQ(chunk->keyframe_count(), 2u);

    EXPECT_EQ(error_of(ReplayChunk::from_json(head + "}")), "missing field `frames` at line 1 column 101");
}

TEST(ReplayArrayReaders, StopAtTheFirstBadElement) {
    // The second gap closes at column 49 with two elements. The message names all 4, though a gap
    // reads without its dropped frames.
    auto gaps = gap_markers_from_json(R"([{"start_tick":1,"end_tick":2,"reason":"r"},[3,4]])");
    EXPECT_EQ(error_of(gaps), "invalid length 2, expected struct ReplayGapMarker with 4 elements at line 1 column 49");
    // The first entry leaves out the byte offset and the second gives it, so short and full arrays
    // can stand side by side.
    auto entries = keyframe_entries_from_json(R"([[1,"c",0],[2,"c",1,99]])");
    ASSERT_TRUE(entries) << entries.error().message();
    EXPECT_EQ((*entries)[1].byte_offset, 99u);
    // A participant takes five elements. The sixth begins at column 26 and is reported as
    // trailing, not skipped as an unknown key would be.
    EXPECT_EQ(error_of(participants_from_json(R"([["p",null,"c",null,null,"extra"]])")),
              "trailing characters at line 1 column 26");
}

TEST(ReplayRecordsWrite, ManifestAndChunkReadBack) {
    ReplayManifest m;
    m.format_version = 1;
    m.codec = "json-gzip";
    m.capture_id = "c";
    m.label = "L";
    // The braces fill the record by position, so this line depends on the order in which its
    // fields are declared. The frame count is 4 because a 0 would read back like a missing one.
    m.chunks.push_back({"c0.json.gz", 1, 2, 3, "ab", 4, 1, false});
    auto text = to_json(m);
    ASSERT_TRUE(text);
    auto back = ReplayManifest::from_json(*text);
    ASSERT_TRUE(back) << back.error().message();
    // Fields not set above take part as well: unset optionals and empty lists must come back as
    // they were, however they are written.
    EXPECT_EQ(*back, m);

    ReplayChunk chunk;
    // An events frame with an empty list is enough to send the frame's type tag and its payload
    // through both directions.
    chunk.frames.push_back(ReplayFrame{ReplayEventFrame{"s", 4, {}}});
    auto chunk_text = to_json(chunk);
    ASSERT_TRUE(chunk_text);
    auto chunk_back = ReplayChunk::from_json(*chunk_text);
    ASSERT_TRUE(chunk_back) << chunk_back.error().message();
    EXPECT_EQ(*chunk_back, chunk);
}

}  // namespace
}  // namespace zorv_replay
