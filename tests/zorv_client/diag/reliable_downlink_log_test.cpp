/*
 * Checks the one-line summaries of reliable server messages, from the formatting of a single
 * message up to the output rate of the whole writer. The first tests call the pure formatter,
 * which must keep server text on one line and within a fixed length. The later ones pass messages
 * with explicit times to a log that limits the lines of each kind and reports how many it left
 * out. Very large messages are shared between the length test and the flood test, which also
 * relies on the end of each pass to flush the counts.
 */
#include "zorv_client/diag/reliable_downlink_log.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "zorv_client/diag/diagnostics.hpp"

namespace zorv_client {
namespace {

using namespace std::chrono_literals;
using namespace zorv_protocol;

// Wraps any message kind in the envelope that the formatter takes. The value is taken by copy and
// moved on, so callers with large texts can move them in.
ServerReliableMessage msg(ServerReliableMessage::Variant v) { return {std::move(v)}; }

TEST(ReliableDownlinkLog, OneLinePerMessageKind) {
    ServerAck with_spawn;
    // With a spawn assignment the line shows aircraft, field and slot in place of the detail, so
    // this text must not appear; nor does the assignment's fourth value.
    with_spawn.detail = "ignored";
    with_spawn.spawn_assignment = SpawnAssignment{"air 1", "north-field", "slot/2", "side-a"};
    ServerReject reject;
    reject.reason = ServerRejectCode(ServerRejectCode::Kind::field_full);
    // An empty rejection is enough: the line tells whether one is present, not what it holds.
    reject.spawn_rejection = SpawnRejection{};
    ServerReject unknown;
    // A code with no known kind keeps its text, and its space stays a space. A notice with the
    // same text prints new_code, so codes and details go through different clean-up rules.
    unknown.reason = ServerRejectCode::from_text("new code");
    // Reported as detail_present=1 alone; the wording stays out of the line.
    unknown.detail = "why";
    ServerAuthenticationReject auth_reject;
    auth_reject.code = ServerRejectCode(ServerRejectCode::Kind::access_token_expired);
    ServerAuthenticationAck auth_ack;
    // The expected line ends at kind=auth_ack, so the token must not reach the log.
    auth_ack.local_resume_token = "secret";
    ServerChatMessage chat;
    // Contains a line break and a made-up log line. The expected output is just kind=chat, with
    // none of the text.
    chat.text = "hello\nclient_reliable_downlink kind=forged";
    LeaderboardSnapshot board;
    board.rows.resize(3);
    SessionLifecycleNotice lifecycle{"sess 1", SessionLifecycleState::resumed, std::nullopt};
    ReplayCaptureStatus replay;
    replay.session_id = "s1";
    replay.state = ReplayCaptureState::finalizing;
    replay.degraded = true;
    // The copy differs in its capture id and degraded flag, which covers both the placeholder -
    // and a real id.
    ReplayCaptureStatus replay_with_capture = replay;
    replay_with_capture.capture_id = "cap:7";
    replay_with_capture.degraded = false;

    struct Case {
        ServerReliableMessage message;
        std::string line;
    };
    // Details and ids turn a space or an exclamation mark into an underscore but keep hyphens,
    // slashes and colons, as in slot/2 and cap:7. An empty or absent text prints as -, so that the
    // field never looks missing, and a notice of 200 characters is cut to 96 with no mark of the
    // cut.
    const Case cases[] = {
        {msg(ServerAck{std::nullopt, "spawn ok!", std::nullopt}),
         "client_reliable_downlink kind=ack spawn_assignment=0 detail=spawn_ok_"},
        {msg(ServerAck{std::nullopt, "", std::nullopt}), "client_reliable_downlink kind=ack spawn_assignment=0 detail=-"},
        {msg(with_spawn),
         "client_reliable_downlink kind=ack spawn_assignment=1 aircraft=air_1 field=north-field slot=slot/2"},
        {msg(reject), "client_reliable_downlink kind=reject reason=field_full detail_present=0 spawn_rejection=1"},
        {msg(unknown), "client_reliable_downlink kind=reject reason=new code detail_present=1 spawn_rejection=0"},
        {msg(auth_ack), "client_reliable_downlink kind=auth_ack"},
        {msg(auth_reject), "client_reliable_downlink kind=auth_reject code=access_token_expired detail_present=0"},
        {msg(chat), "client_reliable_downlink kind=chat"},
        {msg(board), "client_reliable_downlink kind=leaderboard_snapshot rows=3"},
        {msg(ServerNotice{"new code"}), "client_reliable_downlink kind=notice detail=new_code"},
        {msg(ServerNotice{std::string(200, 'n')}),
         "client_reliable_downlink kind=notice detail=" + std::string(96, 'n')},
        {msg(lifecycle), "client_reliable_downlink kind=session_lifecycle session=sess_1 state=Resumed detail=-"},
        {msg(SessionLifecycleNotice{"s", SessionLifecycleState::created, "x y"}),
         "client_reliable_downlink kind=session_lifecycle session=s state=Created detail=x_y"},
        {msg(replay), "client_reliable_downlink kind=replay_status session=s1 state=Finalizing capture=- degraded=1"},
        {msg(replay_with_capture),
         "client_reliable_downlink kind=replay_status session=s1 state=Finalizing capture=cap:7 degraded=0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reliable_downlink_line(c.message), c.line);
    }
    std::ostringstream err;
    // The formatter returns the line without its line break; this function adds it.
    log_reliable_downlink(cases[0].message, err);
    EXPECT_EQ(err.str(), cases[0].line + "\n");
}

// A server could otherwise start a line of its own on the player's console.
TEST(ReliableDownlinkLog, UnknownCodesCannotBreakTheLine) {
    ServerReject reject;
    // Control bytes become four visible characters each, such as \x0d, while printable ones stay,
    // so the terminal sequence ends up as harmless-looking text on the same line.
    reject.reason = ServerRejectCode::from_text("x\r\nclient_reliable_downlink kind=ack\x1b[2J\x7f");
    EXPECT_EQ(reliable_downlink_line(msg(reject)),
              "client_reliable_downlink kind=reject reason=x\\x0d\\x0aclient_reliable_downlink kind=ack\\x1b[2J\\x7f "
              "detail_present=0 spawn_rejection=0");
    ServerAuthenticationReject auth;
    auth.code = ServerRejectCode::from_text("\t");
    EXPECT_EQ(reliable_downlink_line(msg(auth)), "client_reliable_downlink kind=auth_reject code=\\x09 detail_present=0");
}

// The texts of a hostile server: a 16 MiB code, and a megabyte in every
// other text the line reads. Built once, each text copied once.
const std::vector<ServerReliableMessage>& hostile_messages() {
    // Built by a lambda on first use and then shared. The order matters: the length test picks out
    // index 2 (reject) and index 4 (authentication reject), so new messages belong at the end.
    static const std::vector<ServerReliableMessage> all = [] {
        const std::string code(std::size_t{16} << 20, 'c');
        const std::string text(std::size_t{1} << 20, 't');
        std::vector<ServerReliableMessage> m;
        m.push_back(msg(ServerAck{std::nullopt, text, std::nullopt}));
        // Holds five long texts at once, the detail and the four parts of the assignment, which
        // tests that the bound applies to the line and not just to one field.
        m.push_back(msg(ServerAck{std::nullopt, text, SpawnAssignment{text, text, text, text}}));
        ServerReject reject;
        reject.reason = ServerRejectCode::from_text(code);
        reject.detail = text;
        // Moved rather than copied, since the message owns a 16 MiB code and a further megabyte of
        // detail.
        m.push_back(msg(std::move(reject)));
        m.push_back(msg(ServerAuthenticationAck{}));
        ServerAuthenticationReject auth;
        auth.code = ServerRejectCode::from_text(code);
        m.push_back(msg(std::move(auth)));
        ServerChatMessage chat;
        chat.text = text;
        m.push_back(msg(std::move(chat)));
        m.push_back(msg(LeaderboardSnapshot{}));
        m.push_back(msg(ServerNotice{text}));
        m.push_back(msg(SessionLifecycleNotice{text, SessionLifecycleState::closed, text}));
        ReplayCaptureStatus replay;
        replay.session_id = text;
        replay.capture_id = text;
        m.push_back(msg(std::move(replay)));
        return m;
    }();
    return all;
}

// A 16 MiB reject code is shown cut to max_logged_text_bytes, escaped
// whole up to the cut; every line stays within its bound.
TEST(ReliableDownlinkLog, HostileTextsGiveBoundedLines) {
    for (const auto& m : hostile_messages()) {
        // The result is kept in a variable so that a failure can print its first 60 bytes instead
        // of the whole line.
        const std::string line = reliable_downlink_line(m);
        EXPECT_LE(line.size(), max_reliable_downlink_line_bytes) << line.substr(0, 60);
    }
    // States the length of the full code, 16 * 1024 * 1024 = 16777216, not the number of bytes
    // shown or removed.
    const std::string mark = "..._of_16777216_bytes";
    EXPECT_EQ(reliable_downlink_line(hostile_messages()[2]), "client_reliable_downlink kind=reject reason=" +
                                                          std::string(max_logged_text_bytes, 'c') + mark +
                                                          " detail_present=1 spawn_rejection=0");
    EXPECT_EQ(reliable_downlink_line(hostile_messages()[4]), "client_reliable_downlink kind=auth_reject code=" +
                                                          std::string(max_logged_text_bytes, 'c') + mark +
                                                          " detail_present=0");

    // At the cut an escape goes whole or not at all.
    struct Case {
        // The raw code as it arrives, next to the text expected after reason=.
        std::string code;
        std::string shown;
    };
    // The limit counts bytes after escaping, and these cases place it at 96. With 92 letters a
    // four-byte escape just fits (96), with 95 it would reach 99 and is dropped whole, and 24 line
    // breaks fill the limit as 24 * 4. A four-byte UTF-8 character after 93 letters is likewise
    // left out rather than split. The stated total is in raw bytes: 95 + 1 + 1000 = 1096.
    const Case cases[] = {
        {std::string(95, 'a') + "\x1b" + std::string(1000, 'a'), std::string(95, 'a') + "..._of_1096_bytes"},
        {std::string(92, 'a') + "\x1b" + std::string(1000, 'a'), std::string(92, 'a') + "\\x1b..._of_1093_bytes"},
        {std::string(1000, '\n'), [] {
             std::string s;
             for (int i = 0; i < 24; ++i) s += "\\x0a";
             return s + "..._of_1000_bytes";
         }()},
        {std::string(93, 'a') + "\xF0\x9F\x98\x80" + "a", std::string(93, 'a') + "..._of_98_bytes"},
    };
    for (const Case& c : cases) {
        ServerReject reject;
        reject.reason = ServerRejectCode::from_text(c.code);
        EXPECT_EQ(reliable_downlink_line(msg(reject)),
                  "client_reliable_downlink kind=reject reason=" + c.shown + " detail_present=0 spawn_rejection=0");
    }
}

const MonoInstant downlink_log_start = MonoInstant{} + 70s;

// Of each message kind console_lines_per_kind_per_second lines a second:
// a flood of notices leaves room for the rare rejection, and the next
// second starts with the count of the notices left out.
TEST(ReliableDownlinkLog, AtMostItsLinesOfEachKindASecondThenTheCount) {
    const ServerReliableMessage notice = msg(ServerNotice{"busy"});
    const ServerReliableMessage auth = msg(ServerAuthenticationReject{});
    const std::string notice_line = "client_reliable_downlink kind=notice detail=busy\n";
    ReliableDownlinkLog log;
    std::ostringstream err;
    // The 50 notices fall within the first 49 ms: 20 are written and 30 are counted as left out.
    for (int i = 0; i < 50; ++i) log.write(notice, downlink_log_start + std::chrono::milliseconds(i), err);
    // Comes after the notices have used up their share, and must still be written because each
    // kind has its own allowance.
    log.write(auth, downlink_log_start + 500ms, err);
    std::string notices;
    // Built from the constant, but the expected counts below have 30, 20 and 1 written out, so a
    // change of the limit means changing those as well.
    for (std::uint32_t i = 0; i < console_lines_per_kind_per_second; ++i) notices += notice_line;
    EXPECT_EQ(err.str(), notices + "client_reliable_downlink kind=auth_reject code= detail_present=0\n");

    err.str("");
    // The second is not over yet, so the pending count has to wait.
    log.flush(downlink_log_start + 999ms, err);
    EXPECT_EQ(err.str(), "");
    // The first write of the new second puts out the count of 30 by itself, without a flush. Then
    // 20 notices are written and the 21st starts a new count.
    for (int i = 0; i < 21; ++i) log.write(notice, downlink_log_start + 1s, err);
    EXPECT_EQ(err.str(),
              "log_lines_left_out line=client_reliable_downlink/notice lines=30 limit_per_second=20\n" + notices);

    err.str("");
    log.flush(downlink_log_start + 2s, err);
    // The flush before it has reported and cleared the count of 1, so this one must add nothing.
    log.flush(downlink_log_start + 3s, err);
    EXPECT_EQ(err.str(), "log_lines_left_out line=client_reliable_downlink/notice lines=1 limit_per_second=20\n");
}

// The whole writer, as the frame loop feeds it (the network step writes each
// frame's line, the pass's end flushes the counts): a server that sends 3,000
// reliable frames a second of every kind, with its longest texts, for five
// seconds. Each second's bytes on standard error stay within
// reliable_downlink_bytes_per_second.
TEST(ReliableDownlinkLog, AFloodStaysWithinItsBytesASecond) {
    // Taken by reference, as a copy would duplicate tens of megabytes.
    const auto& hostile = hostile_messages();
    std::ostringstream err;
    Diagnostics diagnostics(err);
    FrameNetworkStats stats;
    std::size_t written_before = 0;
    for (int second = 0; second < 5; ++second) {
        for (int pass = 0; pass < 60; ++pass) {
            // The last of the 60 passes starts at 59 * 16 = 944 ms, so all passes stay inside
            // their own second and the byte count of one second never mixes with the next.
            const MonoInstant at = downlink_log_start + second * 1s + pass * 16ms;
            // There are ten messages, so each is written 5 times a pass and 300 times a second,
            // far above the 20 lines allowed to a kind.
            for (int frame = 0; frame < 50; ++frame)
                diagnostics.reliable_downlink.write(hostile[frame % hostile.size()], at, err);
            diagnostics.p9_after_present(at, 16ms, {}, stats, {}, {}, std::nullopt);
        }
        // The stream is never emptied, so the bytes of this second are the growth since the last
        // one. Counts left over from the previous second are written in this one and have to fit
        // in its limit too.
        const std::size_t written = err.str().size() - written_before;
        EXPECT_LE(written, reliable_downlink_bytes_per_second) << second;
        // Guards against a log that meets the limit by writing nothing.
        EXPECT_GT(written, 0u);
        written_before += written;
    }
    // Proves that lines really were left out and reported, so the byte limit was not met merely
    // because the messages were short.
    EXPECT_NE(err.str().find("log_lines_left_out line=client_reliable_downlink/reject lines="), std::string::npos);
}

}  // namespace
}  // namespace zorv_client
