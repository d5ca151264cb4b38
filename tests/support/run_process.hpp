// Runs a program with exactly the given arguments and environment and
// collects its standard output, standard error and exit status. The
// program ends with the test program however that ends
// (signal_cleanup.hpp).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zorv_client::testing {

struct ProcessResult {
    std::string out;
    std::string err;
    // The exit status, or 128 + the signal number when a signal ended it.
    int status = -1;
};

struct ProcessOptions {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    // Runs in the child between fork and exec; only async-signal-safe calls.
    void (*before_exec)() = nullptr;
};

// The sanitizer settings of this process are passed on to the child.
ProcessResult run_process(const std::string& program, const ProcessOptions& options);

}  // namespace zorv_client::testing
