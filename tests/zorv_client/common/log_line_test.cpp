#include "zorv_client/common/log_line.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/captured_stderr.hpp"

namespace zorv_client {
namespace {

TEST(LogLine, JoinsWordsAndPairsWithSingleSpaces) {
    const std::string session = "abc";
    struct Case {
        LogLine line;
        std::string expected;
    };
    const Case cases[] = {
        {LogLine("client_network_connect").add("addr", "127.0.0.1:4433").add("server_name", std::string("localhost")),
         "client_network_connect addr=127.0.0.1:4433 server_name=localhost"},
        {LogLine().add("cockpit_glyph_contract", "degraded").add("bundle", session),
         "cockpit_glyph_contract=degraded bundle=abc"},
        {LogLine("ev").add("n", std::size_t{0}).add("neg", std::int16_t{-7}).add("big", std::uint64_t{18446744073709551615u}),
         "ev n=0 neg=-7 big=18446744073709551615"},
        {LogLine("ev").add("on", true).add("off", false), "ev on=true off=false"},
        {LogLine("ev").add("ratio", 0.5f), "ev ratio=0.500000"},
        {LogLine("ev").add("empty", "").word("tail"), "ev empty= tail"},
        {LogLine(), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.line.text(), c.expected);
}

TEST(LogLine, EmitHandsTheWholeLineToTheCallersSink) {
    std::vector<std::string> lines;
    const LogSink sink = [&](std::string_view line) { lines.emplace_back(line); };
    LogLine("client_chat_event").add("phase", "submitted").emit(sink);
    LogLine("second").emit(sink);
    EXPECT_EQ(lines, (std::vector<std::string>{"client_chat_event phase=submitted", "second"}));
}

// A value from outside cannot end the line, forge another or act on the
// terminal that shows it.
TEST(LogLine, ValuesHaveTheirControlCharactersEscaped) {
    const LogLine line = LogLine("client_chat_event")
                             .add("reason", "closed\nclient_network_fatal=forged \xC2\x9B" "2J \xE2\x80\xAEtxt.exe")
                             .add("count", 3);
    EXPECT_EQ(line.text(), "client_chat_event reason=closed\\x0aclient_network_fatal=forged \\u009b2J \\u202etxt.exe count=3");
}

// The process's sinks take lines that other parts of the client built with
// their values raw: each reaches standard error as one line, controls
// written out, a line built with LogLine unchanged.
TEST(LogLine, TheStandardErrorSinksWriteEachLineAsOneLine) {
    const std::string built = LogLine("ev").add("path", "/tmp/a\nforged=1").text();
    testing::CapturedStderr captured;
    write_log_line_to_stderr(built);
    write_log_line_to_stderr("ground_visual_diag aircraft_id=a1\nforged=1 \x1b[2J");
    write_log_text_to_stderr("client_chat_event phase=rejected detail=x\nforged=1 \xC2\x9B" "2J\n");
    write_log_text_to_stderr("no line feed of its own");
    EXPECT_EQ(captured.take(),
              "ev path=/tmp/a\\x0aforged=1\n"
              "ground_visual_diag aircraft_id=a1\\x0aforged=1 \\x1b[2J\n"
              "client_chat_event phase=rejected detail=x\\x0aforged=1 \\u009b2J\n"
              "no line feed of its own\n");
}

}  // namespace
}  // namespace zorv_client
