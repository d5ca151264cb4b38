// Loads the window library once and releases it: the hidden smoke test of
// the command line, which shows that the library and its drivers are there.
#pragma once

#include <expected>
#include <string>

namespace zorv_client::platform {

// On failure, the window library's own error text.
std::expected<void, std::string> smoke_load_window_library();

}  // namespace zorv_client::platform
