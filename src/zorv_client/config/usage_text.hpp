// The usage text that help and every configuration error print.
#pragma once

#include <string>

namespace zorv_client::config {

// Sixty lines, each ending with a line feed.
std::string usage_text();

}  // namespace zorv_client::config
