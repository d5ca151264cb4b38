// How much of the processor a client lost to other programs while a test
// watched it, second by second, and how far that widens the limits of its
// frames (the live runs against a misbehaving server, the hostile replays).
//
// Two measures of each second, each a share of the second lost, and the
// smaller counts:
// - of the cores the client's threads ran or waited on (every sample says
//   where each thread is), the time other programs took there: everything
//   busy on those cores but the client, its server and the test. A core the
//   client never came to does not count however busy it was: a machine busy
//   elsewhere does not slow the client.
// - of the time the client's threads wanted a core, the time they waited
//   for one (the kernel's run-queue delay). A program beside it at idle
//   priority (the build scripts/test runs behind the tests) keeps the cores
//   busy but gives way to the client at once: the client loses nothing to
//   it. Waiting for its own server on a shared core, or for its own
//   threads, is no other program's doing: the first measure leaves that
//   out.
//
// The worst second counts, against the worst moment of the client: a long
// frame or a slow second comes from a burst of load, which a mean over the
// whole watch thins out (a five-second compile is a quarter of a
// twenty-second watch); and the client's frame times and the test's samples
// come from two clocks that agree only to within a frame, too loosely to
// pair each second with its own load.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/temp_dir.hpp"

namespace zorv_client::testing {

// The most the limits widen: a client that had a third of the processor,
// three times the frame's limit. Any more, and a client slow everywhere
// would be excused as a busy machine.
inline constexpr double kMaxWidening = 3;

// The widening of the limits for a share of the processor lost: as many
// times as the client had less of it, none (1) when it lost nothing, at
// most kMaxWidening.
inline double widening(double lost_share) {
    if (!(lost_share > 0)) return 1;
    if (lost_share >= 1 - 1 / kMaxWidening) return kMaxWidening;
    return 1 / (1 - lost_share);
}

// A core's time since the machine started, in clock ticks: busy
// (everything but idle and waiting for input or output) and all.
struct CoreTicks {
    std::uint64_t busy = 0;
    std::uint64_t total = 0;
};

// A thread at one moment: the core it last ran on, whether it is running
// or waiting for a core, its processor time (clock ticks), and its time on
// a core and waiting for one (nanoseconds).
struct ThreadState {
    pid_t tid = 0;
    int cpu = -1;
    bool runnable = false;
    std::uint64_t ticks = 0;
    std::uint64_t ran_ns = 0;
    std::uint64_t waited_ns = 0;
};

// The machine's cores and the threads of the client and of the programs
// beside it that are ours (its server, the test), at `at` seconds into the
// watch.
struct CpuSample {
    double at = 0;
    std::vector<CoreTicks> cores;
    std::vector<ThreadState> client;
    std::vector<ThreadState> beside;
};

// The share of each of the first `seconds` seconds of the watch that the
// client lost to other programs, from samples in the order taken (each
// interval between two counts for the second it starts in).
inline std::vector<double> lost_shares(const std::vector<CpuSample>& samples, std::size_t seconds) {
    struct Second {
        double others = 0, cores_total = 0, waited = 0, wanted = 0;
    };
    std::vector<Second> by_second(seconds);
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const CpuSample& a = samples[i - 1];
        const CpuSample& b = samples[i];
        if (a.at < 0 || a.at >= static_cast<double>(seconds)) continue;
        Second& second = by_second[static_cast<std::size_t>(a.at)];
        const auto by_tid = [](const std::vector<ThreadState>& threads) {
            std::unordered_map<pid_t, const ThreadState*> found;
            for (const ThreadState& t : threads) found[t.tid] = &t;
            return found;
        };
        const auto client_before = by_tid(a.client);
        const auto beside_before = by_tid(a.beside);

        // The cores of the client's threads that ran or wanted to.
        std::set<int> cores;
        for (const ThreadState& t : b.client) {
            const auto found = client_before.find(t.tid);
            const ThreadState earlier = found == client_before.end() ? ThreadState{} : *found->second;
            const bool ran = t.ticks > earlier.ticks || t.ran_ns > earlier.ran_ns;
            if (!ran && !t.runnable && !earlier.runnable) continue;
            cores.insert(t.cpu);
            if (found != client_before.end()) cores.insert(earlier.cpu);
            const std::uint64_t waited = t.waited_ns - std::min(t.waited_ns, earlier.waited_ns);
            second.waited += double(waited);
            second.wanted += double(t.ran_ns - std::min(t.ran_ns, earlier.ran_ns) + waited);
        }
        double busy = 0;
        for (const int cpu : cores) {
            if (cpu < 0 || static_cast<std::size_t>(cpu) >= std::min(a.cores.size(), b.cores.size())) continue;
            const CoreTicks& from = a.cores[static_cast<std::size_t>(cpu)];
            const CoreTicks& to = b.cores[static_cast<std::size_t>(cpu)];
            busy += double(to.busy - std::min(to.busy, from.busy));
            second.cores_total += double(to.total - std::min(to.total, from.total));
        }
        // Our own time on those cores, each thread's counted on the core
        // it was last on.
        double ours = 0;
        const auto count_ours = [&](const std::vector<ThreadState>& threads,
                                    const std::unordered_map<pid_t, const ThreadState*>& earlier) {
            for (const ThreadState& t : threads) {
                if (!cores.contains(t.cpu)) continue;
                const auto found = earlier.find(t.tid);
                const std::uint64_t from = found == earlier.end() ? 0 : found->second->ticks;
                ours += double(t.ticks - std::min(t.ticks, from));
            }
        };
        count_ours(b.client, client_before);
        count_ours(b.beside, beside_before);
        second.others += std::max(0.0, busy - ours);
    }
    std::vector<double> shares;
    for (const Second& s : by_second) {
        const double of_cores = s.cores_total > 0 ? s.others / s.cores_total : 0;
        const double of_wanted = s.wanted > 0 ? s.waited / s.wanted : 0;
        shares.push_back(std::clamp(std::min(of_cores, of_wanted), 0.0, 1.0));
    }
    return shares;
}

// What the rest of the machine took of the client over a watch, and the
// widening of the limits it asks for.
struct Load {
    // The share of each second that the client lost (lost_shares).
    std::vector<double> lost_by_second;

    // The second in which the client lost the most; none for a watch
    // without a second.
    std::optional<std::size_t> worst_second() const {
        if (lost_by_second.empty()) return std::nullopt;
        return static_cast<std::size_t>(std::ranges::max_element(lost_by_second) - lost_by_second.begin());
    }
    double worst_share() const { return worst_second() ? lost_by_second[*worst_second()] : 0; }
    double widening() const { return testing::widening(worst_share()); }
};

// Each core's ticks, from /proc/stat, by core number.
inline std::vector<CoreTicks> read_core_ticks() {
    std::vector<CoreTicks> cores;
    std::istringstream stat(read_file("/proc/stat"));
    for (std::string line; std::getline(stat, line);) {
        if (!line.starts_with("cpu") || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
        std::istringstream fields(line.substr(3));
        std::size_t cpu = 0;
        std::uint64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
        fields >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
        if (cpu >= cores.size()) cores.resize(cpu + 1);
        const std::uint64_t busy = user + nice + system + irq + softirq + steal;
        cores[cpu] = {busy, busy + idle + iowait};
    }
    return cores;
}

// The threads of process `pid`; none once it has gone.
inline std::vector<ThreadState> read_threads(pid_t pid) {
    std::vector<ThreadState> threads;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        const std::string stat = read_file(task.path() / "stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        // After the name, the fields from the state (the third) on: utime
        // and stime are the fourteenth and fifteenth, the processor the
        // thirty-ninth.
        std::istringstream fields(stat.substr(close + 2));
        std::vector<std::string> field;
        for (std::string f; field.size() < 37 && fields >> f;) field.push_back(f);
        if (field.size() < 37) continue;
        ThreadState t;
        t.tid = static_cast<pid_t>(std::strtol(task.path().filename().c_str(), nullptr, 10));
        t.runnable = field[0] == "R";
        t.ticks = std::strtoull(field[11].c_str(), nullptr, 10) + std::strtoull(field[12].c_str(), nullptr, 10);
        t.cpu = static_cast<int>(std::strtol(field[36].c_str(), nullptr, 10));
        // Time on a core and waiting for one, in nanoseconds.
        std::istringstream schedstat(read_file(task.path() / "schedstat"));
        schedstat >> t.ran_ns >> t.waited_ns;
        threads.push_back(t);
    }
    return threads;
}

// The machine's cores, the client's threads and those of the processes
// `beside` it, at `at` seconds into the watch.
inline CpuSample take_sample(double at, pid_t client, const std::vector<pid_t>& beside) {
    CpuSample sample{at, read_core_ticks(), read_threads(client), {}};
    for (const pid_t pid : beside) {
        const auto threads = read_threads(pid);
        sample.beside.insert(sample.beside.end(), threads.begin(), threads.end());
    }
    return sample;
}

// Samples of a client and the processes beside it, taken as a test waits
// on the client (at most one each tenth of a second), and the load they
// show over the whole seconds from the first.
class LoadSampler {
public:
    LoadSampler(pid_t client, std::vector<pid_t> beside)
        : client_(client), beside_(std::move(beside)), began_(std::chrono::steady_clock::now()) {}

    void take() {
        const double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
        if (!samples_.empty() && at - samples_.back().at < 0.1) return;
        samples_.push_back(take_sample(at, client_, beside_));
    }

    Load load() const {
        const double seconds = samples_.empty() ? 0 : samples_.back().at;
        return Load{lost_shares(samples_, static_cast<std::size_t>(seconds))};
    }

private:
    pid_t client_;
    std::vector<pid_t> beside_;
    std::chrono::steady_clock::time_point began_;
    std::vector<CpuSample> samples_;
};

}  // namespace zorv_client::testing
