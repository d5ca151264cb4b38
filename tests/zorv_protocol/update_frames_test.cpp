/*
 * Checks that update frames and the records inside them read correctly from JSON, from
 * length-prefixed frames and through the probe. A shared tick payload and the value built for it
 * by hand feed both the JSON forms and the frame decoder, so the two must be changed together. The
 * table tests cover the tagged frame first, then the tick, snapshot and movement records it can
 * carry. The later tests wrap a body in a frame and decode it, which adds a prefix and a line and
 * column to the error text. The probe tests then check the status and the printed line for the
 * same kind of input.
 */
#include "zorv_protocol/update_frames.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/zorv_protocol/probe_run.hpp"
#include "tests/zorv_protocol/record_cases.hpp"
#include "zorv_protocol/frame_codec.hpp"
#include "support/frames.hpp"

namespace {

using namespace zorv_protocol;
using namespace zorv_test::records;

// A tick update with an aircraft, an event, a feed line and unknown members
// at several depths.
const std::string tick_payload =
    R"({"session_id":"s1","tick":42,"unknown":[{"deep":{"x":[1,2]}}],)"
    R"("aircraft":[{"aircraft_id":"a1","pilot_id":"p1","aircraft_type":"launch","is_spawned":true,)"
    R"("position":[1,2,3],"attitude":[0,0,90000],"linear_velocity":[0,0,0],"angular_velocity":[0,0,0],)"
    R"("controls":[0,0,0,128],"height_above_ground_mm":0,"status":[false,false,false,false],)"
    R"("primary_fire_count":0,"secondary_release_count":0,"extra":{"nested":[null]}}],)"
    R"("events":[{"type":"session_reset","payload":{"session_id":"s1","reason":"restart"},"note":1}],)"
    R"("signaling":{"identity":[],"lifecycle":[],"combat":[],"feed":[["f1","server",["global"],"Hi","t"]],"x":{}}})";

// Built by hand to match tick_payload. Members not set here rely on their defaults equalling what
// the payload gives, such as the aircraft type `launch`, the zero counters and the false status
// flags. The unknown members have no counterpart because reading drops them. A new default in
// AircraftSnapshot can therefore break the comparison without any change to the reader.
SessionReplicatedUpdate expected_tick() {
    SessionReplicatedUpdate u;
    u.session_id = "s1";
    u.tick = 42;
    AircraftSnapshot a;
    a.aircraft_id = "a1";
    a.pilot_id = "p1";
    a.is_spawned = true;
    a.position = {1, 2, 3};
    a.attitude = {0, 0, 90000};
    // The controls are the array [0,0,0,128] in the payload, so the throttle is its fourth element
    // and the other three stay at zero.
    a.controls.throttle = 128;
    u.aircraft.push_back(a);
    u.events.push_back({SessionResetEvent{"s1", "restart"}});
    u.signaling.feed.push_back({"f1", FeedClass::server, FeedAudience{FeedAudience::Global{}}, "Hi", "t"});
    return u;
}

// The default argument is evaluated on each call, so every caller gets a fresh update that can be
// moved into the frame. The type of the update selects the alternative that the tag `tick` stands
// for.
UpdateDownlinkFrame tick_frame(SessionReplicatedUpdate u = expected_tick()) { return {std::move(u)}; }

TEST(UpdateDownlinkFrame, TickInThreeFormsReadsEqual) {
    const auto expected = tick_frame();
    // The payload's type is known only from the tag, so with the payload first it has to be held
    // back until the tag is read. The result must not show which form was used: all rows compare
    // with one value, including the tag written as {"tick":null}.
    expect_cases<UpdateDownlinkFrame>({
        {.name = "type first", .json = R"({"type":"tick","payload":)" + tick_payload + "}", .value = expected},
        {.name = "payload first", .json = R"({"payload":)" + tick_payload + R"(,"type":"tick"})", .value = expected},
        {.name = "array form", .json = R"(["tick",)" + tick_payload + "]", .value = expected},
        {.name = "unknown members before, between and after",
         .json = R"({"a":{"b":[{}]},"type":"tick","c":[1,"x"],"payload":)" + tick_payload + R"(,"d":null})",
         .value = expected},
        {.name = "tag as a one-key object", .json = R"({"type":{"tick":null},"payload":)" + tick_payload + "}",
         .value = expected},
    });
}

TEST(UpdateDownlinkFrame, Fails) {
    // A missing tag is reported ahead of anything in the payload, so {"payload":{}} complains
    // about `type`. Tags match as whole words in exact case, which rules out `Tick` and `snap`. An
    // object is read to its end even when the frame is already complete, so a second `type` still
    // fails.
    expect_cases<UpdateDownlinkFrame>({
        {.name = "empty object", .json = "{}", .error = "missing field `type`"},
        {.name = "payload alone", .json = R"({"payload":{}})", .error = "missing field `type`"},
        {.name = "tick without payload", .json = R"({"type":"tick"})", .error = "missing field `payload`"},
        {.name = "snapshot without payload", .json = R"({"type":"snapshot"})", .error = "missing field `payload`"},
        {.name = "capital tag", .json = R"({"type":"Tick","payload":{}})",
         .error = "unknown variant `Tick`, expected one of `snapshot`, `tick`, `movement`"},
        {.name = "prefix of a tag", .json = R"(["snap",{}])",
         .error = "unknown variant `snap`, expected one of `snapshot`, `tick`, `movement`"},
        {.name = "reliable lane word", .json = R"({"type":"envelope","payload":{"version":10,"message":{}}})",
         .error = "unknown variant `envelope`, expected one of `snapshot`, `tick`, `movement`"},
        {.name = "empty array", .json = "[]", .error = "invalid length 0, expected adjacently tagged enum UpdateDownlinkFrame"},
        {.name = "array of the tag alone", .json = R"(["snapshot"])",
         .error = "invalid length 1, expected adjacently tagged enum UpdateDownlinkFrame"},
        {.name = "index tag read straight", .json = R"([0,{"session_id":"s","tick":1,"members":[],"aircraft":[]}])",
         .error = "invalid type: integer `0`, expected variant identifier", .path = Path::straight},
        {.name = "second type after a complete frame",
         .json = R"({"type":"movement","payload":["s",1,[]],"type":"movement"})", .error = "duplicate field `type`"},
        {.name = "a number", .json = "5", .error = "invalid type: integer `5`, expected adjacently tagged enum UpdateDownlinkFrame"},
        {.name = "trailing characters", .json = R"(["movement",["s",1,[]]] x)", .error = "trailing characters",
         .path = Path::straight},
    });
}

TEST(UpdateDownlinkFrame, EventIndexTagInsideHeldBackPayload) {
    // The payload comes before its tag, so the event inside it is read from
    // held-back JSON, where a tag may be the variant's index.
    const std::string json =
        R"({"payload":{"s":"s1","t":7,"a":[],"e":[[9,{"session_id":"s1","reason":"r"}]]},"type":"movement"})";
    // Index 9 must select the session_reset event, so this depends on the order of the event
    // variant's alternatives.
    auto read = json::read_text<UpdateDownlinkFrame>(json);
    ASSERT_TRUE(read) << read.error().message();
    // The extra parentheses are needed because the preprocessor would otherwise split the braced
    // value into several macro arguments at its commas.
    EXPECT_EQ(*read, (UpdateDownlinkFrame{SessionMovementUpdate{"s1", 7, {}, {{SessionResetEvent{"s1", "r"}}}}}));

    // The same movement with its tag first is read straight, and there the index is refused. The
    // text member holds the message without a line and column.
    auto straight = json::read_text<UpdateDownlinkFrame>(
        R"({"type":"movement","payload":{"s":"s1","t":7,"a":[],"e":[[9,{"session_id":"s1","reason":"r"}]]}})");
    ASSERT_FALSE(straight);
    EXPECT_EQ(straight.error().text, "invalid type: integer `9`, expected variant identifier");
}

TEST(SessionReplicatedUpdate, Reads) {
    // Left without braces so that each row can add its own members and close the object. The tick
    // is 4294967295, the largest u32.
    const std::string head = R"("session_id":"s1","tick":4294967295,"aircraft":[])";
    SessionReplicatedUpdate bare;
    bare.session_id = "s1";
    bare.tick = 4294967295u;
    // World and signaling may be absent, from an object or from the end of an array, but may not
    // be null. A tick out of range, such as 4294967296 or -1, is an invalid value, while 12.0 is
    // an invalid type even though it is a whole number. Two good events do not help a bad third
    // one: its error fails the whole update.
    expect_cases<SessionReplicatedUpdate>({
        {.name = "no world and no signaling", .json = "{" + head + R"(,"events":[]})", .value = bare},
        {.name = "array of 4", .json = R"(["s1",4294967295,[],[]])", .value = bare},
        {.name = "without events", .json = "{" + head + "}", .error = "missing field `events`"},
        {.name = "null world", .json = "{" + head + R"(,"events":[],"world":null})",
         .error = "invalid type: null, expected struct WorldRuntimeSnapshot"},
        {.name = "null signaling", .json = "{" + head + R"(,"events":[],"signaling":null})",
         .error = "invalid type: null, expected struct SessionSignalUpdate"},
        {.name = "empty object", .json = "{}", .error = "missing field `session_id`"},
        {.name = "tick 4294967296", .json = R"(["s1",4294967296,[],[]])",
         .error = "invalid value: integer `4294967296`, expected u32"},
        {.name = "tick -1", .json = R"(["s1",-1,[],[]])", .error = "invalid value: integer `-1`, expected u32"},
        {.name = "tick 12.0", .json = R"(["s1",12.0,[],[]])", .error = "invalid type: floating point `12.0`, expected u32"},
        {.name = "a bad third event", .json = R"(["s1",1,[],[["session_reset",["s","r"]],["session_reset",["s","r"]],)"
                                                R"(["session_reset",["s"]]]])",
         .error = "invalid length 1, expected struct SessionResetEvent with 2 elements"},
    });
}

TEST(SessionSnapshot, Reads) {
    SessionSnapshot bare;
    bare.session_id = "s1";
    bare.tick = 3;
    // Copied from bare so that both share the session id and tick 3, and only the members, world
    // and stats differ.
    SessionSnapshot full = bare;
    full.members.push_back({"p1", std::nullopt, "Viper", std::nullopt, std::nullopt, std::nullopt});
    full.world.terrain_enabled = true;
    full.signaling.member_stats.push_back({"p1", 1, 2});
    // Four elements are enough because world and signaling come last and are optional, yet the
    // length error still names all 6. In the array of 6 the signaling is itself an array whose
    // fourth element is member_stats, so ["p1",1,2] becomes the one entry there.
    expect_cases<SessionSnapshot>({
        {.name = "empty lists, no world and no signaling", .json = R"({"session_id":"s1","tick":3,"members":[],"aircraft":[]})",
         .value = bare},
        {.name = "array of 4", .json = R"(["s1",3,[],[]])", .value = bare},
        {.name = "array of 6", .json = R"(["s1",3,[["p1",null,"Viper",null]],[],{"terrain_enabled":true},)"
                                       R"([[],[],[],[["p1",1,2]]]])",
         .value = full},
        {.name = "array of 3", .json = R"(["s1",3,[]])",
         .error = "invalid length 3, expected struct SessionSnapshot with 6 elements"},
        {.name = "empty object", .json = "{}", .error = "missing field `session_id`"},
        {.name = "without aircraft", .json = R"({"session_id":"s1","tick":3,"members":[]})",
         .error = "missing field `aircraft`"},
        {.name = "null signaling", .json = R"(["s1",3,[],[],{},null])",
         .error = "invalid type: null, expected struct SessionSignalSnapshot"},
    });
}

TEST(SessionMovementUpdate, Reads) {
    // The keys are single letters here, and the event list `e` may be absent but not null. An
    // empty session id and tick 0 are accepted. Entries in `a` need `id`, so a record keyed by
    // `aircraft_id` fails: that key is not the one looked for, and `id` is then missing.
    expect_cases<SessionMovementUpdate>({
        {.name = "without e", .json = R"({"s":"","t":0,"a":[]})", .value = SessionMovementUpdate{"", 0, {}, {}}},
        {.name = "array of 3", .json = R"(["s1",1,[]])", .value = SessionMovementUpdate{"s1", 1, {}, {}}},
        {.name = "empty object", .json = "{}", .error = "missing field `s`"},
        {.name = "null e", .json = R"({"s":"s1","t":1,"a":[],"e":null})", .error = "invalid type: null, expected a sequence"},
        {.name = "array of 2", .json = R"(["s1",1])",
         .error = "invalid length 2, expected struct SessionMovementUpdate with 4 elements"},
        {.name = "a full aircraft record in a", .json = R"(["s1",1,[{"aircraft_id":"a1"}]])",
         .error = "missing field `id`"},
    });
}

TEST(UpdateFrames, CopiesAreIndependent) {
    const UpdateDownlinkFrame source = tick_frame();
    UpdateDownlinkFrame copy = source;
    // Must be a reference, or the edits below would go to a separate object and leave copy equal
    // to source. The edits reach a string inside a list and a nested list, so storage shared at
    // either depth would show up in the original.
    auto& tick = std::get<SessionReplicatedUpdate>(copy.value);
    tick.aircraft[0].aircraft_id = "changed";
    tick.signaling.feed.clear();
    const auto& original = std::get<SessionReplicatedUpdate>(source.value);
    EXPECT_EQ(original.aircraft[0].aircraft_id, "a1");
    EXPECT_EQ(original.signaling.feed.size(), 1u);
    EXPECT_NE(copy, source);
}

// ------------------------------------------------------------ frame decoder

std::vector<std::uint8_t> frame_of(std::string_view body) { return zorv_client::testing::framed_bytes(body); }

// Returns the fixed word "decoded" on success, so a body that unexpectedly decodes shows up as a
// plain mismatch with the expected message.
std::string decode_error(std::string_view body) {
    auto decoded = decode_length_prefixed_json_frame<UpdateDownlinkFrame>(frame_of(body));
    return decoded ? "decoded" : decoded.error().message();
}

TEST(UpdateDownlinkFrame, DecodesWholeFrames) {
    // The column is where reading stopped, counted from 1: the closing brace of {} is column 2,
    // and the closing quote of "Tick" is column 14.
    EXPECT_EQ(decode_error("{}"), "failed to deserialize framed payload: missing field `type` at line 1 column 2");
    EXPECT_EQ(decode_error(R"({"type":"Tick","payload":{}})"),
              "failed to deserialize framed payload: unknown variant `Tick`, expected one of `snapshot`, `tick`, "
              "`movement` at line 1 column 14");
    // An empty body still reaches the JSON reader, which stops before the first character and so
    // reports column 0.
    EXPECT_EQ(decode_error(""), "failed to deserialize framed payload: EOF while parsing a value at line 1 column 0");

    // The newline after the closing bracket belongs to the body and must be accepted as
    // whitespace, unlike the stray `x` in the failure table.
    auto decoded = decode_length_prefixed_json_frame<UpdateDownlinkFrame>(frame_of(R"(["tick",)" + tick_payload + "]\n"));
    ASSERT_TRUE(decoded) << decoded.error().message();
    EXPECT_EQ(*decoded, tick_frame());
}

TEST(UpdateDownlinkFrame, ThroughTheProbe) {
    auto bytes = frame_of("{}");
    // The size is passed explicitly because a length prefix can hold zero bytes, which would end a
    // C string early. The view points into bytes, so bytes must not change until the call returns.
    auto failed = zorv_test::run_probe("decode update_downlink", std::string_view(
                                                                     reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "error failed to deserialize framed payload: missing field `type` at line 1 column 2\n");

    // The payload goes in as an array of three and comes out as an object with named keys,
    // including an empty `e` that the input left out. Output therefore uses one form whatever form
    // was read.
    bytes = frame_of(R"({"type":"movement","payload":["s1",7,[]]})");
    auto ok = zorv_test::run_probe("decode update_downlink",
                                   std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, "ok {\"type\":\"movement\",\"payload\":{\"s\":\"s1\",\"t\":7,\"a\":[],\"e\":[]}}\n");

    // This input is bare JSON without a frame, so the error has no framing prefix. Column 18 is
    // the closing bracket, where the missing fields are noticed.
    auto record = zorv_test::run_probe("read AircraftSnapshot --buffered", "[\"a\",\"p\",\"launch\"]");
    EXPECT_EQ(record.status, 1);
    EXPECT_EQ(record.out, "error invalid length 4, expected struct AircraftSnapshot with 22 elements at line 1 column 18\n");

    auto list = zorv_test::run_probe("list", "");
    // The newline is part of the search so that a longer name starting with the same letters does
    // not count as a match. The name is streamed into the check to show which entry is absent.
    for (const char* name : {"type AircraftSnapshot", "type WorldRuntimeFieldSnapshot", "type FeedAudience",
                             "type DamageSource", "type UpdateDownlinkFrame", "lane update_downlink"})
        EXPECT_NE(list.out.find(std::string(name) + "\n"), std::string::npos) << name;
}

}  // namespace
