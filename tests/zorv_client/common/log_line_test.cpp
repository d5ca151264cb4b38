#include "zorv_client/common/log_line.hpp"

#include <gtest/gtest.h>

#include <chrono>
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

// A value or a line of a megabyte (a server's close reason, say) is
// written cut, with the mark that says how long it was.
TEST(LogLine, LongValuesAndLinesAreCut) {
    const std::string huge(std::size_t{1} << 20, 'r');
    const std::string mark = "..._of_1048576_bytes";
    EXPECT_EQ(LogLine("client_chat_event").add("reason", huge).add("count", 3).text(),
              "client_chat_event reason=" + std::string(max_logged_value_bytes, 'r') + mark + " count=3");
    testing::CapturedStderr captured;
    write_log_line_to_stderr(huge);
    write_log_text_to_stderr(huge + "\n");
    const std::string cut = std::string(max_log_line_bytes - max_cut_mark_bytes, 'r') + mark + "\n";
    EXPECT_EQ(captured.take(), cut + cut);
}

using namespace std::chrono_literals;

// A scripted second: the first `limit` lines go out, the rest are counted,
// and the count is handed out once the second is over (and only once); the
// next second starts with the next line and lets `limit` through again.
TEST(LineRate, LimitLinesASecondThenTheCountOfTheRest) {
    const LogInstant t0 = LogInstant{} + 100s;
    LineRate rate(3);
    std::vector<bool> written;
    for (int i = 0; i < 5; ++i) {
        const LineRate::Verdict v = rate.admit(t0 + std::chrono::milliseconds(i * 100));
        written.push_back(v.write);
        EXPECT_EQ(v.left_out_before, 0u);
    }
    EXPECT_EQ(written, (std::vector<bool>{true, true, true, false, false}));
    EXPECT_EQ(rate.take_left_out(t0 + 999ms), 0u);  // the second runs on

    // The next second: its first line brings the count of the last.
    const LineRate::Verdict next = rate.admit(t0 + 1s);
    EXPECT_TRUE(next.write);
    EXPECT_EQ(next.left_out_before, 2u);
    written.clear();
    for (int i = 0; i < 3; ++i) written.push_back(rate.admit(t0 + 1500ms).write);
    EXPECT_EQ(written, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(rate.take_left_out(t0 + 2s), 1u);
    EXPECT_EQ(rate.take_left_out(t0 + 3s), 0u);

    // After a quiet spell a second starts with its first line.
    const LineRate::Verdict later = rate.admit(t0 + 60s);
    EXPECT_TRUE(later.write);
    EXPECT_EQ(later.left_out_before, 0u);
    EXPECT_EQ(rate.limit_per_second(), 3u);

    EXPECT_EQ(left_out_line("client_chat_event", 5, 20),
              "log_lines_left_out line=client_chat_event lines=5 limit_per_second=20");
    EXPECT_LE(left_out_line(std::string(1000, '\n'), ~std::uint64_t{0}, ~std::uint32_t{0}).size(),
              max_left_out_line_bytes);
}

}  // namespace
}  // namespace zorv_client
