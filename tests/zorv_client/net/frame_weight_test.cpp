// What a decoded update frame weighs, as the lane readers weigh it: a frame
// of N records, in the most compact text the reader accepts, weighs about
// N times the record's own size, however few bytes each took on the wire.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "support/frames.hpp"
#include "zorv_json/weigh.hpp"
#include "zorv_protocol/frame_codec.hpp"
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
        {"snapshot members", repeated(R"(["snapshot",["",0,[)", R"(["",0,"",null])", "],[]]]"),
         sizeof(proto::SessionMemberSnapshot), 0},
        {"aircraft", repeated(R"(["tick",["",0,[)",
                              R"(["","","launch","x",false,[0,0,0],null,[0,0,0],[0,0,0],[0,0,0],[0,0,0,0],0,0,)"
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

}  // namespace
}  // namespace zorv_client::net
