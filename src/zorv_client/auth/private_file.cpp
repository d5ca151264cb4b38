/*
 * Creates a private file whole or not at all, and builds names for temporary files next to a
 * target. A failed write or close removes the file again and returns the first error's text.
 */
#include "zorv_client/auth/private_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "zorv_json/utf8.hpp"

namespace zorv_client::auth {

std::string system_error_text(int error) { return std::strerror(error); }

std::expected<void, std::string> write_new_private_file(const std::filesystem::path& path, std::string_view text) {
    // O_EXCL makes an existing file or link an error, and the mode given at creation leaves no
    // moment with wider access.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(system_error_text(errno));
    int error = 0;
    std::size_t done = 0;
    while (done < text.size()) {
        // A write may take fewer bytes than asked, so the loop continues from done.
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // An earlier write error is kept, since it is the cause.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(path.c_str());
        return std::unexpected(system_error_text(error));
    }
    return {};
}

std::filesystem::path temporary_path_beside(const std::filesystem::path& path, std::string_view fallback_name) {
    std::string name = path.filename().string();
    if (name.empty() || !zorv_protocol::json::is_valid_utf8(name)) name = fallback_name;
    auto since = std::chrono::system_clock::now().time_since_epoch();
    std::uint64_t nanoseconds =
        since.count() < 0
            ? 0
            : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
    return path.parent_path() / (name + "." + std::to_string(nanoseconds) + ".tmp");
}

}  // namespace zorv_client::auth
