/*
 * Checks how text from environment variables is read as switches, counts and floats. Each test
 * runs a table of inputs against expected results. The two number tests then repeat a few lookups
 * through an Environment built from a map, so the process's real variables play no part. An unset
 * variable is nullopt, kept apart from the empty string even where both give the same answer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "zorv_client/view3d/raster/view_env.hpp"

namespace zorv_client::view3d {
namespace {

// The result borrows the characters of `value`, so that string must outlive the view.
std::optional<std::string_view> view_of(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    return std::string_view(*value);
}

TEST(ViewSwitches, DebugFlagAndDefaultOnReadTheSameTextDifferently) {
    // Text that neither reader knows leaves each at its own default: "2" gives false for the debug
    // flag and true for the other. Only the default-on reader trims: " OFF\t" switches it off,
    // while " on " fails to set the debug flag.
    struct Case {
        std::optional<std::string> value;
        bool debug_flag;
        bool default_on;
    };
    const Case cases[] = {
        {std::nullopt, false, true},
        {"", false, true},
        {"1", true, true},      {"on", true, true},     {"ON", true, true},
        {"yes", true, true},    {"YES", true, true},    {"true", true, true},
        {"TRUE", true, true},   {"On", false, true},    {"Yes", false, true},
        {"2", false, true},     {" on ", false, true},  {"1\n", false, true},
        {"\ton", false, true},  {"0", false, false},    {"no", false, false},
        {"NO", false, false},   {"off", false, false},  {"OFF", false, false},
        {"false", false, false}, {"FALSE", false, false}, {" OFF\t", false, false},
        {"\nno ", false, false}, {"Off", false, true},  {"No", false, true},
        {"00", false, true},    {"  ", false, true},    {"maybe", false, true},
        // Unicode white space is trimmed too: no-break space and ideographic space.
        {"\xC2\xA0off\xE3\x80\x80", false, false},
    };
    for (const auto& c : cases) {
        // Unset is shown without quotes, so a failure there can't be mistaken for the empty
        // string.
        SCOPED_TRACE(c.value ? "\"" + *c.value + "\"" : std::string("<unset>"));
        EXPECT_EQ(debug_flag_enabled_from_env(view_of(c.value)), c.debug_flag);
        EXPECT_EQ(enabled_by_default_env_value(view_of(c.value)), c.default_on);
    }
}

TEST(ParseEnvUsize, AcceptsDigitsWithAnOptionalPlusOnly) {
    struct Case {
        const char* text;
        std::optional<std::size_t> expected;
    };
    // The largest accepted value is 2^64 - 1, so the table needs a 64-bit size_t. One more must
    // give nullopt, not wrap to 0.
    const Case cases[] = {
        {"12", 12},
        {"+12", 12},
        {"0", 0},
        {"007", 7},
        {"18446744073709551615", 18446744073709551615ull},
        {" 12", std::nullopt},
        {"12 ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"1e3", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"++1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_usize_text(c.text), c.expected) << "\"" << c.text << "\"";

    Environment env = Environment::from_map({{"ZORV_TERRAIN_RING_STRIDE_CELLS", "+8"}});
    EXPECT_EQ(parse_env_usize(env, "ZORV_TERRAIN_RING_STRIDE_CELLS"), 8u);
    EXPECT_EQ(parse_env_usize(env, "ZORV_UNSET"), std::nullopt);
}

TEST(ParseF32, ReadsDecimalNumbersAndTheInfinityWords) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* text;
        std::optional<float> expected;
    };
    // Overflow differs from the integer parser: 1e39 is above the float maximum of about 3.4e38
    // and becomes infinity, not nullopt.
    const Case cases[] = {
        {"2.5", 2.5f},    {"-4", -4.0f},   {"+300", 300.0f}, {".5", 0.5f},     {"5.", 5.0f},
        {"1e2", 100.0f},  {"1E-1", 0.1f},  {"inf", inf},     {"-Infinity", -inf}, {"1e39", inf},
        {" 1", std::nullopt}, {"1 ", std::nullopt}, {"", std::nullopt}, {".", std::nullopt},
        {"e5", std::nullopt}, {"0x10", std::nullopt}, {"1e", std::nullopt}, {"abc", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_f32_text(c.text), c.expected) << "\"" << c.text << "\"";
    // Kept out of the table because NaN never equals itself, so EXPECT_EQ would fail.
    auto nan = parse_f32_text("NaN");
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan));

    Environment env = Environment::from_map({{"A", "300"}, {"B", "inf"}, {"C", "x"}, {"D", "-2"}});
    EXPECT_EQ(env_f32_clamped(env, "A", 24, 0, 256), 256.0f);
    // Infinity parses but isn't clamped to 256 as 300 is; it gives the default 24, like unreadable
    // text.
    EXPECT_EQ(env_f32_clamped(env, "B", 24, 0, 256), 24.0f);
    EXPECT_EQ(env_f32_clamped(env, "C", 24, 0, 256), 24.0f);
    EXPECT_EQ(env_f32_clamped(env, "D", 24, 0, 256), 0.0f);
    EXPECT_EQ(env_f32_clamped(env, "UNSET", 24, 0, 256), 24.0f);
}

}  // namespace
}  // namespace zorv_client::view3d
