#include "zorv_client/hud/text_fit.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/guarded_text.hpp"
#include "zorv_client/hud/text.hpp"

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
        std::string text;
        std::int32_t max_width;
        std::int32_t scale;
        std::string expected;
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
        // k is 10: the nearest white space is at position 8, and the run of
        // blanks before it goes as well.
        {"ab" + std::string(20, ' ') + "cdefghijklmnopqrstuvwxyz", 77, 1, "ab..."},
        // k is 20: the run of blanks reaches further back than the eight
        // characters searched for a boundary.
        {"a" + std::string(30, ' ') + std::string(20, 'b'), 137, 1, "a..."},
        {std::string(30, ' ') + "b", 77, 1, "..."},       // blanks only, up to the cut
        {"h\xC3\xA9llo w\xC3\xB6rld \xC3\xBCnd mehr", 77, 1, "h\xC3\xA9llo..."},  // characters of several bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(truncate_to_width_preserve_case(c.text, c.max_width, c.scale), c.expected)
            << c.text << " " << c.max_width << " " << c.scale;
}

TEST(TextFit, WidthUpToALimit) {
    struct Case {
        const char* text;
        std::int32_t scale;
        std::int32_t limit;
        std::int32_t width;
    };
    const Case cases[] = {
        {"abcdef", 1, 35, 35},    // the whole width when it is within the limit
        {"abcdef", 1, 34, 35},    // the first width past the limit
        {"abcdef", 1, 10, 11},    // two characters measure 11
        {"abcdef", 2, 10, 22},    // one measures 10 at scale 2, two 22
        {"", 2, -5, -2},          // an empty text measures minus one scale
        {"abcdef", 0, -1, 0},     // without a positive scale the width is measured whole
        {"abcdef", -1, -100, -35},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::text_width_up_to(c.text, c.scale, c.limit), c.width) << c.text << " " << c.scale << " " << c.limit;
}

// A text of a megabyte is cut by reading only as far as can fit: past its
// first page it cannot be read at all. The cut equals that of the page.
TEST(TextFitDeathTest, AMegabyteTextIsReadOnlyAsFarAsCanFit) {
    const testing::GuardedText text(std::size_t{1} << 20, "Bee: lorem ipsum dolor sit amet ");
    const std::string page_cut = truncate_to_width_preserve_case(text.readable_prefix(), 492, 2);
    ASSERT_EQ(page_cut, "Bee: lorem ipsum dolor sit amet Bee:...");
    EXPECT_EXIT(
        {
            const bool cut = truncate_to_width_preserve_case(text.view(), 492, 2) == page_cut;
            const bool measured = text::text_width_up_to(text.view(), 2, 492) > 492;
            const bool upper = truncate_to_width_uppercase(text.view(), 492, 2).size() == 41;
            std::_Exit(cut && measured && upper ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zorv_client
