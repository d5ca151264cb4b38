#include "zorv_client/common/env_flags.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zorv_client {
namespace {

struct FlagCase {
    std::optional<std::string> value;
    bool truthy;
    bool enabled_by_default;
};

TEST(EnvFlags, EachReaderKeepsItsOwnWordList) {
    const FlagCase cases[] = {
        {std::nullopt, false, true},
        {"", false, true},
        {"1", true, true},
        {"on", true, true},
        {"ON", true, true},
        {"yes", true, true},
        {"YES", true, true},
        {"true", true, true},
        {"TRUE", true, true},
        {"Yes", false, true},
        {"On", false, true},
        {"True", false, true},
        {" 1", false, true},
        {"yes ", false, true},
        {"0", false, false},
        {"off", false, false},
        {" off ", false, false},
        {"\tFALSE\n", false, false},
        {"Off", false, true},
        {"False", false, true},
        {"2", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("<unset>"));
        std::optional<std::string_view> view;
        if (c.value) view = *c.value;
        EXPECT_EQ(truthy_env_value(view), c.truthy);
        EXPECT_EQ(enabled_by_default_env_value(view), c.enabled_by_default);
    }
}

TEST(EnvFlags, FalseyMatchIsExact) {
    for (const char* word : {"0", "no", "NO", "off", "OFF", "false", "FALSE"}) EXPECT_TRUE(matches_falsey_env_value(word));
    for (const char* word : {"", "Off", "False", " 0", "0 ", "No", "n"}) EXPECT_FALSE(matches_falsey_env_value(word));
}

TEST(SanitizeLogValue, MapsEveryCharacterToOneSafeCharacter) {
    EXPECT_EQ(sanitize_log_value("a b=c", 96), "a_b_c");
    EXPECT_EQ(sanitize_log_value("Az09-./:_", 96), "Az09-./:_");
    EXPECT_EQ(sanitize_log_value("quote\"tab\tnl\n", 96), "quote_tab_nl_");
    // One character out for one character in, whatever its byte length.
    EXPECT_EQ(sanitize_log_value("\xC3\xA9", 96), "_");
    EXPECT_EQ(sanitize_log_value("x\xF0\x9F\x98\x80y", 96), "x_y");
    EXPECT_EQ(sanitize_log_value("anything", 0), "");
    EXPECT_EQ(sanitize_log_value("", 96), "");
}

TEST(SanitizeLogValue, CountsTheLimitInCharacters) {
    std::string hundred(100, 'k');
    EXPECT_EQ(sanitize_log_value(hundred, 96), std::string(96, 'k'));
    // Three two-byte characters under a limit of two give two underscores.
    EXPECT_EQ(sanitize_log_value("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "__");
}

// What a terminal would act on is written out; everything else, other
// scripts and symbols included, is kept byte for byte.
TEST(EscapeControlBytes, WritesOutWhatATerminalWouldActOn) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"plain text, 100% kept", "plain text, 100% kept"},
        {"line\r\nforged=1\x1b[2J\x7f\t", "line\\x0d\\x0aforged=1\\x1b[2J\\x7f\\x09"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        // C1 controls: U+009B is the 8-bit control sequence introducer.
        {"\xC2\x80 \xC2\x9B" "2J \xC2\x9F", "\\u0080 \\u009b2J \\u009f"},
        // The bidirectional embeddings, overrides and isolates.
        {"a\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE" "b", "a\\u202a\\u202b\\u202c\\u202d\\u202eb"},
        {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "\\u2066\\u2067\\u2068\\u2069"},
        // Their neighbours are ordinary characters.
        {"\xC2\xA0\xC3\xA9\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xF0\x9F\x98\x80",
         "\xC2\xA0\xC3\xA9\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xF0\x9F\x98\x80"},
        // Bytes that are not UTF-8, a lone C1 byte among them, and a
        // sequence cut short at the end.
        {"\x9B[2J \xFF \xC0\xAF \xE2\x80", "\\x9b[2J \\xff \\xc0\\xaf \\xe2\\x80"},
        // Already escaped text stays as it is.
        {"\\x0a \\u202e", "\\x0a \\u202e"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(escape_control_bytes(c.text), c.expected);
        std::string appended = "x=";
        append_escaping_controls(appended, c.text);
        EXPECT_EQ(appended, "x=" + c.expected);
    }
}

}  // namespace
}  // namespace zorv_client
