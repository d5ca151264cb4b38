// The test game server's answers to a pilot's requests, through the
// executable and on the wire: back to the ready room with the session's
// scores, side and airfield chosen there and the next spawn placed
// accordingly, the leaderboard on request, requests the world refuses
// answered with the reason, and leaving the session (after which the world
// no longer reaches the client) and joining it again. Each request leaves
// its line in the summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/captured_stderr.hpp"
#include "support/frames.hpp"
#include "support/game_server_process.hpp"
#include "support/raw_game_client.hpp"

namespace zorv_client::net {
namespace {

using namespace std::chrono_literals;
namespace proto = zorv_protocol;
using zorv_client::testing::CapturedStderr;
using testing::GameServerProcess;
using testing::RawGameClient;
using testing::reliable_frame;

class PilotRequests : public ::testing::Test {
protected:
    void SetUp() override {
        server_.emplace("127.0.0.1", std::vector<std::string>{});
        ASSERT_TRUE(server_->port()) << "the test game server did not start";
        auto connected = RawGameClient::connect(*server_->port(), server_->cert_path());
        ASSERT_TRUE(connected) << connected.error();
        client_ = std::move(*connected);
        const auto lane = client_->open_lane(proto::ClientStreamLane::reliable_uplink);
        ASSERT_TRUE(lane);
        lane_ = *lane;
        const auto answers = ask({proto::ClientHello{"ace"}, proto::SessionJoinRequest{.session_id = "session-alpha"}}, 3);
        ASSERT_EQ(answers.size(), 3u);
        ASSERT_TRUE(std::holds_alternative<proto::SessionLifecycleNotice>(answers[2].value));
    }

    // Sends the requests and gives the next `count` messages the server
    // sends back, fewer when they do not come within a generous guard.
    std::vector<proto::ServerReliableMessage> ask(std::vector<proto::ClientReliableMessage::Variant> requests,
                                                  std::size_t count) {
        const std::size_t from = client_->reliable.size();
        for (auto& request : requests) client_->write(lane_, reliable_frame(std::move(request)));
        turn_until([&] { return client_->reliable.size() >= from + count; });
        const std::size_t end = std::min(client_->reliable.size(), from + count);
        return {client_->reliable.begin() + static_cast<std::ptrdiff_t>(from),
                client_->reliable.begin() + static_cast<std::ptrdiff_t>(end)};
    }

    bool turn_until(const std::function<bool()>& done, std::chrono::seconds guard = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + guard;
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) return true;
            if (client_->ended()) return false;
            client_->run_for(2ms);
        }
        return false;
    }

    // The summary's lines from the n-th on.
    std::vector<std::string> summary_from(std::size_t n) const {
        const auto lines = server_->summary();
        return n < lines.size() ? std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(n), lines.end())
                                : std::vector<std::string>{};
    }

    // Held until the client and the server have gone.
    CapturedStderr stderr_;
    std::optional<GameServerProcess> server_;
    std::unique_ptr<RawGameClient> client_;
    std::size_t lane_ = 0;
};

std::string ack_detail(const proto::ServerReliableMessage& message) {
    const auto* a = std::get_if<proto::ServerAck>(&message.value);
    return a ? a->detail : "not an acknowledgement";
}

// "code: detail" of a rejection.
std::string rejection(const proto::ServerReliableMessage& message) {
    const auto* r = std::get_if<proto::ServerReject>(&message.value);
    return r ? std::string(r->reason.text()) + ": " + r->detail.value_or("") : "not a rejection";
}

TEST_F(PilotRequests, TheReadyRoomLoopChoosesWhereThePilotSpawnsAgain) {
    const std::size_t summary_before = server_->summary().size();
    auto answers = ask({proto::SpawnRequest{}}, 1);
    ASSERT_EQ(answers.size(), 1u);

    // In flight: a side is refused, going back is not; the ready room comes
    // with the session's scores.
    answers = ask({proto::SelectSideRequest{"side_b"}, proto::ReturnToReadyRoomRequest{}}, 3);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(rejection(answers[0]), "in_flight: return to the ready room first");
    EXPECT_EQ(ack_detail(answers[1]), "back in the ready room");
    const auto* scores = std::get_if<proto::LeaderboardSnapshot>(&answers[2].value);
    ASSERT_NE(scores, nullptr);
    EXPECT_EQ(scores->rows, (std::vector<proto::LeaderboardRow>{{1, 7, "ace", 0, 0}}));

    // In the ready room: the other side and its second airfield.
    answers = ask({proto::SelectSideRequest{"side_b"}, proto::SelectSpawnFieldRequest{"west_main"},
                   proto::SelectSpawnFieldRequest{"east_plateau"}, proto::SpawnRequest{}},
                  4);
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(ack_detail(answers[0]), "side side_b selected");
    EXPECT_EQ(rejection(answers[1]), "field_unavailable: airfield 'west_main' belongs to another side");
    EXPECT_EQ(ack_detail(answers[2]), "field east_plateau selected");
    const auto* spawned = std::get_if<proto::ServerAck>(&answers[3].value);
    ASSERT_NE(spawned, nullptr);
    ASSERT_TRUE(spawned->spawn_assignment);
    EXPECT_EQ(spawned->spawn_assignment->field_id, "east_plateau");
    EXPECT_EQ(spawned->spawn_assignment->slot_id, "east_plateau_spawn_0");
    EXPECT_EQ(spawned->spawn_assignment->side_id, std::optional<std::string>("side_b"));

    EXPECT_EQ(summary_from(summary_before), (std::vector<std::string>{
                                                "spawn aircraft=- placed=1 assigned=ac-1",
                                                "select_side side=side_b refused=in_flight",
                                                "return_to_ready_room",
                                                "select_side side=side_b",
                                                "select_spawn_field field=west_main refused=field_unavailable",
                                                "select_spawn_field field=east_plateau",
                                                "spawn aircraft=- placed=1 assigned=ac-1",
                                            }));
}

TEST_F(PilotRequests, TheLeaderboardAndTextCommandsAreAnswered) {
    const std::size_t summary_before = server_->summary().size();
    auto answers = ask({proto::LeaderboardRequest{}, proto::LeaderboardRequest{.limit = 0},
                        proto::ClientTextCommand{proto::TextCommandLane::command, "load_bomb"},
                        proto::ClientTextCommand{proto::TextCommandLane::command, "debug_heal"},
                        proto::ClientTextCommand{proto::TextCommandLane::command, "load_bomb 2"}},
                       5);
    ASSERT_EQ(answers.size(), 5u);
    const auto* board = std::get_if<proto::LeaderboardSnapshot>(&answers[0].value);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->rows, (std::vector<proto::LeaderboardRow>{{1, 7, "ace", 0, 0}}));
    const auto* none = std::get_if<proto::LeaderboardSnapshot>(&answers[1].value);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->rows.empty());
    EXPECT_EQ(rejection(answers[2]), "not_in_flight: no aircraft in the world: spawn first");
    EXPECT_EQ(rejection(answers[3]), "command_unknown: unknown command 'debug_heal'; this server serves load_bomb");
    EXPECT_EQ(rejection(answers[4]), "command_invalid: load_bomb takes no argument, not '2': each one loads one bomb");
    EXPECT_EQ(summary_from(summary_before), (std::vector<std::string>{
                                                "request_leaderboard limit=- rows=1",
                                                "request_leaderboard limit=0 rows=0",
                                                "text_command lane=command text=load_bomb refused=not_in_flight",
                                                "text_command lane=command text=debug_heal refused=command_unknown",
                                                "text_command lane=command text=load_bomb 2 refused=command_invalid",
                                            }));
}

// The free texts of the summary's lines, escaped where a terminal would act
// on them instead of showing them, as the client's own lines are: a chat
// line relayed, and a lane opener that is not one.
TEST_F(PilotRequests, TheSummaryEscapesWhatATerminalWouldActOn) {
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"a right-to-left override", "left\xE2\x80\xAEthgir", "left\\u202ethgir"},
        {"an isolate", "\xE2\x81\xA6x\xE2\x81\xA9", "\\u2066x\\u2069"},
        {"the C1 control sequence introducer", "\xC2\x9B" "2J", "\\u009b2J"},
        {"escape, line break, tab and backslash", "\x1b[2J\nb\tc\\d", "\\x1b[2J\\nb\\tc\\\\d"},
        {"letters of any script", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x88", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x88"},
    };
    const std::size_t summary_before = server_->summary().size();
    std::vector<proto::ClientReliableMessage::Variant> chats;
    for (const Case& c : cases) chats.push_back(proto::ClientChatMessage{proto::ChatChannel::global, c.text});
    // Each line is acknowledged and relayed back.
    ASSERT_EQ(ask(std::move(chats), 2 * std::size(cases)).size(), 2 * std::size(cases));
    const auto bare = client_->open_stream();
    ASSERT_TRUE(bare);
    const std::string opener = "\xff{\xC2\x85\xE2\x80\xAE";
    client_->write(*bare, zorv_client::testing::framed(opener));
    ASSERT_TRUE(turn_until([&] { return server_->summary().size() > summary_before + std::size(cases); }));
    const auto lines = summary_from(summary_before);
    ASSERT_EQ(lines.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lines[i], "chat channel=global text=" + cases[i].shown) << cases[i].name;
    EXPECT_EQ(lines.back(), "bad_opener \\xff{\\u0085\\u202e");
}

// A join that names a side and one of its airfields spawns there; one that
// names an airfield the side does not hold spawns at the side's home.
TEST_F(PilotRequests, AJoinPlacesThePilotOnTheSideAndAirfieldItNames) {
    struct Case {
        const char* field;
        const char* placed;
    };
    for (const Case& c : {Case{"east_plateau", "east_plateau"}, Case{"west_forward", "east_main"}}) {
        SCOPED_TRACE(c.field);
        auto other = RawGameClient::connect(*server_->port(), server_->cert_path());
        ASSERT_TRUE(other) << other.error();
        const auto lane = (*other)->open_lane(proto::ClientStreamLane::reliable_uplink);
        ASSERT_TRUE(lane);
        for (auto request : std::vector<proto::ClientReliableMessage::Variant>{
                 proto::ClientHello{"kite"},
                 proto::SessionJoinRequest{
                     .session_id = "session-alpha", .side_id = "side_b", .selected_spawn_field_id = c.field},
                 proto::SpawnRequest{}})
            (*other)->write(*lane, reliable_frame(std::move(request)));
        std::optional<proto::SpawnAssignment> placed;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!placed && !(*other)->ended() && std::chrono::steady_clock::now() < deadline) {
            (*other)->run_for(2ms);
            for (const auto& message : (*other)->reliable)
                if (const auto* a = std::get_if<proto::ServerAck>(&message.value); a && a->spawn_assignment)
                    placed = a->spawn_assignment;
        }
        ASSERT_TRUE(placed) << "no spawn";
        EXPECT_EQ(placed->side_id, std::optional<std::string>("side_b"));
        EXPECT_EQ(placed->field_id, c.placed);
    }
}

// After leaving, the world's ticks no longer reach the client; joining
// again brings them back, with a snapshot.
TEST_F(PilotRequests, LeavingEndsTheSeatUntilThePilotJoinsAgain) {
    ASSERT_TRUE(turn_until([&] { return client_->newest_tick.has_value(); }));
    auto answers = ask({proto::SessionLeaveRequest{.session_id = "session-alpha"}}, 2);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(ack_detail(answers[0]), "left");
    const auto* left = std::get_if<proto::SessionLifecycleNotice>(&answers[1].value);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->state, proto::SessionLifecycleState::left);
    EXPECT_EQ(left->detail, std::optional<std::string>("left session-alpha"));

    // Whatever was under way arrives; then a second passes without a tick.
    client_->run_for(200ms);
    const auto last = client_->newest_tick;
    const auto quiet_until = std::chrono::steady_clock::now() + 1s;
    turn_until([&] { return std::chrono::steady_clock::now() >= quiet_until; });
    EXPECT_EQ(client_->newest_tick, last);

    answers = ask({proto::SessionLeaveRequest{.session_id = "session-alpha"},
                   proto::SessionJoinRequest{.session_id = "session-alpha"}},
                  3);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(rejection(answers[0]), "join_denied: join the session first");
    EXPECT_EQ(ack_detail(answers[1]), "joined");
    EXPECT_TRUE(turn_until([&] { return client_->newest_tick > last; })) << "no tick after joining again";
}

}  // namespace
}  // namespace zorv_client::net
