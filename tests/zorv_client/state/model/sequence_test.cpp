// Recorded sequences replayed into the client state, in process and through
// the player executable.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "sequence_player.hpp"
#include "support/run_process.hpp"
#include "tests/zorv_client/state/state_fixtures.hpp"

namespace zorv_client::state {
namespace {

using sequence::FrameLine;

std::string fixture_path(std::string_view name) { return std::string(ZORV_STATE_FIXTURES) + "/" + std::string(name); }

// Plays a recording from a fresh state and returns one line per frame step. A recording that does
// not parse records a failure and gives an empty list, and a file that cannot be opened yields no
// text instead of an error, so check the number of lines before indexing into the result.
std::vector<FrameLine> play_fixture(std::string_view name) {
    std::ifstream in(fixture_path(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    auto steps = sequence::parse_sequence(text.str());
    EXPECT_TRUE(steps) << (steps ? "" : steps.error());
    if (!steps) return {};
    sequence::SequencePlayer player(testing::make_state());
    return player.play(std::move(*steps));
}

std::vector<std::uint32_t> line_cue_kinds(const FrameLine& line) {
    std::vector<std::uint32_t> out;
    for (const auto& c : line.cues) out.push_back(c.kind);
    return out;
}

TEST(RecordedSequence, OwnCrashAndTheRespawnPrompt) {
    const auto lines = play_fixture("own_crash.jsonl");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].state, "spawned");
    EXPECT_EQ(lines[0].notice, "authoritative snapshot received");

    // The crash sounds its cue in this frame only, and the crashed aircraft stays in the list,
    // which still holds two. The feed key is built from the event, its tick and the aircraft id.
    EXPECT_EQ(lines[1].tick, 101u);
    EXPECT_EQ(line_cue_kinds(lines[1]), (std::vector<std::uint32_t>{7}));
    EXPECT_EQ(lines[1].crash_tick, 101u);
    EXPECT_EQ(lines[1].state, "crashed");
    EXPECT_EQ(lines[1].aircraft.size(), 2u);
    EXPECT_EQ(lines[1].notice, "crashed: a1");
    ASSERT_EQ(lines[1].feed.size(), 1u);
    EXPECT_EQ(lines[1].feed[0].key, "lifecycle-crash:101:a1");
    EXPECT_EQ(lines[1].feed[0].text, "PILOT crashed");
    EXPECT_FALSE(lines[1].respawn_prompt);

    // The prompt is due 240 ticks after the crash at 101, so it is still hidden at 340 and appears
    // at 341. The crash tick itself does not move.
    EXPECT_EQ(lines[2].tick, 340u);
    EXPECT_FALSE(lines[2].respawn_prompt);
    EXPECT_TRUE(lines[2].cues.empty());
    EXPECT_EQ(lines[3].tick, 341u);
    EXPECT_TRUE(lines[3].respawn_prompt);
    EXPECT_EQ(lines[3].crash_tick, 101u);
}

TEST(RecordedSequence, SnapshotGoesBackAndKeepsTheAircraftThroughTheGap) {
    const auto lines = play_fixture("authority_gap.jsonl");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].tick, 500u);
    EXPECT_TRUE(lines[0].present);

    // The snapshot takes the clock back from 500 to 200, and the gap is counted from the new tick.
    // Had it kept a start near 500, the copy would outlive its 30 ticks. The label reads ready
    // while the aircraft is still present, because only the kept copy remains.
    EXPECT_EQ(lines[1].tick, 200u);
    EXPECT_EQ(lines[1].notice, "authoritative snapshot received");
    EXPECT_EQ(lines[1].notice_tick, 200u);
    EXPECT_EQ(lines[1].state, "ready");
    EXPECT_TRUE(lines[1].present);
    EXPECT_EQ(lines[1].gap_started, 200u);

    EXPECT_EQ(lines[2].tick, 230u);
    EXPECT_TRUE(lines[2].present);

    // One tick past 200 + 30 the copy lapses and the start of the gap is cleared with it. Two
    // update reports fall into this frame, and the first counts one aircraft record dropped as
    // stale.
    EXPECT_EQ(lines[3].tick, 231u);
    EXPECT_FALSE(lines[3].present);
    EXPECT_FALSE(lines[3].gap_started);
    ASSERT_EQ(lines[3].reports.size(), 2u);
    EXPECT_EQ(lines[3].reports[0].dropped_stale, 1u);
    EXPECT_EQ(lines[3].aircraft[0].position, (zorv_protocol::FixedVec3{3000, 4100, 1000}));
}

// Quiet covers the cues and the feed only: the notice, the damage total and the flash still change
// in the first frame. The second frame sounds and reports again, and its damage total grows from
// 10 to 20, so the damage taken quietly was kept.
TEST(RecordedSequence, ASeekChangesTheModelQuietly) {
    const auto lines = play_fixture("quiet_seek.jsonl");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].cues.empty());
    EXPECT_TRUE(lines[0].feed.empty());
    EXPECT_EQ(lines[0].notice, "b1 damaged a1");
    ASSERT_TRUE(lines[0].dmg_in);
    EXPECT_EQ(lines[0].dmg_in->total, 10u);
    EXPECT_EQ(lines[0].flash, 12u);

    EXPECT_EQ(line_cue_kinds(lines[1]), (std::vector<std::uint32_t>{4}));
    ASSERT_EQ(lines[1].feed.size(), 1u);
    EXPECT_EQ(lines[1].feed[0].text, "Cee left");
    EXPECT_EQ(lines[1].dmg_in->total, 20u);
}

// The own bomb's scorch marks and explosions, whichever of the local
// landing and the server's verdict comes first.
struct BombOutcome {
    // Summed over all frames, while the two lists below come from the last frame alone.
    std::size_t explosions = 0;
    std::vector<zorv_protocol::FixedVec3> decals;
    std::vector<zorv_protocol::FixedVec3> bombs;
};

// A cue appears just in the frame that sounds it, so explosions must be added up over the whole
// run; marks and bombs are standing state, so the last frame is enough. The lines must not be
// empty, because back() is called unchecked. If the last frame has no weapons the two lists stay
// empty.
BombOutcome bomb_outcome(const std::vector<FrameLine>& lines) {
    BombOutcome out;
    for (const auto& line : lines) {
        for (const auto& cue : line.cues) out.explosions += cue.kind == 2 ? 1 : 0;
    }
    const auto& last = lines.back().weapons;
    if (!last) return out;
    for (const auto& d : last->decals) out.decals.push_back(d.position);
    for (const auto& p : last->projectiles) out.bombs.push_back(p.position);
    return out;
}

// Both orders of events must end alike: one explosion, and a single mark and a single bomb, each
// at the server's point. A second mark would mean that the local landing and the verdict were
// handled as two impacts.
TEST(RecordedSequence, AnOwnBombExplodesOnceWhicheverComesFirst) {
    const zorv_protocol::FixedVec3 server_point{250, 0, 0};
    for (const char* name : {"own_bomb_verdict_late.jsonl", "own_bomb_verdict_early.jsonl"}) {
        const auto lines = play_fixture(name);
        ASSERT_GE(lines.size(), 4u) << name;
        ASSERT_TRUE(lines[0].weapons) << name;
        ASSERT_TRUE(lines[0].weapons->secondary_report) << name;
        // The report carries no shot id, so the single explosion expected below cannot rest on
        // matching that id.
        EXPECT_FALSE(lines[0].weapons->secondary_report->client_shot_id) << name;
        const BombOutcome outcome = bomb_outcome(lines);
        EXPECT_EQ(outcome.explosions, 1u) << name;
        EXPECT_EQ(outcome.decals, (std::vector<zorv_protocol::FixedVec3>{server_point})) << name;
        EXPECT_EQ(outcome.bombs, (std::vector<zorv_protocol::FixedVec3>{server_point})) << name;
    }

    // Landed locally first: the sounds come with the local impact, 1,000 mm
    // below the aircraft; the verdict only moves the bomb.
    const auto late = play_fixture("own_bomb_verdict_late.jsonl");
    // The second number of a cue is a distance in millimetres. At this frame the mark is still at
    // the local impact, 0, 0, 0; by the last frame it stands at 250, 0, 0, so the verdict moves
    // the mark instead of adding one. The next frame must be silent, or the bomb would be heard
    // twice.
    EXPECT_EQ(late[3].cues, (std::vector<sequence::CueLine>{{10, 0}, {2, 1'000}}));
    EXPECT_EQ(late[3].weapons->decals, (std::vector<sequence::DecalLine>{{{0, 0, 0}, 4}}));
    EXPECT_TRUE(late[4].cues.empty());

    // The verdict first: the sounds come with it, at the server's point.
    const auto early = play_fixture("own_bomb_verdict_early.jsonl");
    // The server's point lies 250 mm to the side and 1,000 mm down, so the distance is the square
    // root of 250² + 1,000², about 1,030.8, rounded to 1,031. The frame after it has no cues, so a
    // later local landing adds no second explosion.
    EXPECT_EQ(early[2].cues, (std::vector<sequence::CueLine>{{10, 0}, {2, 1'031}}));
    EXPECT_TRUE(early[3].cues.empty());
}

TEST(RecordedSequence, BadLinesAreNamed) {
    const std::pair<std::string, std::string> cases[] = {
        {"# only a comment\n\n", ""},
        {"{\"at_ms\":1}\n", "line 1: a step needs exactly one of reliable, update, control_sent, frame"},
        {"\n{\"at_ms\":1,\"frame\":{},\"update\":{\"type\":\"movement\",\"payload\":{\"s\":\"s\",\"t\":1,\"a\":[]}}}",
         "line 2: a step needs exactly one of reliable, update, control_sent, frame"},
        {"{\"at_ms\":\"x\",\"frame\":{}}", "line 1: "},
    };
    for (const auto& [text, error] : cases) {
        const auto steps = sequence::parse_sequence(text);
        if (error.empty()) {
            EXPECT_TRUE(steps && steps->empty());
        } else {
            ASSERT_FALSE(steps) << text;
            // Only the start is compared, so the row with a wrongly typed at_ms can pin the line
            // number without fixing the wording that follows it.
            EXPECT_TRUE(steps.error().starts_with(error)) << steps.error();
        }
    }
}

// The player prints one JSON line per frame on standard output; the state's
// own lines reach standard error as in a run.
TEST(RecordedSequenceProcess, ChatLogAndAttributionTrace) {
    // The log gives the size of the text, 2 bytes for "hi", and not the text itself.
    const std::string chat_line = "client_chat_event phase=broadcast message_id=m1 channel=team text_bytes=2\n";
    // The trace writes the callsign " A B " as A_B and a blank one as none, which keeps every
    // value free of spaces. The feed in the output below shows the callsigns with their spaces.
    const std::string traced =
        "client_attribution_trace phase=member_joined tick=7 player_id=p2 account_id=none callsign=A_B "
        "aircraft_id=none side_id=none spawn_field_id=none\n"
        "client_attribution_trace phase=member_joined tick=7 player_id=p3 account_id=none callsign=none "
        "aircraft_id=none side_id=side_b spawn_field_id=none\n";
    // Only the exact value "1" turns the trace on; "True" and a "1" with a leading space leave it
    // off, as does leaving the variable out.
    struct Case {
        std::optional<std::string> trace;
        std::string err;
    };
    const Case cases[] = {
        {"1", traced + chat_line},
        {"True", chat_line},
        {" 1", chat_line},
        {std::nullopt, chat_line},
    };
    for (const Case& c : cases) {
        zorv_client::testing::ProcessOptions options;
        options.args = {fixture_path("chat_and_trace.jsonl")};
        if (c.trace) options.env["ZORV_ATTRIBUTION_TRACE"] = *c.trace;
        const auto result = zorv_client::testing::run_process(ZORV_STATE_SEQUENCE_PLAYER, options);
        EXPECT_EQ(result.status, 0);
        // Standard error is compared in full, so one extra line fails the test. The expected
        // standard output is the same for every row, so tracing must not alter it.
        EXPECT_EQ(result.err, c.err) << (c.trace ? *c.trace : "unset");
        EXPECT_EQ(result.out,
                  R"({"frame":0,"at_ms":16,"tick":7,"session":"s1","player":"p1","state":"ready","notice":"Zed: hi",)"
                  R"("notice_tick":7,"resets":0,"members":["p2","p3"],"aircraft":[],"present":false,"feed_size":3,)"
                  R"("feed":[{"key":"member-joined:7:p2","kind":4,"channel":2,"text":" A B  joined"},)"
                  R"({"key":"member-joined:7:p3","kind":4,"channel":2,"text":"   joined the Central team"},)"
                  R"({"key":"m1","kind":1,"channel":1,"text":"Zed: hi"}],"cues":[],)"
                  R"("reports":[{"server_tick":7,"full":false,"in_frame":0,"aircraft":0,"dropped_stale":0,"expired":0}],)"
                  R"("flash":0,"respawn_prompt":false})"
                  "\n");
    }
}

// An unreadable file and a missing argument both end with status 2, apart from the 0 of a
// completed run. With an unreadable file nothing may reach standard output, so a reader of the
// JSON lines never gets a partial result.
TEST(RecordedSequenceProcess, MissingOrMalformedSequence) {
    zorv_client::testing::ProcessOptions options;
    options.args = {fixture_path("no_such_file.jsonl")};
    auto result = zorv_client::testing::run_process(ZORV_STATE_SEQUENCE_PLAYER, options);
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.out.empty());
    EXPECT_NE(result.err.find("cannot read"), std::string::npos);

    options.args = {};
    result = zorv_client::testing::run_process(ZORV_STATE_SEQUENCE_PLAYER, options);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "usage: state_sequence_player <sequence.jsonl>\n");
}

}  // namespace
}  // namespace zorv_client::state
