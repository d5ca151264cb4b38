// The test game server's hostile faults: each frame fills the protocol's
// frame limit with what its fault names, the client's own reader takes it,
// and the next frame is at the tick it is sent at with members and lines new
// to the client; through the executable, the frames go back to back after
// the spawn, on each lane the fault sends on, beside the world's (with the
// crowd where the fault has one), and the summary says when the client has
// the first one whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "support/captured_stderr.hpp"
#include "support/game_server_process.hpp"
#include "support/raw_game_client.hpp"
#include "support/sanitizers.hpp"
#include "tools/test_game_server/firing_fleet.hpp"
#include "tools/test_game_server/hostile_frames.hpp"
#include "tools/test_game_server/options.hpp"
#include "zorv_protocol/reliable_downlink.hpp"
#include "zorv_protocol/update_frames.hpp"

namespace test_game_server {
namespace {

using namespace std::chrono_literals;
namespace proto = zorv_protocol;

constexpr std::string_view session_id = "session-alpha";
constexpr std::size_t mebibyte = std::size_t{1} << 20;

std::span<const std::uint8_t> bytes_of(const std::string& frame) {
    return {reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size()};
}

// What a frame carries, as the client reads it: its tick, and per kind its
// items and their ids and text lengths.
struct Carried {
    std::uint32_t tick = 0;
    std::size_t joins = 0, crashes = 0, kills = 0, feed_lines = 0, resets = 0, despawns = 0, members = 0;
    std::size_t notices = 0, chat_lines = 0, rejects = 0, leaderboard_rows = 0;
    // Members' player ids, feed lines' ids, the chat line's id.
    std::set<std::string> new_ids;
    std::size_t shortest_text = SIZE_MAX, longest_text = 0;
    // Everything else a tick carries is empty.
    bool only_its_load = true;

    void text(std::size_t bytes) {
        shortest_text = std::min(shortest_text, bytes);
        longest_text = std::max(longest_text, bytes);
    }
};

Carried read_update(const std::string& frame) {
    Carried c;
    auto read = proto::decode_length_prefixed_json_frame<proto::UpdateDownlinkFrame>(bytes_of(frame));
    if (!read) {
        ADD_FAILURE() << "the client's reader refuses the frame: " << read.error().message();
        return c;
    }
    if (const auto* snapshot = std::get_if<proto::SessionSnapshot>(&read->value)) {
        c.tick = snapshot->tick;
        EXPECT_EQ(snapshot->session_id, session_id);
        c.members = snapshot->members.sent();
        c.only_its_load = snapshot->aircraft.empty() && snapshot->world == proto::WorldRuntimeSnapshot{} &&
                          snapshot->signaling == proto::SessionSignalSnapshot{};
        return c;
    }
    const auto* tick = std::get_if<proto::SessionReplicatedUpdate>(&read->value);
    if (!tick) {
        ADD_FAILURE() << "not a tick update";
        return c;
    }
    c.tick = tick->tick;
    EXPECT_EQ(tick->session_id, session_id);
    c.only_its_load = tick->aircraft.empty() && tick->world == proto::WorldRuntimeSnapshot{} &&
                      tick->signaling.member_stats.empty();
    for (const auto& s : tick->signaling.identity) {
        c.only_its_load = c.only_its_load && s.change() == proto::IdentitySignal::Change::member_joined;
        ++c.joins;
        c.new_ids.insert(s.member().player_id);
        c.text(s.member().callsign.size());
    }
    for (const auto& s : tick->signaling.lifecycle) {
        c.only_its_load = c.only_its_load && std::holds_alternative<proto::AircraftCrashedEvent>(s.value);
        ++c.crashes;
    }
    for (const auto& s : tick->signaling.combat) {
        c.only_its_load = c.only_its_load && std::holds_alternative<proto::KillConfirmedEvent>(s.value);
        ++c.kills;
    }
    for (const auto& line : tick->signaling.feed) {
        ++c.feed_lines;
        c.new_ids.insert(line.feed_id);
        c.text(line.text.size());
    }
    for (const auto& e : tick->events) {
        if (std::holds_alternative<proto::SessionResetEvent>(e.value)) ++c.resets;
        else if (std::holds_alternative<proto::AircraftDespawnedEvent>(e.value)) ++c.despawns;
        else c.only_its_load = false;
    }
    return c;
}

Carried read_reliable(const std::string& frame) {
    Carried c;
    auto read = proto::decode_length_prefixed_json_frame<proto::ReliableDownlinkFrame>(bytes_of(frame));
    if (!read) {
        ADD_FAILURE() << "the client's reader refuses the frame: " << read.error().message();
        return c;
    }
    const auto& message = std::get<0>(read->value).message.value;
    if (const auto* notice = std::get_if<proto::ServerNotice>(&message)) {
        ++c.notices;
        c.text(notice->detail.size());
    } else if (const auto* chat = std::get_if<proto::ServerChatMessage>(&message)) {
        ++c.chat_lines;
        c.new_ids.insert(chat->message_id);
        c.text(chat->text.size());
    } else if (const auto* reject = std::get_if<proto::ServerReject>(&message)) {
        ++c.rejects;
        EXPECT_EQ(reject->reason.kind(), proto::ServerRejectCode::Kind::other) << "a code the client knows";
        c.text(reject->reason.text().size());
    } else if (const auto* leaderboard = std::get_if<proto::LeaderboardSnapshot>(&message)) {
        c.leaderboard_rows = leaderboard->rows.sent();
    } else {
        c.only_its_load = false;
    }
    return c;
}

struct LoadCase {
    HostileLoad load;
    const char* name;
    // The member of Carried that counts what the frame carries.
    std::size_t Carried::*count;
    // For a load of many items, one of them as the most compact form the
    // client reads has it (its ids five to eight characters): the frame
    // holds as many as the limit leaves room for. For a load of texts,
    // how many and the shortest each is.
    std::string_view compact_item = {};
    std::size_t texts = 0;
    std::size_t text_at_least = 0;
};

// Each load's frame: within the limit and no smaller than the limit less
// one more item, read whole by the client's reader, carrying its load
// alone; the next frame at the tick it is sent at, its members' and lines'
// ids new. A frame of many items is read as a smaller frame of the same
// make, which the client reads in a fraction of the time.
TEST(GameServerHostileFrames, EachFillsTheFrameLimitWithItsLoadInAFormTheClientReads) {
    const std::vector<LoadCase> cases = {
        {HostileLoad::long_callsigns, "long callsigns", &Carried::joins, {}, 16, mebibyte - 64},
        {HostileLoad::huge_callsign, "huge callsign", &Carried::joins, {}, 1, 16 * mebibyte - 128},
        {HostileLoad::long_feed_line, "long feed line", &Carried::feed_lines, {}, 1, 16 * mebibyte - 128},
        {HostileLoad::long_notice, "long notice", &Carried::notices, {}, 1, 16 * mebibyte - 128},
        {HostileLoad::long_chat_line, "long chat line", &Carried::chat_lines, {}, 1, 16 * mebibyte - 256},
        {HostileLoad::long_reject_code, "long reject code", &Carried::rejects, {}, 1, 16 * mebibyte - 256},
        {HostileLoad::crashes, "crashes", &Carried::crashes, R"([3,["a0000",0,""]])"},
        {HostileLoad::joins, "joins", &Carried::joins, R"([0,["j0000000",0,"a",null]])"},
        {HostileLoad::kills, "kills", &Carried::kills, R"([5,["k0000",0,"k0000"]])"},
        {HostileLoad::feed_lines, "one-byte feed lines", &Carried::feed_lines, R"(["f0000000","game",[0],"a",""])"},
        {HostileLoad::resets, "session resets", &Carried::resets, R"([9,["","r0000"]])"},
        {HostileLoad::despawns, "despawns", &Carried::despawns, R"([2,["a0000",0,""]])"},
        {HostileLoad::members, "a snapshot's members", &Carried::members, R"(["",0,"",null])"},
        {HostileLoad::leaderboard_rows, "leaderboard rows", &Carried::leaderboard_rows, R"([0,0,"",0,0])"},
    };
    // The tick's own bytes around its items, and the comma between two.
    constexpr std::size_t around = 128;
    constexpr std::size_t read_limit = 64 * 1024;
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        HostileFrame full(c.load, session_id);
        EXPECT_LE(full.body_bytes(), proto::max_frame_body_bytes);
        // Full: another byte of each text, or another item, would not have
        // fitted.
        const std::size_t more = c.texts > 0 ? c.texts : c.compact_item.size() + 1;
        EXPECT_GT(full.body_bytes() + more, proto::max_frame_body_bytes);
        if (c.texts > 0) {
            EXPECT_EQ(full.items(), c.texts);
        } else {
            EXPECT_GE(full.items(), (proto::max_frame_body_bytes - around) / (c.compact_item.size() + 1));
        }

        HostileFrame frame = c.texts > 0 ? std::move(full) : HostileFrame(c.load, session_id, read_limit);
        if (c.texts == 0) {
            EXPECT_GE(frame.items(), (read_limit - around) / (c.compact_item.size() + 1));
        }
        const bool reliable = lane_of(c.load) == HostileLane::reliable;
        const auto read = [&](std::uint32_t tick) {
            const std::string bytes = frame.next(tick);
            EXPECT_EQ(bytes.size(), proto::frame_prefix_bytes + frame.body_bytes());
            return reliable ? read_reliable(bytes) : read_update(bytes);
        };
        const Carried first = read(1'234);
        EXPECT_TRUE(first.only_its_load);
        EXPECT_EQ(first.*c.count, frame.items());
        if (c.texts > 0) {
            EXPECT_GE(first.shortest_text, c.text_at_least);
        }
        if (!reliable) {
            EXPECT_EQ(first.tick, 1'234u);
        }
        if (first.new_ids.empty()) continue;
        EXPECT_EQ(first.new_ids.size(), frame.items()) << "ids alike within a frame";
        const Carried second = read(4'000'000'000u);
        if (!reliable) {
            EXPECT_EQ(second.tick, 4'000'000'000u);
        }
        EXPECT_EQ(second.new_ids.size(), frame.items());
        EXPECT_TRUE(std::ranges::none_of(second.new_ids, [&](const std::string& id) { return first.new_ids.contains(id); }))
            << "ids of the first frame again in the second";
    }
}

// Every hostile fault word names loads, the words of the other faults none.
// A word of one load names a load of its own; all-at-once names every load
// of those words up to the lists', the two lists' words both lists, and the
// updates at once those of the update lane. The crowd comes with the words
// at once whose names say so, and all-at-once.
TEST(GameServerHostileFrames, TheFaultWordsNameTheirLoads) {
    const auto loads_of = [](std::string_view word) {
        const auto loads = hostile_loads(word);
        return std::set<HostileLoad>(loads.begin(), loads.end());
    };
    const std::set<std::string_view> at_once = {all_at_once_fault, "lists-at-once", "lists-at-once-crowd",
                                                "updates-at-once-crowd"};
    const std::set<std::string_view> beside_crowd = {all_at_once_fault, "lists-at-once-crowd", "updates-at-once-crowd"};
    std::set<HostileLoad> named;
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.word);
        const auto loads = hostile_loads(fault.word);
        const bool hostile = fault.word.starts_with("long-") || fault.word.starts_with("many-") ||
                             fault.word == "huge-callsign" || at_once.contains(fault.word);
        EXPECT_EQ(loads.empty(), !hostile);
        EXPECT_EQ(hostile_beside_crowd(fault.word), beside_crowd.contains(fault.word));
        if (at_once.contains(fault.word) || !hostile) continue;
        EXPECT_EQ(loads.size(), 1u);
        EXPECT_FALSE(named.contains(loads.front())) << "a load of two words";
        named.insert(loads.front());
    }
    EXPECT_EQ(named.size(), 14u);
    std::set<HostileLoad> all = named;
    all.erase(HostileLoad::members);
    all.erase(HostileLoad::leaderboard_rows);
    EXPECT_EQ(loads_of(all_at_once_fault), all);
    const std::set<HostileLoad> lists = {HostileLoad::members, HostileLoad::leaderboard_rows};
    EXPECT_EQ(loads_of("lists-at-once"), lists);
    EXPECT_EQ(loads_of("lists-at-once-crowd"), lists);
    std::set<HostileLoad> updates;
    for (const HostileLoad load : all)
        if (lane_of(load) == HostileLane::update) updates.insert(load);
    EXPECT_EQ(updates.size(), 9u);
    EXPECT_EQ(loads_of("updates-at-once-crowd"), updates);
    EXPECT_EQ(lane_of(HostileLoad::members), HostileLane::update);
    EXPECT_EQ(lane_of(HostileLoad::leaderboard_rows), HostileLane::reliable);
}

// Through the executable: after its spawn a client gets the fault's frames
// one after another on each lane the fault sends on, beside the world's
// ticks (with the crowd, for a fault beside it), without being ended for a
// backlog (a frame of 16 MiB waits far past the bound of what the server
// owes it); its summary says once it has the first whole.
TEST(GameServerHostileFrames, AfterTheSpawnTheFramesGoBackToBackBesideTheWorlds) {
    zorv_client::testing::CapturedStderr stderr_;
    struct WireCase {
        const char* fault;
        // The lanes the fault's frames go on.
        bool update;
        bool reliable;
        bool crowd;
        // The frames wanted on each of its lanes: two show the second made
        // once the first had gone; one on each lane, that neither holds the
        // other back.
        std::size_t wanted = 2;
    };
    // A frame of the fault's, told from the world's by its size.
    constexpr std::size_t many = 100'000;
    const auto hostile_update = [&](const proto::UpdateDownlinkFrame& update) {
        if (const auto* snapshot = std::get_if<proto::SessionSnapshot>(&update.value))
            return snapshot->members.sent() > many;
        const auto* tick = std::get_if<proto::SessionReplicatedUpdate>(&update.value);
        return tick && !tick->signaling.feed.empty() && tick->signaling.feed.front().text.size() > mebibyte;
    };
    const auto hostile_reliable = [&](const proto::ServerReliableMessage& message) {
        if (const auto* leaderboard = std::get_if<proto::LeaderboardSnapshot>(&message.value))
            return leaderboard->rows.sent() > many;
        const auto* notice = std::get_if<proto::ServerNotice>(&message.value);
        return notice && notice->detail.size() > mebibyte;
    };
    for (const WireCase c : {WireCase{"long-feed-lines", true, false, false}, WireCase{"long-notices", false, true, false},
                             WireCase{"lists-at-once-crowd", true, true, true, 1}}) {
        SCOPED_TRACE(c.fault);
        // A snapshot of a million members takes the reader here a minute
        // under the sanitizers, beside the crowd; how the server sends its
        // frames does not change with them.
        if (zorv_client::testing::under_memory_sanitizer && c.crowd) continue;
        zorv_client::net::testing::GameServerProcess server("127.0.0.1", {"--misbehave", c.fault});
        ASSERT_TRUE(server.port());
        auto connected = zorv_client::net::testing::RawGameClient::connect(*server.port(), server.cert_path());
        ASSERT_TRUE(connected) << connected.error();
        auto& client = **connected;
        std::size_t updates = 0, world = 0, most_aircraft = 0;
        client.on_update = [&](const proto::UpdateDownlinkFrame& update) {
            if (hostile_update(update)) {
                ++updates;
                return;
            }
            ++world;
            if (const auto* tick = std::get_if<proto::SessionReplicatedUpdate>(&update.value))
                most_aircraft = std::max(most_aircraft, tick->aircraft.sent());
        };
        // The reliable messages are counted and let go as they come: a
        // leaderboard of the fault's holds a hundred megabytes decoded.
        std::size_t reliables = 0;
        const auto count_reliables = [&] {
            reliables += static_cast<std::size_t>(std::ranges::count_if(client.reliable, hostile_reliable));
            client.reliable.clear();
        };
        const auto lane = client.open_lane(proto::ClientStreamLane::reliable_uplink);
        ASSERT_TRUE(lane);
        for (auto request : std::vector<proto::ClientReliableMessage::Variant>{
                 proto::ClientHello{"ace"}, proto::SessionJoinRequest{.session_id = std::string(session_id)},
                 proto::SpawnRequest{}})
            client.write(*lane, zorv_client::net::testing::reliable_frame(std::move(request)));
        const std::size_t wanted = c.wanted;
        // The summary says so once the server has the client's
        // acknowledgement of the first frame's end, a moment after the
        // client has it whole.
        const auto reached = [&] {
            return std::ranges::any_of(server.summary(), [&](const std::string& line) {
                return line.starts_with("fault_reached fault=" + std::string(c.fault) + " frame_bytes=");
            });
        };
        const auto enough = [&] {
            return (!c.update || updates >= wanted) && (!c.reliable || reliables >= wanted) && reached();
        };
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (!enough() && !client.ended() && std::chrono::steady_clock::now() < deadline) {
            client.run_for(5ms);
            count_reliables();
        }
        EXPECT_FALSE(client.ended()) << *client.ended();
        EXPECT_GE(updates, c.update ? wanted : 0) << "the fault's update frames did not flow";
        EXPECT_GE(reliables, c.reliable ? wanted : 0) << "the fault's reliable frames did not flow";
        EXPECT_EQ(updates > 0, c.update) << "update frames of a fault of the reliable lane";
        EXPECT_EQ(reliables > 0, c.reliable) << "reliable frames of a fault of the update lane";
        EXPECT_GT(world, 0u) << "the world's ticks did not go on";
        if (c.crowd) {
            EXPECT_GT(most_aircraft, Crowd::largest_count) << "the world's ticks without the crowd";
        } else {
            EXPECT_LT(most_aircraft, 16u) << "a crowd beside a fault without one";
        }
        EXPECT_TRUE(reached()) << "the summary does not say the client has the first frame";
    }
}

}  // namespace
}  // namespace test_game_server
