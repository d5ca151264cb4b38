// How many threads may draw one 3D frame: ZORV_RENDER_THREADS, else one
// less than the cores the process may run on, at least 1 and at most 4.
// Read here and nowhere else.
#pragma once

#include <cstddef>

#include "zorv_client/common/environment.hpp"

namespace zorv_client::view3d {

inline constexpr std::size_t default_render_threads_max = 4;
// A larger ZORV_RENDER_THREADS is held at this.
inline constexpr std::size_t render_threads_max = 64;

// One less than `cores`, at least 1 and at most 4; 1 when the count of
// cores is unknown (0).
std::size_t default_render_threads(std::size_t cores);

// ZORV_RENDER_THREADS when it is a whole number from 1 (digits with an
// optional leading "+", as the view's other counts), held at
// render_threads_max; otherwise (unset, 0, anything else) the default for
// `cores`.
std::size_t render_thread_count(const Environment& env, std::size_t cores);

// The cores the calling thread may run on (on Linux its affinity mask,
// which a process started under taskset or a container's CPU set limits;
// elsewhere, or where the mask cannot be read, the machine's cores; 0 when
// unknown).
std::size_t usable_cores();

// The same for the cores the calling thread may run on.
std::size_t render_thread_count(const Environment& env);

}  // namespace zorv_client::view3d
