/*
 * Stores a sign-in callback URL where the running client looks for it. The path, the URL's form
 * and its length are checked before the disk is touched; then the folder is created, the text goes
 * to a temporary file, and a rename moves it into place. Failures come back as text for the user.
 */
#include "zorv_client/auth/callback_handoff.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "zorv_assets/bundle_locator.hpp"
#include "zorv_client/auth/callback_file.hpp"
#include "zorv_client/auth/native_auth_callback.hpp"
#include "zorv_client/auth/private_file.hpp"

namespace zorv_client::cli {

namespace {

std::string shown(const std::filesystem::path& path) { return zorv_assets::display_text(path); }

}  // namespace

std::expected<std::filesystem::path, std::string> store_native_auth_callback(std::string_view callback_url,
                                                                             const Environment& env) {
    auto path = auth::native_auth_callback_file_path(env);
    if (!path) return std::unexpected("native auth callback file path is unavailable");
    // Either form is enough. When both checks fail, the message comes from the callback parser.
    if (auto parsed = auth::NativeAuthCallback::parse(callback_url);
        !parsed && !auth::is_native_auth_handoff_url(callback_url)) {
        return std::unexpected(parsed.error().message());
    }

    // The running client would refuse to read it.
    if (callback_url.size() > auth::callback_file_size_limit) {
        return std::unexpected("callback URL is longer than " + std::to_string(auth::callback_file_size_limit) +
                               " bytes");
    }

    std::filesystem::path folder = path->parent_path();
    // A bare file name such as "cb.url" has an empty parent, so there is no folder to create.
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) return std::unexpected("failed to create " + shown(folder) + ": " + ec.message());
    }

    // Placed beside the target because rename() cannot move a file across file systems.
    std::filesystem::path temporary = auth::temporary_path_beside(*path, "native-auth-callback.url");
    if (auto written = auth::write_new_private_file(temporary, callback_url); !written) {
        return std::unexpected("failed to write " + shown(temporary) + ": " + written.error());
    }
    if (::rename(temporary.c_str(), path->c_str()) != 0) {
        // Read at once, since the calls that follow can overwrite errno.
        std::string first = auth::system_error_text(errno);
        ::unlink(path->c_str());  // any error shows in the second rename
        if (::rename(temporary.c_str(), path->c_str()) != 0) {
            std::string second = auth::system_error_text(errno);
            ::unlink(temporary.c_str());
            return std::unexpected("failed to replace " + shown(*path) + ": " + first +
                                   "; retry after removing old callback failed: " + second);
        }
    }
    return *path;
}

}  // namespace zorv_client::cli
