#include "zorv_client/common/escaping.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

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

}  // namespace
}  // namespace zorv_client
