#include "zorv_client/common/text_util.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zorv_client {
namespace {

// The one cut of a text for the session model and the window title: between
// two UTF-8 sequences, and holding no more heap than what it keeps.
TEST(Utf8Cut, CutsBetweenUtf8SequencesAndLeavesShortTextsWhole) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string kept;
    };
    const Case cases[] = {
        {"abc", 3, "abc"},
        {"abcd", 3, "abc"},
        {"a\xC3\xA9", 2, "a"},  // before the two-byte character, not inside it
        {"\xE2\x82\xAC\xE2\x82\xAC", 5, "\xE2\x82\xAC"},
        {"\xF0\x9F\x9B\xA9x", 3, ""},              // a four-byte character does not fit
        {std::string(10, '\x80'), 5, "\x80\x80"},  // malformed: at most three bytes back
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(utf8_prefix(c.text, c.limit), c.kept);
        std::string cut = c.text;
        cut_utf8(cut, c.limit);
        EXPECT_EQ(cut, c.kept);
    }
}

TEST(Utf8Cut, ACutTextHoldsOnlyWhatItKeeps) {
    // A text as long as a frame, cut to a name's length.
    std::string long_text(std::size_t{1} << 20, 'n');
    cut_utf8(long_text, 256);
    EXPECT_EQ(long_text, std::string(256, 'n'));
    EXPECT_LE(long_text.capacity(), 256u);

    // A short text left in a frame-sized buffer gives the buffer back.
    std::string roomy;
    roomy.reserve(std::size_t{1} << 20);
    roomy = "short";
    cut_utf8(roomy, 256);
    EXPECT_EQ(roomy, "short");
    EXPECT_LE(roomy.capacity(), 256u);

    // A text within its limit and its buffer is left where it is.
    std::string fitting(200, 'f');
    const char* before = fitting.data();
    cut_utf8(fitting, 256);
    EXPECT_EQ(fitting.data(), before);
    std::string tiny = "ab";
    cut_utf8(tiny, 1);
    EXPECT_EQ(tiny, "a");
}

}  // namespace
}  // namespace zorv_client
