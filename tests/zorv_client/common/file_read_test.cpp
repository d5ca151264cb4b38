// Whole-file reads of files the client is pointed at: regular files only,
// never blocking on a FIFO, never more than the limit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/temp_dir.hpp"
#include "zorv_client/common/file_read.hpp"

namespace {

using zorv_client::FileReadError;
using zorv_client::read_regular_file;
using zorv_client::testing::TempDir;
using zorv_client::testing::write_file;

TEST(ReadRegularFile, ReadsUpToTheLimitAndRefusesEverythingElse) {
    TempDir dir;
    write_file(dir / "four", "abcd");
    write_file(dir / "empty", "");
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    EXPECT_EQ(read_regular_file(dir / "four", 4), "abcd");
    EXPECT_EQ(read_regular_file(dir / "empty", 0), "");
    EXPECT_EQ(read_regular_file("/dev/null", 4).error().message(), "not a regular file");

    struct Case {
        const char* name;
        std::size_t limit;
        const char* message;
    } cases[] = {
        {"four", 3, "file exceeds the limit of 3 bytes"},
        {"folder", 100, "Is a directory"},
        {"missing", 100, "No such file or directory"},
        // A FIFO without a writer would block a plain open.
        {"fifo", 100, "not a regular file"},
    };
    for (const auto& c : cases) {
        auto read = read_regular_file(dir / c.name, c.limit);
        ASSERT_FALSE(read.has_value()) << c.name;
        EXPECT_EQ(read.error().message(), c.message) << c.name;
    }
}

}  // namespace
