#include "zorv_client/hud/text_fit.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zorv_client {
namespace {

TEST(TextFit, TruncateUppercaseCountsCharacters) {
    EXPECT_EQ(truncate_uppercase("callsign", 4), "CALL");
    EXPECT_EQ(truncate_uppercase("ab", 10), "AB");
    EXPECT_EQ(truncate_uppercase("h\xC3\xA9llo", 2), "H\xC3\xA9");
    EXPECT_EQ(truncate_uppercase("abc", 0), "");
}

TEST(TextFit, TruncateToWidthUppercase) {
    struct Case {
        const char* text;
        std::int32_t max_width;
        std::int32_t scale;
        const char* expected;
    };
    const Case cases[] = {
        {"callsign", 29, 1, "CALLS"},  // 5 characters measure 29, 6 measure 35
        {"callsign", 28, 1, "CALL"},
        {"callsign", 1000, 1, "CALLSIGN"},
        {"callsign", 4, 1, ""},
        {"callsign", 22, 2, "CA"},   // 10, 22, 34
        {"h\xC3\xA9llo", 11, 1, "H\xC3\xA9"},  // only a-z change
        {"", 100, 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(truncate_to_width_uppercase(c.text, c.max_width, c.scale), c.expected)
            << c.text << " " << c.max_width << " " << c.scale;
}

TEST(TextFit, TruncateToWidthPreserveCase) {
    struct Case {
        const char* text;
        std::int32_t max_width;
        std::int32_t scale;
        const char* expected;
    };
    const Case cases[] = {
        {"Hello", 29, 1, "Hello"},                         // fits: unchanged, case kept
        {"", 0, 1, ""},
        {"abcdefghijklmnop", 77, 1, "abcdefghij..."},      // no white space within reach
        {"abcdefghijklmnop", 16, 1, ""},                   // not even the dots fit
        {"abcdefghijklmnop", 17, 1, "..."},
        {"abcdefghijklmnop", -5, 1, "..."},                // negative: compared unsigned, dots alone
        {"hello big world", 77, 1, "hello..."},            // the space at the cut's last character is not examined
        {"abc   defghijklmn", 77, 1, "abc..."},            // trailing spaces go
        {"a bcdefghijklmnop", 77, 1, "a..."},              // a space eight characters back is reached
        {" abcdefghijklmnop", 77, 1, " abcdefghi..."},     // nine back is not
        {"hello\xE3\x80\x80" "big world", 77, 1, "hello..."},  // any Unicode white space
        {"abcdefghijklmnop", 77, 2, "abc..."},             // (3 + 3) x 12 - 2 = 70
        {"abcdefghijklmnop", 33, 2, ""},                   // dots measure 34 at scale 2
    };
    for (const auto& c : cases)
        EXPECT_EQ(truncate_to_width_preserve_case(c.text, c.max_width, c.scale), c.expected)
            << c.text << " " << c.max_width << " " << c.scale;
}

}  // namespace
}  // namespace zorv_client
