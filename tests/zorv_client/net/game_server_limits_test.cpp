// The test game server's limits on their own: the connection attempts it
// takes, the dropped Retries it remembers, the chat lines it relays (a burst, then two a second), the
// controls a pilot's queue holds, where a record file stops, and which files
// a run's pilots take and replace.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "tools/test_game_server/admission.hpp"
#include "tools/test_game_server/chat_allowance.hpp"
#include "tools/test_game_server/records.hpp"
#include "tools/test_game_server/world.hpp"

namespace test_game_server {
namespace {

using namespace std::chrono_literals;
using Instant = ChatAllowance::Clock::time_point;

// Connections held, oldest first, from hosts named by letters.
struct Held {
    std::vector<HeldConnection> all;

    Held& established(std::size_t n, std::string_view host) { return add(n, {host, true, false}); }
    Held& handshakes(std::size_t n, std::string_view host, bool validated = false, bool progressed = false,
                     std::chrono::nanoseconds age = limits::handshake_grace) {
        return add(n, {host, false, validated, progressed, age});
    }
    Held& add(std::size_t n, HeldConnection c) {
        all.insert(all.end(), n, c);
        return *this;
    }
};

// Eight hosts, each with the connections an address may hold.
Held every_address_full() {
    static const std::string hosts = "ABCDEFGH";
    Held held;
    for (std::size_t i = 0; i < limits::max_connections / limits::max_connections_per_address; ++i)
        held.established(limits::max_connections_per_address, std::string_view(hosts).substr(i, 1));
    return held;
}

struct AdmissionCase {
    const char* name;
    Held held;
    std::string_view host;
    bool validated;
    Admission admission;
    // The attempt is the Initial of an answered Retry sent again.
    bool again = false;
};

// Established connections count against their address and the server; the
// handshakes under way against a budget of their own, past which an
// attempt is answered with a Retry, and an attempt that answered one takes
// the place of the oldest handshake whose client did not, else of the
// oldest whose client did; never that of a handshake whose client's
// handshake flight has arrived, nor of one younger than its grace unless
// the attempt's client is trying again (else the attempt goes unanswered).
TEST(Admission, EstablishedConnectionsAndHandshakesHaveLimitsOfTheirOwn) {
    using K = Admission::Kind;
    constexpr std::size_t per_address = limits::max_connections_per_address;
    constexpr std::size_t budget = limits::max_handshakes;
    constexpr auto young = limits::handshake_grace - 1ms;
    const std::vector<AdmissionCase> cases = {
        {"an address below its number", Held().established(per_address - 1, "A"), "A", false, {.kind = K::admit}},
        {"an address at its number", Held().established(per_address, "A"), "A", true,
         {.kind = K::refuse, .reason = "the server holds 8 connections from host A, its limit for one address"}},
        {"another address beside a full one", Held().established(per_address, "A"), "B", false, {.kind = K::admit}},
        {"the server at its number", every_address_full(), "I", true,
         {.kind = K::refuse, .reason = "the server holds 64 connections, its limit"}},
        {"handshakes count against no address",
         Held().handshakes(per_address, "A").established(per_address - 1, "A"), "A", false, {.kind = K::admit}},
        {"handshakes below their budget", Held().handshakes(budget - 1, "A"), "A", false, {.kind = K::admit}},
        {"handshakes at their budget", Held().handshakes(budget, "B"), "A", false, {.kind = K::retry}},
        {"an answered Retry takes the oldest place of an unanswered one",
         Held().established(1, "A").handshakes(2, "B", true).handshakes(budget - 2, "C"), "A", true,
         {.kind = K::admit_in_place, .in_place_of = 3}},
        {"an answered Retry takes the oldest place of an answered one when all are",
         Held().handshakes(budget, "B", true), "A", true, {.kind = K::admit_in_place, .in_place_of = 0}},
        {"an answered Retry passes over handshakes whose clients' flights arrived",
         Held().handshakes(2, "B", false, true).handshakes(2, "B", true, true).handshakes(budget - 4, "B", true),
         "A", true, {.kind = K::admit_in_place, .in_place_of = 4}},
        {"handshakes younger than their grace are kept, and the answer dropped",
         Held().handshakes(1, "B", true, true).handshakes(budget - 1, "B", true, false, young), "A", true,
         {.kind = K::drop}},
        {"the oldest past its grace goes",
         Held().handshakes(2, "B", true, false, young).handshakes(1, "B", true).handshakes(budget - 3, "B", true, false,
                                                                                            young),
         "A", true, {.kind = K::admit_in_place, .in_place_of = 2}},
        {"a client trying again takes the oldest young place",
         Held().handshakes(1, "B", true, true).handshakes(budget - 1, "B", true, false, young), "A", true,
         {.kind = K::admit_in_place, .in_place_of = 1}, true},
        {"handshakes whose clients' flights arrived, all of them",
         Held().handshakes(budget / 2, "B", false, true).handshakes(budget / 2, "B", true, true), "A", true,
         {.kind = K::refuse, .reason = "the server has 16 handshakes under way, its limit"}, true},
        {"an address at its number, its Retry answered", Held().established(per_address, "A").handshakes(budget, "B"),
         "A", true, {.kind = K::refuse, .reason = "the server holds 8 connections from host A, its limit for one address"}},
    };
    for (const AdmissionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Admission admission = admit(c.held.all, c.host, "host " + std::string(c.host), {c.validated, c.again});
        EXPECT_EQ(admission.kind, c.admission.kind);
        EXPECT_EQ(admission.in_place_of, c.admission.in_place_of);
        EXPECT_EQ(admission.reason, c.admission.reason);
    }
}

// Handshakes completed side by side may pass an address's number: the one
// past it is not kept.
TEST(Admission, AConnectionEstablishedPastItsAddressesNumberIsNotKept) {
    Held held = Held().established(limits::max_connections_per_address - 1, "A").handshakes(2, "A");
    held.all[limits::max_connections_per_address - 1].established = true;
    EXPECT_EQ(refusal_once_established(held.all, limits::max_connections_per_address - 1, "host A"), std::nullopt);
    held.all[limits::max_connections_per_address].established = true;
    EXPECT_EQ(refusal_once_established(held.all, limits::max_connections_per_address, "host A"),
              "the server holds 8 connections from host A, its limit for one address");
}

// The dropped Retries are remembered up to their limit, the oldest
// forgotten first; one taken after all is forgotten at once, its place with
// it.
TEST(DroppedRetries, KeepsTheNewestUpToItsLimit) {
    DroppedRetries dropped(3);
    for (const char* id : {"a", "b", "c"}) dropped.remember(id);
    EXPECT_TRUE(dropped.contains("a"));
    dropped.remember("b");  // already known: no second place
    dropped.remember("d");
    EXPECT_FALSE(dropped.contains("a")) << "the oldest goes first";
    for (const char* id : {"b", "c", "d"}) EXPECT_TRUE(dropped.contains(id)) << id;
    dropped.forget("c");
    EXPECT_FALSE(dropped.contains("c"));
    EXPECT_EQ(dropped.size(), 2u);

    // One forgotten and remembered again takes the newest place, its old
    // place gone with the forgetting: it is kept while b and c follow it,
    // and goes first when d comes.
    DroppedRetries again(3);
    again.remember("a");
    again.forget("a");
    for (const char* id : {"a", "b", "c"}) again.remember(id);
    for (const char* id : {"a", "b", "c"}) EXPECT_TRUE(again.contains(id)) << id;
    again.remember("d");
    EXPECT_FALSE(again.contains("a"));
    for (const char* id : {"b", "c", "d"}) EXPECT_TRUE(again.contains(id)) << id;

    // A flood never holds more than the limit.
    DroppedRetries flood(limits::max_dropped_remembered);
    for (std::size_t i = 0; i < 3 * limits::max_dropped_remembered; ++i) flood.remember(std::to_string(i));
    EXPECT_EQ(flood.size(), limits::max_dropped_remembered);
    EXPECT_TRUE(flood.contains(std::to_string(3 * limits::max_dropped_remembered - 1)));
    EXPECT_FALSE(flood.contains(std::to_string(2 * limits::max_dropped_remembered - 1)));
}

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

// The record files in a folder, by name, with their contents; the
// certificate and other files aside.
std::map<std::string, std::string> record_files_in(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && (name.starts_with("transcript.txt") || name.starts_with("summary.txt")))
            files[name] = zorv_client::testing::read_file(entry.path());
    }
    return files;
}

// A pilot's lines before its join are kept and written first to the files
// it takes when it joins, numbered by the order of joining; pilots past
// those whose files are kept take none, which is said once.
TEST(RecordFiles, PilotsWhoJoinTakeFilesWithTheLinesKeptBeforeTheirJoin) {
    zorv_client::testing::TempDir dir;
    auto files = RecordFiles::open({(dir / "transcript.txt").string(), (dir / "summary.txt").string()});
    ASSERT_TRUE(files) << files.error().message();
    std::vector<std::string> problems;
    for (std::size_t pilot = 1; pilot <= limits::max_recorded_pilots + 2; ++pilot) {
        Records joining;
        joining.record("reliable_uplink hello " + std::to_string(pilot));
        joining.note("hello callsign=p" + std::to_string(pilot));
        Records taken = files->next_pilot(std::move(joining), problems);
        taken.note("join session=s");
        taken.ending("close code=0");
    }
    EXPECT_EQ(problems, std::vector<std::string>{"pilot 17 and those after it leave no record files: they are kept "
                                                 "for the first 16 pilots"});
    const auto written = record_files_in(dir.path());
    EXPECT_EQ(written.size(), 2 * limits::max_recorded_pilots);
    EXPECT_EQ(written.at("transcript.txt"), "reliable_uplink hello 1\nclose code=0\n");
    EXPECT_EQ(written.at("summary.txt.16"), "hello callsign=p16\njoin session=s\nclose code=0\n");
    EXPECT_FALSE(written.contains("summary.txt.17"));
}

// Lines kept before the join stop at the room kept for them, with their
// cut line written to the file, and nothing after it.
TEST(RecordFiles, LinesKeptBeforeTheJoinStopAtTheirRoom) {
    zorv_client::testing::TempDir dir;
    auto files = RecordFiles::open({(dir / "transcript.txt").string(), {}});
    ASSERT_TRUE(files) << files.error().message();
    Records joining;
    const std::string line(999, 'x');  // 1000 bytes with its line break
    const std::size_t fit = (limits::max_held_record_bytes - RecordFile::cut_line_room) / 1000;
    for (std::size_t n = 0; n <= fit; ++n) joining.record(line);
    std::vector<std::string> problems;
    Records taken = files->next_pilot(std::move(joining), problems);
    taken.record("after the join");
    EXPECT_TRUE(problems.empty());
    const std::string transcript = zorv_client::testing::read_file(dir / "transcript.txt");
    std::string expected;
    for (std::size_t n = 0; n < fit; ++n) expected += line + "\n";
    expected += "cut at byte " + std::to_string(fit * 1000) + ": the next line of 1000 bytes would pass the limit of " +
                std::to_string(limits::max_held_record_bytes) + " bytes kept before the join\n";
    EXPECT_EQ(transcript, expected);
}

// Two runs on one folder, the second with fewer pilots than the first: the
// second replaces the numbered files of the first (and those of any run
// before, however many pilots it had), leaving other files alone, so that
// the record files in the folder hold no more than the budget of one run.
TEST(RecordFiles, ARunReplacesTheNumberedFilesOfTheRunsBefore) {
    zorv_client::testing::TempDir dir;
    constexpr std::size_t budget = 2000;
    const RecordFiles::Paths paths{(dir / "transcript.txt").string(), (dir / "summary.txt").string()};
    const std::vector<std::string> others = {"transcript.txt.bak", "transcript.txt.02", "transcript.txt.1",
                                             "summary.txt.x", "notes.txt.2", "transcript.txt2"};
    for (const auto& name : others) dir.write(name, "kept\n");
    dir.write("summary.txt.40", "an earlier run's\n");
    std::filesystem::create_directory(dir / "transcript.txt.41");
    const auto run = [&](std::size_t pilots) {
        auto files = RecordFiles::open(paths, budget);
        ASSERT_TRUE(files) << files.error().message();
        std::vector<std::string> problems;
        for (std::size_t p = 1; p <= pilots; ++p) {
            Records taken = files->next_pilot({}, problems);
            for (int n = 0; n < 100; ++n) taken.ending("line " + std::to_string(n) + " of pilot " + std::to_string(p));
        }
        EXPECT_TRUE(problems.empty()) << problems.front();
    };
    const auto total = [&] {
        std::size_t bytes = 0;
        for (const auto& [name, text] : record_files_in(dir.path())) bytes += text.size();
        return bytes;
    };
    run(6);
    EXPECT_EQ(record_files_in(dir.path()).size(), 12u + 5u);  // with the other files named alike
    EXPECT_LE(total() - 5 * 5, budget + 12 * RecordFile::cut_line_room);
    run(2);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    std::vector<std::string> expected = {"notes.txt.2",       "summary.txt",      "summary.txt.2",     "summary.txt.x",
                                         "transcript.txt",    "transcript.txt.02", "transcript.txt.1",
                                         "transcript.txt.2",  "transcript.txt.41", "transcript.txt.bak",
                                         "transcript.txt2"};
    EXPECT_EQ(names, expected);
    EXPECT_LE(total() - 5 * 5, budget + 4 * RecordFile::cut_line_room);
}

}  // namespace
}  // namespace test_game_server
