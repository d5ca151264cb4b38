// The session model's lines are set off by the server: each is bounded in
// length, and each kind in lines a second.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "tests/zorv_client/state/state_fixtures.hpp"
#include "zorv_client/common/escaping.hpp"
#include "zorv_client/state/basics/attribution.hpp"
#include "zorv_client/state/model/client_state.hpp"

namespace zorv_client::state {
namespace {

using namespace std::chrono_literals;
using namespace zorv_protocol;
using testing::CapturedDiagnostics;
using testing::make_state;

// A megabyte: as long as the lines' cuts need, and quick to copy.
const std::string huge(std::size_t{1} << 20, 'x');
std::string cut_mark(std::size_t whole_bytes) { return "..._of_" + std::to_string(whole_bytes) + "_bytes"; }

// A writer on a scripted clock that keeps its lines.
struct ScriptedLines {
    LogInstant now = LogInstant{} + 500s;
    std::vector<std::string> lines;
    StateLineWriter writer{[this](std::string_view line) { lines.emplace_back(line); }, [this] { return now; }};

    void write(std::string_view line, int times) {
        for (int i = 0; i < times; ++i) writer(line);
    }
    std::size_t count(std::string_view line) const { return static_cast<std::size_t>(std::ranges::count(lines, line)); }
};

// Of each kind, console_lines_per_kind_per_second a second (the traces
// trace_lines_per_kind_per_second); the next second starts with the counts
// of the last and lets as many through again.
TEST(StateLines, EachKindAtMostItsRateASecondThenTheCountLeftOut) {
    const std::string chat = "client_chat_event phase=broadcast message_id=m1 channel=team text_bytes=2\n";
    const std::string trace = "client_attribution_trace phase=snapshot tick=1\n";
    ScriptedLines s;
    s.write(chat, 25);
    s.write(trace, 250);
    s.now += 999ms;
    s.write(chat, 1);
    EXPECT_EQ(s.lines.size(), std::size_t{console_lines_per_kind_per_second + trace_lines_per_kind_per_second});
    EXPECT_EQ(s.count(chat), console_lines_per_kind_per_second);

    s.now += 1ms;
    s.lines.clear();
    s.write(chat, 25);
    ASSERT_GE(s.lines.size(), 2u);
    EXPECT_EQ(s.lines[0], "log_lines_left_out line=client_chat_event lines=6 limit_per_second=20\n");
    EXPECT_EQ(s.lines[1], "log_lines_left_out line=client_attribution_trace lines=10 limit_per_second=240\n");
    EXPECT_EQ(s.count(chat), console_lines_per_kind_per_second);
    EXPECT_EQ(s.lines.size(), 2 + console_lines_per_kind_per_second);

    // A quiet writer sums up at flush, once.
    s.now += 1s;
    s.lines.clear();
    s.writer.flush();
    s.writer.flush();
    EXPECT_EQ(s.lines, (std::vector<std::string>{
                           "log_lines_left_out line=client_chat_event lines=5 limit_per_second=20\n"}));
}

// The kinds are the lines' first words, so a writer keeps at most
// max_line_kinds of them apart: the rest share one rate, whatever they say.
TEST(StateLines, KindsBeyondTheTableShareOneRate) {
    ScriptedLines s;
    for (int kind = 0; kind < 1000; ++kind) s.write("kind" + std::to_string(kind) + " x=1\n", 1);
    EXPECT_EQ(s.lines.size(), max_line_kinds - 1 + console_lines_per_kind_per_second);
    s.now += 1s;
    s.lines.clear();
    s.writer.flush();
    EXPECT_EQ(s.lines, (std::vector<std::string>{"log_lines_left_out line=other lines=" +
                                                 std::to_string(1000 - (max_line_kinds - 1) -
                                                                console_lines_per_kind_per_second) +
                                                 " limit_per_second=20\n"}));
}

// Each line is escaped and cut at max_log_line_bytes, whoever built it.
TEST(StateLines, ALineIsEscapedAndCut) {
    ScriptedLines s;
    s.write("ground_contact_audio_trace tick=1 aircraft=a\x1b[2J\n", 1);
    s.write("ground_contact_audio_trace tick=2 aircraft=" + huge + "\n", 1);
    ASSERT_EQ(s.lines.size(), 2u);
    EXPECT_EQ(s.lines[0], "ground_contact_audio_trace tick=1 aircraft=a\\x1b[2J\n");
    const std::string lead = "ground_contact_audio_trace tick=2 aircraft=";
    EXPECT_EQ(s.lines[1],
              lead + std::string(max_log_line_bytes - max_cut_mark_bytes - lead.size(), 'x') +
                  cut_mark(lead.size() + huge.size()) + "\n");
    // The run's sink after the writer writes the cut line as it is.
    std::ostringstream again;
    write_escaped_line(again, s.lines[1]);
    EXPECT_EQ(again.str(), s.lines[1]);
}

// A server that sends a thousand chat lines within a second gets twenty
// lines.
TEST(StateLines, AFloodOfChatBroadcastsWritesAtMostTheConsoleRate) {
    CapturedDiagnostics diag;
    diag.clock = [] { return LogInstant{} + std::chrono::milliseconds(500); };
    ClientState state = make_state(diag);
    ServerChatMessage chat;
    chat.message_id = huge;
    chat.callsign = "ACE";
    chat.text = "hi";
    for (int i = 0; i < 1000; ++i) state.apply_reliable_frame({chat});
    EXPECT_EQ(diag.lines->size(), std::size_t{console_lines_per_kind_per_second});
    // Within the bytes a second the model's lines may take, their longest.
    std::size_t bytes = 0;
    for (const std::string& line : *diag.lines) bytes += line.size();
    EXPECT_LE(bytes, state_console_bytes_per_second);
}

// The server's texts in the chat event lines (message id, code, detail) are
// cut at max_logged_text_bytes, so a line stays short whatever it carries.
TEST(StateLines, ServerTextsInChatEventLinesAreCut) {
    const std::string kept(max_logged_text_bytes, 'x');
    ServerAck ack;
    ack.detail = "chat accepted " + huge;
    ServerReject with_detail;
    with_detail.reason = ServerRejectCode::from_text(huge);
    with_detail.detail = "chat " + huge;
    ServerReject without_detail;
    without_detail.reason = ServerRejectCode::from_text("chat" + huge);
    ServerChatMessage chat;
    chat.message_id = huge;
    chat.text = "hi";
    const std::string code_cut = "chat" + kept.substr(4) + cut_mark(4 + huge.size());
    const std::string detail_cut = "chat " + kept.substr(5) + cut_mark(5 + huge.size());
    struct Case {
        ServerReliableMessage message;
        std::string line;
    };
    const Case cases[] = {
        {{ack}, "client_chat_event phase=ack detail=chat accepted " + kept.substr(14) + cut_mark(14 + huge.size()) + "\n"},
        {{with_detail},
         "client_chat_event phase=rejected code=" + kept + cut_mark(huge.size()) + " detail=" + detail_cut + "\n"},
        {{without_detail}, "client_chat_event phase=rejected code=" + code_cut + " detail=\n"},
        {{chat}, "client_chat_event phase=broadcast message_id=" + kept + cut_mark(huge.size()) +
                     " channel=global text_bytes=2\n"},
    };
    for (const Case& c : cases) {
        CapturedDiagnostics diag;
        ClientState state = make_state(diag);
        state.apply_reliable_frame(c.message);
        EXPECT_EQ(*diag.lines, std::vector<std::string>{c.line});
    }
}

}  // namespace
}  // namespace zorv_client::state
