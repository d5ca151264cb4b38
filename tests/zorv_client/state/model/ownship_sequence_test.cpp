// The drawn ownship over recorded sequences: the server's next record
// agrees with the prediction or is off by an injected error, and the
// correction smoothing blends, snaps or does nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "sequence_player.hpp"
#include "tests/zorv_client/state/state_fixtures.hpp"

namespace zorv_client::state {
namespace {

using sequence::FrameLine;

std::string read_fixture(std::string_view name) {
    std::ifstream in(std::string(ZORV_STATE_FIXTURES) + "/" + std::string(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<FrameLine> play(const std::string& text) {
    auto steps = sequence::parse_sequence(text);
    EXPECT_TRUE(steps) << (steps ? "" : steps.error());
    if (!steps) return {};
    sequence::SequencePlayer player(testing::make_state());
    return player.play(std::move(*steps));
}

// The server's movement record of a1 at tick 101 (one tick on: x 1,000 mm)
// with `dx` added and the status byte `status`, acknowledging input 1.
std::string movement_line(std::int32_t dx, int status) {
    return R"({"at_ms":18,"update":{"type":"movement","payload":{"s":"s1","t":101,"a":[{"id":"a1","p":[)" +
           std::to_string(1'000 + dx) +
           R"(,0,300000],"at":[0,0,0],"lv":[60000,0,0],"av":[0,0,0],"c":[0,0,0,200],"h":300000,"g":0,"st":)" +
           std::to_string(status) + R"(,"pf":0,"pa":0,"sr":0,"fu":800000,"bo":0,"ig":true,"ep":700,"iq":1}]}}})" + "\n";
}

// The same as a full tick update whose record is no longer spawned.
std::string despawned_tick(std::int32_t dx) {
    return R"({"at_ms":18,"update":{"type":"tick","payload":{"session_id":"s1","tick":101,"aircraft":[{"aircraft_id":"a1","pilot_id":"p1","aircraft_type":"launch","is_spawned":false,"position":[)" +
           std::to_string(1'000 + dx) +
           R"(,0,300000],"attitude":[0,0,0],"linear_velocity":[60000,0,0],"angular_velocity":[0,0,0],"controls":[0,0,0,200],"height_above_ground_mm":300000,"status":[false,false,false,false],"primary_fire_count":0,"secondary_release_count":0,"fuel_remaining_milli":800000,"ignition_on":true,"engine_spool_power_milli":700,"applied_input_seq":1}],"events":[],"signaling":{"identity":[],"lifecycle":[],"combat":[]}}}})" +
           "\n";
}

TEST(OwnshipSequence, CorrectionsOfTheNextServerRecord) {
    struct Case {
        const char* name;
        std::string update;
        std::uint32_t started;
        std::uint32_t snapped;
        std::uint32_t blend_ms;
        std::string source;
    };
    const Case cases[] = {
        {"echo", movement_line(0, 0), 0, 0, 0, "predicted_sent_inputs"},
        {"2 m off", movement_line(2'000, 0), 1, 0, 100, "correction_smoothing"},
        {"3 m off", movement_line(3'000, 0), 1, 0, 150, "correction_smoothing"},
        {"60 m off", movement_line(60'000, 0), 0, 1, 0, "predicted_sent_inputs"},
        {"despawned", despawned_tick(2'000), 0, 1, 0, "predicted_sent_inputs"},
        {"fatal", movement_line(2'000, 1), 0, 0, 0, "fallback_authoritative"},
        {"crashed", movement_line(2'000, 2), 0, 0, 0, "fallback_authoritative"},
    };
    const std::string base = read_fixture("ownship_base.jsonl");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = play(base + c.update + R"({"at_ms":32,"frame":{}})" + "\n");
        ASSERT_EQ(lines.size(), 2u);
        ASSERT_TRUE(lines[0].ownship);
        EXPECT_EQ(lines[0].ownship->source, "predicted_sent_inputs");
        EXPECT_EQ(lines[0].ownship->pending, 3u);
        ASSERT_TRUE(lines[0].ownship->pos);
        const auto& own = *lines[1].ownship;
        EXPECT_EQ(own.started, c.started);
        EXPECT_EQ(own.snapped, c.snapped);
        EXPECT_EQ(own.blend_ms, c.blend_ms);
        EXPECT_EQ(own.source, c.source);
        if (c.started == 1) {
            // The frame a blend starts the ownship is drawn where it was
            // dead-reckoned to, well short of the corrected record.
            EXPECT_LT(own.pos->x - lines[0].ownship->pos->x, 1'500);
        }
    }
}

TEST(OwnshipSequence, TheErrorIsMeasuredAgainstTheDeadReckonedLastTarget) {
    const std::string base = read_fixture("ownship_base.jsonl");
    const auto echo = play(base + movement_line(0, 0) + R"({"at_ms":32,"frame":{}})" + "\n");
    ASSERT_EQ(echo.size(), 2u);
    EXPECT_LT(echo[1].ownship->error_mm, 100u);
    const auto off = play(base + movement_line(2'000, 0) + R"({"at_ms":32,"frame":{}})" + "\n");
    EXPECT_NEAR(static_cast<double>(off[1].ownship->error_mm), 2'040.0, 60.0);
}

TEST(OwnshipSequence, ABlendFadesOutOverItsLength) {
    const std::string base = read_fixture("ownship_base.jsonl");
    std::string text = base + movement_line(3'000, 0) + R"({"at_ms":32,"frame":{}})" + "\n";
    // Frames go on without new acknowledgements: the blend runs out 150 ms
    // after it started and is dropped.
    for (int at = 48; at <= 192; at += 16) text += R"({"at_ms":)" + std::to_string(at) + R"(,"frame":{}})" + "\n";
    const auto lines = play(text);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[1].ownship->blend_ms, 150u);
    EXPECT_EQ(lines[10].ownship->source, "correction_smoothing");  // 144 ms in
    EXPECT_EQ(lines[11].ownship->source, "predicted_sent_inputs");  // 160 ms in
    EXPECT_EQ(lines[11].ownship->blend_ms, 0u);
    EXPECT_EQ(lines[11].ownship->started, 1u);
}

}  // namespace
}  // namespace zorv_client::state
