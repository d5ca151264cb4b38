#include "zorv_client/view3d/context/render_threads.hpp"

#include <algorithm>
#include <thread>

#include "zorv_client/view3d/raster/view_env.hpp"

namespace zorv_client::view3d {

std::size_t default_render_threads(std::size_t cores) {
    if (cores <= 1) return 1;
    return std::min(cores - 1, default_render_threads_max);
}

std::size_t render_thread_count(const Environment& env, std::size_t cores) {
    const std::optional<std::size_t> asked = parse_env_usize(env, "ZORV_RENDER_THREADS");
    if (!asked || *asked == 0) return default_render_threads(cores);
    return std::min(*asked, render_threads_max);
}

std::size_t render_thread_count(const Environment& env) {
    return render_thread_count(env, std::thread::hardware_concurrency());
}

}  // namespace zorv_client::view3d
