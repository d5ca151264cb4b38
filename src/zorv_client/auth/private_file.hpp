// Writing the small per-user files that hold private data (the browser
// callback hand-off, the gate memory): each is written into a new
// temporary file beside it and renamed over it, so a reader never sees half
// a file, and the temporary file is made only by this process and readable
// only by the user.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zorv_client::auth {

// Creates `path` (which must not exist: a file or link already there is an
// error) with mode 0600 and writes all of `text`. On failure the new file is
// removed again. The error is the system's text.
std::expected<void, std::string> write_new_private_file(const std::filesystem::path& path, std::string_view text);

// "{name}.{nanoseconds}.tmp" in the folder of `path`: the file name of
// `path` (`fallback_name` when it has none or it is not UTF-8) and the
// wall-clock time in nanoseconds since 1970 (0 before it).
std::filesystem::path temporary_path_beside(const std::filesystem::path& path, std::string_view fallback_name);

// The system's error text of an errno value.
std::string system_error_text(int error);

}  // namespace zorv_client::auth
