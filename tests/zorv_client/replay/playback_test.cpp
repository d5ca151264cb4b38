#include "zorv_client/replay/playback.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "hostile_sizes.hpp"
#include "replay_fixture.hpp"
#include "support/temp_dir.hpp"

namespace zorv_client::replay {
namespace {

using namespace testing;
using zorv_client::testing::TempDir;
using Weapon = proto::CombatWeaponKind;
using namespace std::chrono_literals;

// One sixtieth of a second, to the nearest nanosecond.
constexpr Duration kFrame{16'666'667};

ClientState fresh_state() { return ClientState("Wren", "test", "/nonexistent"); }

LoadedReplayBundle load_fixture(const ReplayFixture& fixture) {
    TempDir dir;
    auto loaded = LoadedReplayBundle::load(fixture.write(dir.path()), content_bundle());
    EXPECT_TRUE(loaded) << loaded.error().message();
    return std::move(*loaded);
}

// The passes of the players are bounded by their weight alone, unless a
// test gives a clock.
struct Player {
    explicit Player(const ReplayFixture& fixture = ReplayFixture::standard(), bool paused = false)
        : playback(load_fixture(fixture), paused, kMaxReplayPassWork, standing_clock) {}
    // Playing, each call bounded to `max_pass_work` and timed by `clock`.
    Player(LoadedReplayBundle bundle, std::size_t max_pass_work, PassClock clock = standing_clock)
        : playback(std::move(bundle), false, max_pass_work, std::move(clock)) {}
    ReplayPlayback playback;
    ClientState state = fresh_state();
    assets::ClientRenderAssets terrain;

    ReplayAdvance advance(Duration elapsed) { return playback.advance_for_frame(elapsed, state, terrain); }
};

TEST(ReplayPlaybackStart, InitialStateAndActivation) {
    Player p;
    EXPECT_EQ(p.playback.current_tick(), 100u);
    EXPECT_EQ(p.playback.cursor(), 0u);
    EXPECT_EQ(p.playback.speed_label(), "1x");
    EXPECT_EQ(p.playback.focus_aircraft_id(), "a2");
    EXPECT_TRUE(p.playback.playing());

    const auto reports = p.playback.activate(p.state);
    EXPECT_EQ(reports.size(), 1u);  // the keyframe of the start tick
    EXPECT_EQ(p.playback.cursor(), 1u);
    EXPECT_EQ(p.state.notice, "replay loaded Dusk patrol tick 100 focus a2");
    EXPECT_EQ(p.state.replay_focus_aircraft_id, "a2");
    EXPECT_TRUE(p.playback.playing());
}

TEST(ReplayPlaybackStart, CaptureIdStandsInForTheLabelAndNoFocusIsNone) {
    auto fixture = ReplayFixture::standard();
    fixture.manifest.label.reset();
    fixture.manifest.participants.clear();
    fixture.chunks.pop_back();
    fixture.manifest.keyframes.pop_back();
    fixture.chunks[0].document = chunk_document(0, {keyframe(100, {}), events(101, {})});
    Player p(fixture);
    p.playback.activate(p.state);
    EXPECT_EQ(p.state.notice, "replay loaded cap1 tick 100 focus none");
    EXPECT_EQ(p.state.replay_focus_aircraft_id, std::nullopt);
    EXPECT_EQ(p.playback.overlay().focus, std::nullopt);
}

TEST(ReplayPlaybackStart, StartPausedWhenTheVariableIsPresentEvenEmpty) {
    struct Case {
        std::map<std::string, std::string, std::less<>> env;
        bool playing;
    };
    const Case cases[] = {{{}, true}, {{{"ZORV_REPLAY_START_PAUSED", ""}}, false},
                          {{{"ZORV_REPLAY_START_PAUSED", "0"}}, false}};
    for (const auto& c : cases) {
        TempDir dir;
        auto playback = ReplayPlayback::load(ReplayFixture::standard().write(dir.path()), content_bundle(),
                                             Environment::from_map(c.env));
        ASSERT_TRUE(playback) << playback.error().message();
        EXPECT_EQ(playback->playing(), c.playing);
        auto state = fresh_state();
        playback->activate(state);
        EXPECT_EQ(playback->playing(), c.playing) << "activation keeps it";
    }
}

TEST(ReplayPlaybackStart, LoadErrorsComeThrough) {
    TempDir dir;
    auto playback = ReplayPlayback::load(dir / "none.json", content_bundle(), Environment::from_map({}));
    ASSERT_FALSE(playback);
    EXPECT_EQ(playback.error().kind(), ReplayLoadError::Kind::ManifestRead);
}

TEST(ReplayPlaybackAdvance, AppliesEarnedFramesAndCollectsFiredWeapons) {
    Player p;
    p.playback.activate(p.state);
    const auto advance = p.advance(3 * kFrame);
    EXPECT_EQ(p.playback.current_tick(), 103u);
    // Deltas 101 to 103 and the events frame of 102.
    EXPECT_EQ(advance.reports.size(), 4u);
    EXPECT_EQ(advance.fired_weapons, (std::vector<Weapon>{Weapon::primary, Weapon::secondary, Weapon::primary}));
    EXPECT_EQ(p.playback.cursor(), 5u);
    EXPECT_TRUE(p.playback.playing());
    EXPECT_EQ(p.advance(0ns).reports.size(), 0u);
}

TEST(ReplayPlaybackAdvance, QuarterSpeedAppliesOneTickEveryFourthFrame) {
    Player p;
    p.playback.activate(p.state);
    p.playback.change_speed(-1);
    p.playback.change_speed(-1);
    ASSERT_EQ(p.playback.speed_label(), "0.25x");
    std::vector<std::uint32_t> ticks;
    for (int frame = 0; frame < 8; ++frame) {
        p.advance(kFrame);
        ticks.push_back(p.playback.current_tick());
    }
    EXPECT_EQ(ticks, (std::vector<std::uint32_t>{100, 100, 100, 101, 101, 101, 101, 102}));
}

TEST(ReplayPlaybackAdvance, ZeroTickRatePlaysOneTickPerSecond) {
    auto fixture = ReplayFixture::standard();
    fixture.manifest.tick_rate_hz = 0;
    Player p(fixture);
    p.playback.activate(p.state);
    EXPECT_EQ(p.playback.tick_rate(), 1u);
    p.advance(500ms);
    EXPECT_EQ(p.playback.current_tick(), 100u);
    EXPECT_DOUBLE_EQ(p.playback.tick_accumulator(), 0.5);
    p.advance(500ms);
    EXPECT_EQ(p.playback.current_tick(), 101u);
    EXPECT_EQ(p.playback.overlay().speed_label, "1x");
}

TEST(ReplayPlaybackAdvance, StopsAtTheEndAndPlayCannotPassIt) {
    Player p;
    p.playback.activate(p.state);
    const auto advance = p.advance(10s);
    EXPECT_EQ(p.playback.current_tick(), 108u);
    EXPECT_EQ(advance.reports.size(), 10u);
    EXPECT_EQ(p.playback.cursor(), 11u);
    EXPECT_FALSE(p.playback.playing());

    p.playback.play();
    EXPECT_TRUE(p.playback.playing());
    EXPECT_TRUE(p.advance(kFrame).reports.empty());
    EXPECT_FALSE(p.playback.playing());

    EXPECT_EQ(p.playback.restart(p.state).size(), 1u);
    EXPECT_TRUE(p.playback.playing());
    EXPECT_EQ(p.playback.current_tick(), 100u);
    p.advance(kFrame);
    EXPECT_EQ(p.playback.current_tick(), 101u);
}

TEST(ReplayPlaybackAdvance, ManifestEndTickBelowTheLastFrameBoundsPlayAndSeek) {
    auto fixture = ReplayFixture::standard();
    fixture.manifest.end_tick = 104;
    Player p(fixture);
    p.playback.activate(p.state);
    const auto advance = p.advance(10s);
    EXPECT_EQ(p.playback.current_tick(), 104u);
    EXPECT_EQ(advance.reports.size(), 5u);  // never the frames of 105 and later
    EXPECT_EQ(p.playback.cursor(), 6u);
    EXPECT_FALSE(p.playback.playing());

    EXPECT_EQ(p.playback.step_ticks(3, p.state).size(), 6u);
    EXPECT_EQ(p.playback.current_tick(), 104u);
    EXPECT_EQ(p.playback.overlay().end_tick, 104u);
}

TEST(ReplayPlaybackSeek, StepsAndScrubsPauseAndStayInRange) {
    struct Case {
        const char* name;
        std::int32_t amount;
        bool scrub;
        std::uint32_t tick;
        std::size_t reports;  // applied from the nearest earlier keyframe
        std::size_t cursor;
    };
    const Case cases[] = {
        {"back_at_start", -1, false, 100, 1, 1},
        {"forward", 3, false, 103, 5, 5},
        {"tie_tick", 2, false, 102, 4, 4},
        {"second_keyframe", 7, false, 107, 4, 10},
        {"past_end", 50, false, 108, 5, 11},
        {"lowest", std::numeric_limits<std::int32_t>::min(), false, 100, 1, 1},
        {"scrub_forward", 1, true, 108, 5, 11},
        {"scrub_back", -1, true, 100, 1, 1},
        {"scrub_highest", std::numeric_limits<std::int32_t>::max(), true, 108, 5, 11},
    };
    for (const auto& c : cases) {
        Player p;
        p.playback.activate(p.state);
        p.advance(kFrame / 2);
        const auto reports = c.scrub ? p.playback.scrub_seconds(c.amount, p.state)
                                     : p.playback.step_ticks(c.amount, p.state);
        EXPECT_EQ(p.playback.current_tick(), c.tick) << c.name;
        EXPECT_EQ(reports.size(), c.reports) << c.name;
        EXPECT_EQ(p.playback.cursor(), c.cursor) << c.name;
        EXPECT_FALSE(p.playback.playing()) << c.name;
        EXPECT_EQ(p.playback.tick_accumulator(), 0.0) << c.name;
    }
}

// Where the frames leave the client state: the fixture puts every aircraft
// at x = the frame's tick, and the delta of tick 102 carries a feed line,
// a spawn and a shot.
std::int32_t x_of(const ClientState& state, const char* id) {
    const auto it = state.aircraft.find(id);
    return it == state.aircraft.end() ? -1 : it->second.position.x;
}

bool feed_holds(const ClientState& state, std::string_view key) { return state.feed.holds_key(key); }

TEST(ReplayPlaybackSeek, RebuildsTheStateQuietlyFromTheEarlierKeyframe) {
    Player seeking;
    seeking.playback.activate(seeking.state);
    seeking.playback.step_ticks(7, seeking.state);  // 107: from the keyframe of 105
    EXPECT_EQ(seeking.state.tick, 107u);
    EXPECT_EQ(x_of(seeking.state, "a1"), 107);
    EXPECT_EQ(x_of(seeking.state, "a3"), 107);

    seeking.playback.step_ticks(-4, seeking.state);  // 103: from the keyframe of 100
    EXPECT_EQ(seeking.state.tick, 103u);
    EXPECT_EQ(x_of(seeking.state, "a1"), 103);
    EXPECT_FALSE(feed_holds(seeking.state, "f102"));
    EXPECT_TRUE(seeking.state.combat_feedback_cues.empty());
    EXPECT_TRUE(seeking.state.local_projectiles.empty());

    // Playing over the same ticks applies them in full.
    Player playing;
    playing.playback.activate(playing.state);
    const auto advance = playing.advance(3 * kFrame);
    EXPECT_EQ(playing.state.tick, 103u);
    EXPECT_EQ(x_of(playing.state, "a1"), 103);
    EXPECT_TRUE(feed_holds(playing.state, "f102"));
    EXPECT_EQ(advance.fired_weapons.size(), 3u);
}

// A jump back leaves the feed as it stood at the new tick: the line of tick
// 102, played before the jump, stays after a jump to 102 or later and goes
// after a jump to an earlier tick; its fade counts from the newest line kept.
TEST(ReplayPlaybackSeek, AJumpBackDropsTheFeedLinesOfLaterTicks) {
    using Jump = std::function<void(ReplayPlayback&, ClientState&)>;
    struct Case {
        const char* name;
        Jump jump;
        bool kept;
    };
    const Case cases[] = {
        {"step_back_past_the_line", [](ReplayPlayback& r, ClientState& s) { r.step_ticks(-7, s); }, false},
        {"step_back_to_the_line", [](ReplayPlayback& r, ClientState& s) { r.step_ticks(-6, s); }, true},
        {"scrub_back", [](ReplayPlayback& r, ClientState& s) { r.scrub_seconds(-1, s); }, false},
        {"restart", [](ReplayPlayback& r, ClientState& s) { r.restart(s); }, false},
    };
    for (const auto& c : cases) {
        Player p;
        p.playback.activate(p.state);
        p.advance(8 * kFrame);
        ASSERT_EQ(p.playback.current_tick(), 108u) << c.name;
        ASSERT_TRUE(feed_holds(p.state, "f102")) << c.name;
        ASSERT_EQ(p.state.feed.last_push_tick, 102u) << c.name;

        c.jump(p.playback, p.state);
        EXPECT_EQ(feed_holds(p.state, "f102"), c.kept) << c.name;
        EXPECT_EQ(p.state.feed.last_push_tick, c.kept ? 102u : 0u) << c.name;
        for (const auto& entry : p.state.feed.entries()) EXPECT_LE(entry.tick, p.playback.current_tick()) << c.name;
    }

    // Played again after a restart, the line comes back once.
    Player p;
    p.playback.activate(p.state);
    p.advance(8 * kFrame);
    p.playback.restart(p.state);
    p.advance(8 * kFrame);
    EXPECT_EQ(std::ranges::count(p.state.feed.entries(), std::string("f102"), &state::MessageFeedEntry::key), 1);
}

TEST(ReplayPlaybackSeek, ReportsCountTheAircraftAfterEachFrame) {
    Player p;
    const auto reports = p.playback.activate(p.state);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].client_aircraft_state_count, 2u);
    const auto advance = p.advance(3 * kFrame);
    ASSERT_EQ(advance.reports.size(), 4u);
    EXPECT_EQ(advance.reports[0].client_aircraft_state_count, 2u);
    EXPECT_EQ(advance.reports[1].client_aircraft_state_count, 3u);  // a3 joins at 102
}

TEST(ReplayPlaybackSeek, WithoutAnEarlierKeyframeItStartsAtTheFirstFrame) {
    auto fixture = ReplayFixture::standard();
    auto& frames = fixture.chunks[0].document.frames;
    frames.insert(frames.begin(), delta(98, {"a1"}));
    frames.insert(frames.begin() + 1, delta(99, {"a1"}));
    fixture.chunks[0].document.start_tick = 98;
    fixture.manifest.keyframes[0].frame_index = 2;
    Player p(fixture);
    EXPECT_EQ(p.playback.activate(p.state).size(), 1u);
    EXPECT_EQ(p.playback.current_tick(), 98u);
    EXPECT_EQ(p.playback.step_ticks(1, p.state).size(), 2u);
    EXPECT_EQ(p.playback.step_ticks(1, p.state).size(), 1u);  // from the keyframe of 100
}

TEST(ReplayPlaybackSeek, AManifestStartTickBeforeTheFirstFrameAppliesNothing) {
    auto fixture = ReplayFixture::standard();
    fixture.manifest.start_tick = 90;
    Player p(fixture);
    EXPECT_TRUE(p.playback.activate(p.state).empty());
    EXPECT_EQ(p.playback.current_tick(), 90u);
    EXPECT_EQ(p.playback.cursor(), 0u);
    const auto advance = p.advance(11 * kFrame);
    EXPECT_EQ(p.playback.current_tick(), 101u);
    EXPECT_EQ(advance.reports.size(), 2u);
}

// Two chunks of a keyframe and 39 deltas each (ticks 100 to 179) with a1 and
// a2 at x = tick: played through, the presentation histories keep only the
// samples of the last 32 ticks.
ReplayFixture long_recording() {
    auto fixture = ReplayFixture::standard();
    fixture.manifest.keyframes = {{100, "c0.json.gz", 0, 0}, {140, "sub/c1.json.gz", 0, 0}};
    for (std::uint32_t c = 0; c < 2; ++c) {
        const std::uint32_t first = 100 + 40 * c;
        std::vector<ReplayFrame> frames{keyframe(first, {"a1", "a2"})};
        for (std::uint32_t tick = first + 1; tick < first + 40; ++tick) frames.push_back(delta(tick, {"a1", "a2"}));
        fixture.chunks[c].document = chunk_document(c, std::move(frames));
    }
    return fixture;
}

TEST(ReplayPlaybackSeek, AfterAJumpBackTheRemoteAircraftAreDrawnFromSamplesUpToTheNewTick) {
    using Jump = std::function<void(ReplayPlayback&, ClientState&)>;
    struct Case {
        const char* name;
        Jump jump;
        std::uint32_t tick;
        std::int32_t delayed_x;  // drawn 5 ticks (83 ms) behind, never before the keyframe
    };
    const Case cases[] = {
        {"step_back", [](ReplayPlayback& r, ClientState& s) { r.step_ticks(-60, s); }, 119, 114},
        {"scrub_back", [](ReplayPlayback& r, ClientState& s) { r.scrub_seconds(-1, s); }, 119, 114},
        {"back_to_a_keyframe", [](ReplayPlayback& r, ClientState& s) { r.step_ticks(-39, s); }, 140, 140},
        {"restart", [](ReplayPlayback& r, ClientState& s) { r.restart(s); }, 100, 100},
    };
    const state::RemoteAircraftPresentationConfig smoothed;
    state::RemoteAircraftPresentationConfig undelayed;
    undelayed.delay_ms = 0;
    for (const auto& c : cases) {
        for (const bool delayed : {false, true}) {
            Player p(long_recording());
            p.playback.activate(p.state);
            p.advance(10s);
            ASSERT_EQ(p.playback.current_tick(), 179u) << c.name;
            p.state.update_remote_visual_aircraft_for_render(kFrame, delayed ? smoothed : undelayed);

            c.jump(p.playback, p.state);
            ASSERT_EQ(p.playback.current_tick(), c.tick) << c.name;
            p.state.update_remote_visual_aircraft_for_render(kFrame, delayed ? smoothed : undelayed);
            const auto& drawn = p.state.remote_presented_aircraft;
            ASSERT_EQ(drawn.size(), 2u) << c.name;
            for (const auto& [id, record] : drawn) {
                if (delayed) EXPECT_EQ(record.position.x, c.delayed_x) << c.name << " " << id;
                else {
                    const auto& authoritative = p.state.aircraft.at(id);
                    EXPECT_EQ(record.position.x, authoritative.position.x) << c.name << " " << id;
                    EXPECT_TRUE(record == authoritative) << c.name << " " << id;
                }
            }
        }
    }
}

// ------------------------------------------------------------ bounded passes

// A bundle in memory: the standard fixture's manifest over `frames`, which
// are in tick order.
LoadedReplayBundle bundle_of(std::vector<ReplayFrame> frames) {
    LoadedReplayBundle bundle;
    bundle.manifest = ReplayFixture::standard().manifest;
    bundle.manifest.keyframes.clear();
    for (auto& frame : frames)
        bundle.frames.push_back({"c", static_cast<std::uint32_t>(bundle.frames.size()), std::move(frame)});
    bundle.focus_aircraft_ids = {"a1", "a2"};
    return bundle;
}

// A keyframe of a1 and a2 at tick 100 with one world field (so that a quiet
// events frame keeps the aircraft), then `pile` frames at tick 101, then a
// delta at tick 102. Piled deltas put a1 at x = their position in the pile
// and fire alternately primary and secondary weapons; piled events frames
// change nothing.
std::vector<ReplayFrame> piled_frames(std::size_t pile, bool deltas) {
    auto first = keyframe(100, {"a1", "a2"});
    std::get<proto::SessionSnapshot>(first.value).world.fields.emplace_back().field_id = "north";
    std::vector<ReplayFrame> frames{std::move(first)};
    for (std::size_t i = 0; i < pile; ++i) {
        if (!deltas) {
            frames.push_back(events(101, {}));
            continue;
        }
        auto u = update(101, {"a1", "a2"}, {weapon_fired("a1", i % 2 == 0 ? Weapon::primary : Weapon::secondary)});
        u.aircraft[0].position.x = static_cast<std::int32_t>(i);
        frames.push_back(ReplayFrame{std::move(u)});
    }
    frames.push_back(delta(102, {"a1", "a2"}));
    return frames;
}

// A bound on the work of a call, and a pile of frames whose work is several
// calls' worth: each frame weighs at least the fixed part of an application
// and the state's two aircraft.
constexpr std::size_t kBound = 400;
constexpr std::size_t kPile = kBound / 2;

// A player of `frames`, activated.
struct BoundedPlayer : Player {
    BoundedPlayer(std::vector<ReplayFrame> frames, std::size_t max_pass_work, PassClock clock = standing_clock)
        : Player(bundle_of(std::move(frames)), max_pass_work, std::move(clock)) {
        playback.activate(state);
    }
};

// What the frames left in the client state.
struct Outcome {
    std::uint32_t tick = 0;
    state::AircraftMap aircraft;
    std::vector<std::string> feed;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome outcome_of(const ClientState& state) {
    Outcome o{state.tick, state.aircraft, {}};
    for (const auto& entry : state.feed.entries()) o.feed.push_back(entry.key);
    return o;
}

TEST(ReplayPlaybackBound, APileOfFramesAtOneTickIsPlayedOverSeveralPassesInOrder) {
    std::vector<Weapon> fired;
    for (std::size_t i = 0; i < kPile; ++i) fired.push_back(i % 2 == 0 ? Weapon::primary : Weapon::secondary);
    // Applied at once, as without a bound.
    BoundedPlayer whole(piled_frames(kPile, true), std::numeric_limits<std::size_t>::max());
    const auto at_once = whole.advance(2 * kFrame);
    ASSERT_EQ(at_once.reports.size(), kPile + 1);
    ASSERT_EQ(at_once.fired_weapons, fired);
    ASSERT_EQ(whole.playback.current_tick(), 102u);

    for (const bool paused_between : {false, true}) {
        BoundedPlayer p(piled_frames(kPile, true), kBound);
        // Two ticks earned: the first pass stops within the pile and shows
        // its tick, keeping the rest of the time it earned.
        auto first = p.advance(2 * kFrame);
        ASSERT_GT(first.reports.size(), 0u) << paused_between;
        ASSERT_LT(first.reports.size(), kPile) << paused_between;
        EXPECT_EQ(p.playback.current_tick(), 101u) << paused_between;
        EXPECT_EQ(p.playback.cursor(), 1 + first.reports.size()) << paused_between;
        EXPECT_GE(p.playback.tick_accumulator(), 1.0) << paused_between;
        EXPECT_TRUE(p.playback.playing()) << paused_between;
        if (paused_between) {
            p.playback.pause();
            EXPECT_TRUE(p.advance(10 * kFrame).reports.empty());
            p.playback.play();
        }
        // The next passes earn no time, or one tick for what pause dropped.
        std::size_t passes = 1, reports = first.reports.size();
        std::vector<Weapon> weapons = first.fired_weapons;
        while (p.playback.current_tick() < 102 && passes < 100) {
            const auto next = p.advance(paused_between ? kFrame : Duration{0});
            ASSERT_FALSE(next.reports.empty()) << paused_between << " pass " << passes;
            reports += next.reports.size();
            weapons.insert(weapons.end(), next.fired_weapons.begin(), next.fired_weapons.end());
            ++passes;
        }
        EXPECT_GT(passes, 2u) << paused_between;
        EXPECT_EQ(reports, kPile + 1) << paused_between;
        EXPECT_EQ(weapons, fired) << paused_between;
        EXPECT_EQ(p.playback.cursor(), kPile + 2) << paused_between;
        EXPECT_EQ(outcome_of(p.state), outcome_of(whole.state)) << paused_between;
    }
}

TEST(ReplayPlaybackBound, APileAtTheEndTickEndsThePlayOnlyOnceAllOfItIsApplied) {
    auto frames = piled_frames(kPile, true);
    frames.pop_back();  // the pile's tick, 101, is the last
    BoundedPlayer p(std::move(frames), kBound);
    std::size_t reports = p.advance(10 * kFrame).reports.size();
    ASSERT_LT(reports, kPile);
    EXPECT_EQ(p.playback.current_tick(), 101u);
    for (std::size_t passes = 1; p.playback.playing() && reports < kPile && passes < 100; ++passes)
        reports += p.advance(kFrame).reports.size();
    EXPECT_EQ(reports, kPile);
    EXPECT_EQ(x_of(p.state, "a1"), static_cast<std::int32_t>(kPile - 1));
    // The next pass finds nothing left and ends the play.
    EXPECT_TRUE(p.advance(kFrame).reports.empty());
    EXPECT_FALSE(p.playback.playing());
}

TEST(ReplayPlaybackBound, ASeekOverAPileGoesOnQuietlyInTheNextAdvances) {
    BoundedPlayer whole(piled_frames(kPile, false), std::numeric_limits<std::size_t>::max());
    whole.playback.step_ticks(2, whole.state);
    ASSERT_FALSE(whole.playback.seeking());

    BoundedPlayer p(piled_frames(kPile, false), kBound);
    const auto applied = p.playback.step_ticks(2, p.state).size();
    EXPECT_GT(applied, 0u);
    EXPECT_LT(applied, kPile);
    EXPECT_TRUE(p.playback.seeking());
    // The status line shows the target at once; the seek leaves it paused.
    EXPECT_EQ(p.playback.overlay().current_tick, 102u);
    EXPECT_FALSE(p.playback.playing());
    std::size_t passes = 0;
    while (p.playback.seeking() && passes < 100) {
        const auto advance = p.advance(kFrame);
        EXPECT_TRUE(advance.reports.empty());
        ++passes;
    }
    EXPECT_GT(passes, 1u);
    EXPECT_FALSE(p.playback.seeking());
    EXPECT_EQ(p.playback.cursor(), kPile + 2);
    EXPECT_EQ(p.playback.current_tick(), 102u);
    EXPECT_EQ(outcome_of(p.state), outcome_of(whole.state));
    EXPECT_EQ(x_of(p.state, "a1"), 102);

    // A seek that has not finished gives way to the next one.
    p.playback.step_ticks(-2, p.state);
    p.playback.step_ticks(2, p.state);
    ASSERT_TRUE(p.playback.seeking());
    EXPECT_EQ(p.playback.step_ticks(-2, p.state).size(), 1u);
    EXPECT_FALSE(p.playback.seeking());
    EXPECT_EQ(p.playback.current_tick(), 100u);
    EXPECT_EQ(x_of(p.state, "a1"), 100);
}

// A world with an airfield of `slots` spawn slots and `slots` service slots
// and one side.
proto::WorldRuntimeSnapshot listed_world(std::size_t slots) {
    proto::WorldRuntimeSnapshot world;
    world.world_id = "w";
    world.sides.emplace_back().side_id = "side_a";
    auto& field = world.fields.emplace_back();
    field.field_id = "north";
    field.spawn_slots.resize(slots);
    field.service_slots.resize(slots);
    return world;
}

// A pile of frames of one tick after a keyframe against a bound of a few
// units, fewer than one frame takes: on a standing clock each pass stops
// only once its work has reached the bound, going beyond it by less than a
// slice, so that frames are left under way between passes; the next pass
// goes on with them, and the state ends as one whole pass leaves it.
TEST(ReplayPlaybackBound, APassDoesTheWorkOfItsBoundAndLeavesTheFrameUnderWay) {
    struct Case {
        const char* name;
        // The keyframe at tick 100 and the frame piled at tick 101.
        ReplayFrame first;
        ReplayFrame piled;
        bool played;
    };
    auto keyframe_with = [](proto::WorldRuntimeSnapshot world) {
        auto frame = keyframe(100, {"a1", "a2"});
        std::get<proto::SessionSnapshot>(frame.value).world = std::move(world);
        return frame;
    };
    // Each frees the world of the frame before and copies its own.
    auto worldly_delta = update(101, {"a1", "a2"}, {weapon_fired("a1", Weapon::primary)}, true);
    worldly_delta.world = listed_world(100);
    const Case cases[] = {
        {"events frames over a big world, played", keyframe_with(listed_world(5'000)), events(101, {spawned("b1")}),
         true},
        {"events frames over a big world, in a seek", keyframe_with(listed_world(5'000)),
         events(101, {spawned("b1")}), false},
        {"deltas with worlds, played", keyframe_with(listed_world(100)), ReplayFrame{worldly_delta}, true},
        {"deltas with worlds, in a seek", keyframe_with(listed_world(100)), ReplayFrame{worldly_delta}, false},
    };
    constexpr std::size_t kPiled = 9;
    constexpr std::size_t kSmallBound = 12;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ReplayFrame> frames{c.first};
        for (std::size_t i = 0; i < kPiled; ++i) frames.push_back(c.piled);
        const auto play_or_seek = [&](BoundedPlayer& p) {
            return c.played ? p.advance(kFrame).reports.size() : p.playback.step_ticks(1, p.state).size();
        };
        BoundedPlayer whole(frames, std::numeric_limits<std::size_t>::max());
        ASSERT_EQ(play_or_seek(whole), c.played ? kPiled : kPiled + 1);
        ASSERT_FALSE(whole.playback.frame_under_way());

        BoundedPlayer p(frames, kSmallBound);
        // The activation's seek to the keyframe takes passes of its own.
        for (std::size_t pass = 0; p.playback.seeking() && pass < 1'000; ++pass) p.advance(Duration{0});
        ASSERT_FALSE(p.playback.seeking());
        std::size_t reports = play_or_seek(p), passes = 1, under_way = 0;
        std::vector<std::size_t> work{p.playback.last_pass_work()};
        while ((p.playback.cursor() < frames.size() || p.playback.frames_releasing() > 0) && passes < 10'000) {
            under_way += p.playback.frame_under_way() ? 1 : 0;
            if (p.playback.frame_under_way()) {
                EXPECT_EQ(p.playback.current_tick(), 101u);
            }
            const auto advance = p.advance(Duration{0});
            if (c.played) reports += advance.reports.size();
            work.push_back(p.playback.last_pass_work());
            ++passes;
        }
        EXPECT_GT(passes, kPiled);
        EXPECT_GT(under_way, kPiled / 2);
        for (std::size_t i = 0; i + 1 < work.size(); ++i) {
            EXPECT_GE(work[i], kSmallBound) << "pass " << i;
            EXPECT_LT(work[i], kSmallBound + kReplaySliceUnits) << "pass " << i;
        }
        EXPECT_LT(work.back(), kSmallBound + kReplaySliceUnits);
        if (c.played) {
            EXPECT_EQ(reports, kPiled);
        }
        EXPECT_FALSE(p.playback.seeking());
        EXPECT_EQ(p.playback.current_tick(), 101u);
        EXPECT_EQ(outcome_of(p.state), outcome_of(whole.state));
        EXPECT_EQ(p.state.world, whole.state.world);
        EXPECT_EQ(p.state.members, whole.state.members);
    }
}

// A frame as long as the loader takes (tools/hostile_replay_bundles' full
// frames: a delta of aircraft_crashed signals, a delta of kill_confirmed
// signals, an events frame of session_reset events, a keyframe of members,
// which the reader cuts to the members the client keeps), played and
// sought on a standing clock with the playback's own bound: no
// pass does more than the bound's work and one slice, so that the frame is
// applied and let go of over many passes (a seek copies in none of the
// signals or events of the deltas and events frame, and applies them in
// the call that seeks); the state ends as one unbounded pass leaves it.
TEST(ReplayPlaybackBound, AFrameAsLongAsTheLoaderTakesIsAppliedOverBoundedPasses) {
    namespace hostile = hostile_replay_bundles;
    using hostile::FullFrame;
    for (const FullFrame load : {FullFrame::crashes, FullFrame::kills, FullFrame::resets, FullFrame::members}) {
        SCOPED_TRACE(std::string(hostile::full_frame_records(load)));
        TempDir dir;
        const auto manifest = hostile::write_full_frame(dir.path(), load, full_frame_bytes);
        ASSERT_TRUE(manifest) << manifest.error();
        auto loaded = LoadedReplayBundle::load(*manifest, content_bundle());
        ASSERT_TRUE(loaded) << loaded.error().message();
        ASSERT_EQ(loaded->frames[1].frame.tick(), 2u);
        for (const bool played : {true, false}) {
            SCOPED_TRACE(played ? "played" : "in a seek");
            const auto reach_the_frame = [&](Player& p) {
                p.playback.activate(p.state);
                for (std::size_t pass = 0; p.playback.seeking() && pass < 1'000; ++pass) p.advance(Duration{0});
                return played ? p.advance(kFrame).reports.size() : p.playback.step_ticks(1, p.state).size();
            };
            Player whole(*loaded, std::numeric_limits<std::size_t>::max());
            ASSERT_EQ(reach_the_frame(whole), played ? 1u : 1u + (load == FullFrame::members ? 0u : 1u));

            // A keyframe's members are read into those the client keeps,
            // however many the frame names: it is applied in one pass.
            const bool kept_small = load == FullFrame::members;
            const bool light = !played && !kept_small;
            Player p(*loaded, kMaxReplayPassWork);
            EXPECT_EQ(reach_the_frame(p), kept_small ? 1u : light ? 2u : 0u);
            std::vector<std::size_t> work{p.playback.last_pass_work()};
            while ((p.playback.cursor() < 2 || p.playback.frames_releasing() > 0) && work.size() < 100'000) {
                EXPECT_EQ(p.playback.current_tick(), 2u);
                p.advance(Duration{0});
                work.push_back(p.playback.last_pass_work());
            }
            EXPECT_GT(work.size(), light || kept_small ? 0u : 4u);
            EXPECT_LE(std::ranges::max(work), kMaxReplayPassWork + kReplaySliceUnits);
            EXPECT_FALSE(p.playback.seeking());
            EXPECT_FALSE(p.playback.frame_under_way());
            EXPECT_EQ(outcome_of(p.state), outcome_of(whole.state));
            EXPECT_EQ(p.state.members.size(), whole.state.members.size());
        }
    }
}

// A clock that moves on by `step` each time it is read.
PassClock ticking_clock(std::chrono::milliseconds step) {
    return [now = std::chrono::steady_clock::time_point{}, step]() mutable { return now += step; };
}

// Passes of light frames, each read of the clock 10 ms after the one
// before: a pass does its first piece of work (a frame's slice, or the
// release of a frame applied before), then the next while less than 25 ms
// have passed since it began, and stops there whatever the frames weigh:
// three pieces a pass, each light frame a slice and a release, so that
// passes alternate between two frames and the release of the second, and
// that release and one frame. The next pass goes on. Played or sought, the
// state ends as one whole pass leaves it.
TEST(ReplayPlaybackBound, APassStopsOnceItsTimeIsUp) {
    constexpr std::size_t kPiled = 10;
    for (const bool played : {true, false}) {
        SCOPED_TRACE(played ? "played" : "in a seek");
        std::vector<ReplayFrame> frames{keyframe(100, {"a1", "a2"})};
        for (std::size_t i = 0; i < kPiled; ++i) frames.push_back(delta(101, {"a1", "a2"}));
        const auto play_or_seek = [&](BoundedPlayer& p) {
            return played ? p.advance(kFrame).reports.size() : p.playback.step_ticks(1, p.state).size();
        };
        BoundedPlayer whole(frames, std::numeric_limits<std::size_t>::max());
        ASSERT_EQ(play_or_seek(whole), played ? kPiled : kPiled + 1);

        BoundedPlayer p(frames, std::numeric_limits<std::size_t>::max(), ticking_clock(10ms));
        // Read at 10 and 20 ms after the pass began (the first piece needs
        // no reading), and at 30 ms it stops. A seek's first pass applies
        // the keyframe among them.
        std::vector<std::size_t> per_pass{play_or_seek(p)};
        for (std::size_t pass = 0, cursor = p.playback.cursor(); cursor < frames.size() && pass < 2 * kPiled; ++pass) {
            p.advance(Duration{0});
            per_pass.push_back(p.playback.cursor() - cursor);
            cursor = p.playback.cursor();
        }
        const std::vector<std::size_t> three_pieces =
            played ? std::vector<std::size_t>{2, 1, 2, 1, 2, 1, 1} : std::vector<std::size_t>{2, 1, 2, 1, 2, 1, 2};
        EXPECT_EQ(per_pass, three_pieces);
        EXPECT_FALSE(p.playback.seeking());
        EXPECT_EQ(p.playback.current_tick(), 101u);
        EXPECT_EQ(outcome_of(p.state), outcome_of(whole.state));
    }
}

// A thousand tracers far from every aircraft, in flight.
void add_tracers(BoundedPlayer& p) {
    for (std::int32_t i = 0; i < 1000; ++i) {
        state::LocalProjectile tracer;
        tracer.origin = tracer.previous_position = tracer.position = {i * 1000, 50'000'000, 10'000'000};
        tracer.velocity = {0, 600'000, 0};
        p.state.local_projectiles.push_back(tracer);
    }
}

// The projectiles' steps between the frames of a pass weigh in it: a
// thousand tracers in flight make each tick's step outweigh the bound, so
// that each pass applies one frame, though the frames alone would all fit
// in one. The tracers are stepped once per tick all the same: the state
// ends as one whole pass leaves it, tracers included.
TEST(ReplayPlaybackBound, TheProjectileStepsBetweenFramesWeighInThePass) {
    constexpr std::uint32_t kTicks = 10;
    std::vector<ReplayFrame> frames{keyframe(100, {"a1", "a2"})};
    for (std::uint32_t tick = 101; tick <= 100 + kTicks; ++tick) frames.push_back(delta(tick, {"a1", "a2"}));
    BoundedPlayer whole(frames, std::numeric_limits<std::size_t>::max());
    add_tracers(whole);
    // The work of one frame, as the bound counts it, without tracers.
    BoundedPlayer probe(frames, std::numeric_limits<std::size_t>::max());
    ASSERT_EQ(probe.advance(kFrame).reports.size(), 1u);
    const std::size_t frame_work = probe.playback.last_pass_work();
    ASSERT_EQ(whole.advance(kTicks * kFrame).reports.size(), kTicks);

    BoundedPlayer p(frames, 4 * frame_work);
    add_tracers(p);
    std::vector<std::size_t> per_pass;
    for (std::size_t pass = 0; p.playback.current_tick() < 100 + kTicks && pass < 2 * kTicks; ++pass)
        per_pass.push_back(p.advance(pass == 0 ? kTicks * kFrame : Duration{0}).reports.size());
    EXPECT_EQ(per_pass, std::vector<std::size_t>(kTicks, 1));
    EXPECT_EQ(outcome_of(p.state), outcome_of(whole.state));
    EXPECT_EQ(p.state.local_projectiles, whole.state.local_projectiles);
    ASSERT_EQ(p.state.local_projectiles.size(), 1000u);
    EXPECT_EQ(p.state.local_projectiles.front().age_steps, kTicks);
}

// A thousand tracers, then no frame for 1,192 ticks: the steps of the gap
// are taken under the bound like frames, by the weight (a pass takes steps
// while its work is below three steps' weight) or by the clock (each read
// 10 ms after the one before: three steps before 25 ms have passed), over
// as many passes as they need, whether they lie before a frame or at the
// end of what a pass earned; the state ends as one whole pass leaves it.
// Without projectiles the rest of the gap costs nothing.
TEST(ReplayPlaybackBound, TheStepsOfALongGapArePacedLikeFrames) {
    constexpr std::uint32_t kGap = 1'192;
    const std::vector<ReplayFrame> frames{keyframe(100, {"a1", "a2"}), delta(100 + kGap, {"a1", "a2"})};
    for (const Duration earned : {Duration{(kGap - 8) * kFrame}, Duration{kGap * kFrame}}) {
        const bool to_the_frame = earned == Duration{kGap * kFrame};
        SCOPED_TRACE(to_the_frame ? "before the frame" : "at the end of the pass");
        BoundedPlayer whole(frames, std::numeric_limits<std::size_t>::max());
        add_tracers(whole);
        whole.advance(earned);
        EXPECT_TRUE(whole.state.local_projectiles.empty());

        for (const bool by_clock : {false, true}) {
            SCOPED_TRACE(by_clock ? "by the clock" : "by the weight");
            // The weight of one step of the tracers, as the bound sees it.
            BoundedPlayer probe(frames, std::numeric_limits<std::size_t>::max());
            add_tracers(probe);
            const std::size_t step_work =
                probe.state.advance_local_projectiles_for_replay_ticks(1, assets::ClientRenderAssets{});
            BoundedPlayer p(frames, by_clock ? std::numeric_limits<std::size_t>::max() : 3 * step_work,
                            by_clock ? ticking_clock(10ms) : PassClock(standing_clock));
            add_tracers(p);
            std::vector<std::uint32_t> ticks{p.playback.current_tick()};
            p.advance(earned);
            for (std::size_t pass = 0; p.playback.current_tick() < whole.playback.current_tick() && pass < 1'000; ++pass) {
                ticks.push_back(p.playback.current_tick());
                p.advance(Duration{0});
            }
            // The tracers live 120 steps: a pass of three or four steps each.
            ASSERT_GE(ticks.size(), 30u);
            for (std::size_t i = 1; i < 30; ++i) EXPECT_LE(ticks[i] - ticks[i - 1], 4u) << i;
            EXPECT_EQ(outcome_of(p.state), outcome_of(whole.state));
            EXPECT_TRUE(p.state.local_projectiles.empty());
            EXPECT_EQ(p.playback.current_tick(), whole.playback.current_tick());
        }
    }
}

TEST(ReplayPlaybackFocus, CyclesThroughTheFollowList) {
    // The follow list is a2, a9, a1, a3 and the start focus a2.
    const std::pair<std::int32_t, const char*> cases[] = {{1, "a9"}, {-1, "a3"}, {2, "a1"}, {4, "a2"}, {-5, "a3"}};
    for (const auto& [step, to] : cases) {
        Player p;
        p.playback.activate(p.state);
        p.playback.cycle_focus(p.state, step);
        EXPECT_EQ(p.playback.focus_aircraft_id(), to) << step;
        EXPECT_EQ(p.state.replay_focus_aircraft_id, to) << step;
        EXPECT_EQ(p.state.notice, std::string("replay focus ") + to) << step;
        EXPECT_EQ(p.playback.overlay().focus, to) << step;
    }
}

// A bundle whose frames name no aircraft and whose participants fly none.
ReplayFixture without_aircraft() {
    auto fixture = ReplayFixture::standard();
    fixture.manifest.participants.clear();
    fixture.chunks.pop_back();
    fixture.manifest.keyframes.pop_back();
    fixture.chunks[0].document = chunk_document(0, {keyframe(100, {}), events(101, {}), events(102, {})});
    return fixture;
}

TEST(ReplayPlaybackFocus, WithoutAFollowListTheStateAircraftAreTheCandidates) {
    Player p(without_aircraft());
    p.playback.activate(p.state);
    EXPECT_EQ(p.playback.focus_aircraft_id(), std::nullopt);
    for (const char* id : {"b3", "b1", "b2"}) p.state.aircraft.emplace(id, aircraft(id));
    p.playback.sync_focus_after_apply(p.state);
    EXPECT_EQ(p.state.replay_focus_aircraft_id, "b1");  // the lowest id

    // The followed aircraft is gone: the cycle counts from the first.
    p.state.aircraft.erase("b1");
    p.state.aircraft.emplace("b0", aircraft("b0"));
    p.playback.cycle_focus(p.state, 1);
    EXPECT_EQ(p.state.replay_focus_aircraft_id, "b2");
    p.playback.cycle_focus(p.state, -1);
    EXPECT_EQ(p.state.replay_focus_aircraft_id, "b0");
    EXPECT_EQ(p.state.notice, "replay focus b0");
}

TEST(ReplayPlaybackFocus, NoCandidatesMeansUnavailable) {
    Player p(without_aircraft());
    p.playback.activate(p.state);
    p.state.replay_focus_aircraft_id = "stale";
    p.playback.cycle_focus(p.state, 1);
    EXPECT_EQ(p.state.notice, "replay focus unavailable");
    EXPECT_EQ(p.state.replay_focus_aircraft_id, std::nullopt);
    EXPECT_EQ(p.playback.overlay().focus, std::nullopt);
}

TEST(ReplayPlaybackOverlay, ReportsTheStatusLineFields) {
    Player p;
    p.playback.activate(p.state);
    p.playback.change_speed(1);
    EXPECT_EQ(p.playback.overlay(), (ReplayOverlay{"Dusk patrol", true, 100, 100, 108, "2x", "a2", false, 0}));

    auto gaps = ReplayFixture::standard();
    gaps.manifest.gaps.push_back({103, 104, "recorder stalled", 2});
    EXPECT_TRUE(Player(gaps).playback.overlay().degraded);
    auto flagged = ReplayFixture::standard();
    flagged.manifest.degraded = true;
    EXPECT_TRUE(Player(flagged).playback.overlay().degraded);

    auto undeclared = ReplayFixture::standard();
    undeclared.manifest.world = {};
    undeclared.manifest.start_tick = 101;
    const auto overlay = Player(undeclared).playback.overlay();
    EXPECT_EQ(overlay.warning_count, 2u);
    EXPECT_EQ(overlay.start_tick, 101u);
    EXPECT_EQ(overlay.current_tick, 101u);
}

TEST(ReplayPlaybackSpeed, StaysWithinTheTable) {
    Player p;
    std::vector<std::string_view> labels;
    for (int i = 0; i < 3; ++i) {
        p.playback.change_speed(1);
        labels.push_back(p.playback.speed_label());
    }
    for (int i = 0; i < 6; ++i) {
        p.playback.change_speed(-100);
        labels.push_back(p.playback.speed_label());
    }
    EXPECT_EQ(labels, (std::vector<std::string_view>{"2x", "4x", "4x", "2x", "1x", "0.5x", "0.25x", "0.25x", "0.25x"}));
    p.playback.reset_speed();
    EXPECT_EQ(p.playback.speed_label(), "1x");
}

// ------------------------------------------------------------ frames

// A bundle of a keyframe of a1 and a2 at tick 100 over `world`, then
// `frame` at tick 101, activated; the frame then played, or reached by a
// seek. The state the same keyframe and frame applied whole leave: the
// frame as the network's frames are when played; quietly for a seek, a
// delta without its events and with only its roster and scores of the
// signals, an events frame as an update of nothing over the state's world.
struct FrameOverKeyframe {
    FrameOverKeyframe(const proto::WorldRuntimeSnapshot& world, const ReplayFrame& frame, bool played)
        : player(frames_of(world, frame), kMaxReplayPassWork) {
        expected.apply_snapshot(std::get<proto::SessionSnapshot>(frames_of(world, frame).front().value));
        if (played) {
            fired = player.advance(kFrame).fired_weapons;
        } else {
            player.playback.step_ticks(1, player.state);
        }
        EXPECT_EQ(player.playback.current_tick(), 101u);
        EXPECT_FALSE(player.playback.seeking());
        if (const auto* u = std::get_if<proto::SessionReplicatedUpdate>(&frame.value)) {
            if (played) {
                expected.apply_update_frame_with_terrain({*u});
                return;
            }
            proto::SessionReplicatedUpdate quiet;
            quiet.session_id = u->session_id;
            quiet.tick = u->tick;
            quiet.aircraft = u->aircraft;
            quiet.world = u->world;
            quiet.signaling.identity = u->signaling.identity;
            quiet.signaling.member_stats = u->signaling.member_stats;
            expected.apply_tick(std::move(quiet), false);
            return;
        }
        const auto& e = std::get<ReplayEventFrame>(frame.value);
        proto::SessionReplicatedUpdate update;
        update.session_id = e.session_id;
        update.tick = e.tick;
        update.world = expected.world;
        if (played) {
            update.events = e.events;
            for (const auto& [id, record] : expected.aircraft) update.aircraft.push_back(record);
            expected.apply_update_frame_with_terrain({std::move(update)});
        } else {
            expected.apply_tick(std::move(update), false);
        }
    }
    static std::vector<ReplayFrame> frames_of(const proto::WorldRuntimeSnapshot& world, const ReplayFrame& frame) {
        auto first = keyframe(100, {"a1", "a2"});
        std::get<proto::SessionSnapshot>(first.value).world = world;
        return {std::move(first), frame};
    }
    BoundedPlayer player;
    ClientState expected = fresh_state();
    std::vector<Weapon> fired;
};

std::vector<std::string> feed_keys(const ClientState& state) { return outcome_of(state).feed; }

// A delta with an event, signals of every kind and a feed line: a seek
// takes its aircraft, world, roster and scores and plays nothing else of it;
// played, all of it comes through.
TEST(ReplayPlaybackFrames, ASeekTakesADeltasRosterAndScoresAndPlaysNothingElse) {
    auto busy = update(101, {"a1", "a2"}, {weapon_fired("a1", Weapon::primary)}, true);
    busy.world = listed_world(2);
    for (const bool played : {true, false}) {
        SCOPED_TRACE(played ? "played" : "in a seek");
        FrameOverKeyframe f(listed_world(3), ReplayFrame{busy}, played);
        const ClientState& state = f.player.state;
        EXPECT_EQ(state.aircraft, f.expected.aircraft);
        EXPECT_EQ(state.world, busy.world);
        EXPECT_EQ(state.members, f.expected.members);
        EXPECT_EQ(state.member_stats, f.expected.member_stats);
        EXPECT_TRUE(state.members.contains("p3"));
        EXPECT_TRUE(state.member_stats.contains("p3"));
        EXPECT_EQ(feed_keys(state), feed_keys(f.expected));
        EXPECT_EQ(std::ranges::count(feed_keys(state), std::string("f101")), played ? 1 : 0);
        EXPECT_EQ(f.fired, played ? std::vector<Weapon>{Weapon::primary} : std::vector<Weapon>{});
    }
}

// An events frame leaves the client state as the update it stands for
// would: its events (played) or none (in a seek), the state's aircraft
// (played) or none (in a seek), the state's world and no signals. The
// world stays as it was whatever it holds.
TEST(ReplayPlaybackFrames, AnEventsFrameLeavesTheStateAsItsUpdateOverTheStatesWorldWould) {
    proto::WorldRuntimeSnapshot words;  // names a world, holds no lists
    words.world_id = "w";
    words.terrain_enabled = true;
    proto::WorldRuntimeSnapshot terrain_only;  // names nothing: never installed
    terrain_only.terrain_enabled = true;
    terrain_only.terrain_cell_size_mm = 5;
    struct World {
        const char* name;
        proto::WorldRuntimeSnapshot world;
        // Whether a quiet update that holds it is not empty: an empty one
        // clears the aircraft.
        bool names_something;
    };
    const World worlds[] = {{"lists", listed_world(3), true},
                            {"words", words, true},
                            {"terrain only", terrain_only, false},
                            {"default", {}, false}};
    proto::AircraftDespawnedEvent despawned;
    despawned.aircraft_id = "a1";
    despawned.reason = "left";
    const ReplayFrame frame{ReplayEventFrame{kSessionId, 101, {proto::AuthoritativeEvent{despawned}}}};

    for (const auto& [name, world, names_something] : worlds) {
        for (const bool played : {true, false}) {
            SCOPED_TRACE(std::string(name) + (played ? " played" : " in a seek"));
            FrameOverKeyframe f(world, frame, played);
            const ClientState& state = f.player.state;
            EXPECT_EQ(state.world, f.expected.world);
            EXPECT_EQ(state.tick, 101u);
            EXPECT_EQ(state.session_id, kSessionId);
            EXPECT_EQ(state.aircraft, f.expected.aircraft);
            if (names_something) {
                EXPECT_EQ(state.world, world);
                EXPECT_EQ(state.aircraft.contains("a1"), !played) << "a seek replays no event";
                EXPECT_TRUE(state.aircraft.contains("a2"));
            }
            EXPECT_EQ(feed_keys(state), feed_keys(f.expected));
        }
    }
}

}  // namespace
}  // namespace zorv_client::replay
