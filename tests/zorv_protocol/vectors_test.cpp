/*
 * Checks how the vector, angle and orientation records are read from JSON and written back. In the
 * read tables, each input is paired with either the canonical JSON of the value or "error: " and
 * the exact message. Every record accepts an object with keys in any order or an array in field
 * order, and is written as an object in field order. The last test sends the same kinds of input
 * through the probe command and checks its output and exit status.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/zorv_protocol/probe_run.hpp"
#include "support/read_table.hpp"
#include "zorv_protocol/codec.hpp"
#include "zorv_protocol/vectors.hpp"

namespace {

using namespace zorv_protocol;
using zorv_test::check_fails;
using zorv_test::check_reads;

TEST(FixedVec3Reading, FormsDefaultsAndErrors) {
    // Unknown keys are skipped whatever they hold, even when repeated, as "w" is here; a repeated
    // known key is an error. Components must be integer literals within i32: 2147483647 reads,
    // 2147483648 does not, and 1e3 is refused as floating point although its value is whole.
    check_reads<FixedVec3>({
        {R"({"x":1,"y":-2,"z":3})", R"({"x":1,"y":-2,"z":3})"},
        {R"({"z":3,"y":-2,"x":1})", R"({"x":1,"y":-2,"z":3})"},
        {"[1,-2,3]", R"({"x":1,"y":-2,"z":3})"},
        {R"({"x":1,"y":2,"z":3,"w":{"deep":[[1,{"a":null}]]},"w":9})", R"({"x":1,"y":2,"z":3})"},
        {"[2147483647,-2147483648,0]", R"({"x":2147483647,"y":-2147483648,"z":0})"},
        {R"({"x":1,"y":2})", "error: missing field `z`"},
        {"[1,2]", "error: invalid length 2, expected struct FixedVec3 with 3 elements"},
        {R"({"x":1,"x":1,"y":2,"z":3})", "error: duplicate field `x`"},
        {"[2147483648,0,0]", "error: invalid value: integer `2147483648`, expected i32"},
        {"[1.0,0,0]", "error: invalid type: floating point `1.0`, expected i32"},
        {"[1e3,0,0]", "error: invalid type: floating point `1000.0`, expected i32"},
        {"[null,0,0]", "error: invalid type: null, expected i32"},
        {R"("x")", R"(error: invalid type: string "x", expected struct FixedVec3)"},
    });
    // Only the failure is required for an array that is too long; the message is left open.
    check_fails<FixedVec3>({"[1,2,3,4]"});
}

TEST(FixedVec3Reading, ObjectAndArrayFormsAreEqual) {
    auto a = from_json<FixedVec3>(R"({"x":1,"y":-2,"z":3})");
    auto b = from_json<FixedVec3>(R"({"z":3,"y":-2,"x":1})");
    auto c = from_json<FixedVec3>("[1,-2,3]");
    // All three results must hold a value before they are dereferenced below.
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(*a, (FixedVec3{1, -2, 3}));
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(*a, *c);
}

TEST(FixedVec3Writing, ObjectFormWithoutWhitespace) {
    struct Case {
        FixedVec3 v;
        std::string_view json;
    };
    for (const auto& c : {Case{{0, 0, 0}, R"({"x":0,"y":0,"z":0})"},
                          Case{{-2147483648, 1, 2}, R"({"x":-2147483648,"y":1,"z":2})"},
                          Case{{-5, 0, 12}, R"({"x":-5,"y":0,"z":12})"},
                          Case{{1, -2, 3}, R"({"x":1,"y":-2,"z":3})"}}) {
        // Starting with text in the buffer shows that to_json appends and leaves what is already
        // there.
        std::string out = "prefix:";
        ASSERT_TRUE(to_json(c.v, out));
        EXPECT_EQ(out, "prefix:" + std::string(c.json));
    }
}

TEST(OrientationBasisReading, AxesInEitherFormKeptUnchanged) {
    constexpr std::string_view identity =
        R"({"right":{"x":1000000,"y":0,"z":0},"forward":{"x":0,"y":1000000,"z":0},"up":{"x":0,"y":0,"z":1000000}})";
    // Each axis may take either form, independently of the others. Axes are neither normalised nor
    // checked for being perpendicular: [3,4,5] and even [0,0,0] come back as given. A short axis
    // is reported against FixedVec3, a short outer array against the basis itself.
    check_reads<AircraftOrientationBasis>({
        {"[[1000000,0,0],[0,1000000,0],[0,0,1000000]]", identity},
        {R"({"up":[0,0,1000000],"forward":{"y":1000000,"x":0,"z":0},"right":[1000000,0,0]})", identity},
        {"[[3,4,5],[0,0,0],[-7,2000000,1]]",
         R"({"right":{"x":3,"y":4,"z":5},"forward":{"x":0,"y":0,"z":0},"up":{"x":-7,"y":2000000,"z":1}})"},
        {"[[1,0,0],[0,1,0]]", "error: invalid length 2, expected struct AircraftOrientationBasis with 3 elements"},
        {R"({"right":[1,0,0],"forward":[0,1,0]})", "error: missing field `up`"},
        {"[[1,0,0],[0,1],[0,0,1]]", "error: invalid length 2, expected struct FixedVec3 with 3 elements"},
    });
}

TEST(OrientationBasisEquality, EveryComponentCounts) {
    const AircraftOrientationBasis base{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    EXPECT_EQ(base, base);
    // Changes one component per pass, on a fresh copy, so that a comparison which skips a field is
    // caught. The index splits into axis i / 3 and part i % 3: i = 5 picks forward.z and turns 6
    // into 7.
    for (int i = 0; i < 9; ++i) {
        AircraftOrientationBasis other = base;
        FixedVec3* axes[] = {&other.right, &other.forward, &other.up};
        std::int32_t* parts[] = {&axes[i / 3]->x, &axes[i / 3]->y, &axes[i / 3]->z};
        *parts[i % 3] += 1;
        EXPECT_NE(base, other) << "component " << i;
    }
}

TEST(AnglesReading, AttitudeAndAngularVelocity) {
    // Angles are not wrapped: yaw 720000 and 450000 are kept as they are. The array order is
    // pitch, roll, yaw, and no element has a default, so an empty array fails.
    check_reads<AttitudeMdeg>({
        {"[0,0,720000]", R"({"pitch":0,"roll":0,"yaw":720000})"},
        {R"({"yaw":450000,"roll":-1,"pitch":2})", R"({"pitch":2,"roll":-1,"yaw":450000})"},
        {"[]", "error: invalid length 0, expected struct AttitudeMdeg with 3 elements"},
    });
    check_reads<AngularVelocityMdegPerSec>({
        {"[1,2,3]", R"({"pitch":1,"roll":2,"yaw":3})"},
        {R"({"pitch":1,"roll":2})", "error: missing field `yaw`"},
        {"[1]", "error: invalid length 1, expected struct AngularVelocityMdegPerSec with 3 elements"},
        {"true", "error: invalid type: boolean `true`, expected struct AngularVelocityMdegPerSec"},
    });
}

TEST(VectorsProbe, ReadsEachRecord) {
    struct Case {
        std::string_view type;
        std::string_view input;
        std::string_view output;
    };
    // Probe output ends in a newline, and its errors add a position. The input with no yaw is 20
    // characters long and the error points at column 20, the closing brace, where the object ends
    // without the key.
    for (const auto& c : {
             Case{"FixedVec3", "[1,-2,3]", "ok {\"x\":1,\"y\":-2,\"z\":3}\n"},
             Case{"AttitudeMdeg", "[0,0,720000]", "ok {\"pitch\":0,\"roll\":0,\"yaw\":720000}\n"},
             Case{"AngularVelocityMdegPerSec", R"({"pitch":1,"roll":2})",
                  "error missing field `yaw` at line 1 column 20\n"},
             Case{"AircraftOrientationBasis", "[[1,0,0],[0,1,0],[0,0,1]]",
                  "ok {\"right\":{\"x\":1,\"y\":0,\"z\":0},\"forward\":{\"x\":0,\"y\":1,\"z\":0},"
                  "\"up\":{\"x\":0,\"y\":0,\"z\":1}}\n"},
         }) {
        SCOPED_TRACE(c.type);
        auto r = zorv_test::run_probe("read " + std::string(c.type), c.input);
        EXPECT_EQ(r.out, c.output);
        // The expected status follows from the expected text: 0 for a line starting with "ok",
        // otherwise 1.
        EXPECT_EQ(r.status, c.output.starts_with("ok") ? 0 : 1);
    }
}

}  // namespace
