#include <gtest/gtest.h>

#include "zorv_client/gates/gate_blocks.hpp"

namespace zorv_client::gates {
namespace {

using Lines = std::vector<std::string>;

// Blanks and quote markers repeated on later lines use up width too. With room for 8 characters,
// "> quoted" fills the line exactly, so the next word starts a new line behind its own marker.
// Blank text gives no line at all, whereas empty text gives one empty line.
TEST(GateWrap, WrapsWordsBreaksLongOnesAndKeepsTheQuoteMarker) {
    struct Case {
        const char* name;
        std::string text;
        std::int32_t width;  // at scale 1 a line of n characters is 6n - 1 wide
        bool upper;
        Lines lines;
    };
    const Case cases[] = {
        {"empty text is one empty line", "", 100, false, {""}},
        {"white space only is no line", " \t\n ", 100, false, {}},
        {"words fill the line", "one two three", 6 * 7 - 1, false, {"one two", "three"}},
        {"exact fit", "abc", 17, false, {"abc"}},
        {"a long word breaks between characters", "abcdefgh xy", 6 * 3 - 1, false, {"abc", "def", "gh", "xy"}},
        {"a long word after a short one starts a new line", "ab cdefgh", 6 * 4 - 1, false, {"ab", "cdef", "gh"}},
        {"a character wider than the width still makes progress", "abc", 3, false, {"a", "b", "c"}},
        {"line breaks join into one paragraph", "one\ntwo\r\n\nthree", 100, false, {"one two three"}},
        {"leading blanks stay on every line", "  aa bb", 6 * 5 - 1, false, {"  aa", "  bb"}},
        {"a quote keeps its marker, not the blanks before it", "  >  quoted text here", 6 * 8 - 1, false,
         {"> quoted", "> text", "> here"}},
        {"upper-casing folds ASCII only", "caf\xC3\xA9 ok", 100, true, {"CAF\xC3\xA9 OK"}},
        {"characters count, not bytes", "\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9", 6 * 3 - 1, false,
         {"\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
        {"Unicode blanks split words", "a\xE2\x80\x83" "b", 6 * 2 - 1, false, {"a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wrap_native_gate_text_with_case(c.text, c.width, 1, c.upper), c.lines);
    }
    // Scale 2: 12 pixels per character.
    EXPECT_EQ(wrap_native_gate_text_with_case("ab cd", 12 * 2 - 2, 2, false), (Lines{"ab", "cd"}));
}

// The run is returned as its original bytes, including a two-byte no-break space, and ends at the
// first other character.
TEST(GateWrap, LeadingWhitespaceIsTheRunOfUnicodeBlanks) {
    EXPECT_EQ(leading_whitespace("  \t\xC2\xA0x y"), "  \t\xC2\xA0");
    EXPECT_EQ(leading_whitespace("x "), "");
    EXPECT_EQ(leading_whitespace(""), "");
    EXPECT_EQ(leading_whitespace("\xFF "), "");  // a malformed byte is not white space
}

}  // namespace
}  // namespace zorv_client::gates
