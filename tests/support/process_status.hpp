// What the kernel says of a running process: its resident memory and its
// open files.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace zorv_client::testing {

// The process's resident set (VmRSS) in bytes; none once it has gone.
inline std::optional<std::size_t> resident_bytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::size_t{std::strtoull(line.c_str() + 6, nullptr, 10)} * 1024;
    return std::nullopt;
}

// How many files the process holds open, sockets included; none once it
// has gone.
inline std::optional<std::size_t> open_files(pid_t pid) {
    std::error_code error;
    std::filesystem::directory_iterator entries("/proc/" + std::to_string(pid) + "/fd", error);
    if (error) return std::nullopt;
    std::size_t count = 0;
    for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) return std::nullopt;
        ++count;
    }
    return count;
}

}  // namespace zorv_client::testing
