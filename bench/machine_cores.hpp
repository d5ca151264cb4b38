// The cores a benchmark ran on, for the lines that compare thread counts: a
// figure of four threads means little without the cores they had.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zorv_bench {

struct MachineCores {
    unsigned machine = 0;  // std::thread::hardware_concurrency; 0 when unknown
    unsigned usable = 0;   // in this process's affinity mask; 0 when unknown

    static MachineCores of_this_process();
};

// "4 render threads on 1 of 8 cores" (the process's of the machine's), "1
// render thread on 8 of 8 cores", "4 threads on 2 cores" (one count
// unknown); `thread` names one thread.
std::string threads_on_cores(std::size_t threads, std::string_view thread, MachineCores cores);

}  // namespace zorv_bench
