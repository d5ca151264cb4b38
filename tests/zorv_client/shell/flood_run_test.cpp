// Servers that load the client, through the real executable: one that
// floods the update lane with aircraft, two whose aircraft fire without
// pause (a storm over the pilot's field, a crowd beside the pilot). The
// client keeps drawing, keeps its memory and ends as soon as it is told
// to; the firing aircraft are in its view and drawn. Each is measured
// against the same client and server without the fault, run just before
// it, so that a machine busy with other work widens the limits as much as
// it slows the client.
// Run alone (it measures frames per second), on the window library's dummy
// drivers against the loopback test game server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "session_run.hpp"
#include "support/game_server_process.hpp"
#include "support/sanitizers.hpp"
#include "zorv_client/state/projectiles.hpp"

namespace zorv_client {
namespace {

using namespace std::chrono_literals;
using testing::LiveSessionRun;
using testing::starting_with;

// The "frame_phase" lines of a frame phase log: when each pass ended (its
// "t", in seconds), the time the pass worked (its "active_ms", without the
// wait for the next frame's time), the update frames it drained, the
// aircraft and projectiles the client held, and the depth pixels the
// aircraft pass wrote (none when the line does not say).
struct PhaseLine {
    double t = 0;
    double active_seconds = 0;
    std::uint64_t update_frames = 0;
    std::uint64_t aircraft = 0;
    std::uint64_t projectiles = 0;
    std::optional<std::uint64_t> aircraft_pixels;
};

std::optional<std::string_view> value_of(const std::string& line, std::string_view key) {
    const std::string marker = " " + std::string(key) + "=";
    const auto at = line.find(marker);
    if (at == std::string::npos) return std::nullopt;
    const std::string_view rest = std::string_view(line).substr(at + marker.size());
    return rest.substr(0, rest.find(' '));
}

std::uint64_t field_of(const std::string& line, std::string_view key) {
    const auto value = value_of(line, key);
    return value ? std::strtoull(std::string(*value).c_str(), nullptr, 10) : 0;
}

std::vector<PhaseLine> phase_lines(const std::filesystem::path& log) {
    std::vector<PhaseLine> out;
    for (const auto& line : starting_with(testing::read_file(log), "frame_phase ")) {
        const auto t = value_of(line, "t");
        if (!t) continue;
        const auto active = value_of(line, "active_ms");
        const auto pixels = value_of(line, "aircraft_depth_pixel_writes");
        out.push_back({std::strtod(std::string(*t).c_str(), nullptr),
                       active ? std::strtod(std::string(*active).c_str(), nullptr) / 1000 : 0,
                       field_of(line, "update_frames"), field_of(line, "aircraft"), field_of(line, "projectiles"),
                       pixels ? std::optional(field_of(line, "aircraft_depth_pixel_writes")) : std::nullopt});
    }
    return out;
}

// An unoptimised client under the sanitizers is many times slower and keeps
// freed memory in quarantine: it only has to keep drawing.
constexpr bool kSanitized = testing::under_memory_sanitizer;
// The limits of a client under a fault on a machine that does nothing else,
// where a pass of the client without the fault takes some 6.5 ms of work
// (its median, at 640x480 in the cockpit over the development world): at
// least 10 frames in every second, none longer than half a second. A
// machine busy with other work (a compile beside the test on its core
// halves the client's frames) slows the pass without the fault as much as
// the passes under it, so the limits widen by as many times as that pass
// takes longer than 6.5 ms, measured on the run without the fault just
// before (they never narrow: a faster machine keeps these).
constexpr int kMinFramesPerSecond = kSanitized ? 0 : 10;
// The fewest frames in a second under the storm and the crowd, lower: their
// server encodes, and the client's network thread decodes, a thousand
// aircraft sixty times a second, a third of a core each, beside the client's
// projectile step and drawing at their budgets. With the server, the client
// and the test on one core the client drew 6 frames in its slowest second
// and no frame over 0.27 s (12-18 and 0.1 s on two cores or more); the
// longest frame keeps the limit of the others.
constexpr int kMinFramesPerSecondFiring = kSanitized ? 0 : 4;
constexpr double kMaxFrameGapSeconds = kSanitized ? 3.0 : 0.5;
constexpr double kUnloadedPassSeconds = 0.0065;
constexpr std::uint64_t kMaxResident = kSanitized ? std::uint64_t{2} << 30 : std::uint64_t{400} << 20;
constexpr auto kQuitLimit = kSanitized ? 5s : 1s;
constexpr double kWatchedSeconds = 20;
// The aircraft of a fault are drawn: in some pass of the watch the aircraft
// pass writes this many depth pixels more than the most it writes in a pass
// without them (in the cockpit, where the pilot's own aircraft is not
// drawn, that most is the bot's, far off: none). One aircraft of the crowd,
// 80 m off, covers some 900; the storm's nearest, some 10,000 together.
constexpr std::uint64_t kMinMoreAircraftPixels = 200;

// What a client showed while a server misbehaved at it (or did not), from
// the moment its misbehaviour had reached the client.
struct Watched {
    std::vector<int> frames_per_second;
    double longest_gap = 0;
    // The work of the median pass, in seconds.
    double median_pass = 0;
    std::uint64_t updates = 0;
    std::uint64_t most_projectiles = 0;
    // The most depth pixels the aircraft pass wrote in a pass; none when
    // the frame phase log does not give them.
    std::optional<std::uint64_t> most_aircraft_pixels;
    std::uint64_t most_resident = 0;
    std::chrono::steady_clock::duration quit_took{};

    void print(std::string_view what) const {
        std::cout << what << ": frames per second " << *std::ranges::min_element(frames_per_second)
                  << " at least, longest frame " << longest_gap * 1000 << " ms, median pass " << median_pass * 1000
                  << " ms, " << updates / static_cast<std::uint64_t>(kWatchedSeconds) << " updates applied per second, "
                  << most_projectiles << " projectiles at most, "
                  << (most_aircraft_pixels ? std::to_string(*most_aircraft_pixels) : std::string("no count of"))
                  << " aircraft pixels at most, resident memory at most " << most_resident / (1 << 20)
                  << " MiB, quit after " << std::chrono::duration<double, std::milli>(quit_took).count() << " ms\n";
    }
};

// The limits of a run under a fault, from the same client's run without it.
struct Limits {
    double min_frames_per_second = kMinFramesPerSecond;
    double max_frame_gap = kMaxFrameGapSeconds;

    static Limits against(const Watched& without, int min_frames_per_second = kMinFramesPerSecond) {
        const double slower = std::max(1.0, without.median_pass / kUnloadedPassSeconds);
        return {min_frames_per_second / slower, kMaxFrameGapSeconds * slower};
    }

    // Frames in every second, the longest frame, memory and the quit
    // within their limits.
    void expect_kept(const Watched& watched) const {
        SCOPED_TRACE("limits of " + std::to_string(min_frames_per_second) + " frames a second and " +
                     std::to_string(max_frame_gap) + " s a frame");
        const auto slowest = std::ranges::min_element(watched.frames_per_second);
        ASSERT_NE(slowest, watched.frames_per_second.end());
        std::string each;
        for (const int frames : watched.frames_per_second) each += " " + std::to_string(frames);
        EXPECT_GE(*slowest, min_frames_per_second)
            << "second " << slowest - watched.frames_per_second.begin() << " of the watch; frames in each:" << each;
        EXPECT_LT(watched.longest_gap, max_frame_gap);
        EXPECT_LT(watched.most_resident, kMaxResident);
        EXPECT_LT(watched.quit_took, kQuitLimit) << std::chrono::duration<double>(watched.quit_took).count() << " s";
    }
};

// The aircraft of a fault were drawn: some pass of its watch wrote depth
// pixels of aircraft well past the most of any pass without it.
void expect_drawn(const Watched& under_fault, const Watched& without) {
    ASSERT_TRUE(under_fault.most_aircraft_pixels && without.most_aircraft_pixels)
        << "the frame phase log gives no aircraft_depth_pixel_writes: the depth pixels the aircraft pass wrote "
           "tell whether the aircraft were drawn";
    EXPECT_GE(*under_fault.most_aircraft_pixels, *without.most_aircraft_pixels + kMinMoreAircraftPixels)
        << "the fault's aircraft were not drawn";
}

class MisbehavingServerRun : public LiveSessionRun {
protected:
    // The client against the test game server misbehaving with `fault`
    // (none: behaving), watched for twenty seconds from the first pass in
    // which `reached` holds of its phase line, then ended with SIGTERM.
    std::optional<Watched> watch(const std::string& fault, const std::function<bool(const PhaseLine&)>& reached) {
        const std::string what = fault.empty() ? std::string("run without a fault") : fault;
        const std::filesystem::path phase_log = home_ / ("frame-phase" + (fault.empty() ? "" : "-" + fault) + ".log");
        std::vector<std::string> server_args = {"--dev-auth-fixture"};
        if (!fault.empty()) server_args.insert(server_args.end(), {"--misbehave", fault});
        net::testing::GameServerProcess server("127.0.0.1", server_args);
        if (!server.port()) {
            ADD_FAILURE() << "the test game server did not start for the " << what;
            return std::nullopt;
        }
        auto client =
            start(live_args("127.0.0.1:" + std::to_string(*server.port()),
                            {"--server-name", "localhost", "--server-cert", server.cert_path(), "--server-trust-mode",
                             "local-certificate", "--dev-auth-fixture", "--auto-spawn"}),
                  live_env({{"ZORV_FRAME_PHASE_LOG", "1"}, {"ZORV_FRAME_PHASE_LOG_PATH", phase_log.string()}}));
        if (!client->wait_until([&] { return std::ranges::any_of(phase_lines(phase_log), reached); })) {
            ADD_FAILURE() << "the " << what << " did not reach the client\n" << client->err();
            return std::nullopt;
        }
        const double from = phase_lines(phase_log).back().t;

        Watched watched;
        for (auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kWatchedSeconds);
             std::chrono::steady_clock::now() < until && !client->exited();) {
            watched.most_resident = std::max(watched.most_resident, client->resident_bytes().value_or(0));
            std::this_thread::sleep_for(100ms);
        }
        if (client->exited()) {
            ADD_FAILURE() << "the client ended during the " << what << "\n" << client->err();
            return std::nullopt;
        }
        const auto [status, quit_took] = client->end_with(SIGTERM, 30s);
        EXPECT_EQ(status, 0) << client->err();
        watched.quit_took = quit_took;

        watched.frames_per_second.assign(static_cast<std::size_t>(kWatchedSeconds), 0);
        std::vector<double> passes;
        double previous = from;
        bool counted = true;
        for (const PhaseLine& l : phase_lines(phase_log)) {
            if (l.t < from || l.t >= from + kWatchedSeconds) continue;
            ++watched.frames_per_second[static_cast<std::size_t>(l.t - from)];
            watched.updates += l.update_frames;
            watched.most_projectiles = std::max(watched.most_projectiles, l.projectiles);
            watched.longest_gap = std::max(watched.longest_gap, l.t - previous);
            passes.push_back(l.active_seconds);
            counted = counted && l.aircraft_pixels.has_value();
            if (l.aircraft_pixels)
                watched.most_aircraft_pixels = std::max(watched.most_aircraft_pixels.value_or(0), *l.aircraft_pixels);
            previous = l.t;
        }
        if (!counted) watched.most_aircraft_pixels.reset();
        if (!passes.empty()) {
            std::ranges::nth_element(passes, passes.begin() + static_cast<std::ptrdiff_t>(passes.size() / 2));
            watched.median_pass = passes[passes.size() / 2];
        }
        return watched;
    }

    // The client against the behaving server, once it has spawned (its own
    // aircraft and the bot's are there): the measure of the limits.
    std::optional<Watched> watch_without_fault() {
        auto without = watch("", [](const PhaseLine& l) { return l.aircraft >= 2; });
        if (without) without->print("without a fault");
        return without;
    }

    // The client against the server whose `fault` is a fleet firing five
    // rounds and five bombs a tick from each of a thousand aircraft (shown
    // as `name`, and `not_flowing` when its updates did not come): the
    // client draws the fleet, flies no more projectiles than its limit, and
    // steps and draws them within the frames' limits.
    void expect_firing_fleet_kept(const std::string& fault, std::string_view name, std::string_view not_flowing) {
        const auto without = watch_without_fault();
        ASSERT_TRUE(without);
        const auto watched = watch(fault, [](const PhaseLine& l) { return l.projectiles >= 1000; });
        ASSERT_TRUE(watched);
        watched->print(name);
        Limits::against(*without, kMinFramesPerSecondFiring).expect_kept(*watched);
        EXPECT_GT(watched->updates, 5 * kWatchedSeconds) << not_flowing;
        EXPECT_LE(watched->most_projectiles, state::kMaxLocalProjectiles);
        expect_drawn(*watched, *without);
    }
};

TEST_F(MisbehavingServerRun, AFloodOfUpdatesNeitherStopsTheWindowNorFillsMemory) {
    const auto without = watch_without_fault();
    ASSERT_TRUE(without);
    // The flood has reached the client once a pass holds its aircraft.
    const auto watched = watch("flood", [](const PhaseLine& l) { return l.aircraft >= 3000; });
    ASSERT_TRUE(watched);
    watched->print("flood");
    Limits::against(*without).expect_kept(*watched);
    EXPECT_GT(watched->updates, 10 * kWatchedSeconds) << "the flood did not flow";
}

// A server whose every tick names a thousand aircraft more in a block over
// the pilot's field.
TEST_F(MisbehavingServerRun, AFireStormIsDrawnAndKeepsItsProjectilesWithinTheLimitAndTheFramesWithinTheirs) {
    expect_firing_fleet_kept("fire-storm", "fire storm", "the storm did not blow");
}

// A server whose every tick names a thousand aircraft more all at one
// point just ahead of the pilot, flying as it flies.
TEST_F(MisbehavingServerRun, ACrowdBesideThePilotIsDrawnAndKeepsTheFramesWithinTheirLimits) {
    expect_firing_fleet_kept("crowd", "crowd", "the crowd did not fly");
}

}  // namespace
}  // namespace zorv_client
