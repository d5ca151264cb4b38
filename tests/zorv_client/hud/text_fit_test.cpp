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

TEST(TextFit, PrefixesOfCharacters) {
    struct Case {
        std::string text;
        std::size_t max_characters;
        std::string prefix;
    };
    const Case cases[] = {
        {"callsign", 4, "call"},
        {"ab", 10, "ab"},
        {"h\xC3\xA9llo", 2, "h\xC3\xA9"},   // never inside a character
        {"\xC3\xFF" "A", 2, "\xC3\xFF"},     // a bad byte is a character of its own
        {"abc", 0, ""},
        {"", 3, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(prefix_of_characters(c.text, c.max_characters), c.prefix) << c.text;
}

TEST(TextFit, CharactersStartingWithinAWidth) {
    struct Case {
        std::int64_t width;
        std::int32_t scale;
        std::size_t characters;
    };
    const Case cases[] = {
        {633, 1, 106},  // the 106th starts at 630 and is cut by the edge
        {630, 1, 105},  // one starting at 630 starts on the edge: outside
        {1, 1, 1},     {0, 1, 0},    {-40, 2, 0},
        {24, 2, 2},    {25, 2, 3},   {25, 0, 5},  // below 1 the font draws at 1
        {1913, 3, 107},
    };
    for (const auto& c : cases)
        EXPECT_EQ(characters_starting_within(c.width, c.scale), c.characters) << c.width << " " << c.scale;
}

TEST(TextFit, BoundedLineKeepsItsFirstCharacters) {
    BoundedLine line(7);
    line += "ab";
    line += "c\xC3\xA9" "d";
    EXPECT_FALSE(line.cut());
    line += "efgh";
    EXPECT_TRUE(line.cut());
    line += "ij";
    EXPECT_EQ(line.text(), "abc\xC3\xA9" "def");
    EXPECT_EQ(line.take(), "abc\xC3\xA9" "def");

    BoundedLine exact(3);
    exact += "abc";
    EXPECT_FALSE(exact.cut());
    exact += "";
    EXPECT_FALSE(exact.cut());
    exact += "d";
    EXPECT_TRUE(exact.cut());
}

TEST(TextFit, NoPositiveScaleCutsAsScaleOne) {
    EXPECT_EQ(truncate_to_width_uppercase("callsign", 29, 0), "CALLS");
    EXPECT_EQ(truncate_to_width_uppercase("callsign", 29, -4), "CALLS");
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
            const bool unscaled = truncate_to_width_uppercase(text.view(), 492, 0).size() == 82;
            const bool prefix = prefix_of_characters(text.view(), 100).size() == 100;
            BoundedLine line(100);
            line += "lead ";
            line += text.view();
            const bool bounded = line.text().size() == 100 && line.cut();
            std::_Exit(cut && measured && upper && unscaled && prefix && bounded ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zorv_client
