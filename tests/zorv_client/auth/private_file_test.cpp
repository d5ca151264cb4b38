/*
 * Checks how files with private content come into being: readable by their user alone, and only
 * where no file or link stands yet. It also checks the names made for temporary files, which stay
 * in the folder of the file they belong to. Each test that touches the disk works in a TempDir of
 * its own.
 */
#include "zorv_client/auth/private_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "support/temp_dir.hpp"

namespace zorv_client::auth {
namespace {

using zorv_client::testing::read_file;
using zorv_client::testing::TempDir;
using zorv_client::testing::write_file;

TEST(PrivateFile, NewFilesAreReadableByTheUserOnly) {
    TempDir dir;
    ::umask(0);
    // With a umask of zero, the 0600 checked below can come only from the function itself. The
    // umask belongs to the whole process, so it is set again before an assertion can leave the
    // test.
    auto written = write_new_private_file(dir / "f", "secret");
    ::umask(022);
    ASSERT_TRUE(written) << written.error();
    struct stat info {};
    ASSERT_EQ(::stat((dir / "f").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(read_file(dir / "f"), "secret");
}

TEST(PrivateFile, NeverWritesThroughAnExistingFileOrLink) {
    TempDir dir;
    write_file(dir / "target", "keep");
    ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
    // Opening the link and following it would overwrite the target, so the link itself has to
    // count as existing.
    for (const char* name : {"target", "link"}) {
        auto written = write_new_private_file(dir / name, "planted");
        ASSERT_FALSE(written) << name;
        EXPECT_EQ(written.error(), system_error_text(EEXIST));
    }
    EXPECT_EQ(read_file(dir / "target"), "keep");
}

TEST(PrivateFile, TemporaryNamesLieBesideTheFile) {
    std::regex named(R"(/a/b/cb\.url\.[0-9]+\.tmp)");
    EXPECT_TRUE(std::regex_match(temporary_path_beside("/a/b/cb.url", "fallback").string(), named));
    std::regex fallback(R"(/a/b/fallback\.[0-9]+\.tmp)");
    EXPECT_TRUE(std::regex_match(temporary_path_beside("/a/b/", "fallback").string(), fallback));
    // A lone 0xFF byte is not valid UTF-8, so the name is replaced just as a missing one is.
    EXPECT_TRUE(std::regex_match(temporary_path_beside("/a/b/\xFF", "fallback").string(), fallback));
}

}  // namespace
}  // namespace zorv_client::auth
