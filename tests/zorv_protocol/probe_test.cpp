// The developer's probe, run as a program: one JSON value or frame on
// standard input, "ok <dump>" or "error <message>" on standard output.
#include <gtest/gtest.h>

#include <string>

#include "tests/zorv_protocol/probe_run.hpp"

namespace {

using ProbeRun = zorv_test::ProbeOutput;

ProbeRun probe(const std::string& args, const std::string& input) { return zorv_test::run_probe(args, input); }

TEST(Probe, EnvelopeVersionRules) {
    EXPECT_EQ(probe("read ProtocolEnvelope", R"({"version":65535,"message":{"a":1}})").out,
              "ok {\"version\":65535,\"message\":{\"a\":1}}\n");
    // 65536 is one past the u16 limit, and column 16 is its last digit: the number fills columns
    // 12 to 16.
    ProbeRun too_big = probe("read ProtocolEnvelope", R"({"version":65536,"message":null})");
    EXPECT_EQ(too_big.status, 1);
    EXPECT_EQ(too_big.out, "error invalid value: integer `65536`, expected u16 at line 1 column 16\n");
    // The numbers here fail by type, not by range: -0, 1.0 and 1e2 are not taken as integers even
    // though their values are whole.
    for (const char* v : {"-0", "1.0", "1e2", "\"5\"", "true", "null"}) {
        ProbeRun r = probe("read ProtocolEnvelope", std::string(R"({"version":)") + v + R"(,"message":1})");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.rfind("error invalid type: ", 0), 0u) << v << ": " << r.out;
    }
    ProbeRun twice = probe("read ProtocolEnvelope", R"({"version":1,"version":1,"message":1})");
    EXPECT_EQ(twice.out.rfind("error duplicate field `version`", 0), 0u) << twice.out;
}

TEST(Probe, TextsAndSyntax) {
    EXPECT_EQ(probe("read text", R"("\u00e9")").out, "ok \"\xc3\xa9\"\n");
    EXPECT_EQ(probe("read text --buffered", R"("\u00e9")").out, "ok \"\xc3\xa9\"\n");
    // A raw newline, a lone surrogate and a byte that is not UTF-8 are faults in the text itself,
    // so the error must not speak of a type.
    for (const char* bad : {"\"a\nb\"", "\"\\uD800\"", "\"\xff\"", "\xff"}) {
        ProbeRun r = probe("read text", bad);
        EXPECT_EQ(r.status, 1) << bad;
        EXPECT_EQ(r.out.rfind("error ", 0), 0u) << r.out;
        EXPECT_EQ(r.out.find("invalid type"), std::string::npos) << r.out;
    }
}

TEST(Probe, DecodesWholeFramesAndRefusesUnknownNames) {
    // The explicit length keeps the leading zero bytes, which would otherwise end the string: 4
    // prefix bytes plus 26 (0x1a) of JSON make 30.
    ProbeRun lane = probe("decode lane_opener", std::string("\0\0\0\x1a{\"lane\":\"update_downlink\"}", 30));
    EXPECT_EQ(lane.status, 0);
    EXPECT_EQ(lane.out, "ok {\"lane\":\"update_downlink\"}\n");
    ProbeRun short_frame = probe("decode lane_opener", std::string("\0\0", 2));
    EXPECT_EQ(short_frame.out, "error frame payload expected 4 bytes but only 2 were provided\n");
    // An unknown type name exits with 2, apart from the 1 given for input that fails to read.
    EXPECT_EQ(probe("read NoSuchType", "{}").status, 2);
}

}  // namespace
