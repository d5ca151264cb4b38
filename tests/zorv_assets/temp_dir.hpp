// A scratch folder for one test, removed when the test ends, with helpers to
// lay files into it.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace zorv_assets_test {

// Gives a test its own folder below the system's temporary directory, lets it write files by
// relative path, and removes the whole tree on destruction. Copying is disabled because two owners
// would remove the same folder.
class TempDir {
public:
    TempDir() {
        // The process id keeps parallel test programs apart, and the counter separates the folders
        // within one process.
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("zorv_assets_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        // Process ids are reused, so a folder left by an earlier run may bear this name.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        // The error_code overload does not throw on a failed removal; an exception leaving a
        // destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

    const std::filesystem::path& path() const { return path_; }

    std::filesystem::path write(const std::string& relative, std::string_view content) const {
        auto target = path_ / relative;
        std::filesystem::create_directories(target.parent_path());
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        return target;
    }
    std::filesystem::path write_bytes(const std::string& relative, const std::vector<std::uint8_t>& content) const {
        return write(relative, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
    }

private:
    std::filesystem::path path_;
};

}  // namespace zorv_assets_test
