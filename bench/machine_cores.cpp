/*
 * Counts the machine's cores and those this process may run on, then words a thread count against
 * them. The two counts come from separate queries, and either may stay 0 for unknown. The wording
 * prints only the counts that are known, so no line reads "0 of 8 cores".
 */
#include "bench/machine_cores.hpp"

#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace zorv_bench {

MachineCores MachineCores::of_this_process() {
    MachineCores cores;
    cores.machine = std::thread::hardware_concurrency();
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call fails where the kernel's mask is larger than cpu_set_t; usable then stays 0, which
    // reads as unknown.
    if (sched_getaffinity(0, sizeof set, &set) == 0) cores.usable = static_cast<unsigned>(CPU_COUNT(&set));
#endif
    return cores;
}

std::string threads_on_cores(std::size_t threads, std::string_view thread, MachineCores cores) {
    std::string text = std::to_string(threads) + " " + std::string(thread) + (threads == 1 ? "" : "s") + " on ";
    if (cores.usable == 0 && cores.machine == 0) return text + "unknown cores";
    if (cores.usable == 0 || cores.machine == 0) {
        const unsigned known = cores.usable == 0 ? cores.machine : cores.usable;
        return text + std::to_string(known) + (known == 1 ? " core" : " cores");
    }
    return text + std::to_string(cores.usable) + " of " + std::to_string(cores.machine) + " cores";
}

}  // namespace zorv_bench
