// Writing bytes to a file descriptor without stdio: for the log file, the
// input diagnostics' sinks and the quit deadline's last line, which must not
// wait on a stdio lock another thread may hold.
#pragma once

#include <string_view>

namespace zorv_client {

// Writes all of `bytes` to `fd`, resuming after a signal interrupts it.
// 0 once everything is written; otherwise the errno of the write that
// failed (EIO for a write that took nothing), with the rest unwritten.
int write_all_to_fd(int fd, std::string_view bytes);

}  // namespace zorv_client
