// Servers that load the client, through the real executable: one that
// floods the update lane with aircraft, one whose aircraft fire without
// pause. The client keeps drawing, keeps its memory and ends as soon as it
// is told to.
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
// "t", in seconds), the update frames it drained, and the aircraft and
// projectiles the client held.
struct PhaseLine {
    double t = 0;
    std::uint64_t update_frames = 0;
    std::uint64_t aircraft = 0;
    std::uint64_t projectiles = 0;
};

std::uint64_t field_of(const std::string& line, const std::string& key) {
    const auto at = line.find(" " + key + "=");
    if (at == std::string::npos) return 0;
    return std::strtoull(line.c_str() + at + key.size() + 2, nullptr, 10);
}

std::vector<PhaseLine> phase_lines(const std::filesystem::path& log) {
    std::vector<PhaseLine> out;
    for (const auto& line : starting_with(testing::read_file(log), "frame_phase ")) {
        const auto at = line.find(" t=");
        if (at == std::string::npos) continue;
        out.push_back({std::strtod(line.c_str() + at + 3, nullptr), field_of(line, "update_frames"),
                       field_of(line, "aircraft"), field_of(line, "projectiles")});
    }
    return out;
}

// An unoptimised client under the sanitizers is many times slower and keeps
// freed memory in quarantine: it only has to keep drawing.
constexpr bool kSanitized = testing::under_memory_sanitizer;
constexpr int kMinFramesPerSecond = kSanitized ? 0 : 10;
constexpr double kMaxFrameGapSeconds = kSanitized ? 3.0 : 0.5;
constexpr std::uint64_t kMaxResident = kSanitized ? std::uint64_t{2} << 30 : std::uint64_t{400} << 20;
constexpr auto kQuitLimit = kSanitized ? 5s : 1s;
constexpr double kWatchedSeconds = 20;

// What a client showed while a server misbehaved at it, from the moment
// its misbehaviour had reached the client.
struct Watched {
    std::vector<int> frames_per_second;
    double longest_gap = 0;
    std::uint64_t updates = 0;
    std::uint64_t most_projectiles = 0;
    std::uint64_t most_resident = 0;
    std::chrono::steady_clock::duration quit_took{};

    // Frames in every second, the longest frame, memory and the quit
    // within their limits.
    void expect_within_limits() const {
        for (std::size_t s = 0; s < frames_per_second.size(); ++s)
            EXPECT_GE(frames_per_second[s], kMinFramesPerSecond) << "second " << s << " of the watch";
        EXPECT_LT(longest_gap, kMaxFrameGapSeconds);
        EXPECT_LT(most_resident, kMaxResident);
        EXPECT_LT(quit_took, kQuitLimit) << std::chrono::duration<double>(quit_took).count() << " s";
    }
    void print(std::string_view what) const {
        std::cout << what << ": frames per second " << *std::ranges::min_element(frames_per_second)
                  << " at least, longest frame " << longest_gap * 1000 << " ms, "
                  << updates / static_cast<std::uint64_t>(kWatchedSeconds) << " updates applied per second, "
                  << most_projectiles << " projectiles at most, resident memory at most " << most_resident / (1 << 20)
                  << " MiB, quit after " << std::chrono::duration<double, std::milli>(quit_took).count() << " ms\n";
    }
};

class MisbehavingServerRun : public LiveSessionRun {
protected:
    // The client against the test game server misbehaving with `fault`,
    // watched for twenty seconds from the first pass in which `reached`
    // holds of its phase line, then ended with SIGTERM.
    std::optional<Watched> watch(const std::string& fault, const std::function<bool(const PhaseLine&)>& reached) {
        const std::filesystem::path phase_log = home_ / "frame-phase.log";
        net::testing::GameServerProcess server("127.0.0.1", {"--dev-auth-fixture", "--misbehave", fault});
        if (!server.port()) {
            ADD_FAILURE() << "the test game server did not start";
            return std::nullopt;
        }
        auto client =
            start(live_args("127.0.0.1:" + std::to_string(*server.port()),
                            {"--server-name", "localhost", "--server-cert", server.cert_path(), "--server-trust-mode",
                             "local-certificate", "--dev-auth-fixture", "--auto-spawn"}),
                  live_env({{"ZORV_FRAME_PHASE_LOG", "1"}, {"ZORV_FRAME_PHASE_LOG_PATH", phase_log.string()}}));
        if (!client->wait_until([&] { return std::ranges::any_of(phase_lines(phase_log), reached); })) {
            ADD_FAILURE() << "the " << fault << " did not reach the client\n" << client->err();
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
            ADD_FAILURE() << "the client ended during the " << fault << "\n" << client->err();
            return std::nullopt;
        }
        const auto [status, quit_took] = client->end_with(SIGTERM, 30s);
        EXPECT_EQ(status, 0) << client->err();
        watched.quit_took = quit_took;

        watched.frames_per_second.assign(static_cast<std::size_t>(kWatchedSeconds), 0);
        double previous = from;
        for (const PhaseLine& l : phase_lines(phase_log)) {
            if (l.t < from || l.t >= from + kWatchedSeconds) continue;
            ++watched.frames_per_second[static_cast<std::size_t>(l.t - from)];
            watched.updates += l.update_frames;
            watched.most_projectiles = std::max(watched.most_projectiles, l.projectiles);
            watched.longest_gap = std::max(watched.longest_gap, l.t - previous);
            previous = l.t;
        }
        return watched;
    }
};

TEST_F(MisbehavingServerRun, AFloodOfUpdatesNeitherStopsTheWindowNorFillsMemory) {
    // The flood has reached the client once a pass holds its aircraft.
    const auto watched = watch("flood", [](const PhaseLine& l) { return l.aircraft >= 3000; });
    ASSERT_TRUE(watched);
    watched->expect_within_limits();
    EXPECT_GT(watched->updates, 10 * kWatchedSeconds) << "the flood did not flow";
    watched->print("flood");
}

// A server whose every tick names a thousand aircraft more, each firing
// five rounds and five bombs a tick: the client flies no more projectiles
// than its limit, and steps and draws them within the frames' limits.
TEST_F(MisbehavingServerRun, AFireStormKeepsItsProjectilesWithinTheLimitAndTheFramesWithinTheirs) {
    const auto watched = watch("fire-storm", [](const PhaseLine& l) { return l.projectiles >= 1000; });
    ASSERT_TRUE(watched);
    watched->expect_within_limits();
    EXPECT_GT(watched->updates, 5 * kWatchedSeconds) << "the storm did not blow";
    EXPECT_LE(watched->most_projectiles, state::kMaxLocalProjectiles);
    watched->print("fire storm");
}

}  // namespace
}  // namespace zorv_client
