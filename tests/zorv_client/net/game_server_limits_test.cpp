// The test game server's limits on their own: the chat lines it relays (a
// burst, then two a second), the controls a pilot's queue holds, and where
// a record file stops.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "tools/test_game_server/chat_allowance.hpp"
#include "tools/test_game_server/records.hpp"
#include "tools/test_game_server/world.hpp"

namespace test_game_server {
namespace {

using namespace std::chrono_literals;
using Instant = ChatAllowance::Clock::time_point;

const Instant start = Instant{} + 1000h;

// Lines sent at these instants after the start, and which were relayed.
struct AllowanceCase {
    const char* name;
    std::vector<std::chrono::milliseconds> sent;
    std::vector<bool> relayed;
};

TEST(ChatAllowance, ABurstThenTwoLinesASecond) {
    const std::vector<std::chrono::milliseconds> burst(10, 0ms);
    const std::vector<bool> all(10, true);
    auto with = [](std::vector<std::chrono::milliseconds> a, std::vector<std::chrono::milliseconds> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    auto and_then = [](std::vector<bool> a, std::vector<bool> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<AllowanceCase> cases = {
        {"ten at once, the eleventh refused", with(burst, {0ms}), and_then(all, {false})},
        {"one more after half a second, not before", with(burst, {499ms, 500ms, 500ms}), and_then(all, {false, true, false})},
        {"a refused line takes nothing", with(burst, {0ms, 0ms, 0ms, 500ms}), and_then(all, {false, false, false, true})},
        {"a quiet client gets its burst back, no more", with(burst, {60s, 60s, 60s, 60s, 60s, 60s, 60s, 60s, 60s, 60s, 60s}),
         and_then(all, {true, true, true, true, true, true, true, true, true, true, false})},
        {"two a second for as long as it lasts", with(burst, {500ms, 1000ms, 1500ms, 2000ms, 2000ms}),
         and_then(all, {true, true, true, true, false})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.sent.size(), c.relayed.size());
        ChatAllowance allowance;
        for (std::size_t i = 0; i < c.sent.size(); ++i) EXPECT_EQ(allowance.take(start + c.sent[i]), c.relayed[i]) << i;
    }
}

zorv_protocol::ControlInputCommand control(std::uint32_t seq) {
    zorv_protocol::ControlInputCommand c;
    c.tick = seq;
    c.aircraft_id = player_aircraft_id;
    c.controls.throttle = 200;
    return c;
}

// A burst far beyond a second of controls keeps the newest second; the
// newest control is applied within that second's ticks.
TEST(WorldControlQueue, ABurstKeepsTheNewestSecondOfControls) {
    World world("session-alpha", "ace");
    world.spawn();
    for (std::uint32_t seq = 1; seq <= 1000; ++seq) ASSERT_TRUE(world.queue_control(control(seq)));
    EXPECT_EQ(world.queued_inputs(), World::max_queued_inputs);
    int ticks = 0;
    while (world.queued_inputs() > 0 && ticks < 1000) {
        world.step();
        ++ticks;
    }
    EXPECT_LE(ticks, 60);
    EXPECT_EQ(world.last_applied_input_seq(), 1000u);
}

// A file of 400 bytes keeps the room for its cut line below that: lines of
// ten bytes (nine and the line break) fit while they end at or before 240.
TEST(RecordFile, StopsBeforeTheLineThatWouldPassItsLimitAndSaysWhere) {
    constexpr std::size_t limit = 400;
    static_assert(limit - RecordFile::cut_line_room == 240);
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string file;
    };
    const std::string nine(9, 'a');
    const std::vector<std::string> fill(24, nine);  // 240 bytes
    const auto lines_of = [](std::vector<std::string> lines) {
        std::string text;
        for (const auto& line : lines) text += line + "\n";
        return text;
    };
    const auto then = [](std::vector<std::string> a, std::vector<std::string> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<Case> cases = {
        {"lines that end at the room fit", fill, lines_of(fill)},
        {"one byte more is cut", then(fill, {""}),
         lines_of(fill) + "cut at byte 240: the next line of 1 bytes would pass the limit of 400 bytes\n"},
        {"nothing after the cut, however short", then(then(fill, {"b", ""}), {"c"}),
         lines_of(fill) + "cut at byte 240: the next line of 2 bytes would pass the limit of 400 bytes\n"},
        {"a line past the whole limit leaves the cut alone",
         {std::string(1000, 'x'), "y"}, "cut at byte 0: the next line of 1001 bytes would pass the limit of 400 bytes\n"},
    };
    zorv_client::testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / "records.txt").string();
        {
            RecordBudget budget;
            RecordFile file;
            ASSERT_TRUE(file.open(path, budget, limit));
            for (const auto& line : c.lines) file.line({line});
            EXPECT_EQ(file.written(), c.file.size());
        }
        EXPECT_EQ(zorv_client::testing::read_file(path), c.file);
    }
}

// Two files that share what is left of the budget for all record files:
// each line takes its bytes from it, and the file whose line would pass it
// is cut there, with the reason; the other goes on with lines that fit.
TEST(RecordFile, FilesStopAtWhatIsLeftForThemAll) {
    zorv_client::testing::TempDir dir;
    const std::string first = (dir / "first.txt").string(), second = (dir / "second.txt").string();
    RecordBudget budget{25};
    {
        RecordFile a, b;
        ASSERT_TRUE(a.open(first, budget));
        ASSERT_TRUE(b.open(second, budget));
        a.line({"ten bytes"});    // 10 taken, 15 left
        b.line({"twelve bytes"}); // 13 taken, 2 left
        a.line({"three"});        // 6 would pass what is left
        b.line({"a"});            // 2 fit
        b.line({""});             // 1 would pass
    }
    EXPECT_EQ(budget.left, 0u);
    const std::string all = std::to_string(limits::max_record_bytes);
    EXPECT_EQ(zorv_client::testing::read_file(first),
              "ten bytes\ncut at byte 10: the next line of 6 bytes would pass the limit of " + all +
                  " bytes for all record files\n");
    EXPECT_EQ(zorv_client::testing::read_file(second),
              "twelve bytes\na\ncut at byte 15: the next line of 1 bytes would pass the limit of " + all +
                  " bytes for all record files\n");
}

}  // namespace
}  // namespace test_game_server
