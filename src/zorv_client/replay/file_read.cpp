/*
 * Reads a regular file into a string with POSIX calls, giving an error text on failure. The type
 * check runs on the open descriptor, so it concerns the same file that is then read.
 */
#include "zorv_client/replay/file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace zorv_client::replay {

namespace {

std::string os_error_text(int error) { return std::system_category().message(error); }

class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting;
    // only a regular file is read.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    // The text is built before the handle's destructor runs, so close cannot change errno first.
    if (file.get() < 0) return std::unexpected(os_error_text(errno));
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return std::unexpected(os_error_text(errno));
    if (S_ISDIR(st.st_mode)) return std::unexpected(os_error_text(EISDIR));
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("not a regular file"));
    std::string bytes;
    // The size is only a hint; the loop reads until end of file, even if the file has grown since.
    if (st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0) {
            // A signal interrupted the read before any data arrived, so it is simply repeated.
            if (errno == EINTR) continue;
            return std::unexpected(os_error_text(errno));
        }
        if (n == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace zorv_client::replay
