// Engine sounds: the own-engine tracker through live and replay frames, the
// loop's level, and the slots of the nearest remote engines.
#include <gtest/gtest.h>

#include "tests/zorv_client/audio/cue_fixtures.hpp"
#include "zorv_client/audio/engine_audio.hpp"
#include "zorv_client/audio/sound_cues.hpp"

namespace {

using namespace zorv_client::audio;
using zorv_client::audio_test::Plane;
using zorv_client::audio_test::RecordingSink;
using Kind = EngineAction::Kind;

// Checks engine sound from aircraft state to the commands sent. The level tests turn throttle,
// spool, distance and velocity into gain and rate. The tracker tests feed a sequence of frames to
// one tracker, so each expected list depends on the frames before it. The slot tests do the same
// for remote aircraft, whose loops keep a slot between calls. Two tests go through SoundCues and
// compare the text of the commands that reach a RecordingSink.
struct Level {
    std::uint16_t throttle;
    std::int32_t spool;
    float gain, rate;
};

TEST(OwnEngineLevel, FollowsThrottleAndSpool) {
    // The rows fit one mix, 0.3 * throttle / 255 + 0.7 * spool / 100000, which moves gain from
    // 0.42 to 0.70 and rate from 0.72 to 2.0. Throttle 255 with no spool gives 0.42 + 0.28 * 0.3 =
    // 0.504. Out-of-range input is clamped: 300 and 250000 match full power, and -4000 matches 0.
    const Level cases[] = {
        {0, 0, 0.42f, 0.72f},         {255, 100000, 0.70f, 2.0f}, {300, 250000, 0.70f, 2.0f},
        {0, -4000, 0.42f, 0.72f},     {255, 0, 0.504f, 1.104f},  {0, 50000, 0.518f, 1.168f},
    };
    for (const auto& c : cases) {
        Plane p{.throttle = c.throttle};
        p.spool = c.spool;
        const EngineLevel level = own_engine_level(p.record());
        EXPECT_NEAR(level.gain, c.gain, 1e-6f) << c.throttle << " " << c.spool;
        EXPECT_NEAR(level.rate, c.rate, 1e-6f) << c.throttle << " " << c.spool;
    }
}

// One step for the tracker. An empty plane reaches it as a null record, and expected lists the
// actions in the order they must come.
struct Frame {
    const char* what;
    std::optional<Plane> plane;
    bool replay;
    std::vector<Kind> expected;
};

std::vector<Kind> kinds(const EngineActions& actions) {
    std::vector<Kind> out;
    for (const auto& a : actions) out.push_back(a.kind);
    return out;
}

void play(const std::vector<Frame>& frames) {
    EngineAudioTracker tracker;
    for (const auto& f : frames) {
        // The snapshot stays in a local so that the pointer passed on the next line is valid for
        // the whole call.
        auto record = f.plane ? std::optional(f.plane->record()) : std::nullopt;
        EXPECT_EQ(kinds(tracker.sync_with_mode(record ? &*record : nullptr, f.replay)), f.expected) << f.what;
    }
}

Plane plane(std::string id, bool ignition, std::int32_t spool) {
    Plane p;
    p.id = std::move(id);
    p.ignition = ignition;
    p.spool = spool;
    return p;
}

// With the ignition off the loop lives on while the spool is at least 2000, so 2000 still updates
// and 1999 stops. A crash stops it at once, even with the ignition on and a spool of 100000.
TEST(EngineTracker, LiveEngineStartsRunsDownAndStops) {
    Plane crashed = plane("a", true, 100000);
    crashed.crashed = true;
    play({
        {"nothing yet", std::nullopt, false, {}},
        {"spawned, ignition off", plane("a", false, 0), false, {}},
        {"ignition on", plane("a", true, 0), false, {Kind::StartFollowthrough, Kind::StartLoop, Kind::Update}},
        {"running", plane("a", true, 60000), false, {Kind::Update}},
        {"ignition off at full spool", plane("a", false, 100000), false, {Kind::Update}},
        {"spinning down", plane("a", false, 2000), false, {Kind::Update}},
        {"below running", plane("a", false, 1999), false, {Kind::Stop}},
        {"stopped", plane("a", false, 0), false, {}},
        {"ignition on again", plane("a", true, 0), false, {Kind::StartFollowthrough, Kind::StartLoop, Kind::Update}},
        {"crashed", crashed, false, {Kind::Stop}},
        {"still crashed", crashed, false, {}},
        {"respawned with the engine on", plane("a", true, 0), false,
         {Kind::StartFollowthrough, Kind::StartLoop, Kind::Update}},
    });
}

// A spool of 50000 would keep a playing loop alive, but it does not start one here: the loop
// begins only when the ignition comes on.
TEST(EngineTracker, LivePlayMeetsARunningEngineSilentlyUntilItsIgnition) {
    play({
        {"first seen running, ignition off", plane("a", false, 50000), false, {}},
        {"still off", plane("a", false, 50000), false, {}},
        {"ignition on", plane("a", true, 50000), false, {Kind::StartFollowthrough, Kind::StartLoop, Kind::Update}},
    });
}

// Moving to another running aircraft gives Stop before StartLoop, so the old loop ends first, and
// no start sound is due because the engine was already on. When the ignition returns at a spool of
// 80000 the loop is still playing, so only the start sound is added.
TEST(EngineTracker, ReplayFocusChangesSwapTheLoopWithoutAStartSound) {
    Plane gone = plane("b", true, 80000);
    gone.spawned = false;
    play({
        {"focus on a running engine", plane("a", true, 80000), true, {Kind::StartLoop, Kind::Update}},
        {"following it", plane("a", true, 80000), true, {Kind::Update}},
        {"focus moves on", plane("b", true, 80000), true, {Kind::Stop, Kind::StartLoop, Kind::Update}},
        {"its ignition goes off", plane("b", false, 80000), true, {Kind::Update}},
        {"and on again", plane("b", true, 80000), true, {Kind::StartFollowthrough, Kind::Update}},
        {"despawned", gone, true, {Kind::Stop}},
        {"no focus", std::nullopt, true, {}},
    });
}

TEST(EngineTracker, ActionsBecomeOwnEngineCommands) {
    RecordingSink sink;
    SoundCues cues({"audio/impact_variant_a"});
    Plane p = plane("me", false, 0);
    auto off = p.record();
    cues.sync_local_engine(&off, sink);
    EXPECT_TRUE(sink.take().empty());
    p.ignition = true;
    p.throttle = 255;
    p.spool = 100000;
    auto on = p.record();
    cues.sync_local_engine(&on, sink);
    // The loop starts at the idle gain 0.42, with 0.3 s of delay and 0.3 s of fade-in to leave
    // room for the start sound. The full-power level of 0.70 and 2.0 follows as channel targets in
    // the same call. The long decimals are float values in text, such as 0.45f.
    EXPECT_EQ(sink.take(), (std::vector<std::string>{"PlayOneShot(audio/engine_start_followthrough,0.449999988)",
                                                     "StartLoop(audio/engine_loop_primary,0.419999987,0.300000012,"
                                                     "0.300000012,OwnEngine)",
                                                     "SetChannelTargets(0.699999988,2,OwnEngine)"}));
    cues.sync_local_engine(&on, sink);
    EXPECT_EQ(sink.take(), (std::vector<std::string>{"SetChannelTargets(0.699999988,2,OwnEngine)"}));
    // A null record ends the loop with a 2 s fade instead of a cut, and the tracker forgets the
    // aircraft.
    cues.sync_local_engine(nullptr, sink);
    EXPECT_EQ(sink.take(), (std::vector<std::string>{"FadeOutChannel(2,OwnEngine)"}));
    EXPECT_FALSE(cues.engine_tracker().tracked_aircraft().has_value());
}

// ---------------------------------------------------------------- remote

TEST(RemoteEngines, DistanceIsRoundedAndCapped) {
    using V = zorv_protocol::FixedVec3;
    // Lengths round to the nearest millimetre: 1.41 becomes 1 and 1.73 becomes 2. The span from
    // INT32_MIN to INT32_MAX is 4294967295, too wide for 32-bit signed subtraction, and the
    // three-axis diagonal is longer still, so it is capped at that value.
    EXPECT_EQ(distance_mm(V{3, 4, 0}, V{0, 0, 0}), 5u);
    EXPECT_EQ(distance_mm(V{1, 1, 0}, V{0, 0, 0}), 1u);
    EXPECT_EQ(distance_mm(V{1, 1, 1}, V{0, 0, 0}), 2u);
    EXPECT_EQ(distance_mm(V{-100, 0, 0}, V{100, 0, 0}), 200u);
    EXPECT_EQ(distance_mm(V{INT32_MIN, 0, 0}, V{INT32_MAX, 0, 0}), 4294967295u);
    EXPECT_EQ(distance_mm(V{INT32_MIN, INT32_MIN, INT32_MIN}, V{INT32_MAX, INT32_MAX, INT32_MAX}), 4294967295u);
}

// With a listener at the origin, x is the distance in millimetres.
Plane remote(std::string id, std::int32_t x, bool ignition = true) {
    Plane p;
    p.id = std::move(id);
    p.ignition = ignition;
    p.position = {x, 0, 0};
    return p;
}

// A loop already sounding is kept out to 210 m, while a new one is refused at 190 m. The gap stops
// an aircraft near the edge from switching its loop on and off.
TEST(RemoteEngines, CandidatesNeedARunningFlyingEngineInRange) {
    const auto listener = Plane{}.record();
    struct Case {
        const char* what;
        Plane plane;
        bool sounding;
        bool heard;
    };
    Plane spooling = remote("x", 1000, false);
    spooling.spool = 2000;
    Plane idle = remote("x", 1000, false);
    idle.spool = 1999;
    Plane fatal = remote("x", 1000);
    fatal.fatal = true;
    Plane hidden = remote("x", 1000);
    hidden.spawned = false;
    const Case cases[] = {
        {"ignition on", remote("x", 1000), false, true},
        {"spooling without ignition", spooling, false, true},
        {"idle", idle, false, false},
        {"fatal", fatal, false, false},
        {"not spawned", hidden, false, false},
        {"new at 180 m", remote("x", 180000), false, true},
        {"new at 190 m", remote("x", 190000), false, false},
        {"sounding at 190 m", remote("x", 190000), true, true},
        {"sounding at 210 m", remote("x", 210000), true, true},
        {"sounding past 210 m", remote("x", 210001), true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(remote_engine_candidate(listener, c.plane.record(), c.sounding).has_value(), c.heard) << c.what;
}

TEST(RemoteEngines, LevelFallsWithDistanceAndPitchFollowsClosingSpeed) {
    const auto listener = Plane{}.record();
    Plane full = remote("x", 20000);
    full.throttle = 255;
    full.spool = 100000;
    auto loud = remote_engine_candidate(listener, full.record(), false);
    ASSERT_TRUE(loud.has_value());
    // Full power at 20 m has no distance loss: (0.115 + 0.045) * 1.3 = 0.208.
    EXPECT_NEAR(loud->gain, 0.208f, 1e-6f);
    EXPECT_EQ(loud->rate, 1.08f);

    Plane idle = remote("x", 120000);
    idle.throttle = 255;  // x = 0.3
    auto far = remote_engine_candidate(listener, idle.record(), false);
    ASSERT_TRUE(far.has_value());
    EXPECT_EQ(far->distance_mm, 120000u);
    // Throttle alone makes the mix 0.3, and at 120 m the distance factor is 0.25, so the gain is
    // about 0.0258.
    EXPECT_NEAR(far->gain, (0.115f * 0.3f + 0.045f) * 0.25f * 1.3f, 1e-6f);
    EXPECT_NEAR(far->rate, 0.702f, 1e-6f);

    idle.velocity = {-80000, 0, 0};  // coming straight at the listener
    // Closing at 80000 adds 0.08 to the rate, and leaving at 40000 takes off 0.04, which gives
    // 0.782 and 0.662 around 0.702.
    EXPECT_NEAR(remote_engine_candidate(listener, idle.record(), false)->rate, 0.782f, 1e-6f);
    idle.velocity = {40000, 0, 0};  // going away at half that
    EXPECT_NEAR(remote_engine_candidate(listener, idle.record(), false)->rate, 0.662f, 1e-6f);
    idle.velocity = {0, 0, 0};
    idle.position = {0, 0, 0};  // on top of the listener: no direction
    // Dividing by a distance of zero would give NaN, which fails this comparison.
    EXPECT_NEAR(remote_engine_candidate(listener, idle.record(), false)->rate, 0.702f, 1e-6f);
}

std::vector<zorv_protocol::AircraftSnapshot> records(const std::vector<Plane>& planes) {
    std::vector<zorv_protocol::AircraftSnapshot> out;
    for (const auto& p : planes) out.push_back(p.record());
    return out;
}

// The records as the client state hands them over: a list of pointers.
std::vector<const zorv_protocol::AircraftSnapshot*> pointers(const std::vector<zorv_protocol::AircraftSnapshot>& records) {
    std::vector<const zorv_protocol::AircraftSnapshot*> out;
    for (const auto& r : records) out.push_back(&r);
    return out;
}

std::vector<std::string> slot_words(const std::vector<RemoteEngineAction>& actions) {
    std::vector<std::string> out;
    for (const auto& a : actions) {
        const char* word = a.kind == RemoteEngineAction::Kind::Start ? "start" : a.kind == RemoteEngineAction::Kind::Stop ? "stop" : "update";
        out.push_back(std::string(word) + std::to_string(a.slot));
    }
    return out;
}

TEST(RemoteEngines, TheFiveNearestHoldSlotsUntilTheyLeave) {
    const auto listener = Plane{}.record();
    RemoteEngineSlots slots;
    // Six in range; "e" and "d" tie at 40 m and the smaller id wins. A
    // hidden aircraft and an empty entry are skipped.
    auto six = records({remote("f", 60000), remote("e", 40000), remote("a", 10000), remote("d", 40000),
                        remote("b", 20000), remote("c", 30000)});
    six.push_back(remote("g", 5000).record());
    six.back().is_spawned = false;
    // Taken once the vector has its last element, since growing it could move the records. The
    // position changes below reach sync() through these same pointers.
    auto list = pointers(six);
    list.push_back(nullptr);
    // By distance the order is a, b, c, d, e, so they get slots 0 to 4, and f at 60 m is left
    // without one.
    EXPECT_EQ(slot_words(slots.sync(&listener, list)),
              (std::vector<std::string>{"start0", "update0", "start1", "update1", "start2", "update2", "start3",
                                        "update3", "start4", "update4"}));
    EXPECT_EQ(slots.slots().at("d"), 3);
    EXPECT_EQ(slots.slots().at("e"), 4);
    EXPECT_FALSE(slots.slots().contains("f"));

    // "b" drops out of range; "f" takes the freed slot after the others' updates.
    six[4].position.x = 250000;
    // Slots are not renumbered: the remaining four keep theirs, and the stop for slot 1 comes
    // before its new start so the two loops never share a channel.
    EXPECT_EQ(slot_words(slots.sync(&listener, list)),
              (std::vector<std::string>{"stop1", "update0", "update2", "update3", "update4", "start1", "update1"}));
    EXPECT_EQ(slots.slots().at("f"), 1);

    // One sounding at 190 m keeps its slot; it goes at 211 m.
    six[0].position.x = 190000;
    // Five updates and nothing else: 190 m would be too far for a new loop, but f already holds
    // slot 1.
    EXPECT_EQ(slots.sync(&listener, list).size(), 5u);
    six[0].position.x = 211000;
    EXPECT_EQ(slot_words(slots.sync(&listener, list)).front(), "stop1");

    EXPECT_EQ(slot_words(slots.sync(nullptr, list)), (std::vector<std::string>{"stop0", "stop2", "stop3", "stop4"}))
        << "without a listener every loop stops, in aircraft id order";
    EXPECT_TRUE(slots.slots().empty());
}

TEST(RemoteEngines, ActionsBecomeSlotCommands) {
    RecordingSink sink;
    SoundCues cues({"audio/impact_variant_a"});
    const auto listener = Plane{}.record();
    auto one_record = records({remote("r", 10000)});
    auto one = pointers(one_record);
    cues.sync_remote_engines(&listener, one, sink);
    auto sent = sink.take();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0].starts_with("StartLoop(audio/engine_loop_primary,")) << sent[0];
    // A remote loop starts with no delay and a 0.22 s fade-in, and no start sound goes with it.
    EXPECT_TRUE(sent[0].ends_with(",0,0.219999999,RemoteEngine#0)")) << sent[0];
    EXPECT_TRUE(sent[1].starts_with("SetChannelTargets(")) << sent[1];
    cues.sync_remote_engines(nullptr, one, sink);
    EXPECT_EQ(sink.take(), (std::vector<std::string>{"FadeOutChannel(0.349999994,RemoteEngine#0)"}));
}

}  // namespace
