// The hand-off run: a second client process started with a sign-in callback
// URL stores it in the hand-off file for the running client.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "zorv_client/common/environment.hpp"

namespace zorv_client::cli {

// Checks the URL once more (a callback, or the browser's rejection, no
// longer than the running client reads: callback_file_size_limit) and
// writes it, unchanged and without a line end, to the hand-off file: into a
// new temporary file of mode 0600 in the same folder first, then renamed
// over the file, so the running client never reads half a URL. A failed
// write removes its temporary file and leaves the old file as it was; a
// refused URL writes nothing.
// Returns the hand-off path, or the message of the step that failed.
std::expected<std::filesystem::path, std::string> store_native_auth_callback(std::string_view callback_url,
                                                                             const Environment& env);

}  // namespace zorv_client::cli
