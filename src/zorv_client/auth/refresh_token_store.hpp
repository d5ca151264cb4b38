// The refresh token kept between runs in the user's keychain, reached
// through the `security` tool. The token never stands on a command line: it
// goes hex-encoded to the tool's standard input, and the tool's error texts
// are shown with the token (and its hex form) replaced by "[redacted]".
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zorv_client/common/environment.hpp"
#include "zorv_client/common/child_process.hpp"

namespace zorv_client::auth {

struct RefreshTokenStoreError {
    std::string detail;
    // "refresh token storage failed: {detail}"
    std::string message() const { return "refresh token storage failed: " + detail; }
    friend bool operator==(const RefreshTokenStoreError&, const RefreshTokenStoreError&) = default;
};

class RefreshTokenStore {
public:
    virtual ~RefreshTokenStore() = default;
    // The stored token, or none when no token is stored.
    virtual std::expected<std::optional<std::string>, RefreshTokenStoreError> load_refresh_token() = 0;
    virtual std::expected<void, RefreshTokenStoreError> store_refresh_token(std::string_view token) = 0;
    // Clearing a store that holds nothing succeeds.
    virtual std::expected<void, RefreshTokenStoreError> clear_refresh_token() = 0;
};

// The kind of credential store named in the start-up status line.
enum class NativeTokenStorageBackend : std::uint8_t { MacosKeychain };

// The names of the keychain item: service "{app_id}.{token_item}", account
// `account`.
struct NativeTokenStorageAppIdentity {
    std::string app_id;
    std::string token_item = "native-refresh-token";
    std::string account = "active-session";

    enum class Flavour : std::uint8_t { standard = 0, release_smoke = 3 };

    static NativeTokenStorageAppIdentity token_storage_identity(Flavour flavour);
    // ZORV_CLIENT_TOKEN_STORAGE_APP_ID unset: the standard identity; set to
    // exactly the release-smoke identifier: that one; anything else: the
    // error text "native refresh token storage namespace override is
    // invalid".
    static std::expected<NativeTokenStorageAppIdentity, std::string> from_environment(const Environment& env);

    std::string service() const { return app_id + "." + token_item; }
    friend bool operator==(const NativeTokenStorageAppIdentity&, const NativeTokenStorageAppIdentity&) = default;
};

// The store over the `security` tool, run by the given runner at the
// program path (the system's tool unless a test says otherwise).
class MacosKeychainRefreshTokenStore final : public RefreshTokenStore {
public:
    MacosKeychainRefreshTokenStore(NativeTokenStorageAppIdentity identity,
                                   std::shared_ptr<const SecretCommandRunner> runner,
                                   std::string security_program = SystemPrograms().security);

    std::expected<std::optional<std::string>, RefreshTokenStoreError> load_refresh_token() override;
    std::expected<void, RefreshTokenStoreError> store_refresh_token(std::string_view token) override;
    std::expected<void, RefreshTokenStoreError> clear_refresh_token() override;

    const NativeTokenStorageAppIdentity& identity() const { return identity_; }

private:
    NativeTokenStorageAppIdentity identity_;
    std::shared_ptr<const SecretCommandRunner> runner_;
    std::string program_;
};

// The stored token, or none; a failure is reported as the line
// "native_refresh_token_load=failed detail={message}" and counts as none.
std::optional<std::string> load_native_refresh_token(RefreshTokenStore& store,
                                                     const std::function<void(std::string_view line)>& report);

// `text` with every occurrence of `secret` replaced by "[redacted]"; an
// empty secret changes nothing.
std::string redact_sensitive(std::string_view text, std::string_view secret);

// Exit code 44, or a standard error that says the item could not be found.
bool is_keychain_item_not_found(const SecretCommandOutput& output);

// "macOS Keychain {action} command exited with status {code}: {stderr}",
// standard error trimmed and redacted, ": ..." left out when it is empty.
std::string keychain_command_error(std::string_view action, const SecretCommandOutput& output,
                                   std::string_view secret);

}  // namespace zorv_client::auth
