// Whole-file reads with the operating system's error text.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace zorv_client::replay {

// The file's bytes, or the system's text for the failure ("No such file or
// directory", "Is a directory", ...); anything but a regular file gives
// "not a regular file" without waiting for it.
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace zorv_client::replay
