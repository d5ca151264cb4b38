/*
 * Checks that a write to a file descriptor carries on until all bytes are out, and that a failure
 * comes back as its errno. The large transfer needs a reader on a second thread, joined after the
 * write end is closed.
 */
#include "zorv_client/common/fd_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace zorv_client {
namespace {

// Owns both ends of a pipe; -1 marks an end that is not open, which the destructor skips.
struct Pipe {
    int read_fd = -1;
    int write_fd = -1;
    Pipe() {
        int fds[2];
        if (::pipe(fds) == 0) {
            read_fd = fds[0];
            write_fd = fds[1];
        }
    }
    ~Pipe() {
        if (read_fd >= 0) ::close(read_fd);
        if (write_fd >= 0) ::close(write_fd);
    }
};

// Returns at end of file, which a pipe reports once its write ends are closed. An interrupted read
// is tried again; another error ends the loop with what has arrived so far.
std::string read_to_end(int fd) {
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
}

TEST(WriteAllToFd, MoreThanAPipeHoldsArrivesWholeAndInOrder) {
    Pipe pipe;
    ASSERT_GE(pipe.read_fd, 0);
    // Four times the default pipe capacity, so the writes come back short.
    std::string bytes(256 * 1024, '\0');
    // The pattern repeats every 26 bytes, which does not divide a 4096-byte chunk, so a lost or
    // swapped chunk would show.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
    std::string received;
    // The reader must already be running: with nobody emptying the pipe, a blocking write would
    // wait forever once it is full.
    std::thread reader([&] { received = read_to_end(pipe.read_fd); });
    EXPECT_EQ(write_all_to_fd(pipe.write_fd, bytes), 0);
    ::close(pipe.write_fd);
    // Keeps the destructor from closing the same number twice. The close has to precede the join,
    // or the reader never sees end of file.
    pipe.write_fd = -1;
    reader.join();
    EXPECT_EQ(received, bytes);
}

TEST(WriteAllToFd, AFailedWriteGivesItsErrno) {
    Pipe pipe;
    ASSERT_GE(pipe.read_fd, 0);
    // The read end is an open descriptor but not open for writing, which also gives EBADF.
    EXPECT_EQ(write_all_to_fd(pipe.read_fd, "x"), EBADF);
    EXPECT_EQ(write_all_to_fd(-1, "x"), EBADF);
    EXPECT_EQ(write_all_to_fd(-1, ""), 0) << "nothing to write is never a failure";
}

}  // namespace
}  // namespace zorv_client
