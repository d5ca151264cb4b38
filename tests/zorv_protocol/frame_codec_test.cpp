/*
 * Checks the framing of JSON messages, which puts a four-byte length before the body, and the
 * versioned envelope carried inside. Encoding is compared byte by byte, and decoding by its result
 * or exact error text. The envelope tests show that reading accepts versions which the separate
 * support check refuses, so a receiver needs both steps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zorv_protocol/codec.hpp"
#include "zorv_protocol/frame_codec.hpp"
#include "zorv_protocol/lanes.hpp"
#include "support/frames.hpp"

namespace {

using namespace zorv_protocol;

// Goes by the length of the view, so zero bytes inside survive. A plain literal would end at its
// first zero, which is why the prefixes below are built with an explicit length.
std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Folds success and failure into one string, so a single comparison covers both. It decodes a
// server lane, so client lane names are refused.
std::string frame_error(std::string_view frame) {
    auto r = decode_length_prefixed_json_frame<ServerLaneBootstrap>(bytes(frame));
    return r ? "<read>" : r.error().message();
}

TEST(FrameCodec, LaneOpenerIsABareObjectBehindItsLength) {
    auto frame = encode_length_prefixed_json_frame(ClientLaneBootstrap{ClientStreamLane::input_uplink});
    ASSERT_TRUE(frame);
    // The body is 23 bytes, hex 17, which with the prefix makes 27.
    EXPECT_EQ(std::string(frame->begin(), frame->end()), std::string("\0\0\0\x17{\"lane\":\"input_uplink\"}", 27));
    auto reliable = encode_length_prefixed_json_frame(ClientLaneBootstrap{ClientStreamLane::reliable_uplink});
    ASSERT_TRUE(reliable);
    EXPECT_EQ(std::string(reliable->begin() + 4, reliable->end()), R"({"lane":"reliable_uplink"})");
}

TEST(FrameCodec, PrefixIsTheBodyLengthBigEndian) {
    // An envelope whose JSON is exactly 150 bytes.
    std::string overhead = R"({"version":10,"message":""})";
    // The fixed text takes 27 bytes, leaving 123 letters that need no escaping. The body of 150
    // bytes is hex 96, and the frame is 154 long.
    ProtocolEnvelope<std::string> envelope{10, std::string(150 - overhead.size(), 'a')};
    auto frame = encode_length_prefixed_json_frame(envelope);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->size(), 154u);
    EXPECT_EQ((std::vector<std::uint8_t>(frame->begin(), frame->begin() + 4)), (std::vector<std::uint8_t>{0, 0, 0, 0x96}));
    EXPECT_EQ(std::string(frame->begin() + 4, frame->begin() + 24), R"({"version":10,"messa)");
}

TEST(FrameCodec, LengthChecks) {
    for (std::size_t n = 0; n < 4; ++n)
        EXPECT_EQ(frame_error(std::string("\0\0\0", n)),
                  "frame payload expected 4 bytes but only " + std::to_string(n) + " were provided");
    // The length must match exactly, and it is checked before the body is parsed: twelve blanks
    // give a length error, not a JSON one.
    EXPECT_EQ(frame_error(std::string("\0\0\0\x0a", 4) + std::string(12, ' ')),
              "frame payload expected 10 bytes but only 12 were provided");
    EXPECT_EQ(frame_error(std::string("\0\0\0\x0a", 4) + "{}"), "frame payload expected 10 bytes but only 2 were provided");
    // A zero length agrees with an empty body, so this failure comes from the JSON parser.
    EXPECT_EQ(frame_error(std::string("\0\0\0\0", 4)),
              "failed to deserialize framed payload: EOF while parsing a value at line 1 column 0");
    // `frame_prefix` takes just the length, so the 32-bit limit can be tested without a body of
    // that size.
    EXPECT_EQ(FrameCodecError(frame_prefix(4294967296ULL).error()).message(),
              "frame payload length 4294967296 does not fit into u32");
    EXPECT_TRUE(frame_prefix(4294967295ULL));
}

TEST(FrameCodec, BodyIsOneValueWithOptionalWhitespace) {
    const auto frame = zorv_client::testing::framed;
    EXPECT_EQ(frame_error(frame(" {\"lane\":\"update_downlink\"} \n\t\r")), "<read>");
    EXPECT_EQ(frame_error(frame(R"({"lane":"update_downlink","extra":[1]})")), "<read>");
    EXPECT_EQ(frame_error(frame(R"(["update_downlink"])")), "<read>");
    // Columns count within the body, without the prefix: the first object is 26 bytes long, so the
    // second starts at 27.
    EXPECT_EQ(frame_error(frame(R"({"lane":"update_downlink"}{})")),
              "failed to deserialize framed payload: trailing characters at line 1 column 27");
    EXPECT_EQ(frame_error(frame(R"({"lane":"reliable_uplink"})")),
              "failed to deserialize framed payload: unknown variant `reliable_uplink`, expected `reliable_downlink` or "
              "`update_downlink` at line 1 column 25");
    EXPECT_EQ(frame_error(frame("{}")), "failed to deserialize framed payload: missing field `lane` at line 1 column 2");

    auto lane = decode_length_prefixed_json_frame<ServerLaneBootstrap>(bytes(frame(R"({"lane":"update_downlink"})")));
    ASSERT_TRUE(lane);
    EXPECT_EQ(lane->lane, ServerStreamLane::update_downlink);
}

TEST(FrameCodec, WriterFailureIsASerializeError) {
    // The byte c3 opens a two-byte UTF-8 sequence that never finishes, so encoding returns an
    // error.
    auto r = encode_length_prefixed_json_frame(ProtocolEnvelope<std::string>{10, "\xc3"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "failed to serialize framed payload: text is not valid UTF-8");
}

TEST(Envelope, WrittenVersionFirstAndReadAtAnyVersion) {
    std::string out;
    ASSERT_TRUE(to_json(ProtocolEnvelope<std::string>{protocol_version, "m"}, out));
    EXPECT_EQ(out, R"({"version":10,"message":"m"})");
    // 0 and 65535 are the ends of the 16-bit range, and both read although neither is supported.
    for (const char* version : {"9", "0", "65535", "10"}) {
        auto r = from_json<ProtocolEnvelope<std::string>>(std::string(R"({"message":"m","version":)") + version + "}");
        ASSERT_TRUE(r) << version;
        EXPECT_EQ(r->version, std::stoi(version));
    }
    for (const char* version : {"65536", "-1"}) {
        auto r = from_json<ProtocolEnvelope<std::string>>(std::string(R"({"version":)") + version + R"(,"message":"m"})");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, json::ErrorKind::invalid_value) << version;
    }
    auto missing = from_json<ProtocolEnvelope<std::string>>(R"({"version":10})");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "missing field `message`");
}

TEST(Envelope, SupportedProtocolVersions) {
    for (std::uint16_t v : {9, 10}) EXPECT_TRUE(is_supported_protocol_version(v)) << v;
    for (std::uint16_t v : {0, 8, 11, 65535}) EXPECT_FALSE(is_supported_protocol_version(v)) << v;
}

}  // namespace
