// Opening a page in the system browser through the launcher program.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "zorv_client/common/child_process.hpp"

namespace zorv_client::auth {

struct BrowserOpenError {
    std::string url;
    std::string detail;
    // "failed to open {url} in system browser: {detail}"
    std::string message() const;
    friend bool operator==(const BrowserOpenError&, const BrowserOpenError&) = default;
};

// Runs the launcher with the URL as its one argument and waits for it. Only
// absolute https URLs, and http URLs of a loopback host, are handed to it.
// Blocks for as long as the launcher runs: call it from a worker thread.
std::expected<void, BrowserOpenError> open_system_browser(std::string_view url, const ProgramLauncher& launcher,
                                                          const SystemPrograms& programs = {});

}  // namespace zorv_client::auth
