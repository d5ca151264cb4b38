// Hostile replay bundles through the real executable on the window library's
// dummy drivers: whatever a bundle holds, the client draws its window and
// reads a quit a few times a second, and a bundle that would take minutes to
// load is refused with a load error or loads within seconds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hostile_sizes.hpp"
#include "support/background_process.hpp"
#include "support/cpu_contention.hpp"
#include "support/frame_phase_log.hpp"
#include "support/sanitizers.hpp"
#include "support/source_tree.hpp"
#include "support/temp_dir.hpp"
#include "support/text_lines.hpp"
#include "zorv_client/state/weapons/projectiles.hpp"

namespace zorv_client::replay {
namespace {

namespace fs = std::filesystem;
namespace hostile = hostile_replay_bundles;
using namespace std::chrono_literals;
using namespace testing;
using zorv_client::testing::BackgroundProcess;
using zorv_client::testing::TempDir;

// An unoptimised client under the sanitizers is many times slower.
constexpr bool kSanitized = zorv_client::testing::under_memory_sanitizer;
// How long the client may take to draw its first frame or end.
constexpr auto draw_limit = kSanitized ? 120s : 30s;
// How long the client may take to end after SIGTERM: its quit deadline
// ends it within 0.6 s whatever a frame costs.
constexpr auto quit_limit = kSanitized ? 10s : 1s;
// The longest a frame may take while a bundle plays or a seek goes on, and
// how long twenty frames may take.
constexpr double kLongestFrameSeconds = kSanitized ? 8.0 : 1.0;
// The first frame is timed from the client's set-up of its input: it also
// takes the replay's activation (the first keyframe applied), the review
// commands queued before the frame loop and the loop's own start, which a
// machine busy with other tests stretches.
constexpr double kLongestFirstFrameSeconds = kSanitized ? 8.0 : 2.0;
constexpr auto twenty_frames_limit = kSanitized ? 120s : 20s;

class HostileReplayRun : public ::testing::Test {
protected:
    // The client playing the bundle at `manifest` with a frame phase log of
    // its own, saving its frame number `dump_after` under `dumps_`, with
    // `env` besides.
    std::unique_ptr<BackgroundProcess> play(const fs::path& manifest, int dump_after,
                                            std::map<std::string, std::string> env = {},
                                            std::vector<std::string> args = {}) {
        ++runs_;
        env.merge(std::map<std::string, std::string>{{"HOME", home_.path().string()},
                                                     {"SDL_VIDEODRIVER", "dummy"},
                                                     {"SDL_AUDIODRIVER", "dummy"},
                                                     {"ZORV_FRAME_DUMP_DIR", dumps_.path().string()},
                                                     {"ZORV_FRAME_DUMP_AFTER_FRAMES", std::to_string(dump_after)},
                                                     {"ZORV_FRAME_PHASE_LOG", "1"},
                                                     {"ZORV_FRAME_PHASE_LOG_PATH", phase_log().string()}});
        std::vector<std::string> all{"--replay", manifest.string(), "--bundle-root",
                                     zorv_client::testing::runtime_bundle, "--no-vsync"};
        all.insert(all.end(), args.begin(), args.end());
        return std::make_unique<BackgroundProcess>(ZORV_CLIENT_PATH, std::move(all), std::move(env));
    }

    static bool drew_a_frame(const BackgroundProcess& client) {
        return client.err().find("frame_dump wrote") != std::string::npos;
    }

    // The frame phase log of the client started last.
    fs::path phase_log() const { return home_ / ("frame-phase-" + std::to_string(runs_) + ".log"); }

    // When each frame drawn so far was presented, in seconds from the frame
    // loop's start (the phase log's "t").
    std::vector<double> frame_times() const {
        constexpr std::string_view kFrameLine = "frame_phase t=";
        std::vector<double> times;
        for (const auto& line :
             zorv_client::testing::starting_with(zorv_client::testing::read_file(phase_log()), kFrameLine)) {
            // A line still being written may end within its first field.
            if (line.find(' ', kFrameLine.size()) == std::string::npos) break;
            times.push_back(std::strtod(line.c_str() + kFrameLine.size(), nullptr));
        }
        return times;
    }

    // Waits for `count` frames; fails, with the diagnosis, when the client
    // ends first or they take longer than `limit` after the first. Returns
    // how long each frame took: the first from the client's set-up of its
    // input (which it reports in unix time just before the replay's
    // activation and review commands) to when it was seen, the others from
    // the frame before.
    std::vector<double> frames_drawn(BackgroundProcess& client, std::size_t count, std::chrono::seconds limit) {
        std::vector<double> took;
        if (!client.wait_until([&] { return !frame_times().empty(); }, draw_limit)) {
            ADD_FAILURE() << "no frame in time\n" << client.diagnosis();
            return took;
        }
        const auto seen = std::chrono::system_clock::now();
        if (!client.wait_until([&] { return frame_times().size() >= count; }, limit)) {
            ADD_FAILURE() << frame_times().size() << " frames of " << count << "\n" << client.diagnosis();
            return took;
        }
        constexpr std::string_view kSetUp = "input_diagnostics started_unix_ms=";
        const auto started = zorv_client::testing::starting_with(client.out(), kSetUp);
        if (started.empty()) {
            ADD_FAILURE() << "no input set-up line\n" << client.out();
            return took;
        }
        const double set_up = std::strtod(started.front().c_str() + kSetUp.size(), nullptr) / 1000.0;
        took.push_back(std::chrono::duration<double>(seen.time_since_epoch()).count() - set_up);
        const auto times = frame_times();
        for (std::size_t i = 1; i < times.size(); ++i) took.push_back(times[i] - times[i - 1]);
        return took;
    }

    // The first frame's time is at most its limit, the longest of the
    // others' at most the frames' limit.
    static void no_frame_too_long(const std::vector<double>& took) {
        ASSERT_FALSE(took.empty());
        EXPECT_LE(took.front(), kLongestFirstFrameSeconds) << ::testing::PrintToString(took);
        if (took.size() > 1) {
            EXPECT_LE(*std::ranges::max_element(took.begin() + 1, took.end()), kLongestFrameSeconds)
                << ::testing::PrintToString(took);
        }
    }

    // Ends the client with SIGTERM: it ends with status 0 within the limit.
    static void quits(BackgroundProcess& client) {
        const auto [status, took] = client.end_with(SIGTERM, 60s);
        EXPECT_EQ(status, 0) << client.diagnosis();
        EXPECT_LT(took, quit_limit) << std::chrono::duration<double>(took).count() << " s";
    }

    TempDir home_, dumps_;
    int runs_ = 0;
};

// A bundle that plays: how it is written, and the client's environment
// besides (review commands, switches).
struct PlayedBundle {
    const char* name;
    std::function<hostile::Written(const fs::path& folder)> write;
    std::map<std::string, std::string> env;
    std::vector<std::string> args{};
};

void PrintTo(const PlayedBundle& bundle, std::ostream* os) { *os << bundle.name; }

const auto churn = [](const fs::path& folder) {
    return hostile::write_roster_churn(folder, hostile::kChurnMembers,
                                       {hostile::kChurnSignals, hostile::kChurnSignals, hostile::kChurnSignals});
};
const auto verdicts = [](const fs::path& folder) { return hostile::write_projectile_verdicts(folder, hostile::kVerdicts, 3); };
const auto big_world_timeline = [](const fs::path& folder) {
    return hostile::write_big_world_timeline(folder, hostile::kBigWorldSpawnSlots, 200'000);
};
std::map<std::string, std::string> review(const char* commands) { return {{"ZORV_REPLAY_REVIEW_COMMANDS", commands}}; }
const auto fire_storm = [](std::size_t aircraft, bool guns_only) {
    return [=](const fs::path& folder) { return hostile::write_fire_storm(folder, {aircraft, fire_storm_ticks, guns_only}); };
};

// The largest fleet of the placements: the most aircraft a session keeps,
// a quarter of them under a sanitizer, whose client writes, loads and plays
// them many times slower (the same code runs for either).
constexpr std::size_t kFleet = kSanitized ? 1024 : 4096;

// A fleet firing in volleys: fewer under a sanitizer.
hostile::FleetReplay volleys(std::vector<zorv_protocol::AircraftSnapshot> fleet, std::size_t shooters, bool bombs,
                             std::size_t count, std::uint32_t every) {
    return {std::move(fleet), shooters, !bombs, bombs, kSanitized ? count / 4 : count, every, 0, 0};
}
const auto fleet = [](std::function<hostile::FleetReplay()> plan) {
    return [=](const fs::path& folder) { return hostile::write_fleet_replay(folder, plan()); };
};
// The cockpit camera at the largest render target.
const std::map<std::string, std::string> cockpit{{"ZORV_REPLAY_REVIEW_COMMANDS", "camera:next,camera:next,camera:next,play"}};
const std::vector<std::string> largest_target{"--render-target", "1920x1440"};

const PlayedBundle played_bundles[] = {
    // Piles of 200,000 events frames at one tick over a keyframe that makes
    // applying each dear unless it is weighed: each frame carries the
    // state's 256 aircraft, or its world of 261,875 spawn slots.
    {"EventsPileOverManyAircraft", [](const fs::path& folder) { return hostile::write_events_pile(folder, 256, 200'000); },
     {}},
    {"EventsPileOverABigWorld",
     [](const fs::path& folder) {
         return hostile::write_big_world_events_pile(folder, hostile::kBigWorldSpawnSlots, 200'000);
     },
     {}},
    // The big world's keyframe, then an events frame at each of 200,000
    // ticks, and seeks over them that the review commands ask for before
    // the first frame: each seek applies what one pass may before the first
    // frame is drawn, and goes on while the next are.
    {"ThreeShortSeeksOverABigWorld", big_world_timeline, review("scrub:60,scrub:60,scrub:60")},
    {"ALongSeekOverABigWorld", big_world_timeline, review("scrub:3000")},
    {"SeeksForthAndBackOverABigWorld", big_world_timeline, review("scrub:3000,scrub:-1000,step:-1")},
    // Deltas whose every record would walk the state's whole world, roster
    // or projectiles if the state did not look each up once. 48,000 joins
    // on a side that a world of 200,000 sides lacks:
    {"JoinsOverABigWorld",
     [](const fs::path& folder) {
         return hostile::write_joins_over_big_world(folder, hostile::kBigWorldSides, hostile::kBigWorldJoins);
     },
     {}},
    // 15,000 crashes, despawns and kills each, over 150,000 members: the
    // crashes wait for the remote presentation, and each despawn drops the
    // aircraft's waiting entries; or, with the presentation off, each crash
    // takes its aircraft out at once.
    {"RosterChurn", churn, {}},
    {"RosterChurnWithCrashesAtOnce", churn, {{"ZORV_PRESENTATION_SMOOTHING", "0"}}},
    // Three deltas of 29,000 bomb hits each, every one of which makes a
    // bomb: all fired in one step of the remote presentation, or each
    // delta's at once.
    {"BombVerdicts", verdicts, {}},
    {"BombVerdictsAtOnce", verdicts, {{"ZORV_PRESENTATION_SMOOTHING", "0"}}},
    // A keyframe of 500 aircraft and 100,000 members flying none of them:
    // each drawn frame tints every aircraft by its pilot's side, which the
    // 3D view and the map look up in one pass over the roster, not in a walk
    // of it per aircraft.
    {"ACrowdedRoster",
     [](const fs::path& folder) {
         return hostile::write_crowded_roster(folder, hostile::kCrowdedAircraft, hostile::kCrowdedMembers);
     },
     {}},
    // A session at every bound the state keeps: 4,096 aircraft, smoking
    // and moving, flown by 4,096 members of 64 sides, over 64 airfields of
    // 64 spawn and 64 service slots, names of 256 bytes.
    {"AFullSession", [](const fs::path& folder) { return hostile::write_full_session(folder, {}); }, {}},
    // 1,000 aircraft (or 200 with guns only) firing five rounds and five
    // bombs at every tick: the client flies no more projectiles than its
    // limit, each pass of the playback stops at its deadline, and its
    // projectiles' steps look only at the aircraft near each tracer. Also
    // after seeks into the storm that the review commands ask for, playing
    // on from there.
    {"AFireStormOfAThousandAircraft", fire_storm(1000, false), {}},
    {"AFireStormAfterThreeScrubs", fire_storm(1000, false), review("scrub:1,scrub:1,scrub:1,play")},
    {"AGunStormOfTwoHundredAircraft", fire_storm(200, true), {}},
    // Placements whose cost lay in pairs tested and pixels filled: 4,096
    // aircraft at one point, every round among them near every aircraft;
    // 100 shooters 1,100 km out among a crowd at the origin; 10 of them
    // firing 4,100 rounds over 82 ticks, then no frame for 1,192 ticks;
    // rounds from aircraft flying at 20 km/s. The projectile step looks only
    // at the aircraft near each round, its hit tests stop at their budget,
    // and a gap's steps are paced like frames.
    {"FourThousandAircraftAtOnePoint",
     fleet([] { return volleys(hostile::fleet_at_one_point(kFleet), kFleet, false, 40, 12); }),
     {}},
    {"ShootersFarFromACrowd",
     fleet([] { return volleys(hostile::far_shooters_and_crowd(100, kFleet - 100), 100, false, 60, 10); }),
     {}},
    {"ABurstBeforeALongGap",
     fleet([] {
         return hostile::FleetReplay{hostile::far_shooters_and_crowd(10, kFleet - 10), 10, true, false, 82, 1, 1192, 60};
     }),
     {}},
    {"FastRoundsAmongACrowd",
     fleet([] { return volleys(hostile::fast_grid(kFleet, 20'000'000), kFleet, false, 40, 12); }),
     {}},
    // From the cockpit at 1920x1440: a crowd at the camera, and a block of
    // bombers beside it. The aircraft pass draws the nearest within its
    // budget, the bombs pass its nearest meshes, the streaks their length.
    {"AThousandAircraftAtOnePointFromTheCockpit",
     fleet([] { return volleys(hostile::fleet_at_one_point(1000), 1000, false, 40, 12); }), cockpit, largest_target},
    {"FourThousandAircraftAtOnePointFromTheCockpit",
     fleet([] { return volleys(hostile::fleet_at_one_point(kFleet), kFleet, false, 40, 12); }), cockpit,
     largest_target},
    {"ABombingCrowdAtOnePointFromTheCockpit",
     fleet([] { return volleys(hostile::fleet_at_one_point(1000), 1000, true, 40, 12); }), cockpit, largest_target},
    {"BombersBesideTheCockpit",
     fleet([] { return volleys(hostile::block_beside_the_first(1000), 1000, true, 40, 12); }), cockpit,
     largest_target},
};

// Each bundle in a test of its own, so that one that fails cannot hide the
// others.
class HostileReplayPlay : public HostileReplayRun, public ::testing::WithParamInterface<PlayedBundle> {};

// Whatever the bundle holds, the client draws twenty frames within twenty
// seconds while it plays it, the first within two seconds of its set-up and
// none of the others longer than a second (under a sanitizer, within the
// limits above), and ends within the quit limit when asked.
TEST_P(HostileReplayPlay, DrawsTwentyFramesEachWithinItsLimitAndQuitsInTime) {
    TempDir bundle;
    auto client = play(GetParam().write(bundle.path()).value(), 1, GetParam().env, GetParam().args);
    const auto took = frames_drawn(*client, 20, twenty_frames_limit);
    ASSERT_GE(took.size(), 20u);
    no_frame_too_long(took);
    quits(*client);
}

INSTANTIATE_TEST_SUITE_P(Bundles, HostileReplayPlay, ::testing::ValuesIn(played_bundles),
                         [](const ::testing::TestParamInfo<PlayedBundle>& info) { return std::string(info.param.name); });

// A crowd of 4,096 aircraft of which 2,500 or 3,500 fire five rounds at
// every tick: the more shooters queue more spawns over the remote
// presentation's delay (21,000 with 3,500) than a queue that dropped its
// oldest kept, yet the client holds as many rounds as with fewer: its
// projectile limit, once the first are presented. (Fewer ticks under a
// sanitizer, whose client loads them many times slower.)
TEST_F(HostileReplayRun, ACrowdFiringAtEveryTickHoldsRoundsHoweverManyOfItFire) {
    constexpr std::size_t kTicks = kSanitized ? 12 : 30;
    constexpr std::size_t kFrames = 20;
    for (const std::size_t shooters : {2'500, 3'500}) {
        SCOPED_TRACE(shooters);
        TempDir bundle;
        auto client = play(hostile::write_firing_crowd(bundle.path(), {4'096, shooters, kTicks}).value(), 1);
        const auto took = frames_drawn(*client, kFrames, twenty_frames_limit);
        // The replay applies its ticks in passes bounded by their work and
        // time: a client that draws slowly (under a sanitizer) presents the
        // first rounds some frames later.
        const auto most_held = [&] {
            const auto held = zorv_client::testing::phase_values(phase_log(), "projectiles");
            return held.empty() ? std::uint64_t{0} : *std::ranges::max_element(held);
        };
        client->wait_until([&] { return most_held() >= state::kMaxLocalProjectiles; }, twenty_frames_limit);
        quits(*client);
        ASSERT_GE(took.size(), kFrames);
        const std::vector<std::uint64_t> held = zorv_client::testing::phase_values(phase_log(), "projectiles");
        ASSERT_GE(held.size(), kFrames);
        EXPECT_EQ(*std::ranges::max_element(held), state::kMaxLocalProjectiles) << ::testing::PrintToString(held);
    }
}

// Seven aircraft on the tail of the aircraft the replay follows and one
// ahead of it, from its cockpit at 1920x1440: those behind the camera take
// no place from the one ahead, which is drawn as a mesh in every frame
// (weighed as a whole viewport each, they once left it a dot in all of
// them). The seven draw no pixel; the one ahead covers some 4,700 at 40 m
// and some 70 at 300 m, a dot none.
TEST_F(HostileReplayRun, AircraftOnTheTailLeaveTheOneAheadDrawnInEveryFrame) {
    struct Case {
        const char* name;
        hostile::TailPlacement placement;
        std::uint64_t least_pixels;
    };
    const Case cases[] = {
        {"a formation 22-36 m behind, one 40 m ahead", hostile::kFormationOnTheTail, 1'000},
        {"a dogfight 100-250 m behind, one 300 m ahead", hostile::kDogfightOnTheTail, 20},
    };
    const std::size_t frames = kSanitized ? 10 : 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir bundle;
        auto client = play(hostile::write_fleet_replay(bundle.path(), hostile::tail_replay(c.placement, 100)).value(), 1,
                           cockpit, largest_target);
        const auto took = frames_drawn(*client, frames, twenty_frames_limit);
        ASSERT_GE(took.size(), frames);
        quits(*client);
        const std::vector<std::uint64_t> pixels =
            zorv_client::testing::phase_values(phase_log(), "aircraft_depth_pixel_writes");
        ASSERT_GE(pixels.size(), frames);
        const auto drawn = std::ranges::count_if(pixels, [&](std::uint64_t p) { return p >= c.least_pixels; });
        EXPECT_EQ(static_cast<std::size_t>(drawn), pixels.size()) << ::testing::PrintToString(pixels);
    }
}

// The longest replay pass (the phase log's network step, which plays the
// replay) and the longest gap between two frames while a frame as long as
// the loader takes is applied.
constexpr double kLongestPassMs = kSanitized ? 400.0 : 50.0;
constexpr double kLongestGapSeconds = kSanitized ? 4.0 : 0.5;

// What `key` holds in each pass logged so far, as a decimal number, up to
// the first line that does not hold it whole.
std::vector<double> phase_decimals(const fs::path& log, std::string_view key) {
    const std::string marker = " " + std::string(key) + "=";
    std::vector<double> values;
    for (const auto& line : zorv_client::testing::starting_with(zorv_client::testing::read_file(log), "frame_phase t=")) {
        const std::size_t at = line.find(marker);
        if (at == std::string::npos || line.find(' ', at + marker.size()) == std::string::npos) break;
        values.push_back(std::strtod(line.c_str() + at + marker.size(), nullptr));
    }
    return values;
}

// One frame as long as the loader takes, of each kind of record
// (tools/hostile_replay_bundles' full frames: a delta of 222,000
// aircraft_crashed or 177,000 kill_confirmed signals, an events frame of
// 245,000 session_reset events, a keyframe of members), played, and the
// keyframe also reached by a seek the review commands ask for before the
// first frame: the client applies it over passes of at most 50 ms, draws a
// frame at least every half second meanwhile, plays on to the bundle's last
// tick and quits in time. Applied whole, such a frame held one pass for 0.15
// to 0.3 s on a quiet machine.
TEST_F(HostileReplayRun, AFrameAsLongAsTheLoaderTakesIsAppliedOverShortPasses) {
    struct Case {
        hostile::FullFrame load;
        std::map<std::string, std::string> env;
    };
    const Case cases[] = {{hostile::FullFrame::crashes, {}},
                          {hostile::FullFrame::kills, {}},
                          {hostile::FullFrame::resets, {}},
                          {hostile::FullFrame::members, {}},
                          {hostile::FullFrame::members, review("step:1,play")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(hostile::full_frame_records(c.load)) + (c.env.empty() ? " played" : " sought"));
        TempDir bundle;
        auto client = play(hostile::write_full_frame(bundle.path(), c.load, full_frame_bytes).value(), 1, c.env);
        // The bundle's last frame, at tick 122, shows once the full frame is
        // applied and two seconds more are played; the load beside the
        // client meanwhile widens the limits (other tests run beside this
        // one).
        zorv_client::testing::LoadSampler sampler(client->pid(), {::getpid()});
        const bool reached = client->wait_until(
            [&] {
                sampler.take();
                const auto ticks = zorv_client::testing::phase_values(phase_log(), "replicated_tick");
                return !ticks.empty() && ticks.back() >= 122;
            },
            twenty_frames_limit);
        EXPECT_TRUE(reached) << client->diagnosis();
        quits(*client);
        const zorv_client::testing::Load load = sampler.load();
        const std::vector<double> passes = phase_decimals(phase_log(), "network_ms");
        ASSERT_GE(passes.size(), 20u);
        const auto times = frame_times();
        std::vector<double> gaps;
        for (std::size_t i = 1; i < times.size(); ++i) gaps.push_back(times[i] - times[i - 1]);
        ASSERT_FALSE(gaps.empty());
        std::cout << hostile::full_frame_records(c.load) << (c.env.empty() ? " played" : " sought") << ": "
                  << passes.size() << " passes, longest network step " << std::ranges::max(passes)
                  << " ms, longest frame " << std::ranges::max(gaps) * 1000 << " ms; other programs took "
                  << load.worst_share() * 100 << "% of the client's processor in its worst second, limits widened "
                  << load.widening() << " times\n";
        EXPECT_LE(std::ranges::max(passes), kLongestPassMs * load.widening()) << ::testing::PrintToString(passes);
        EXPECT_LE(std::ranges::max(gaps), kLongestGapSeconds * load.widening()) << ::testing::PrintToString(gaps);
    }
}

// Bundles refused at once or loaded within seconds, which reading or
// checking them would keep loading for minutes or more, or which name one
// file twice in a way the duplicate check would not see.
TEST_F(HostileReplayRun, BundlesDrawAFrameOrEndWithTheirLoadErrorWithinTheDrawLimit) {
    struct Case {
        const char* name;
        std::function<hostile::Written(const fs::path& folder)> write;
        std::string load_error;  // empty: it plays
    };
    const Case cases[] = {
        // A keyframe index naming the last of 200,000 frames 700,000 times.
        {"index pile",
         [](const fs::path& folder) { return hostile::write_index_pile(folder, index_pile_frames, index_pile_entries); },
         ""},
        // One chunk file, 16 MiB of zeros after its content, listed under
        // 65,536 spellings of its path.
        {"chunk spellings", [](const fs::path& folder) { return hostile::write_chunk_spellings(folder); },
         "duplicate replay chunk record " + hostile::chunk_spelling(1, hostile::kChunkSpellingsDepth)},
        // One chunk file listed again under its path with a NUL byte after
        // it, which the file system would read as the same name.
        {"NUL path", [](const fs::path& folder) { return hostile::write_nul_path_bundle(folder); },
         "unsafe replay chunk path a/b.json.gz\\x00x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        auto client = play(c.write(folder.path()).value(), 1);
        if (!client->wait_until([&] { return drew_a_frame(*client) || client->exited(); }, draw_limit)) {
            ADD_FAILURE() << "no frame and no end in time\n" << client->diagnosis();
            continue;
        }
        if (!c.load_error.empty()) {
            EXPECT_EQ(client->wait(), 1);
            EXPECT_NE(client->err().find("zorv_client: replay load error: " + c.load_error + "\n"), std::string::npos)
                << client->err();
            continue;
        }
        EXPECT_TRUE(drew_a_frame(*client)) << client->err();
        client->signal(SIGTERM);
        EXPECT_EQ(client->wait(), 0) << client->err();
    }
}

}  // namespace
}  // namespace zorv_client::replay
