#include "zorv_client/diag/reliable_downlink_log.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace zorv_client {
namespace {

using namespace zorv_protocol;

ServerReliableMessage msg(ServerReliableMessage::Variant v) { return {std::move(v)}; }

TEST(ReliableDownlinkLog, OneLinePerMessageKind) {
    ServerAck with_spawn;
    with_spawn.detail = "ignored";
    with_spawn.spawn_assignment = SpawnAssignment{"air 1", "north-field", "slot/2", "side-a"};
    ServerReject reject;
    reject.reason = ServerRejectCode(ServerRejectCode::Kind::field_full);
    reject.spawn_rejection = SpawnRejection{};
    ServerReject unknown;
    unknown.reason = ServerRejectCode::from_text("new code");
    unknown.detail = "why";
    ServerAuthenticationReject auth_reject;
    auth_reject.code = ServerRejectCode(ServerRejectCode::Kind::access_token_expired);
    ServerAuthenticationAck auth_ack;
    auth_ack.local_resume_token = "secret";
    ServerChatMessage chat;
    chat.text = "hello\nclient_reliable_downlink kind=forged";
    LeaderboardSnapshot board;
    board.rows.resize(3);
    SessionLifecycleNotice lifecycle{"sess 1", SessionLifecycleState::resumed, std::nullopt};
    ReplayCaptureStatus replay;
    replay.session_id = "s1";
    replay.state = ReplayCaptureState::finalizing;
    replay.degraded = true;
    ReplayCaptureStatus replay_with_capture = replay;
    replay_with_capture.capture_id = "cap:7";
    replay_with_capture.degraded = false;

    struct Case {
        ServerReliableMessage message;
        std::string line;
    };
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
    log_reliable_downlink(cases[0].message, err);
    EXPECT_EQ(err.str(), cases[0].line + "\n");
}

// A server could otherwise start a line of its own on the player's console.
TEST(ReliableDownlinkLog, UnknownCodesCannotBreakTheLine) {
    ServerReject reject;
    reject.reason = ServerRejectCode::from_text("x\r\nclient_reliable_downlink kind=ack\x1b[2J\x7f");
    EXPECT_EQ(reliable_downlink_line(msg(reject)),
              "client_reliable_downlink kind=reject reason=x\\x0d\\x0aclient_reliable_downlink kind=ack\\x1b[2J\\x7f "
              "detail_present=0 spawn_rejection=0");
    ServerAuthenticationReject auth;
    auth.code = ServerRejectCode::from_text("\t");
    EXPECT_EQ(reliable_downlink_line(msg(auth)), "client_reliable_downlink kind=auth_reject code=\\x09 detail_present=0");
}

}  // namespace
}  // namespace zorv_client
