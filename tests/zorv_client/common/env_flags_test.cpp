/*
 * Pins how on/off environment values are read and how values are cleaned for log lines. Two
 * readers see the same table of values: one is off unless it meets a known word for on, the other
 * is on unless it meets a known word for off, so an unknown word gives each its own default. The
 * cleaning tests check which characters are kept and that lengths count characters, not bytes.
 */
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
    // The first reader takes its words exactly, so " 1" and "Yes" stay false. The second strips
    // surrounding whitespace, so " off " disables, but it knows just the listed spellings and
    // "Off" leaves the flag on.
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
        // The view points into the table's own string, which outlives both calls.
        if (c.value) view = *c.value;
        EXPECT_EQ(truthy_env_value(view), c.truthy);
        EXPECT_EQ(enabled_by_default_env_value(view), c.enabled_by_default);
    }
}

TEST(EnvFlags, FalseyMatchIsExact) {
    for (const char* word : {"0", "no", "NO", "off", "OFF", "false", "FALSE"}) EXPECT_TRUE(matches_falsey_env_value(word));
    // This matcher does not trim: " 0" fails here.
    for (const char* word : {"", "Off", "False", " 0", "0 ", "No", "n"}) EXPECT_FALSE(matches_falsey_env_value(word));
}

TEST(SanitizeLogValue, MapsEveryCharacterToOneSafeCharacter) {
    // Space and the equals sign are replaced, so a cleaned value cannot look like another
    // key=value pair.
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

}  // namespace
}  // namespace zorv_client
