/*
 * Settles the number of render threads: a count of at least 1 from the environment wins, up to a
 * ceiling, and otherwise the usable cores decide.
 */
#include "zorv_client/view3d/context/render_threads.hpp"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "zorv_client/view3d/raster/view_env.hpp"

namespace zorv_client::view3d {

std::size_t default_render_threads(std::size_t cores) {
    // Also keeps `cores - 1` from wrapping round when the count is 0.
    if (cores <= 1) return 1;
    return std::min(cores - 1, default_render_threads_max);
}

std::size_t render_thread_count(const Environment& env, std::size_t cores) {
    const std::optional<std::size_t> asked = parse_env_usize(env, "ZORV_RENDER_THREADS");
    if (!asked || *asked == 0) return default_render_threads(cores);
    return std::min(*asked, render_threads_max);
}

std::size_t usable_cores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    // Pid 0 means the calling thread. The call fails when the kernel's mask is larger than `set`.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<std::size_t>(count);
    }
#endif
    return std::thread::hardware_concurrency();
}

std::size_t render_thread_count(const Environment& env) { return render_thread_count(env, usable_cores()); }

}  // namespace zorv_client::view3d
