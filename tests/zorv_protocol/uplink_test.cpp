/*
 * Pins the exact bytes that client messages encode to. A message is wrapped in a versioned
 * envelope by reliable() or input(), encoded to a length-prefixed JSON frame, and compared with
 * JSON written out by hand and passed through framed(). The comparison is on text, so key order,
 * omitted keys and number formatting all count. Credentials and text escaping are checked one
 * level lower, by calling to_json on the value with no envelope or prefix.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "zorv_protocol/codec.hpp"
#include "zorv_protocol/frame_codec.hpp"
#include "zorv_protocol/uplink.hpp"
#include "support/frames.hpp"

namespace {

using namespace zorv_protocol;
using Credential = ClientAuthenticationCredential;

// Takes the variant by value, so a test can pass a message such as ClientHello directly and let it
// convert. The version comes from protocol_version, while the expected bodies spell out 10, so
// changing the constant fails these tests until the literals follow.
ReliableUplinkFrame reliable(ClientReliableMessage::Variant message) {
    return ReliableUplinkFrame{ProtocolEnvelope<ClientReliableMessage>{protocol_version, {std::move(message)}}};
}

// The command gets one more wrapper than the expected JSON shows: ClientTickCommand appears there
// only as the message type "control_input".
InputUplinkFrame input(ControlInputCommand command) {
    return InputUplinkFrame{ProtocolEnvelope<ClientTickCommand>{protocol_version, {std::move(command)}}};
}

// The body of a reliable frame around one message's type and payload.
std::string reliable_body(std::string_view type, std::string_view payload) {
    // The type is inserted between quotes supplied by the two neighbouring literals, but the
    // payload goes in raw and must already be valid JSON. The final three braces close the
    // message, the outer payload and the envelope.
    return R"({"type":"envelope","payload":{"version":10,"message":{"type":")" + std::string(type) +
           R"(","payload":)" + std::string(payload) + "}}}";
}

std::string control_body(std::string_view command) {
    return R"({"type":"envelope","payload":{"version":10,"message":{"type":"control_input","payload":)" +
           std::string(command) + "}}}";
}

using zorv_client::testing::framed;

// Building from iterators keeps zero bytes, which the length prefix contains (00 00 00 c1 for a
// 193-byte body).
std::string as_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Must return void because it uses ASSERT_TRUE. A failed assertion leaves only this helper, so a
// table loop that calls it still runs its remaining cases.
template <class Frame>
void expect_frame(const Frame& frame, const std::string& body) {
    auto encoded = encode_length_prefixed_json_frame(frame);
    ASSERT_TRUE(encoded) << encoded.error().message();
    EXPECT_EQ(as_text(*encoded), framed(body));
}

TEST(UplinkFrames, AuthenticateWithAccessToken) {
    auto encoded = encode_length_prefixed_json_frame(
        reliable(ClientAuthentication{.credential = {Credential::AccessToken{"T"}}}));
    ASSERT_TRUE(encoded);
    // Checked before the slices below, which need at least four bytes. The prefix counts the body
    // alone, not itself: 193 is 0xc1, stored most significant byte first.
    ASSERT_EQ(encoded->size(), 4u + 193u);
    EXPECT_EQ((std::vector<std::uint8_t>(encoded->begin(), encoded->begin() + 4)),
              (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0xc1}));
    EXPECT_EQ(as_text(*encoded).substr(4),
              reliable_body("authenticate",
                            R"({"credential":{"kind":"access_token","access_token":"T"},)"
                            R"("client_version":"0.3.2","protocol_version":10})"));
}

TEST(UplinkFrames, EveryReliableMessageKind) {
    struct Case {
        const char* name;
        ClientReliableMessage::Variant message;
        std::string_view type;
        std::string_view payload;
    };
    // Optional keys are left out when unset, with one exception: a leave request without a reason
    // still writes "reason":null. A takeover that is not requested is omitted rather than written
    // as false. A leaderboard limit of 0 is written, so zero stays distinct from no limit. Keys
    // keep a fixed order, with selected_spawn_field_id between side_id and takeover.
    const Case cases[] = {
        {"hello", ClientHello{"Ace"}, "hello", R"({"callsign":"Ace"})"},
        {"authenticate with a requested session",
         ClientAuthentication{.credential = {Credential::AccessToken{"tok"}}, .requested_session_id = "s-1"},
         "authenticate",
         R"({"credential":{"kind":"access_token","access_token":"tok"},"client_version":"0.3.2",)"
         R"("protocol_version":10,"requested_session_id":"s-1"})"},
        {"join with the session alone", SessionJoinRequest{.session_id = "main"}, "join_session",
         R"({"session_id":"main"})"},
        {"join with side and takeover", SessionJoinRequest{.session_id = "main", .side_id = "red", .takeover = true},
         "join_session", R"({"session_id":"main","side_id":"red","takeover":true})"},
        {"join with every key",
         SessionJoinRequest{
             .session_id = "main", .side_id = "red", .selected_spawn_field_id = "f2", .takeover = true},
         "join_session", R"({"session_id":"main","side_id":"red","selected_spawn_field_id":"f2","takeover":true})"},
        {"leave without a reason", SessionLeaveRequest{.session_id = "main"}, "leave_session",
         R"({"session_id":"main","reason":null})"},
        {"leave with a reason", SessionLeaveRequest{.session_id = "main", .reason = "quit"}, "leave_session",
         R"({"session_id":"main","reason":"quit"})"},
        {"select side", SelectSideRequest{"blue"}, "select_side", R"({"side_id":"blue"})"},
        {"select spawn field", SelectSpawnFieldRequest{"north"}, "select_spawn_field", R"({"field_id":"north"})"},
        {"spawn without an aircraft", SpawnRequest{}, "spawn", "{}"},
        {"spawn with an aircraft", SpawnRequest{"ac-7"}, "spawn", R"({"aircraft_id":"ac-7"})"},
        {"return to the ready room", ReturnToReadyRoomRequest{}, "return_to_ready_room", "{}"},
        {"leaderboard without a limit", LeaderboardRequest{}, "request_leaderboard", "{}"},
        {"leaderboard limit 25", LeaderboardRequest{25}, "request_leaderboard", R"({"limit":25})"},
        {"leaderboard limit 0", LeaderboardRequest{0}, "request_leaderboard", R"({"limit":0})"},
        {"team chat", ClientChatMessage{ChatChannel::team, "hi"}, "chat", R"({"channel":"team","text":"hi"})"},
        {"global chat escaped", ClientChatMessage{ChatChannel::global, "say \"x\"\\\n"}, "chat",
         R"({"channel":"global","text":"say \"x\"\\\n"})"},
        {"chat lane text", ClientTextCommand{TextCommandLane::chat, "gg"}, "text_command",
         R"({"lane":"chat","text":"gg"})"},
        {"command lane text", ClientTextCommand{TextCommandLane::command, "/who"}, "text_command",
         R"({"lane":"command","text":"/who"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_frame(reliable(c.message), reliable_body(c.type, c.payload));
    }
}

TEST(UplinkFrames, CredentialKinds) {
    struct Case {
        const char* name;
        Credential credential;
        std::string_view json;
    };
    // An unset username_password drops the key, whereas a shape with neither part set writes an
    // empty object, so the two remain distinguishable. The reserved kind leaves out each missing
    // part separately. The account id is the largest 64-bit value and must appear digit for digit,
    // which a detour through a double would not preserve.
    const Case cases[] = {
        {"access token", {Credential::AccessToken{"T"}}, R"({"kind":"access_token","access_token":"T"})"},
        {"register without username and password",
         {Credential::RegisterLocalAccount{"Ace", std::nullopt}},
         R"({"kind":"register_local_account","desired_callsign":"Ace"})"},
        {"register with an empty shape",
         {Credential::RegisterLocalAccount{"Ace", ReservedUsernamePasswordShape{}}},
         R"({"kind":"register_local_account","desired_callsign":"Ace","username_password":{}})"},
        {"register with username and password",
         {Credential::RegisterLocalAccount{"Ace", ReservedUsernamePasswordShape{"u", "p"}}},
         R"({"kind":"register_local_account","desired_callsign":"Ace",)"
         R"("username_password":{"username":"u","password":"p"}})"},
        {"resume with the largest account id",
         {Credential::ResumeLocalAccount{std::numeric_limits<std::uint64_t>::max(), "r"}},
         R"({"kind":"resume_local_account","account_id":18446744073709551615,"resume_token":"r"})"},
        {"reserved without keys", {Credential::UsernamePasswordReserved{}}, R"({"kind":"username_password_reserved"})"},
        {"reserved with a password only",
         {Credential::UsernamePasswordReserved{std::nullopt, "p"}},
         R"({"kind":"username_password_reserved","password":"p"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        // Stops the whole test on failure, unlike the loops that go through expect_frame.
        ASSERT_TRUE(to_json(c.credential, out));
        EXPECT_EQ(out, c.json);
    }
}

TEST(UplinkFrames, ControlInputs) {
    const FlightControlInput level{.pitch = 0, .roll = 0, .yaw = 0, .throttle = 0};
    // The two reports differ in client_shot_id: this one sets it, the next leaves it unset and so
    // must be written without that key.
    const ShotReport gun{.reference_tick = 41, .origin = {-5, 0, 12}, .pitch_mdeg = -1500, .yaw_mdeg = 90000,
                         .client_shot_id = 7};
    const ShotReport bomb{.reference_tick = 42, .origin = {1, 2, 3}, .pitch_mdeg = 0, .yaw_mdeg = -1};
    struct Case {
        const char* name;
        ControlInputCommand command;
        std::string_view json;
    };
    // Both fire flags are written even when false, but toggle_ignition appears only when true, and
    // then last. A report that is not set has no key at all. Shot id 0 is still written, because
    // only an unset id is omitted. The first two cases use extreme values, pitch -32768, roll
    // 32767, throttle 255 and tick 4294967295, to catch a field that is narrowed or changes sign
    // on the way out.
    const Case cases[] = {
        {"ignition off is left out",
         {.tick = 1,
          .aircraft_id = "a1",
          .controls = {.pitch = -32768, .roll = 32767, .yaw = -1, .throttle = 255, .fire_primary = true}},
         R"({"tick":1,"aircraft_id":"a1","controls":{"pitch":-32768,"roll":32767,"yaw":-1,"throttle":255,)"
         R"("fire_primary":true,"fire_secondary":false}})"},
        {"ignition on comes last",
         {.tick = 4294967295,
          .aircraft_id = "a1",
          .controls = {.throttle = 80, .fire_secondary = true, .toggle_ignition = true}},
         R"({"tick":4294967295,"aircraft_id":"a1","controls":{"pitch":0,"roll":0,"yaw":0,"throttle":80,)"
         R"("fire_primary":false,"fire_secondary":true,"toggle_ignition":true}})"},
        {"both reports",
         {.tick = 9, .aircraft_id = "a1", .controls = level, .primary_report = gun, .secondary_report = bomb},
         R"({"tick":9,"aircraft_id":"a1","controls":{"pitch":0,"roll":0,"yaw":0,"throttle":0,)"
         R"("fire_primary":false,"fire_secondary":false},)"
         R"("primary_report":{"reference_tick":41,"origin":{"x":-5,"y":0,"z":12},"pitch_mdeg":-1500,)"
         R"("yaw_mdeg":90000,"client_shot_id":7},)"
         R"("secondary_report":{"reference_tick":42,"origin":{"x":1,"y":2,"z":3},"pitch_mdeg":0,"yaw_mdeg":-1}})"},
        {"secondary report only, shot id 0",
         {.tick = 10,
          .aircraft_id = "a1",
          .controls = level,
          .secondary_report = ShotReport{.reference_tick = 10, .client_shot_id = 0}},
         R"({"tick":10,"aircraft_id":"a1","controls":{"pitch":0,"roll":0,"yaw":0,"throttle":0,)"
         R"("fire_primary":false,"fire_secondary":false},)"
         R"("secondary_report":{"reference_tick":10,"origin":{"x":0,"y":0,"z":0},"pitch_mdeg":0,"yaw_mdeg":0,)"
         R"("client_shot_id":0}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_frame(input(c.command), control_body(c.json));
    }
}

TEST(UplinkWriting, TextEscaping) {
    std::string text = "a\"\\\t\x01\x1f/\x7f\xc3\xa9";
    std::string out;
    ASSERT_TRUE(to_json(ClientChatMessage{ChatChannel::global, text}, out));
    EXPECT_EQ(out, "{\"channel\":\"global\",\"text\":\"a\\\"\\\\\\t\\u0001\\u001f/\x7f\xc3\xa9\"}");
}

TEST(UplinkWriting, TextThatIsNotUtf8FailsTheFrame) {
    // The byte 0xff cannot occur in UTF-8. The bad text must surface as a Serialize error from the
    // frame encoder, with no frame produced.
    auto encoded = encode_length_prefixed_json_frame(reliable(ClientHello{"\xff"}));
    ASSERT_FALSE(encoded);
    EXPECT_TRUE(std::holds_alternative<FrameCodecError::Serialize>(encoded.error().value));
}

}  // namespace
