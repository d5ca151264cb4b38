#include "zorv_client/common/escaping.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "support/guarded_text.hpp"

namespace zorv_client {
namespace {

// What a terminal would act on is written out; everything else, other
// scripts and symbols included, is kept byte for byte.
TEST(EscapeControls, WritesOutWhatATerminalWouldActOn) {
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
        // Controls at both ends and side by side, between kept characters of
        // every length.
        {"\x1b\xC3\xA9\x1b\x1b\xF0\x9F\x98\x80\xC2\x9B", "\\x1b\xC3\xA9\\x1b\\x1b\xF0\x9F\x98\x80\\u009b"},
        // Already escaped text stays as it is.
        {"\\x0a \\u202e", "\\x0a \\u202e"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(escape_controls(c.text), c.expected);
        // Escaping what is escaped changes nothing.
        EXPECT_EQ(escape_controls(c.expected), c.expected);
        std::string appended = "x=";
        escape_controls_into(appended, c.text);
        EXPECT_EQ(appended, "x=" + c.expected);
    }
}

// A line handed over whole gets exactly one line feed: its own final one is
// kept, and any other is written out with the rest of its controls.
TEST(EscapeControls, AHandedOverLineEndsWithOneLineFeed) {
    struct Case {
        std::string line;
        std::string written;
    };
    const Case cases[] = {
        {"frame_dump enabled=1 dir=/tmp/dumps", "frame_dump enabled=1 dir=/tmp/dumps\n"},
        {"client_chat_event phase=ack detail=ok\n", "client_chat_event phase=ack detail=ok\n"},
        {"detail=a\nforged=1 \x1b[2J\n", "detail=a\\x0aforged=1 \\x1b[2J\n"},
        {"ends in two\n\n", "ends in two\\x0a\n"},
        {"", "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        std::ostringstream stream;
        write_escaped_line(stream, c.line);
        EXPECT_EQ(stream.str(), c.written);
    }
}

// A cut keeps whole characters and whole escapes: what does not fit in
// the bytes allowed is left out with everything after it, and the cut mark
// says how long the text was.
TEST(EscapeControls, ACutFallsBetweenCharactersAndEscapes) {
    struct Case {
        std::string text;
        std::size_t max_bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"abcdef", 6, "abcdef"},
        {"abcdefg", 6, "abcdef..._of_7_bytes"},
        // "\x0a" takes four bytes: it fits in six after "ab", not in five.
        {"ab\ncd", 5, "ab..._of_5_bytes"},
        {"ab\ncd", 6, "ab\\x0a..._of_5_bytes"},
        {"x\x1b", 5, "x\\x1b"},
        // "\u009b" takes six.
        {"a\xC2\x9B" "b", 6, "a..._of_4_bytes"},
        {"a\xC2\x9B" "b", 7, "a\\u009b..._of_4_bytes"},
        // A kept UTF-8 sequence goes whole or not at all.
        {"ab\xF0\x9F\x98\x80", 5, "ab..._of_6_bytes"},
        {"ab\xF0\x9F\x98\x80", 6, "ab\xF0\x9F\x98\x80"},
        {"\xFF\xFF", 4, "\\xff..._of_2_bytes"},
        {"x", 0, "..._of_1_bytes"},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(escaped_cut(c.text, c.max_bytes), c.expected);
        std::string appended = "x=";
        escape_controls_cut_into(appended, c.text, c.max_bytes);
        EXPECT_EQ(appended, "x=" + c.expected);
    }
}

// A line handed over whole is cut too, however its maker built it.
TEST(EscapeControls, AHandedOverLineIsCutToTheLineBound) {
    const std::string line = "client_chat_event phase=ack detail=" + std::string(std::size_t{1} << 20, '\x1b') + "\n";
    std::ostringstream stream;
    write_escaped_line(stream, line);
    // With its cut mark it takes at most max_log_line_bytes.
    std::string expected = "client_chat_event phase=ack detail=";
    while (expected.size() + 4 <= max_log_line_bytes - max_cut_mark_bytes) expected += "\\x1b";
    EXPECT_EQ(stream.str(), expected + "..._of_" + std::to_string(line.size() - 1) + "_bytes\n");
    EXPECT_LE(stream.str().size(), max_log_line_bytes + 1);
    // A line that fits is written whole, however near the bound.
    const std::string fits(max_log_line_bytes, 'f');
    std::ostringstream whole;
    write_escaped_line(whole, fits);
    EXPECT_EQ(whole.str(), fits + "\n");
}

// Past the first page the text cannot be read at all: the cut reads no
// further than it keeps, whatever the text's length.
TEST(EscapeControlsDeathTest, ACutReadsOnlyWhatItKeeps) {
    const testing::GuardedText text(std::size_t{16} << 20, "ab\x1b");
    std::string kept;
    for (int i = 0; i < 16; ++i) kept += "ab\\x1b";  // 96 bytes
    const std::string mark = "..._of_16777216_bytes";
    EXPECT_EXIT(
        {
            const bool cut = escaped_cut(text.view()) == kept + mark;
            std::string appended = "code=";
            escape_controls_cut_into(appended, text.view(), max_log_line_bytes);
            const bool cut_longer = appended.size() <= 5 + max_log_line_bytes + mark.size() && appended.ends_with(mark);
            std::_Exit(cut && cut_longer ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zorv_client
