// A server that floods the update lane, through the real executable: the
// client keeps drawing, keeps its memory and ends as soon as it is told to.
// Run alone (it measures frames per second), on the window library's dummy
// drivers against the loopback test game server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>
#include <vector>

#include "session_run.hpp"
#include "support/sanitizers.hpp"
#include "zorv_client/net/support/game_server_process.hpp"

namespace zorv_client {
namespace {

using namespace std::chrono_literals;
using testing::LiveSessionRun;
using testing::starting_with;

// The "frame_phase" lines of a frame phase log: when each pass ended (its
// "t", in seconds) and the update frames it drained.
struct PhaseLine {
    double t = 0;
    std::uint64_t update_frames = 0;
    std::uint64_t aircraft = 0;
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
                       field_of(line, "aircraft")});
    }
    return out;
}

using FloodRun = LiveSessionRun;

TEST_F(FloodRun, AFloodOfUpdatesNeitherStopsTheWindowNorFillsMemory) {
    // An unoptimised client under the sanitizers is many times slower and
    // keeps freed memory in quarantine: it only has to keep drawing.
    const bool sanitized = testing::under_memory_sanitizer;
    const int min_frames_per_second = sanitized ? 0 : 10;
    const double max_frame_gap_seconds = sanitized ? 3.0 : 0.5;
    const std::uint64_t max_resident = sanitized ? std::uint64_t{2} << 30 : std::uint64_t{400} << 20;
    const auto quit_limit = sanitized ? 5s : 1s;
    constexpr double watched_seconds = 20;

    const std::filesystem::path phase_log = home_ / "frame-phase.log";
    net::testing::GameServerProcess server("127.0.0.1", {"--dev-auth-fixture", "--misbehave", "flood"});
    ASSERT_TRUE(server.port()) << "the test game server did not start";
    auto client = start(live_args("127.0.0.1:" + std::to_string(*server.port()),
                                  {"--server-name", "localhost", "--server-cert", server.cert_path(),
                                   "--server-trust-mode", "local-certificate", "--dev-auth-fixture", "--auto-spawn"}),
                        live_env({{"ZORV_FRAME_PHASE_LOG", "1"}, {"ZORV_FRAME_PHASE_LOG_PATH", phase_log.string()}}));
    // The flood has reached the client once a pass holds its aircraft.
    const auto flooded = [&] {
        return std::ranges::any_of(phase_lines(phase_log), [](const PhaseLine& l) { return l.aircraft >= 3000; });
    };
    ASSERT_TRUE(client->wait_until(flooded)) << client->err();
    const double from = phase_lines(phase_log).back().t;

    std::uint64_t most_resident = 0;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(watched_seconds);
         std::chrono::steady_clock::now() < until && !client->exited();) {
        most_resident = std::max(most_resident, client->resident_bytes().value_or(0));
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(client->exited()) << client->err();
    const auto [status, quit_took] = client->end_with(SIGTERM, 30s);
    ASSERT_EQ(status, 0) << client->err();

    // Frames drawn in every second of the watch, and the flood's frames
    // applied meanwhile.
    std::vector<int> per_second(static_cast<std::size_t>(watched_seconds), 0);
    std::uint64_t updates = 0;
    double previous = from, longest_gap = 0;
    for (const PhaseLine& l : phase_lines(phase_log)) {
        if (l.t < from || l.t >= from + watched_seconds) continue;
        ++per_second[static_cast<std::size_t>(l.t - from)];
        updates += l.update_frames;
        longest_gap = std::max(longest_gap, l.t - previous);
        previous = l.t;
    }
    for (std::size_t s = 0; s < per_second.size(); ++s)
        EXPECT_GE(per_second[s], min_frames_per_second) << "second " << s << " of the flood";
    EXPECT_LT(longest_gap, max_frame_gap_seconds);
    EXPECT_GT(updates, 10 * watched_seconds) << "the flood did not flow";
    EXPECT_LT(most_resident, max_resident);
    EXPECT_LT(quit_took, quit_limit) << std::chrono::duration<double>(quit_took).count() << " s";
    std::cout << "flood: frames per second " << *std::ranges::min_element(per_second) << " at least, longest "
              << "frame " << longest_gap * 1000 << " ms, "
              << updates / watched_seconds << " updates applied per second, resident memory at most "
              << most_resident / (1 << 20) << " MiB, quit after "
              << std::chrono::duration<double, std::milli>(quit_took).count() << " ms\n";
}

}  // namespace
}  // namespace zorv_client
