/*
 * Picks the hand-off file's path: a non-blank environment setting wins over the default below
 * HOME, a blank one counts as unset, and the disk is not consulted.
 */
#include "zorv_client/auth/callback_file.hpp"

#include "zorv_client/common/text_util.hpp"

namespace zorv_client::auth {

std::optional<std::filesystem::path> native_auth_callback_file_path(const Environment& env) {
    if (auto configured = env.text("ZORV_CLIENT_AUTH_CALLBACK_FILE")) {
        std::string_view trimmed = trim_whitespace(*configured);
        if (!trimmed.empty()) return std::filesystem::path(trimmed);
    }
    auto home = env.raw("HOME");
    if (!home) return std::nullopt;
    return std::filesystem::path(*home) / "Library" / "Application Support" / "ZORV" / "native-auth-callback.url";
}

}  // namespace zorv_client::auth
