/*
 * Reads a file whole under a size limit, reporting each failure as a value. The file is opened
 * first, then checked through its descriptor, then read in pieces with the limit tested again on
 * each piece.
 */
#include "zorv_client/common/file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <system_error>

namespace zorv_client {

namespace {

// Closes the descriptor on every way out of the read. It cannot be copied, as two owners would
// close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

std::unexpected<FileReadError> system_error(int code) { return std::unexpected(FileReadError(FileReadError::System{code})); }

}  // namespace

std::string FileReadError::message() const {
    // Building the text may allocate; if that fails, the caller gets an empty message instead of
    // an exception.
    try {
        if (const auto* e = std::get_if<System>(&value)) return std::system_category().message(e->code);
        if (std::holds_alternative<NotRegularFile>(value)) return "not a regular file";
        return "file exceeds the limit of " + std::to_string(std::get<TooLarge>(value).limit) + " bytes";
    } catch (...) {
        return {};
    }
}

std::expected<std::string, FileReadError> read_regular_file(const std::filesystem::path& path,
                                                            std::size_t max_bytes) noexcept {
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting;
    // regular files ignore it.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) return system_error(errno);
    struct stat st {};
    // Asks about the open descriptor and not the path, so the file checked is the one read even if
    // the path is replaced meanwhile.
    if (::fstat(file.get(), &st) != 0) return system_error(errno);
    if (S_ISDIR(st.st_mode)) return system_error(EISDIR);
    if (!S_ISREG(st.st_mode)) return std::unexpected(FileReadError(FileReadError::NotRegularFile{}));
    // A file of exactly `max_bytes` passes. The sign is tested before the cast, which would turn a
    // negative size into a huge one.
    if (st.st_size > 0 && static_cast<std::uintmax_t>(st.st_size) > max_bytes)
        return std::unexpected(
            FileReadError(FileReadError::TooLarge{max_bytes, static_cast<std::uintmax_t>(st.st_size)}));
    try {
        std::string bytes;
        bytes.reserve(static_cast<std::size_t>(st.st_size));
        char buffer[1 << 16];
        // Reads to the end of the file and not to the measured size. `bytes` never grows past
        // `max_bytes`, so the subtraction below cannot wrap: with a limit of 100 and 90 bytes
        // held, a piece of 20 is more than the 10 left and is refused with `found` 110.
        for (;;) {
            const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                return system_error(errno);
            }
            if (n == 0) return bytes;
            // The file may have grown since it was measured.
            if (static_cast<std::size_t>(n) > max_bytes - bytes.size())
                return std::unexpected(
                    FileReadError(FileReadError::TooLarge{max_bytes, bytes.size() + static_cast<std::size_t>(n)}));
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
    } catch (const std::bad_alloc&) {
        // The function is noexcept, so a failed allocation must become an error value here.
        return system_error(ENOMEM);
    }
}

}  // namespace zorv_client
