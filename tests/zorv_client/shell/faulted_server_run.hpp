// The client through the real executable, headless at 640x480 (or in a
// window of a virtual X display, as a test asks), against the loopback test
// game server misbehaving with one of its faults: watched for twenty seconds
// once the fault has reached it (frames, the longest frame, resident memory,
// standard error), then ended with SIGTERM.
//
// The limits widen with the load the machine puts on the client's cores
// beside the test: measured over the watch itself, as the share of those
// cores' time that programs other than the client, its server and the test
// took (a compile on the client's core takes half of it, and halves the
// client's frames), the limits widen by as many times as the client had
// less of its cores, three times at most.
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

#include "session_run.hpp"
#include "support/frame_phase_log.hpp"
#include "support/game_server_process.hpp"
#include "support/sanitizers.hpp"

namespace zorv_client::testing {

using namespace std::chrono_literals;

// The "frame_phase" lines of a frame phase log: when each pass ended (its
// "t", in seconds), the time the pass worked (its "active_ms", without the
// wait for the next frame's time), the update frames it drained, the
// aircraft and projectiles the client held, the depth pixels the aircraft
// pass wrote (none when the line does not say), and whether it drew the
// tactical map instead of the 3D view.
struct PhaseLine {
    double t = 0;
    double active_seconds = 0;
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
        out.push_back({std::strtod(std::string(*t).c_str(), nullptr),
                       active ? std::strtod(std::string(*active).c_str(), nullptr) / 1000 : 0,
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
inline constexpr double kWatchedSeconds = 20;
// The most the limits widen for the load beside the client: a client that
// had a third of its cores, three times the frame's limit. Any more, and a
// client slow everywhere would be excused as a busy machine.
inline constexpr double kMaxWidening = 3;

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

// The CPU time of the machine's CPUs and of the processes on them, read
// from /proc at one moment, in clock ticks.
struct CpuTimes {
    // Over the CPUs of the client's set: busy (everything but idle and
    // waiting for input or output) and all.
    std::uint64_t busy = 0;
    std::uint64_t total = 0;
    // The client's, and those of the server and the test where they may
    // run on the client's CPUs.
    std::uint64_t ours = 0;

    // Of the CPUs in `cores`, and of `processes` (whose CPUs meet them).
    static CpuTimes read(const cpu_set_t& cores, const std::vector<pid_t>& processes) {
        CpuTimes times;
        std::istringstream stat(read_file("/proc/stat"));
        for (std::string line; std::getline(stat, line);) {
            if (!line.starts_with("cpu") || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
            std::istringstream fields(line.substr(3));
            int cpu = 0;
            std::uint64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
            fields >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
            if (!CPU_ISSET(cpu, &cores)) continue;
            const std::uint64_t busy = user + nice + system + irq + softirq + steal;
            times.busy += busy;
            times.total += busy + idle + iowait;
        }
        for (const pid_t pid : processes) {
            cpu_set_t allowed;
            if (sched_getaffinity(pid, sizeof allowed, &allowed) != 0) continue;
            cpu_set_t shared;
            CPU_AND(&shared, &allowed, &cores);
            if (CPU_COUNT(&shared) == 0) continue;
            const std::string text = read_file("/proc/" + std::to_string(pid) + "/stat");
            const std::size_t close = text.rfind(')');
            if (close == std::string::npos) continue;
            // After the name, the fields from the state (the third) on:
            // utime and stime are the fourteenth and fifteenth.
            std::istringstream fields(text.substr(close + 2));
            std::string skipped;
            for (int field = 3; field < 14; ++field) fields >> skipped;
            std::uint64_t utime = 0, stime = 0;
            fields >> utime >> stime;
            times.ours += utime + stime;
        }
        return times;
    }
};

// What the rest of the machine took of the client's cores over the watch,
// and the widening of the limits it asks for.
struct Load {
    // The share of the client's cores' time that other programs took.
    double others_share = 0;

    static Load between(const CpuTimes& start, const CpuTimes& end) {
        const double total = double(end.total - start.total);
        if (total <= 0) return {};
        const double others =
            double(end.busy - start.busy) - double(end.ours >= start.ours ? end.ours - start.ours : 0);
        return {std::clamp(others / total, 0.0, 1.0)};
    }

    // As many times as the client had less of its cores, at most
    // kMaxWidening.
    double widening() const { return others_share >= 1 ? kMaxWidening : std::min(kMaxWidening, 1 / (1 - others_share)); }
};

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
                  << " MiB, standard error " << error_bytes << " bytes, quit after "
                  << std::chrono::duration<double, std::milli>(quit_took).count() << " ms; others took "
                  << load.others_share * 100 << "% of the client's cores, limits widened " << load.widening()
                  << " times"
                  << (given_up_after ? "; watch given up " + std::to_string(*given_up_after) + " s in, past " +
                                           std::to_string(kGiveUpResident >> 20) + " MiB"
                                     : std::string())
                  << "\n";
    }
};

// The limits of a run under a fault, widened for the load beside it.
struct Limits {
    double min_frames_per_second = 0;
    double max_frame_gap = kMaxFrameGapSeconds;

    static Limits under(const Load& load, int min_frames_per_second = 0) {
        const double widening = load.widening();
        return {min_frames_per_second / widening, kMaxFrameGapSeconds * widening};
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
        net::testing::GameServerProcess server("127.0.0.1",
                                               {"--dev-auth-fixture", "--misbehave", fault, "--time-limit", "150"});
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
                                 env, BackgroundProcess::Group::shared, {.kept = kKeptErrorBytes});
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
        cpu_set_t cores;
        if (sched_getaffinity(client.pid(), sizeof cores, &cores) != 0) CPU_ZERO(&cores);
        const std::vector<pid_t> ours = {client.pid(), server.pid(), ::getpid()};
        const CpuTimes start = CpuTimes::read(cores, ours);
        const std::uint64_t errors_before = client.error_bytes();
        const auto began = std::chrono::steady_clock::now();
        for (auto until = began + std::chrono::duration<double>(kWatchedSeconds);
             std::chrono::steady_clock::now() < until && !client.exited();) {
            watched.most_resident = std::max(watched.most_resident, client.resident_bytes().value_or(0));
            if (watched.most_resident > kGiveUpResident) {
                watched.given_up_after = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
                break;
            }
            std::this_thread::sleep_for(100ms);
        }
        watched.load = Load::between(start, CpuTimes::read(cores, ours));
        watched.error_bytes = client.error_bytes() - errors_before;
        if (client.exited()) {
            ADD_FAILURE() << "the client ended during the " << fault << "\n" << client.err();
            return std::nullopt;
        }
        const auto [status, quit_took] = client.end_with(SIGTERM, 30s);
        EXPECT_EQ(status, 0) << client.err();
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
        // A client stuck in a pass at the end of the watch: its gap runs to
        // the end.
        if (!watched.given_up_after) watched.longest_gap = std::max(watched.longest_gap, from + kWatchedSeconds - previous);
        if (!counted) watched.most_aircraft_pixels.reset();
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
    static void pin(pid_t pid, const char* variable) {
        if (const auto cpus = cpus_from_env(variable); cpus && pid > 0) sched_setaffinity(pid, sizeof *cpus, &*cpus);
    }
};

}  // namespace zorv_client::testing
