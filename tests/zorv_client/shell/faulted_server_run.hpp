// The client through the real executable, headless at 640x480 (or in a
// window of a virtual X display, as a test asks), against the loopback test
// game server misbehaving with one of its faults: watched for twenty seconds
// once the fault has reached it (frames, the longest frame, resident memory,
// standard error), then ended with SIGTERM.
//
// The limits widen with the load other programs put on the client over the
// watch itself (cpu_contention.hpp): by as many times as the client had less
// of the processor in its worst second (a compile on the client's core takes
// half of it, and halves the client's frames), three times at most.
//
// ZORV_LIVE_TEST_CLIENT_CPUS and ZORV_LIVE_TEST_SERVER_CPUS (lists of CPU
// numbers, "0" or "2,3") pin the client and the server to CPUs of their
// own, to measure the client on one core with its server on another.
#pragma once

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/cpu_contention.hpp"
#include "session_run.hpp"
#include "support/frame_phase_log.hpp"
#include "support/game_server_process.hpp"
#include "support/sanitizers.hpp"

namespace zorv_client::testing {

using namespace std::chrono_literals;

// The "frame_phase" lines of a frame phase log: when each pass ended (its
// "t", in seconds), the time the pass worked (its "active_ms", without the
// wait for the next frame's time), the time its network step took, the
// update frames it drained, the aircraft and projectiles the client held,
// the depth pixels the aircraft pass wrote (none when the line does not
// say), and whether it drew the tactical map instead of the 3D view.
struct PhaseLine {
    double t = 0;
    double active_seconds = 0;
    double network_seconds = 0;
    std::uint64_t update_frames = 0;
    std::uint64_t aircraft = 0;
    std::uint64_t projectiles = 0;
    std::optional<std::uint64_t> aircraft_pixels;
    bool map = false;
};

inline std::vector<PhaseLine> phase_lines(const std::filesystem::path& log) {
    std::vector<PhaseLine> out;
    for (const auto& line : starting_with(read_file(log), "frame_phase ")) {
        const auto t = value_of(line, "t");
        if (!t) continue;
        const auto active = value_of(line, "active_ms");
        const auto pixels = value_of(line, "aircraft_depth_pixel_writes");
        const auto network = value_of(line, "network_ms");
        out.push_back({std::strtod(std::string(*t).c_str(), nullptr),
                       active ? std::strtod(std::string(*active).c_str(), nullptr) / 1000 : 0,
                       network ? std::strtod(std::string(*network).c_str(), nullptr) / 1000 : 0,
                       field_of(line, "update_frames"), field_of(line, "aircraft"), field_of(line, "projectiles"),
                       pixels ? std::optional(field_of(line, "aircraft_depth_pixel_writes")) : std::nullopt,
                       value_of(line, "view") == "map"});
    }
    return out;
}

// An unoptimised client under the sanitizers is many times slower and keeps
// freed memory in quarantine: it only has to keep drawing.
inline constexpr bool kSanitized = under_memory_sanitizer;
// The limits of a client under a fault on a machine that does nothing else:
// at least 10 frames in every second (where a test asks for a floor), none
// longer than half a second.
inline constexpr int kMinFramesPerSecond = kSanitized ? 0 : 10;
inline constexpr double kMaxFrameGapSeconds = kSanitized ? 3.0 : 0.5;
inline constexpr std::uint64_t kMaxResident = kSanitized ? std::uint64_t{2} << 30 : std::uint64_t{400} << 20;
// A client a gibibyte past its memory's limit is not watched further, so
// that it does not take the memory of the machine it shares.
inline constexpr std::uint64_t kGiveUpResident = kMaxResident + (std::uint64_t{1} << 30);
// Standard error over the watch: a client writes its diagnostic lines
// there, each bounded to a few kilobytes and repeated lines rate-limited, a
// few hundred kilobytes in twenty seconds at the most. 10 MB is far above
// that and far below the gigabyte a line of 16 MiB written for each of the
// server's frames fills in that time.
inline constexpr std::uint64_t kMaxErrorBytes = 10'000'000;
// What standard error the test keeps to show in its messages.
inline constexpr std::size_t kKeptErrorBytes = 64 * 1024;
inline constexpr auto kQuitLimit = kSanitized ? 5s : 1s;
// The longest a pass's network step takes, all passes but one (the one
// keeps the frame's limit): its slices' 16 ms and a small unit past them,
// with room for the drain and a frame's release. None under the
// sanitizers.
inline constexpr double kMaxNetworkStepSeconds = kSanitized ? 60.0 : 0.040;
// How long a reliable message (a notice, a rejection) may take from the
// server's send to the frame loop's application while the update lane is
// flooded with the heaviest frames, and beside a firing fleet: every round
// of probes but one (the one keeps the frame's limit).
inline constexpr double kMaxReliableLagSeconds = 0.5;
inline constexpr double kMaxReliableLagBesideAFleetSeconds = 1.0;
// The text of the test game server's reliable probes (--reliable-probes),
// which the client's reliable downlink lines show.
inline constexpr std::string_view kProbeText = "probe-";
inline constexpr double kWatchedSeconds = 20;

// The CPUs named by a variable's list ("0", "2,3"); none when it is not set.
inline std::optional<cpu_set_t> cpus_from_env(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text) return std::nullopt;
    cpu_set_t set;
    CPU_ZERO(&set);
    std::stringstream list(text);
    for (std::string number; std::getline(list, number, ',');) CPU_SET(std::atoi(number.c_str()), &set);
    return set;
}

// What a client showed while a server misbehaved at it, from the moment its
// misbehaviour had reached the client.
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
    std::uint64_t error_bytes = 0;
    // The longest network step of a pass, and the longest but that one, in
    // seconds.
    double longest_network_step = 0;
    double second_network_step = 0;
    // The passes whose aircraft were fewer than those of the passes on
    // both sides of them: a fleet drawn in part.
    std::vector<std::uint64_t> fleet_dips;
    // For each reliable probe applied in the watch, the seconds from the
    // server's send to the line the client wrote as it applied it, by the
    // round of probes the server sent together.
    std::map<std::uint64_t, std::vector<double>> reliable_lags;
    // The watch ended early, this many seconds in: the client's memory
    // passed kGiveUpResident.
    std::optional<double> given_up_after;
    Load load;
    std::chrono::steady_clock::duration quit_took{};

    void print(std::string_view what) const {
        int frames = 0;
        for (const int n : frames_per_second) frames += n;
        std::cout << what << ": " << frames << " frames, "
                  << (frames_per_second.empty() ? 0 : *std::ranges::min_element(frames_per_second))
                  << " in the slowest second, longest frame " << longest_gap * 1000 << " ms, median pass " << median_pass * 1000
                  << " ms, " << updates / static_cast<std::uint64_t>(kWatchedSeconds) << " updates applied per second, "
                  << most_projectiles << " projectiles at most, "
                  << (most_aircraft_pixels ? std::to_string(*most_aircraft_pixels) : std::string("no count of"))
                  << " aircraft pixels at most, resident memory at most " << most_resident / (1 << 20)
                  << " MiB, standard error " << error_bytes << " bytes, longest network step "
                  << longest_network_step * 1000 << " ms, " << fleet_dips.size() << " passes with part of the fleet, "
                  << probes() << " reliable probes " << lag_figures() << ", quit after "
                  << std::chrono::duration<double, std::milli>(quit_took).count() << " ms; other programs took "
                  << load.worst_share() * 100 << "% of the client's processor in its worst second"
                  << (load.worst_second() ? " (second " + std::to_string(*load.worst_second()) + ")" : std::string())
                  << ", limits widened " << load.widening() << " times"
                  << (given_up_after ? "; watch given up " + std::to_string(*given_up_after) + " s in, past " +
                                           std::to_string(kGiveUpResident >> 20) + " MiB"
                                     : std::string())
                  << "\n";
    }

    std::size_t probes() const {
        std::size_t n = 0;
        for (const auto& [round, lags] : reliable_lags) n += lags.size();
        return n;
    }

    // The longest lag of each round of probes, longest first.
    std::vector<double> round_lags() const {
        std::vector<double> out;
        for (const auto& [round, lags] : reliable_lags)
            if (!lags.empty()) out.push_back(std::ranges::max(lags));
        std::ranges::sort(out, std::greater<>());
        return out;
    }

    // The median and the longest of the reliable probes' lags, and the
    // longest of the rounds but the worst.
    std::string lag_figures() const {
        std::vector<double> sorted;
        for (const auto& [round, lags] : reliable_lags) sorted.insert(sorted.end(), lags.begin(), lags.end());
        if (sorted.empty()) return "(none)";
        std::ranges::sort(sorted);
        const std::vector<double> rounds = round_lags();
        return "(median " + std::to_string(sorted[sorted.size() / 2] * 1000) + " ms, longest " +
               std::to_string(sorted.back() * 1000) + " ms, longest but the worst round's " +
               std::to_string((rounds.size() > 1 ? rounds[1] : 0) * 1000) + " ms behind the server)";
    }
};

// The limits of a run under a fault, widened for the load beside it: its
// slowest second and its longest frame against the second in which the
// client lost the most of the processor (cpu_contention.hpp).
struct Limits {
    double min_frames_per_second = 0;
    double max_frame_gap = kMaxFrameGapSeconds;
    double max_network_step = kMaxNetworkStepSeconds;
    // None where the fault itself fills the reliable lane, whose messages
    // then wait behind its own frames in their order.
    std::optional<double> max_reliable_lag;

    static Limits under(const Load& load, int min_frames_per_second = 0,
                        std::optional<double> max_reliable_lag = kMaxReliableLagSeconds) {
        const double widening = load.widening();
        return {min_frames_per_second / widening, kMaxFrameGapSeconds * widening, kMaxNetworkStepSeconds * widening,
                max_reliable_lag && !kSanitized ? std::optional(*max_reliable_lag * widening) : std::nullopt};
    }

    // Frames in every second, the longest frame, memory, standard error
    // and the quit within their limits.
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
        // A lone pass, or a lone round of probes, may meet a burst of load
        // the worst second does not show (the processor taken for a tenth
        // of a second); a unit too large, or a message held behind a heavy
        // frame, comes back with every frame that holds it: all but the
        // worst keep the limit, and the worst keeps the frame's.
        EXPECT_LT(watched.second_network_step, max_network_step);
        EXPECT_LT(watched.longest_network_step, max_frame_gap);
        if (max_reliable_lag) {
            const std::vector<double> rounds = watched.round_lags();
            ASSERT_GE(rounds.size(), 2u) << "no reliable probes were applied in the watch";
            EXPECT_LT(rounds[1], *max_reliable_lag) << ::testing::PrintToString(rounds);
            EXPECT_LT(rounds[0], std::max(*max_reliable_lag, max_frame_gap)) << ::testing::PrintToString(rounds);
        }
        EXPECT_LT(watched.most_resident, kMaxResident);
        EXPECT_FALSE(watched.given_up_after) << "resident memory passed " << kGiveUpResident / (1 << 20) << " MiB";
        EXPECT_LT(watched.error_bytes, kMaxErrorBytes);
        EXPECT_LT(watched.quit_took, kQuitLimit) << std::chrono::duration<double>(watched.quit_took).count() << " s";
    }
};

// Where the client shows its picture and what is done to it before the
// watch: by default headless, on the window library's dummy drivers.
struct Showing {
    // The X display whose window the client opens; empty: headless.
    std::string display;
    // The processes of that display (its X server), which serve the client:
    // their time on its cores is the client's own load, not another
    // program's.
    std::vector<pid_t> display_processes;
    // Given to the client besides its usual arguments and environment.
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    // Once the fault has reached the client, before the watch begins (keys
    // typed into its window); a failure ends the run.
    std::function<::testing::AssertionResult(BackgroundProcess& client, const std::filesystem::path& phase_log)>
        once_reached;
};

class FaultedServerRun : public LiveSessionRun {
protected:
    // Whether a fault has reached the client: from its frame phase log, or
    // the summary of its server.
    using Reached = std::function<bool(const std::filesystem::path& phase_log, const net::testing::GameServerProcess&)>;

    // The client against the test game server misbehaving with `fault`,
    // shown as `showing` says, watched for twenty seconds from the moment
    // `reached` first holds, then ended with SIGTERM.
    std::optional<Watched> watch(const std::string& fault, const Reached& reached, const Showing& showing = {}) {
        const std::filesystem::path phase_log = home_ / ("frame-phase-" + fault + ".log");
        // Time for a slow client to come to its spawn and the watch after.
        net::testing::GameServerProcess server(
            "127.0.0.1", {"--dev-auth-fixture", "--misbehave", fault, "--time-limit", "150", "--reliable-probes"});
        if (!server.port()) {
            ADD_FAILURE() << "the test game server did not start for the " << fault;
            return std::nullopt;
        }
        pin(server.pid(), "ZORV_LIVE_TEST_SERVER_CPUS");
        std::vector<std::string> args = {"--server-name",       "localhost",         "--server-cert",
                                         server.cert_path(),    "--server-trust-mode", "local-certificate",
                                         "--dev-auth-fixture", "--auto-spawn"};
        args.insert(args.end(), showing.args.begin(), showing.args.end());
        auto env = environment(
            live_env({{"ZORV_FRAME_PHASE_LOG", "1"}, {"ZORV_FRAME_PHASE_LOG_PATH", phase_log.string()}}));
        if (!showing.display.empty()) {
            env.erase("SDL_VIDEODRIVER");
            env["DISPLAY"] = showing.display;
        }
        for (const auto& [name, value] : showing.env) env[name] = value;
        BackgroundProcess client(ZORV_CLIENT_PATH, live_args("127.0.0.1:" + std::to_string(*server.port()), args),
                                 env, BackgroundProcess::Group::shared,
                                 {.kept = kKeptErrorBytes, .stamped = std::string(kProbeText)});
        pin(client.pid(), "ZORV_LIVE_TEST_CLIENT_CPUS");
        if (!client.wait_until([&] { return reached(phase_log, server); })) {
            ADD_FAILURE() << "the " << fault << " did not reach the client\n" << client.err();
            return std::nullopt;
        }
        if (showing.once_reached) {
            if (const auto done = showing.once_reached(client, phase_log); !done) {
                ADD_FAILURE() << done.message() << "\n" << client.err();
                return std::nullopt;
            }
        }
        const auto before = phase_lines(phase_log);
        const double from = before.empty() ? 0 : before.back().t;

        Watched watched;
        std::vector<pid_t> beside = {server.pid(), ::getpid()};
        beside.insert(beside.end(), showing.display_processes.begin(), showing.display_processes.end());
        std::vector<CpuSample> samples;
        const std::uint64_t errors_before = client.error_bytes();
        const auto began = std::chrono::steady_clock::now();
        const auto seconds_in = [&] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        };
        for (;;) {
            samples.push_back(take_sample(seconds_in(), client.pid(), beside));
            if (seconds_in() >= kWatchedSeconds || client.exited()) break;
            watched.most_resident = std::max(watched.most_resident, client.resident_bytes().value_or(0));
            if (watched.most_resident > kGiveUpResident) {
                watched.given_up_after = seconds_in();
                break;
            }
            std::this_thread::sleep_for(100ms);
        }
        watched.load = Load{lost_shares(samples, static_cast<std::size_t>(kWatchedSeconds))};
        watched.error_bytes = client.error_bytes() - errors_before;
        if (client.exited()) {
            ADD_FAILURE() << "the client ended during the " << fault << "\n" << client.err();
            return std::nullopt;
        }
        const auto [status, quit_took] = client.end_with(SIGTERM, 30s);
        EXPECT_EQ(status, 0) << client.err();
        watched.quit_took = quit_took;

        watched.reliable_lags = probe_lags(client.stamped_lines(), began, began + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(kWatchedSeconds)));
        watched.frames_per_second.assign(static_cast<std::size_t>(kWatchedSeconds), 0);
        std::vector<double> passes;
        double previous = from;
        bool counted = true;
        std::vector<std::uint64_t> aircraft;
        for (const PhaseLine& l : phase_lines(phase_log)) {
            if (l.t < from || l.t >= from + kWatchedSeconds) continue;
            aircraft.push_back(l.aircraft);
            if (l.network_seconds > watched.longest_network_step) {
                watched.second_network_step = watched.longest_network_step;
                watched.longest_network_step = l.network_seconds;
            } else {
                watched.second_network_step = std::max(watched.second_network_step, l.network_seconds);
            }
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
        // A client stuck in a pass at the end of the watch: its gap runs to
        // the end.
        if (!watched.given_up_after) watched.longest_gap = std::max(watched.longest_gap, from + kWatchedSeconds - previous);
        if (!counted) watched.most_aircraft_pixels.reset();
        for (std::size_t i = 1; i + 1 < aircraft.size(); ++i)
            if (aircraft[i] < std::min(aircraft[i - 1], aircraft[i + 1])) watched.fleet_dips.push_back(aircraft[i]);
        if (!passes.empty()) {
            std::ranges::nth_element(passes, passes.begin() + static_cast<std::ptrdiff_t>(passes.size() / 2));
            watched.median_pass = passes[passes.size() / 2];
        }
        return watched;
    }

    // The fault has reached the client once a pass of its log shows it.
    static Reached once_a_pass(std::function<bool(const PhaseLine&)> shows) {
        return [shows](const std::filesystem::path& phase_log, const net::testing::GameServerProcess&) {
            return std::ranges::any_of(phase_lines(phase_log), shows);
        };
    }
    // The fault has reached the client once the server's summary says the
    // client has its first frame whole (a hostile fault's).
    static Reached once_the_server_says() {
        return [](const std::filesystem::path&, const net::testing::GameServerProcess& server) {
            return std::ranges::any_of(server.summary(),
                                       [](const std::string& line) { return line.starts_with("fault_reached "); });
        };
    }

private:
    // The lags of the probes whose lines the client wrote between `from`
    // and `to`: from the moment the server stamped in the probe's text
    // ("probe-N-sent-at-T", T its steady clock in nanoseconds, the same
    // clock as this process's on one machine) to the line's.
    static std::map<std::uint64_t, std::vector<double>> probe_lags(
        const std::vector<BackgroundProcess::StampedLine>& lines, std::chrono::steady_clock::time_point from,
        std::chrono::steady_clock::time_point to) {
        std::map<std::uint64_t, std::vector<double>> lags;
        for (const auto& [read_at, line] : lines) {
            if (read_at < from || read_at >= to) continue;
            const std::size_t probe = line.find(kProbeText);
            const std::size_t at = line.find("-sent-at-");
            if (probe == std::string::npos || at == std::string::npos) continue;
            const std::uint64_t round = std::strtoull(line.c_str() + probe + kProbeText.size(), nullptr, 10);
            const std::int64_t sent = std::strtoll(line.c_str() + at + 9, nullptr, 10);
            const std::int64_t read = std::chrono::duration_cast<std::chrono::nanoseconds>(read_at.time_since_epoch()).count();
            lags[round].push_back(static_cast<double>(read - sent) / 1e9);
        }
        return lags;
    }

    static void pin(pid_t pid, const char* variable) {
        if (const auto cpus = cpus_from_env(variable); cpus && pid > 0) sched_setaffinity(pid, sizeof *cpus, &*cpus);
    }
};

}  // namespace zorv_client::testing
