#include "zorv_client/auth/callback_handoff.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "zorv_assets/bundle_locator.hpp"
#include "zorv_client/auth/callback_file.hpp"
#include "zorv_client/auth/native_auth_callback.hpp"
#include "zorv_json/utf8.hpp"

namespace zorv_client::cli {

namespace {

std::string errno_text(int error) { return std::strerror(error); }

std::string shown(const std::filesystem::path& path) { return zorv_assets::display_text(path); }

std::uint64_t nanoseconds_since_epoch() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

// Writes all of `text` to a new or truncated file; on failure the file is
// removed again.
std::expected<void, std::string> write_new_file(const std::filesystem::path& path, std::string_view text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(errno_text(errno));
    int error = 0;
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(path.c_str());
        return std::unexpected(errno_text(error));
    }
    return {};
}

}  // namespace

std::expected<std::filesystem::path, std::string> store_native_auth_callback(std::string_view callback_url,
                                                                             const Environment& env) {
    auto path = auth::native_auth_callback_file_path(env);
    if (!path) return std::unexpected("native auth callback file path is unavailable");
    if (auto parsed = auth::NativeAuthCallback::parse(callback_url); !parsed) {
        return std::unexpected(parsed.error().message());
    }

    std::filesystem::path folder = path->parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) return std::unexpected("failed to create " + shown(folder) + ": " + ec.message());
    }

    std::string name = path->filename().string();
    if (name.empty() || !zorv_protocol::json::is_valid_utf8(name)) name = "native-auth-callback.url";
    std::filesystem::path temporary = folder / (name + "." + std::to_string(nanoseconds_since_epoch()) + ".tmp");

    if (auto written = write_new_file(temporary, callback_url); !written) {
        return std::unexpected("failed to write " + shown(temporary) + ": " + written.error());
    }
    if (::rename(temporary.c_str(), path->c_str()) != 0) {
        std::string first = errno_text(errno);
        ::unlink(path->c_str());  // any error shows in the second rename
        if (::rename(temporary.c_str(), path->c_str()) != 0) {
            std::string second = errno_text(errno);
            ::unlink(temporary.c_str());
            return std::unexpected("failed to replace " + shown(*path) + ": " + first +
                                   "; retry after removing old callback failed: " + second);
        }
    }
    return *path;
}

}  // namespace zorv_client::cli
