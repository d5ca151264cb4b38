// What a decoded update frame weighs, as the lane readers weigh it: a frame
// of N records, in the most compact text the reader accepts, weighs about
// N times the record's own size, however few bytes each took on the wire;
// a list read only as far as the client keeps it weighs what it keeps and
// the text of the rest, however many records it was sent.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/frames.hpp"
#include "zorv_json/weigh.hpp"
#include "zorv_protocol/frame_codec.hpp"
#include "zorv_protocol/reliable_downlink.hpp"
#include "zorv_protocol/update_frames.hpp"

namespace zorv_client::net {
namespace {

namespace proto = zorv_protocol;
namespace json = zorv_protocol::json;

constexpr std::size_t records = 1000;

// A frame body: `head`, then `item` `records` times, comma-separated, then
// `tail`.
std::string repeated(const std::string& head, const std::string& item, const std::string& tail) {
    std::string body = head;
    for (std::size_t i = 0; i < records; ++i) body += (i == 0 ? "" : ",") + item;
    return body + tail;
}

// The same with the items `before` i `after`, for i from 0: records of as
// many ids, for the lists that keep an id's last record only.
std::string numbered(const std::string& head, const std::string& before, const std::string& after,
                     const std::string& tail) {
    std::string body = head;
    for (std::size_t i = 0; i < records; ++i) body += (i == 0 ? "" : ",") + before + std::to_string(i) + after;
    return body + tail;
}

struct KindCase {
    const char* name;
    std::string body;
    std::size_t record_bytes;  // sizeof the record in its list
    std::size_t record_heap;   // what each record owns beyond its object
};

const std::string long_id(40, 'p');  // past the small-string buffer

// A tick's signal block with `list` as its n-th list (0 identity, 2 combat,
// 3 feed), the others empty.
std::string tick_signals(int list, const std::string& item) {
    std::string head = R"(["tick",["",0,[],[],{},[)";
    for (int i = 0; i < list; ++i) head += "[],";
    std::string tail = "]";
    for (int i = list + 1; i < 3; ++i) tail += ",[]";
    return repeated(head + "[", item, tail + "]]]");
}

const std::vector<KindCase>& kinds() {
    static const std::vector<KindCase> cases = {
        {"identity joins", tick_signals(0, R"(["member_joined",["",0,"",null]])"), sizeof(proto::IdentitySignal), 0},
        {"identity joins with long ids", tick_signals(0, R"(["member_joined",[")" + long_id + R"(",0,"",null]])"),
         sizeof(proto::IdentitySignal), json::heap_block_bytes(long_id.size() + 1)},
        {"combat signals", tick_signals(2, R"(["weapon_fired",["","primary"]])"), sizeof(proto::CombatSignal), 0},
        {"feed lines", tick_signals(3, R"(["","game",["global"],"",""])"), sizeof(proto::FeedMessage), 0},
        {"events", repeated(R"(["tick",["",0,[],[)", R"(["session_reset",["",""]])", "]]]"),
         sizeof(proto::AuthoritativeEvent), 0},
        {"snapshot members", numbered(R"(["snapshot",["",0,[)", R"([")", R"(",0,"",null])", "],[]]]"),
         sizeof(proto::SessionMemberSnapshot), 0},
        {"aircraft", numbered(R"(["tick",["",0,[)", R"([")",
                              R"(","","launch","x",false,[0,0,0],null,[0,0,0],[0,0,0],[0,0,0],[0,0,0,0],0,0,)"
                              R"([false,false,false,false],0,0,0])",
                              "],[]]]"),
         sizeof(proto::AircraftSnapshot), 0},
        {"aircraft movements",
         repeated(R"(["movement",["",0,[)",
                  R"(["",[0,0,0],null,[0,0,0],[0,0,0],[0,0,0],[0,0,0,0],0,0,0,0,0,0,0,0,false,0])", "]]]"),
         sizeof(proto::AircraftMovementSnapshot), 0},
    };
    return cases;
}

TEST(FrameWeight, AFrameOfNRecordsWeighsAboutNRecordsWhateverItsWireBytes) {
    for (const KindCase& c : kinds()) {
        const auto frame = zorv_client::testing::framed_bytes(c.body);
        auto decoded = proto::decode_length_prefixed_json_frame<proto::UpdateDownlinkFrame>(frame);
        ASSERT_TRUE(decoded) << c.name << ": " << decoded.error().message();
        const std::size_t weight = json::decoded_bytes(*decoded);
        // The records and what they own; their list's capacity may be up to
        // twice their count; the frame's own object and its session id
        // besides.
        const std::size_t least = records * (c.record_bytes + c.record_heap);
        const std::size_t most = 2 * records * c.record_bytes + records * c.record_heap + 1024;
        EXPECT_GE(weight, least) << c.name;
        EXPECT_LE(weight, most) << c.name;
        // Each record took a few dozen bytes on the wire, and weighs more in
        // memory.
        EXPECT_GT(weight, 2 * frame.size()) << c.name;
    }
}

// A body of the frame cap: `head`, `item` as many times as fit,
// comma-separated, then `tail`; the count of items in `items`.
std::string filled(std::string_view head, std::string_view item, std::string_view tail, std::size_t& items) {
    std::string body(head);
    const std::size_t room = proto::max_frame_body_bytes - head.size() - tail.size();
    items = 0;
    for (std::size_t used = 0; used + item.size() + 1 <= room; used += item.size() + 1, ++items) {
        if (used != 0) body += ',';
        body += item;
    }
    body += tail;
    return body;
}

TEST(FrameWeight, AFrameOfTheCapPastTheClientsBoundsWeighsWhatTheClientKeepsOfIt) {
    // A snapshot of 1.1 million members of one id, each in the most compact
    // text: the list holds the last, and was sent them all.
    std::size_t sent = 0;
    const auto members = zorv_client::testing::framed_bytes(
        filled(R"(["snapshot",["",0,[)", R"(["",0,"",null])", "],[]]]", sent));
    auto snapshot = proto::decode_length_prefixed_json_frame<proto::UpdateDownlinkFrame>(members);
    ASSERT_TRUE(snapshot) << snapshot.error().message();
    const auto& s = std::get<proto::SessionSnapshot>(snapshot->value);
    EXPECT_GT(sent, 1'000'000u);
    EXPECT_EQ(s.members.sent(), sent);
    EXPECT_EQ(s.members.size(), 1u);
    EXPECT_EQ(json::decoded_bytes(*snapshot),
              sizeof(proto::UpdateDownlinkFrame) + json::heap_block_bytes(sizeof(proto::SessionMemberSnapshot)));

    // A leaderboard of 1.4 million rows: the first 1,024 kept, the rest
    // counted.
    const auto board_frame = zorv_client::testing::framed_bytes(
        filled(R"(["envelope",[0,["leaderboard_snapshot",[[)", "[0,0,\"\",0,0]", "]]]]]", sent));
    auto board = proto::decode_length_prefixed_json_frame<proto::ReliableDownlinkFrame>(board_frame);
    ASSERT_TRUE(board) << board.error().message();
    const auto& envelope = std::get<0>(board->value);
    const auto& rows = std::get<proto::LeaderboardSnapshot>(envelope.message.value).rows;
    EXPECT_GT(sent, 1'000'000u);
    EXPECT_EQ(rows.sent(), sent);
    EXPECT_EQ(rows.size(), proto::most_kept_leaderboard_rows);
    EXPECT_EQ(json::decoded_bytes(*board),
              sizeof(proto::ReliableDownlinkFrame) +
                  json::heap_block_bytes(rows.size() * sizeof(proto::LeaderboardRow)));

    // A snapshot of as many members as ids: those of the first 4,096 ids
    // kept, the others held as their text (and eight bytes each to find
    // them), a fifth of what they would weigh as records at most.
    std::string body = R"(["snapshot",["",0,[)";
    const std::size_t many = 500'000;
    for (std::size_t i = 0; i < many; ++i) body += (i == 0 ? "[\"" : ",[\"") + std::to_string(i) + R"(",0,"",null])";
    body += "],[]]]";
    auto distinct = proto::decode_length_prefixed_json_frame<proto::UpdateDownlinkFrame>(
        zorv_client::testing::framed_bytes(body));
    ASSERT_TRUE(distinct) << distinct.error().message();
    const auto& d = std::get<proto::SessionSnapshot>(distinct->value);
    EXPECT_EQ(d.members.size(), proto::most_kept_members);
    EXPECT_EQ(d.members.passed_over(), many - proto::most_kept_members);
    const std::size_t kept = json::owned_heap_bytes(d.members.kept());
    const std::size_t weight = json::decoded_bytes(*distinct);
    EXPECT_LE(weight, sizeof(proto::UpdateDownlinkFrame) + kept + body.size() + 8 * many + 64 * 1024);
    EXPECT_LT(weight, many * sizeof(proto::SessionMemberSnapshot) / 5);
}

}  // namespace
}  // namespace zorv_client::net
