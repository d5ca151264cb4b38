/*
 * Repeats write until everything is out, since one call may take only part of the bytes.
 */
#include "zorv_client/common/fd_write.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace zorv_client {

int write_all_to_fd(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // Trying again after a write that took nothing might never end.
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

}  // namespace zorv_client
